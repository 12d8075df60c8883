// Tests of the text console: writing with wrap and scroll, windows, clearing, attributes, modes, cursor shape.
#include "platform/console.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/speaker.h"
#include "tests/support/headless_run.h"

namespace {

using testsupport::Screen;

// Every cell a '.' in attribute 0x07, so that any cell the console touches shows.
void fill_dots() {
  // Each cell is two bytes, the character at the even offset and the attribute after it. Writing
  // the block directly leaves the cursor and the current attribute alone, so a test may fill the
  // screen before or after placing them.
  uint8_t* cells = platform::screen_block();
  for (int i = 0; i < platform::screen_bytes; i += 2) cells[i] = '.', cells[i + 1] = 0x07;
}

// The characters of the screen rectangle from (x1, y1) to (x2, y2), 1-based, a string per row.
std::vector<std::string> area(int x1, int y1, int x2, int y2) {
  const Screen s = testsupport::snapshot_screen();
  std::vector<std::string> rows;
  // Only the columns need the shift to a 0-based index: area(3, 2, 7, 4) takes substr(2, 5) of
  // rows 2, 3 and 4. Characters alone are compared here, so attributes need their own checks.
  for (int y = y1; y <= y2; ++y) rows.push_back(testsupport::screen_row(s, y).substr(x1 - 1, x2 - x1 + 1));
  return rows;
}

// True when every cell outside the rectangle is still a '.' in 0x07.
::testing::AssertionResult untouched_outside(int x1, int y1, int x2, int y2) {
  // The whole 80 by 25 screen is scanned and the first changed cell ends the scan with its
  // position. The check relies on fill_dots having run before the console calls under test.
  // Columns and rows start at 1, so the rectangle (0, 0, 0, 0) excludes nothing and every cell is
  // checked.
  const Screen s = testsupport::snapshot_screen();
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
      if (testsupport::cell_char(s, x, y) != '.' || testsupport::cell_attr(s, x, y) != 0x07)
        return ::testing::AssertionFailure() << "cell " << x << "," << y << " outside the window was changed";
    }
  return ::testing::AssertionSuccess();
}

class ConsoleTest : public testsupport::HeadlessTest {
 protected:
  // Runs before each test body, so tests can call the console at once. The expectations below
  // count on the result being mode 3 with a blank screen in attribute 0x07.
  void SetUp() override { start(); }
};

struct WriteCase {
  const char* name;
  int goto_x, goto_y;  // in the window (3,2)-(7,4): five columns, three rows
  const char* text;
  std::vector<std::string> window;  // the window's rows afterwards
  // The cursor after the write, 1-based and relative to the window, as goto_x and goto_y are.
  int where_x, where_y;
};

// WithParamInterface adds GetParam to a fixture that already derives from the headless one, so the
// parameterised tests keep its SetUp.
class ConsoleWrite : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWrite, WrapsAndScrollsInsideTheWindow) {
  const WriteCase& c = GetParam();
  fill_dots();
  // The window has to come before goto_xy: taking a window homes the cursor, and goto_xy counts
  // from the window's corner.
  platform::set_window(3, 2, 7, 4);
  platform::goto_xy(c.goto_x, c.goto_y);
  platform::set_text_attr(0x1E);
  platform::write_text(c.text);
  EXPECT_EQ(area(3, 2, 7, 4), c.window);
  EXPECT_EQ(platform::where_x(), c.where_x);
  EXPECT_EQ(platform::where_y(), c.where_y);
  EXPECT_TRUE(untouched_outside(3, 2, 7, 4));
}

