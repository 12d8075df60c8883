// The manual page package/kolventa.1 against the program: every option --help lists has its entry.
#include <cctype>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

// The options of the --help text's "Options:" block, each name alone ("-h", "--help").
std::vector<std::string> help_options() {
  const std::string help = testsupport::command_output(std::string(KOLVENTA_BIN) + " --help");
  std::istringstream lines(help);
  std::vector<std::string> options;
  bool in_block = false;
  const std::regex option_line("^  (-[-a-z]+(, -[-a-z]+)*)");
  const std::regex name("-[-a-z]+");
  for (std::string line; std::getline(lines, line);) {
    if (line == "Options:") {
      in_block = true;
    } else if (in_block && line.empty()) {
      break;
    } else if (std::smatch m; in_block && std::regex_search(line, m, option_line)) {
      const std::string names = m[1];
      for (std::sregex_iterator it(names.begin(), names.end(), name), end; it != end; ++it)
        options.push_back(it->str());
    }
  }
  return options;
}

// The tag lines of the manual's OPTIONS section: the line after each .TP there.
std::vector<std::string> option_tags() {
  std::istringstream page(testsupport::read_file(KOLVENTA_SOURCE_DIR "/package/kolventa.1"));
  std::vector<std::string> tags;
  bool in_options = false, after_tp = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (after_tp) tags.push_back(line);
    after_tp = line == ".TP";
  }
  return tags;
}

// An option as the page's source writes it: each '-' escaped as "\-".
std::string roff_name(const std::string& option) {
  std::string out;
  for (const char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(Manual, EveryOptionOfHelpHasItsEntry) {
  const std::vector<std::string> options = help_options();
  ASSERT_GE(options.size(), 10u) << "--help lists too few options";
  const std::vector<std::string> tags = option_tags();
  ASSERT_FALSE(tags.empty()) << "package/kolventa.1 has no OPTIONS entries";
  for (const std::string& option : options) {
    const std::string name = roff_name(option);
    bool found = false;
    for (const std::string& tag : tags) {
      for (size_t at = tag.find(name); at != std::string::npos && !found; at = tag.find(name, at + 1)) {
        const size_t after = at + name.size();
        const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '"');
        const bool ends = after == tag.size() ||
                          !(std::islower(static_cast<unsigned char>(tag[after])) || tag.compare(after, 2, "\\-") == 0);
        found = starts && ends;
      }
    }
    EXPECT_TRUE(found) << option << " (from --help) has no entry in the OPTIONS of package/kolventa.1";
  }
}

}  // namespace
