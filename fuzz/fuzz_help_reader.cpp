// Fuzz target: the help-file reader over any bytes gives a topic or the error 106, and nothing else.
//
// The first byte is the topic (as the signed byte of the help-topic table), the rest the file's bytes.
#undef NDEBUG  // the checks below stay on in every build type
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/help.h"

namespace {

void check_topic(const dialogs::HelpTopic& got) {
  assert((got.error_code == 0 || got.error_code == dialogs::help_bad_number) && "only the error 106");
  if (got.error_code != 0) assert(got.lines.empty() && "a malformed header gives no lines");
  assert(got.lines.size() <= static_cast<size_t>(dialogs::help_max_lines) && "at most 80 lines");
  for (const std::string& line : got.lines) {
    assert(line.size() <= static_cast<size_t>(dialogs::help_line_chars) && "a line keeps 60 characters");
    assert(line.find('\r') == std::string::npos && "a CR ends a line");
    assert(line.find('\x1a') == std::string::npos && "a Ctrl+Z ends the file");
  }
}

bool same_topic(const dialogs::HelpTopic& a, const dialogs::HelpTopic& b) {
  return a.error_code == b.error_code && a.lines == b.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int topic = static_cast<int8_t>(data[0]);
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A view over an exact-sized copy: a read past the end is caught.
  const dialogs::HelpTopic got = dialogs::read_help_topic(std::string_view(file), topic);
  check_topic(got);
  if (topic <= 0) assert(got.error_code == 0 && got.lines.empty() && "no topic reads nothing");

  // Whatever follows a Ctrl+Z is not part of the file.
  const dialogs::HelpTopic cut = dialogs::read_help_topic(file + "\x1a" "9999 x\r\nmore", topic);
  assert(same_topic(got, cut) && "bytes after a Ctrl+Z change nothing");
  // A file that already ends in its Ctrl+Z reads the same with or without it.
  if (file.find('\x1a') == std::string::npos) {
    const dialogs::HelpTopic marked = dialogs::read_help_topic(file + "\x1a", topic);
    assert(same_topic(got, marked) && "a Ctrl+Z at the end changes nothing");
  }
  return 0;
}