// The cursor wraps as soon as the last column is written, not at the next character: "abcde"
// already ends at (1, 2). So 14 characters fill the 15 cells but one and stay at (5, 3), while the
// 15th scrolls at once. In "scrolls_twice" the y in the corner scrolls first, then "zuvwa" fills
// the bottom row and scrolls again, leaving "bcd" there. Rows scrolled in are blanks, not dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleWrite,
    ::testing::Values(WriteCase{"plain", 1, 1, "abc", {"abc..", ".....", "....."}, 4, 1},
                      WriteCase{"to_the_edge", 1, 1, "abcde", {"abcde", ".....", "....."}, 1, 2},
                      WriteCase{"wraps", 1, 1, "abcdefg", {"abcde", "fg...", "....."}, 3, 2},
                      WriteCase{"fills_without_scroll", 1, 1, "abcdefghijklmn", {"abcde", "fghij", "klmn."}, 5, 3},
                      WriteCase{"last_cell_scrolls", 1, 1, "abcdefghijklmno", {"fghij", "klmno", "     "}, 1, 3},
                      WriteCase{"scrolls_twice", 4, 3, "xyzuvwabcd", {"...xy", "zuvwa", "bcd  "}, 4, 3},
                      WriteCase{"carriage_return", 1, 1, "abc\rX", {"Xbc..", ".....", "....."}, 2, 1},
                      WriteCase{"line_feed_keeps_column", 1, 1, "ab\ncd", {"ab...", "..cd.", "....."}, 5, 2},
                      WriteCase{"line_feed_at_bottom_scrolls", 2, 3, "q\n", {".....", ".q...", "     "}, 3, 3},
                      WriteCase{"backspace", 1, 1, "abc\b\bX", {"aXc..", ".....", "....."}, 3, 1},
                      WriteCase{"backspace_stops_at_left", 1, 2, "\b\bZ", {".....", "Z....", "....."}, 2, 2},
                      WriteCase{"backspace_does_not_go_up", 1, 2, "\bQ", {".....", "Q....", "....."}, 2, 2},
                      WriteCase{"crlf", 1, 1, "ab\r\ncd", {"ab...", "cd...", "....."}, 3, 2}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ScrolledRowTakesTheCurrentAttribute) {
  fill_dots();
  platform::set_window(3, 2, 7, 4);
  // Window row 3 is screen row 4, the bottom one, so the line feed must scroll instead of moving
  // down.
  platform::goto_xy(1, 3);
  platform::set_text_attr(0x4F);
  platform::write_text("\n");
  const Screen s = testsupport::snapshot_screen();
  for (int x = 3; x <= 7; ++x) {
    EXPECT_EQ(testsupport::cell_char(s, x, 4), ' ') << "column " << x;
    EXPECT_EQ(testsupport::cell_attr(s, x, 4), 0x4F) << "column " << x;
  }
  // This row was screen row 4 before the scroll, so it still has the 0x07 that fill_dots gave it.
  EXPECT_EQ(testsupport::cell_attr(s, 3, 3), 0x07) << "the row moved up keeps its own attributes";
}

TEST_F(ConsoleTest, FullScreenOf24RowsEndsOnTheLastRowWithoutScrolling) {
  platform::goto_xy(1, 1);
  // Each row gets one letter, so a row that moved is recognised: i / 80 is 0 for row 1 (A) and 23
  // for row 24 (X). The 1920th character wraps the cursor to (1, 25), which is still on the
  // screen, so nothing scrolls yet.
  for (int i = 0; i < 80 * 24; ++i) platform::write_char(static_cast<uint8_t>('A' + (i / 80) % 26));
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(platform::where_y(), 25);
  const Screen s = testsupport::snapshot_screen();
  EXPECT_EQ(testsupport::screen_row(s, 1), std::string(80, 'A'));
  EXPECT_EQ(testsupport::screen_row(s, 24), std::string(80, 'X'));
  EXPECT_EQ(testsupport::screen_row(s, 25), std::string(80, ' '));
  // One more row scrolls the whole screen at its last cell.
  for (int i = 0; i < 80; ++i) platform::write_char('Z');
  const Screen t = testsupport::snapshot_screen();
  // The Zs went into row 25 and the last one scrolled, so A is gone, B is on top, Z is in row 24
  // and the bottom row is blank again.
  EXPECT_EQ(testsupport::screen_row(t, 1), std::string(80, 'B'));
  EXPECT_EQ(testsupport::screen_row(t, 24), std::string(80, 'Z'));
  EXPECT_EQ(testsupport::screen_row(t, 25), std::string(80, ' '));
  EXPECT_EQ(platform::where_y(), 25);
}

TEST_F(ConsoleTest, WriteLineEndsWithReturnAndLineFeed) {
  platform::set_window(11, 5, 30, 10);
  platform::write_line("one");
  platform::write_text("two");
  const Screen s = testsupport::snapshot_screen();
  // The window starts at column 11, index 10 of the row. Had the return been missing, "two" would
  // start at window column 4 and this text would be blank.
  EXPECT_EQ(testsupport::screen_row(s, 5).substr(10, 4), "one ");
  EXPECT_EQ(testsupport::screen_row(s, 6).substr(10, 4), "two ");
  EXPECT_EQ(platform::where_x(), 4);
  EXPECT_EQ(platform::where_y(), 2);
}

