// The help file data/KOLVENTA.HLP: its format, the reader's view of every topic, and what each topic teaches.
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/field.h"
#include "dialogs/help.h"
#include "solver/methods.h"
#include "tests/support/headless_run.h"

namespace {

// The header line must hold exactly this many counts. The tests that index the counts by topic
// assert that size first, so a topic added to the help file needs this number raised with it.
constexpr int topic_count = 18;

// The macro has to expand to a string literal, because it is joined to the path by literal
// concatenation.
std::string help_bytes() { return testsupport::read_file(KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP"); }

// The file split at CR LF; a line end of any other form is reported by the format test.
std::vector<std::string> crlf_lines(const std::string& file) {
  // A closing CR LF adds no empty line: "a\r\nb\r\n" gives two lines. A lone CR or LF stays inside
  // its line.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = file.find("\r\n"); end != std::string::npos; end = file.find("\r\n", start)) {
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  // Text after the last CR LF is kept as a line of its own, so that the line count still shows it.
  if (start < file.size()) lines.push_back(file.substr(start));
  return lines;
}

std::vector<int> header_counts(const std::string& header) {
  std::istringstream in(header);
  std::vector<int> counts;
  // Reading stops at the first token that is not an int, so a damaged header yields too few counts
  // and fails the callers' size check.
  for (int n = 0; in >> n;) counts.push_back(n);
  return counts;
}

TEST(HelpFile, BytesAreCodePage437TextWithCrLfLineEnds) {
  const std::string file = help_bytes();
  ASSERT_FALSE(file.empty()) << "data/KOLVENTA.HLP is missing or empty";
  ASSERT_EQ(file.substr(file.size() - 2), "\r\n") << "the last line must end with CR LF";
  for (size_t i = 0; i < file.size(); ++i) {
    // Where char is signed, 0xFD would read as -3 and match none of the ranges below.
    const auto ch = static_cast<uint8_t>(file[i]);
    // Each half of a line end is accepted only beside its partner. The index checks come first, so
    // the first and last bytes are never compared with one outside the file.
    const bool cr_lf =
        (ch == '\r' && i + 1 < file.size() && file[i + 1] == '\n') || (ch == '\n' && i > 0 && file[i - 1] == '\r');
    const bool printable = ch >= 0x20 && ch <= 0x7E;
    const bool squared = ch == 0xFD;  // the only character above ASCII: the superscript two
    EXPECT_TRUE(cr_lf || printable || squared) << "byte " << int(ch) << " at offset " << i;
  }
}

TEST(HelpFile, HeaderCountsEveryTopicAndTheLinesFollowExactly) {
  const std::vector<std::string> lines = crlf_lines(help_bytes());
  ASSERT_FALSE(lines.empty());
  const std::vector<int> counts = header_counts(lines[0]);
  ASSERT_EQ(counts.size(), size_t{topic_count}) << "header: " << lines[0];
  int total = 0;
  for (int k = 0; k < topic_count; ++k) {
    EXPECT_GE(counts[k], 1) << "topic " << k + 1 << " is empty";
    EXPECT_LE(counts[k], dialogs::help_max_lines) << "topic " << k + 1;
    total += counts[k];
  }
  // One header line plus the lines of all topics: counts of 3 and 5 alone would mean 9 lines.
  EXPECT_EQ(lines.size(), size_t(1 + total)) << "the file holds other lines than the header says";
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_LE(lines[i].size(), size_t{dialogs::help_line_chars}) << "line " << i + 1 << ": " << lines[i];
}

// The help viewer's reader sees every topic whole: the lines of the file, none cut, in their order.
TEST(HelpFile, ReaderGivesEachTopicItsOwnLines) {
  const std::string file = help_bytes();
  const std::vector<std::string> lines = crlf_lines(file);
  ASSERT_FALSE(lines.empty());
  const std::vector<int> counts = header_counts(lines[0]);
  ASSERT_EQ(counts.size(), size_t{topic_count});
  size_t next = 1;
  for (int k = 1; k <= topic_count; ++k) {
    SCOPED_TRACE("topic " + std::to_string(k));
    const dialogs::HelpTopic topic = dialogs::read_help_topic(file, k);
    EXPECT_EQ(topic.error_code, 0);
    const std::vector<std::string> expected(lines.begin() + next, lines.begin() + next + counts[k - 1]);
    EXPECT_EQ(topic.lines, expected);
    next += counts[k - 1];
  }
}

// Each topic is the one its dialog asks for: a phrase that only the right topic holds.
struct TopicPhrase {
  // Counted from 1, as read_help_topic takes it.
  int topic;
  const char* phrase;
};

TEST(HelpFile, EachTopicTeachesWhatItsPlaceAsksFor) {
  const std::string file = help_bytes();
  // A hex escape swallows every hex digit that follows it. A phrase with a digit or a letter from
  // a to f right after \xFD must therefore be split into two literals.
  const std::vector<TopicPhrase> cases = {
      {1, "Tak - program konczy prace"},
      {1, "Esc nie zamyka tego pytania"},
      {2, "INFORMACJE"},
      {3, "WYBOR METODY"},
      {3, "Esc zamyka liste BEZ wyboru"},
      {4, "WYBOR WARTOSCI PARAMETROW"},
      {5, "NIE NADALES WARTOSCI PARAMETROM OBLICZEN"},
      {6, "Konczy prace programu od razu"},
      {7, "x' = -Omega*y,    y' = Omega*x,"},
      {7, "x(t) = cos(Omega*t),    y(t) = sin(Omega*t)."},
      {7, "z = i*Omega*h"},
      {7, "Esc    - koniec obliczen i powrot do menu."},
      {8, "G(z) = 1 + z,"},
      {8, "abs(G)\xFD = 1 + q\xFD."},
      {9, "G(z) = 1 + z + z\xFD/2,"},
      {9, "abs(G)\xFD = 1 + (q\xFD)\xFD/4."},
      {10, "G(z) = 1 + z + P*z\xFD,"},
      {10, "(Omega*h)\xFD <= (2*P-1)/P\xFD,"},
      {11, "G(z) = 1 / (1 - z),"},
      {11, "abs(G)\xFD = 1 / (1 + q\xFD)."},
      {12, "G(z) = (1 + z/2) / (1 - z/2),"},
      {12, "abs(G) = 1."},
      {13, "(Omega*h)\xFD <= (2*P-1)/P\xFD"},
      {14, "Kreska - kolejne punkty"},
      {14, "Piksle - kazdy punkt"},
      {15, "NIE jest stabilna dla zadnego h"},
      {16, "abs(Omega*h) <= sqrt(2*P-1)/P."},
      {17, "Niejawna Eulera: stabilna dla kazdego q"},
      {18, "POROWNANIE METOD"},
      {18, "Nachylenie ostatniego odcinka to"},
      {5, "C      - porownanie pieciu metod"},
  };
  for (const TopicPhrase& c : cases) {
    std::string text;
    // The newline keeps a phrase from matching across two lines, so rewrapping a help page can
    // make its phrase fail here.
    for (const std::string& line : dialogs::read_help_topic(file, c.topic).lines) text += line + "\n";
    EXPECT_NE(text.find(c.phrase), std::string::npos) << "topic " << c.topic << " lacks: " << c.phrase;
  }
}

// The order and stages that a method's page states in its heading are those of its list line's bracket.
TEST(HelpFile, MethodPagesStateTheOrderAndStagesOfTheirListLine) {
  const std::string file = help_bytes();
  for (int method = 1; method <= solver::method_count; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    const std::string list(solver::method_list_text(method));
    // The last bracket counts, as the text before it may hold others.
    const size_t open = list.rfind('(');
    ASSERT_NE(open, std::string::npos);
    // Order and stages are one character each with a single character between them: "(2/1" gives
    // order 2 and stages 1.
    const std::string order(1, list[open + 1]);
    const std::string stages(1, list[open + 3]);
    const dialogs::HelpTopic topic = dialogs::read_help_topic(file, solver::method_help_page(method));
    ASSERT_FALSE(topic.lines.empty());
    // The phrase ends at "etap", so any Polish ending of the word after it matches.
    EXPECT_NE(topic.lines[0].find("(rzad " + order + " / " + stages + " etap"), std::string::npos) << topic.lines[0];
  }
}

// The figures the help pages quote are those the program computes.
TEST(HelpFile, QuotedStabilityBoundsAreTheProgramsOwn) {
  const std::string file = help_bytes();
  std::string topic13;
  for (const std::string& line : dialogs::read_help_topic(file, 13).lines) topic13 += line + "\n";
  for (const long double P : {0.75L}) {
    int width = 8;
    // The page must quote the bound just as format_field writes it, with the same decimals and any
    // padding.
    const std::string bound = dialogs::format_field(dialogs::kind_real, width, 6, solver::stability_bound(P));
    EXPECT_NE(topic13.find("dla P = 0.75 wynosi " + bound), std::string::npos) << bound;
  }
  EXPECT_NE(topic13.find("najwieksza dla P = 1"), std::string::npos);
  // Compared without a tolerance: at P = 1 both (2*P-1)/P^2 and its square root are exactly 1.
  EXPECT_EQ(solver::stability_bound(1.0L), 1.0L);  // "i wynosi wtedy 1"
}

}  // namespace
