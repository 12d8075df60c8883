// Tests of the help-file reader: line ends, Ctrl+Z, long lines, line counts and malformed headers.
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dialogs/help.h"

namespace {

using Lines = std::vector<std::string>;

// One help file held in memory with what read_help_topic must give for one topic of it. The test
// compares both the error code and the lines, so a case that expects an error also expects no
// lines.
struct ReaderCase {
  const char* name;
  std::string file;
  int topic;
  // 0 for a topic that could be read, 106 for a malformed number met on the way to it.
  int error_code;
  Lines lines;
};

// Cases are named in test output by their name alone.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(char ch, size_t n) { return std::string(n, ch); }

// A file whose header gives one topic of `count` lines, numbered "L1", "L2", ...
std::string numbered_topic(int header_count, int present_lines) {
  // The header's count and the number of lines written are separate, so a header can promise more
  // than the file holds: 32767 promised with 100 present, for example.
  std::string file = std::to_string(header_count) + "\r\n";
  for (int i = 1; i <= present_lines; ++i) file += "L" + std::to_string(i) + "\r\n";
  return file;
}

// Both ends are included: 1 to 80 gives 80 names, and `from` above `to` gives none.
Lines numbered_lines(int from, int to) {
  Lines lines;
  for (int i = from; i <= to; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

const std::vector<ReaderCase>& reader_cases() {
  // A topic starts after the sum of the counts before it: with "2 3", topic 2 skips a and b and
  // gives c, d, e. The header is read only up to the asked topic's number, and the text starts on
  // the line after that number. So "1", "2", "a" on separate lines give topic 1 the line "2", and
  // "1 zz" is no error for topic 1. Some literals are split after a hex escape, because a
  // following hex digit such as c or 5 would be taken into the escape.
  static const std::vector<ReaderCase> cases = {
      {"crlf_first_topic", "2 3\r\na\r\nb\r\nc\r\nd\r\ne\r\n", 1, 0, {"a", "b"}},
      {"crlf_second_topic", "2 3\r\na\r\nb\r\nc\r\nd\r\ne\r\n", 2, 0, {"c", "d", "e"}},
      {"lone_cr_ends_lines", "2 1\ra\rb\rc\r", 2, 0, {"c"}},
      {"lone_lf_is_a_character", "1\r\na\nb\r\nc\r\n", 1, 0, {"a\nb"}},
      {"lf_then_cr_is_character_then_end", "2\r\na\n\r\nb\r\n", 1, 0, {"a\n", "b"}},
      {"cr_cr_gives_an_empty_line", "3\r\na\r\rb\r\n", 1, 0, {"a", "", "b"}},
      {"ctrl_z_ends_the_file",
       "3\r\na\r\nb\x1a"
       "c\r\nd\r\n",
       1,
       0,
       {"a", "b", ""}},
      {"ctrl_z_in_header_later_numbers_zero",
       "1 \x1a"
       "5\r\n",
       2,
       0,
       {}},
      {"ctrl_z_in_header_cuts_token",
       "2\x1a"
       "5\r\n",
       1,
       0,
       {"", ""}},
      {"line_of_75_shows_60", "1\r\n" + repeat('x', 75) + "\r\n", 1, 0, {repeat('x', 60)}},
      {"line_of_60_kept_whole", "1\r\n" + repeat('y', 60) + "\r\n", 1, 0, {repeat('y', 60)}},
      {"tab_and_blanks_separate", "\t 1\t\t2  \r\na\r\nb\r\nc\r\n", 2, 0, {"b", "c"}},
      {"header_over_two_lines_second_topic", "1\r\n2\r\na\r\nb\r\nc\r\n", 2, 0, {"b", "c"}},
      {"header_over_two_lines_first_topic", "1\r\n2\r\na\r\nb\r\nc\r\n", 1, 0, {"2"}},
      {"number_beyond_end_reads_0", "1\r\n", 3, 0, {}},
      {"topic_past_header_reads_text_as_number", "1\r\nx\r\n", 2, 106, {}},
      {"file_shorter_than_header", "4\r\na\r\n", 1, 0, {"a", "", "", ""}},
      {"empty_file", "", 1, 0, {}},
      {"negative_count_no_lines", "-3 1\r\na\r\n", 1, 0, {}},
      {"negative_count_skips_nothing", "-3 1\r\na\r\n", 2, 0, {"a"}},
      {"plus_sign_accepted", "+2\r\na\r\nb\r\n", 1, 0, {"a", "b"}},
      {"lowest_number", "-32768\r\n", 1, 0, {}},
      {"zero_count_topic", "0 1\r\na\r\n", 1, 0, {}},
      {"topic_zero_nothing", "1\r\na\r\n", 0, 0, {}},
      {"letter_in_number", "1 2a\r\nx\r\n", 2, 106, {}},
      {"malformed_after_the_topic_not_read", "1 zz\r\nx\r\n", 1, 0, {"x"}},
      {"lone_sign", "- 1\r\n", 1, 106, {}},
      {"above_16_bits", "32768\r\n", 1, 106, {}},
      {"below_16_bits", "-32769\r\n", 1, 106, {}},
      {"comma_in_number", "1,2\r\n", 1, 106, {}},
      {"hexadecimal", "$10\r\n", 1, 106, {}},
      {"high_byte_is_no_separator",
       "1\xff"
       "2\r\n",
       1,
       106,
       {}},
  };
  return cases;
}

class HelpReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(HelpReader, ReadsTopic) {
  const ReaderCase& c = GetParam();
  dialogs::HelpTopic topic = dialogs::read_help_topic(c.file, c.topic);
  EXPECT_EQ(topic.error_code, c.error_code);
  EXPECT_EQ(topic.lines, c.lines);
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HelpReader, ::testing::ValuesIn(reader_cases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Line counts at and past the page store: the first 80 lines are kept, the next topic still lines up.
TEST(HelpReaderCounts, LongTopicsKeepEightyLines) {
  struct CountCase {
    int header;
    int present;
    Lines expected;
  };
  // The counts lie at and around 20, 40 and 80 lines. In the last case the header gives 32767 and
  // the file has 100 lines: still exactly 80 come back, with no empty lines added after them.
  const std::vector<CountCase> cases = {
      {20, 20, numbered_lines(1, 20)}, {21, 21, numbered_lines(1, 21)}, {40, 40, numbered_lines(1, 40)},
      {80, 80, numbered_lines(1, 80)}, {81, 81, numbered_lines(1, 80)}, {32767, 100, numbered_lines(1, 80)},
  };
  for (const CountCase& c : cases) {
    dialogs::HelpTopic topic = dialogs::read_help_topic(numbered_topic(c.header, c.present), 1);
    EXPECT_EQ(topic.error_code, 0) << c.header;
    EXPECT_EQ(topic.lines, c.expected) << c.header;
  }
  // A topic of 85 lines before a topic of 2: the second starts right after all 85.
  std::string file = "85 2\r\n";
  for (int i = 1; i <= 85; ++i) file += "L" + std::to_string(i) + "\r\n";
  file += "next1\r\nnext2\r\n";
  // The lines past the 80th are not kept but must still be counted. A reader that stopped counting
  // at 80 would give "L81" and "L82" here.
  EXPECT_EQ(dialogs::read_help_topic(file, 2).lines, (Lines{"next1", "next2"}));
}

// Whatever the bytes, the reader ends and keeps its promises about the lines it gives.
TEST(HelpReaderAnyBytes, StaysWithinTheFormat) {
  // The seed is fixed and the values are reduced with % instead of a library distribution, so each
  // run tries the same files and a failure can be repeated.
  std::mt19937 random(12345);
  // Digits, signs, separators and Ctrl+Z are common here, so that many files get past the header;
  // wholly random bytes would mostly stop at the first number.
  const std::string alphabet =
      "0123456789 -+\t\r\n\x1a"
      "ab\xff";
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 199, so the empty file is among them.
    std::string file(random() % 200, '\0');
    for (char& ch : file)
      ch = (random() % 4 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    // Topics from -2 to 27: below the first, and often past what the header gives. The cast comes
    // before the subtraction, which would wrap around in the generator's unsigned type.
    int topic = static_cast<int>(random() % 30) - 2;
    dialogs::HelpTopic result = dialogs::read_help_topic(file, topic);
    ASSERT_TRUE(result.error_code == 0 || result.error_code == 106);
    if (result.error_code != 0) { ASSERT_TRUE(result.lines.empty()); }
    ASSERT_LE(result.lines.size(), 80u);
    // A line feed is not ruled out here, since one without a carriage return before it is an
    // ordinary character of a line.
    for (const std::string& line : result.lines) {
      ASSERT_LE(line.size(), 60u);
      ASSERT_EQ(line.find('\r'), std::string::npos);
      ASSERT_EQ(line.find('\x1a'), std::string::npos);
    }
  }
}

}  // namespace