TEST_F(ConsoleTest, BellSoundsAndWritesNothing) {
  fill_dots();
  platform::goto_xy(5, 5);
  platform::write_char(7);
  // The empty rectangle makes this a check of the full screen.
  EXPECT_TRUE(untouched_outside(0, 0, 0, 0));
  EXPECT_EQ(platform::where_x(), 5);
  // The bell takes its time on the headless clock, which stood at 0: the tone starts at 0 and the
  // event of frequency 0 at bell_ms ends it.
  EXPECT_EQ(platform::clock_ms(), platform::bell_ms);
  const std::vector<testsupport::SoundEvent> expected{{0, platform::bell_hz}, {platform::bell_ms, 0}};
  EXPECT_EQ(testsupport::sound_events(), expected) << testsupport::to_string(testsupport::sound_events());
}

TEST_F(ConsoleTest, ClearToEndOfLineStopsAtTheWindowEdge) {
  fill_dots();
  platform::set_window(3, 2, 7, 4);
  // Window cell (3, 2) is screen cell (5, 3), so columns 5 to 7 are cleared, the cursor's own cell
  // included. Column 4 just before it must keep its 0x07, and the cursor must not move.
  platform::goto_xy(3, 2);
  platform::set_text_attr(0x70);
  platform::clear_to_eol();
  EXPECT_EQ(area(3, 2, 7, 4), (std::vector<std::string>{".....", "..   ", "....."}));
  EXPECT_TRUE(untouched_outside(3, 2, 7, 4));
  EXPECT_EQ(testsupport::cell_attr(testsupport::snapshot_screen(), 7, 3), 0x70);
  EXPECT_EQ(testsupport::cell_attr(testsupport::snapshot_screen(), 4, 3), 0x07);
  EXPECT_EQ(platform::where_x(), 3);
  EXPECT_EQ(platform::where_y(), 2);
}

TEST_F(ConsoleTest, ClearWindowFillsOnlyTheWindowAndHomesTheCursor) {
  fill_dots();
  platform::set_window(3, 2, 7, 4);
  // Moves the cursor off the home position, so that the (1, 1) expected at the end can only come
  // from the clear.
  platform::goto_xy(4, 3);
  platform::set_text_attr(0x1F);
  platform::clear_window();
  EXPECT_EQ(area(3, 2, 7, 4), (std::vector<std::string>(3, "     ")));
  EXPECT_TRUE(untouched_outside(3, 2, 7, 4));
  EXPECT_EQ(testsupport::cell_attr(testsupport::snapshot_screen(), 5, 3), 0x1F);
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(platform::where_y(), 1);
}

// The corners x1 to y2 are 1-based as set_window takes them; taken says whether the mode's screen
// accepts them.
struct WindowCase {
  int mode;
  int x1, y1, x2, y2;
  bool taken;
};

class ConsoleWindow : public ConsoleTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ConsoleWindow, TakesOnlyWindowsOnTheScreen) {
  const WindowCase& c = GetParam();
  // The mode goes first, since switching it resets the window. The window and cursor set next are
  // the known state that an ignored request must leave as it is.
  platform::set_text_mode(c.mode);
  platform::set_window(2, 2, 5, 5);
  platform::goto_xy(2, 2);
  platform::set_window(c.x1, c.y1, c.x2, c.y2);
  const platform::WindowCorners w = platform::window_corners();
  if (c.taken) {
    // window_corners counts from 0 where set_window counts from 1, hence the subtraction; the
    // earlier window (2, 2)-(5, 5) reads back as 1, 1, 4, 4.
    EXPECT_EQ((std::vector<int>{w.left, w.top, w.right, w.bottom}),
              (std::vector<int>{c.x1 - 1, c.y1 - 1, c.x2 - 1, c.y2 - 1}));
    EXPECT_EQ(platform::where_x(), 1);
    EXPECT_EQ(platform::where_y(), 1);
  } else {
    EXPECT_EQ((std::vector<int>{w.left, w.top, w.right, w.bottom}), (std::vector<int>{1, 1, 4, 4}));
    EXPECT_EQ(platform::where_x(), 2) << "an ignored window leaves the cursor";
  }
}

