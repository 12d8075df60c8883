// Tests of the test helpers others rely on: screen comparison reports and snapshot file reading.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/headless_run.h"

namespace {

using testsupport::Screen;

// Each case alters one byte of an otherwise equal screen, so the reported column and row can come
// only from that cell. The cases take both ends of the cell buffer and a cell in the middle, where
// a wrong row length or an offset counted from 0 would show.
TEST(SupportCompare, NamesTheFirstDifferingCells) {
  const struct {
    int column, row;
    bool attr_only;
    const char* expected_in_message;
  } cases[] = {
      {1, 1, false, "column 1, row 1: expected '.' (46) attr 07, actual 'X' (88) attr 07"},
      {80, 25, false, "column 80, row 25: expected '.' (46) attr 07, actual 'X' (88) attr 07"},
      {41, 13, true, "column 41, row 13: expected '.' (46) attr 07, actual '.' (46) attr 4f"},
  };
  const Screen expected = testsupport::screen_from_rows(std::vector<std::string>(25, std::string(80, '.')));
  for (const auto& c : cases) {
    Screen actual = expected;
    // Columns and rows count from 1, and each cell takes two bytes, character then attribute.
    // Column 41, row 13 gives (12 * 80 + 40) * 2 = 2000, so its attribute is byte 2001; column 80,
    // row 25 gives 3998, the last pair of the 4000 bytes.
    const size_t i = static_cast<size_t>((c.row - 1) * 80 + c.column - 1) * 2;
    if (c.attr_only) actual.cells[i + 1] = 0x4F;
    else actual.cells[i] = 'X';
    const ::testing::AssertionResult result = testsupport::same_screen(expected, actual);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(c.expected_in_message), std::string::npos) << result.message();
    // same_text must overlook attributes: it holds for the case that changes only the colour and
    // fails for the two that change a character.
    EXPECT_EQ(static_cast<bool>(testsupport::same_text(expected, actual)), c.attr_only);
    EXPECT_FALSE(testsupport::same_area(expected, actual, c.column, c.row, c.column, c.row));
    // The rows above the changed one still match, which shows that same_area looks no further than
    // its bounds. A change in row 1 has no rows above it to compare.
    if (c.row > 1) { EXPECT_TRUE(testsupport::same_area(expected, actual, 1, 1, 80, c.row - 1)); }
  }
  EXPECT_TRUE(testsupport::same_screen(expected, expected));
}

// A text is whole on a line when its words stand in order with only blanks between them.
TEST(SupportText, AWholeTextHasOnlyBlanksBetweenItsWords) {
  // The literal with \xdb is split in two because a hexadecimal escape takes in every hexadecimal
  // digit that follows, and the 0 of 0.10000 would become part of it.
  const struct {
    const char* line;
    const char* text;
    bool whole;
  } cases[] = {
      {"  h = 0.10000  ", "h = 0.10000", true},
      {"h   =    0.10000", "h = 0.10000", true},  // more blanks between the words
      {"h =\xdb"
       "0.10000",
       "h = 0.10000", false},                      // a block character in place of a blank
      {"h =0.10000", "h = 0.10000", false},        // no blank at all
      {"h = 0.1", "h = 0.10000", false},           // the last word cut
      {"h = x h = 0.10000", "h = 0.10000", true},  // found at its second start
      {"PARAMETRY", "PARAMETRY", true},
      {"PARAM", "PARAMETRY", false},
  };
  for (const auto& c : cases) EXPECT_EQ(testsupport::holds_words(c.line, c.text), c.whole) << c.line;
}

TEST(SupportFiles, TextSnapshotFilesRoundTripAndBadOnesAreRefused) {
  testsupport::TempDir dir;
  Screen screen = testsupport::screen_from_rows({"\x01\xB1\xFD abc", "", "\xDB"}, 0x1E);
  // Byte 321 is the attribute of the first cell in the third row, the one holding 0xDB. With one
  // attribute unlike the rest, a round trip that misplaces attributes cannot pass.
  screen.cells[2 * 80 * 2 + 1] = 0xF0;
  ASSERT_TRUE(testsupport::write_text_files(screen, dir.file("s.txt"), dir.file("s.attr")));
  Screen back;
  std::string error;
  ASSERT_TRUE(testsupport::read_text_files(dir.file("s.txt"), dir.file("s.attr"), back, error)) << error;
  EXPECT_TRUE(testsupport::same_screen(screen, back));

  const std::string good_txt = testsupport::read_file(dir.file("s.txt"));
  const std::string good_attr = testsupport::read_file(dir.file("s.attr"));
  // Each entry spoils one file and keeps the other good, so the refusal must come from that fault.
  // A text line is 80 characters and a newline, hence the 81 bytes cut; an attribute line has 160
  // digits, two a cell.
  const struct {
    std::string txt, attr;
  } bad[] = {
      {good_txt.substr(0, good_txt.size() - 81), good_attr},         // 24 lines
      {good_txt.substr(1), good_attr},                               // first line one short
      {good_txt, "zz" + good_attr.substr(2)},                        // not hexadecimal
      {good_txt, good_attr.substr(0, 159) + good_attr.substr(160)},  // a line of 159 digits
      {"x" + good_txt, good_attr},                                   // a line of 81 characters
  };
  for (const auto& b : bad) {
    dir.write("b.txt", b.txt);
    dir.write("b.attr", b.attr);
    EXPECT_FALSE(testsupport::read_text_files(dir.file("b.txt"), dir.file("b.attr"), back, error));
  }
}

TEST(SupportFiles, SnapInfoAndSoundLog) {
  testsupport::TempDir dir;
  dir.write("i.json",
            "{\"mode\":\"graphics\",\"cursor\":{\"column\":12,\"row\":25,\"visible\":true},\"clock\":98765}\n");
  testsupport::SnapInfo info;
  std::string error;
  ASSERT_TRUE(testsupport::read_snap_info_file(dir.file("i.json"), info, error)) << error;
  EXPECT_EQ(info.mode, "graphics");
  EXPECT_EQ(info.column, 12);
  EXPECT_EQ(info.row, 25);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.clock, 98765);

  dir.write("sound.log", "0 782\n70 0\n120 586\n");
  std::vector<testsupport::SoundEvent> events;
  ASSERT_TRUE(testsupport::read_sound_log_file(dir.file("sound.log"), events, error)) << error;
  EXPECT_EQ(events, (std::vector<testsupport::SoundEvent>{{0, 782}, {70, 0}, {120, 586}}));
  // The second line lacks its second number: the reader must refuse the log and name the line,
  // counting from 1.
  dir.write("bad.log", "0 782\n70\n");
  EXPECT_FALSE(testsupport::read_sound_log_file(dir.file("bad.log"), events, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