// A single cell (80, 25)-(80, 25) is a valid window. Refused are a left edge past the right (10
// and 9), a top below the bottom (6 and 5), a column 0, and column 81 or row 26. The right limit
// follows the mode: 40 is accepted in mode 1, 41 is refused in mode 0.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWindow,
                         ::testing::Values(WindowCase{3, 1, 1, 80, 25, true}, WindowCase{3, 80, 25, 80, 25, true},
                                           WindowCase{3, 10, 5, 9, 6, false}, WindowCase{3, 10, 6, 12, 5, false},
                                           WindowCase{3, 0, 1, 10, 10, false}, WindowCase{3, 1, 1, 81, 25, false},
                                           WindowCase{3, 1, 1, 80, 26, false}, WindowCase{1, 1, 1, 40, 25, true},
                                           WindowCase{0, 1, 1, 41, 25, false}, WindowCase{7, 1, 1, 80, 25, true}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           const WindowCase& c = info.param;
                           return "mode" + std::to_string(c.mode) + "_" + std::to_string(c.x1) + "_" +
                                  std::to_string(c.y1) + "_" + std::to_string(c.x2) + "_" + std::to_string(c.y2) +
                                  (c.taken ? "_taken" : "_ignored");
                         });

TEST_F(ConsoleTest, CursorIsRelativeToTheWindowAndStaysInIt) {
  platform::set_window(11, 6, 20, 8);
  platform::goto_xy(3, 2);
  platform::write_char('Q');
  EXPECT_EQ(testsupport::cell_char(testsupport::snapshot_screen(), 13, 7), 'Q');
  // The window is 10 columns by 3 rows, so 11 and 4 are each one too far, and 0 and negative
  // values fall before it. Such a request is ignored whole, not clamped: the cursor stays at (4,
  // 2), where writing the Q left it.
  const int cases[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 4}, {-1, -1}};
  for (const auto& c : cases) {
    platform::goto_xy(c[0], c[1]);
    EXPECT_EQ(platform::where_x(), 4) << "goto " << c[0] << "," << c[1];
    EXPECT_EQ(platform::where_y(), 2) << "goto " << c[0] << "," << c[1];
  }
  platform::goto_xy(10, 3);
  EXPECT_EQ(platform::where_x(), 10);
  EXPECT_EQ(platform::where_y(), 3);
}

TEST_F(ConsoleTest, CornersSetDirectlyKeepTheCursorCell) {
  platform::set_window(11, 6, 20, 8);
  platform::goto_xy(3, 2);  // screen cell (13, 7)
  // Unlike set_window, this takes 0-based corners and does not home the cursor. The cell (13, 7)
  // is (12, 6) from 0, so with the corner at (4, 3) the 1-based position becomes 12 - 4 + 1 = 9
  // and 6 - 3 + 1 = 4.
  platform::set_window_corners({4, 3, 30, 20});
  EXPECT_EQ(platform::where_x(), 13 - 4);
  EXPECT_EQ(platform::where_y(), 7 - 3);
  platform::write_char('W');
  EXPECT_EQ(testsupport::cell_char(testsupport::snapshot_screen(), 13, 7), 'W');
}

struct AttrCase {
  uint8_t before;
  bool foreground;  // text_color, else text_background
  int colour;
  uint8_t after;
};

TEST_F(ConsoleTest, ColoursChangeTheirBitsOfTheAttribute) {
  // A foreground colour replaces the low four bits and bit 7 and keeps the background: 0x17 with
  // 0x8F gives 0x9F, and 0x9F with 2 gives 0x12. A background colour uses its low three bits and
  // keeps bit 7: 0x8E with 15 gives 0xFE, and 0x18 counts as 0.
  const AttrCase cases[] = {
      {0x07, true, 14, 0x0E}, {0x17, true, 0x8F, 0x9F}, {0x9F, true, 2, 0x12},  {0x70, true, 0x1F, 0x7F},
      {0x07, false, 1, 0x17}, {0x8E, false, 15, 0xFE},  {0xFE, false, 0, 0x8E}, {0x07, false, 0x18, 0x07},
  };
  for (const AttrCase& c : cases) {
    platform::set_text_attr(c.before);
    if (c.foreground) platform::text_color(c.colour);
    else platform::text_background(c.colour);
    EXPECT_EQ(platform::text_attr(), c.after)
        << std::hex << "from " << int{c.before} << (c.foreground ? " text_color " : " text_background ") << c.colour;
  }
  platform::restore_startup_attr();
  EXPECT_EQ(platform::text_attr(), 0x07);
}

struct ModeCase {
  int mode;
  int columns;
  uint8_t cursor_start, cursor_end;
};

class ConsoleMode : public ConsoleTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ConsoleMode, SwitchClearsAndResetsTheWindow) {
  const ModeCase& c = GetParam();
  fill_dots();
  // Replaces the attributes of the dots too, so that a switch which cleared only the characters
  // would show.
  for (int i = 1; i < platform::screen_bytes; i += 2) platform::screen_block()[i] = 0x4E;
  platform::set_window(5, 5, 10, 10);
  platform::goto_xy(3, 3);
  platform::set_text_attr(0x1E);
  // Bit 5 of the start line hides the cursor; the switch must bring back both the mode's shape and
  // a visible cursor.
  platform::set_cursor_shape(0x20, 0);
  platform::set_text_mode(c.mode);
  EXPECT_EQ(platform::current_mode(), c.mode);
  EXPECT_EQ(platform::start_mode(), 3) << "the start-up mode does not change";
  EXPECT_EQ(platform::screen_columns(), c.columns);
  // The cleared cells are expected in 0x07 although the current attribute is 0x1E, which the
  // switch keeps for later writes.
  EXPECT_TRUE(testsupport::same_screen(testsupport::screen_from_rows({}, 0x07), testsupport::snapshot_screen()));
  const platform::WindowCorners w = platform::window_corners();
  EXPECT_EQ((std::vector<int>{w.left, w.top, w.right, w.bottom}), (std::vector<int>{0, 0, c.columns - 1, 24}));
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(platform::where_y(), 1);
  EXPECT_EQ(platform::text_attr(), 0x1E) << "the current attribute is kept";
  EXPECT_EQ(platform::cursor_start_line(), c.cursor_start);
  EXPECT_EQ(platform::cursor_end_line(), c.cursor_end);
  EXPECT_TRUE(platform::cursor_shown());
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleMode,
                         ::testing::Values(ModeCase{0, 40, 6, 7}, ModeCase{1, 40, 6, 7}, ModeCase{2, 80, 6, 7},
                                           ModeCase{3, 80, 6, 7}, ModeCase{7, 80, 12, 13}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return "mode" + std::to_string(info.param.mode);
                         });

// A plain test without the fixture, because each pass starts the headless console itself in its
// own mode. Neighbouring modes in the list differ in cursor shape, so a shape left from the
// previous start would fail.
TEST(ConsoleStart, StartsAsThePcDoes) {
  const struct {
    int mode;
    uint8_t start, end;
  } cases[] = {{3, 6, 7}, {7, 12, 13}, {1, 6, 7}};
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(testsupport::start_headless("", c.mode, error)) << error;
    EXPECT_EQ(platform::start_mode(), c.mode);
    EXPECT_EQ(platform::current_mode(), c.mode);
    EXPECT_EQ(platform::text_attr(), 0x07);
    EXPECT_EQ(platform::startup_attr(), 0x07);
    EXPECT_EQ(platform::cursor_start_line(), c.start) << "mode " << c.mode;
    EXPECT_EQ(platform::cursor_end_line(), c.end) << "mode " << c.mode;
    EXPECT_TRUE(testsupport::same_screen(testsupport::screen_from_rows({}, 0x07), testsupport::snapshot_screen()));
  }
}

TEST_F(ConsoleTest, CursorStartLineBitFiveHides) {
  const struct {
    uint8_t start, end;
    // Only bit 5 of the start line decides: 0x26 hides although its low bits are those of a
    // visible 6, and 0x0F shows.
    bool shown;
  } cases[] = {{6, 7, true}, {12, 13, true}, {0x20, 0, false}, {0x26, 7, false}, {0x0F, 0x0F, true}, {0x3F, 0, false}};
  for (const auto& c : cases) {
    platform::set_cursor_shape(c.start, c.end);
    // The cast to int prints the byte as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(platform::cursor_shown(), c.shown) << "start line " << int{c.start};
    // Both lines read back exactly as set, the hiding bit included, so 0x26 returns as 0x26.
    EXPECT_EQ(platform::cursor_start_line(), c.start);
    EXPECT_EQ(platform::cursor_end_line(), c.end);
  }
}

}  // namespace
