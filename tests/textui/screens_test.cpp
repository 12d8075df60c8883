// Tests of the screen stack and of direct output into screen cells.
#include "textui/screens.h"

#include <gtest/gtest.h>

#include "tests/textui/textui_fixture.h"

namespace {

using textui_test::Painter;

class ScreensTest : public textui_test::ToolkitTest {};

// The console state that a snapshot keeps besides the cells.
struct ConsoleState {
  platform::WindowCorners window;
  // Counted inside the window, not on the whole screen, so they name a cell only together with the
  // corners above.
  int x, y;
  uint8_t attr;
};

// Reads the live console at the moment of the call, so it must run before anything else moves the
// window, the cursor or the attribute.
ConsoleState console_state() {
  return {platform::window_corners(), platform::where_x(), platform::where_y(), platform::text_attr()};
}

// Takes the current state itself and uses EXPECT throughout, so one run reports every field that
// differs, each labelled with `what`.
void expect_state(const ConsoleState& want, const char* what) {
  ConsoleState now = console_state();
  EXPECT_EQ(now.window.left, want.window.left) << what;
  EXPECT_EQ(now.window.top, want.window.top) << what;
  EXPECT_EQ(now.window.right, want.window.right) << what;
  EXPECT_EQ(now.window.bottom, want.window.bottom) << what;
  EXPECT_EQ(now.x, want.x) << what;
  EXPECT_EQ(now.y, want.y) << what;
  EXPECT_EQ(now.attr, want.attr) << what;
}

// Puts some text, a window of columns 10..20 and rows 5..15, the cursor and an attribute in place.
void scribble(char mark, uint8_t attr) {
  // goto_xy counts from the window's corner. Without the full window first, a second scribble
  // would start inside the 10..20 window that the previous one left behind.
  platform::set_window(1, 1, 80, 25);
  platform::set_text_attr(attr);
  platform::goto_xy(3, 3);
  for (int i = 0; i < 100; ++i) platform::write_char(static_cast<uint8_t>(mark));
  // The small window comes last and the cursor is placed after it, so (4, 7) is a position inside
  // that window.
  platform::set_window(10, 5, 20, 15);
  platform::goto_xy(4, 7);
}

TEST_F(ScreensTest, PushDrawPopRestoresCellsCursorWindowAttribute) {
  start_toolkit();
  scribble('a', 0x1E);
  textui::set_cursor(true);
  const testsupport::Screen before = testsupport::snapshot_screen();
  const ConsoleState state = console_state();
  textui::push_screen();
  EXPECT_EQ(textui::saved_screens(), 1);

  // Changes everything a snapshot should bring back: the window, the attribute and the cells. The
  // full window comes first so that the clearing reaches the whole screen.
  platform::set_window(1, 1, 80, 25);
  platform::set_text_attr(0x70);
  platform::clear_window();
  textui::set_cursor(false);
  textui::pop_screen();

  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  expect_state(state, "after pop");
  // The cursor relative to the window 10..20 x 5..15: the absolute cell (13, 11).
  EXPECT_EQ(state.window.left + state.x, 13);
  // Row 5 + 7 - 1 = 11. The plain sum gives 11 without subtracting 1, so one of the two values
  // counts from 0.
  EXPECT_EQ(state.window.top + state.y, 11);
  EXPECT_EQ(textui::saved_screens(), 0);
  // The cursor's shape is not part of a snapshot: it stays as last set.
  EXPECT_FALSE(platform::cursor_shown());
}

// Screens 1 to 3 are pushed and screen 4 is only drawn. A single pop would show 3, so finding 1
// proves that the whole stack was unwound.
TEST_F(ScreensTest, PopAllShowsTheFirstSnapshot) {
  start_toolkit();
  scribble('1', 0x17);
  const testsupport::Screen first = testsupport::snapshot_screen();
  const ConsoleState first_state = console_state();
  textui::push_screen();
  scribble('2', 0x27);
  textui::push_screen();
  scribble('3', 0x37);
  textui::push_screen();
  EXPECT_EQ(textui::saved_screens(), 3);
  scribble('4', 0x47);
  textui::pop_all_screens();
  EXPECT_EQ(textui::saved_screens(), 0);
  EXPECT_TRUE(testsupport::same_screen(first, testsupport::snapshot_screen()));
  expect_state(first_state, "after pop_all_screens");
}

TEST_F(ScreensTest, RefreshShowsTheTopAgainAndKeepsIt) {
  start_toolkit();
  scribble('1', 0x17);
  textui::push_screen();
  scribble('2', 0x27);
  const testsupport::Screen second = testsupport::snapshot_screen();
  const ConsoleState second_state = console_state();
  textui::push_screen();
  // The second round shows that the first refresh did not use up the snapshot: had it been popped,
  // screen 1 would appear instead.
  for (int round = 0; round < 2; ++round) {
    scribble('x', 0x70);
    textui::refresh_screen();
    EXPECT_EQ(textui::saved_screens(), 2);
    EXPECT_TRUE(testsupport::same_screen(second, testsupport::snapshot_screen())) << "round " << round;
    expect_state(second_state, "after refresh");
  }
  textui::pop_screen();
  EXPECT_TRUE(testsupport::same_screen(second, testsupport::snapshot_screen()));
  // The snapshot of screen 1 is still on the stack here.
  textui::clear_screen_stack();
}

TEST_F(ScreensTest, AFailedSaveEndsInTheExitHandlerWithCode203) {
  start_toolkit("snap:box x");
  register_exit_handler();
  textui::fail_next_pushes(1);
  // The statement runs in a child process, so its drawing never reaches this process's screen. The
  // message is therefore looked for in the snapshot named box.
  EXPECT_EXIT(textui::push_screen(), ::testing::ExitedWithCode(0), "");
  textui::fail_next_pushes(0);  // only the child of the death test took the failing save
  const testsupport::Screen box = textui_test::read_snap("box");
  EXPECT_NE(testsupport::screen_row(box, 3).find("Brak pamieci."), std::string::npos);
}

struct PutCase {
  int16_t column, row;
  const char* text;
  // Needs one entry per character of `text`, since the test indexes both with the same counter.
  std::vector<std::pair<int, int>> cells;  // the (column, row) of each character in turn
};

TEST_F(ScreensTest, PutTextWritesSuccessiveCellsAndWraps) {
  const PutCase cases[] = {
      {78, 3, "abcde", {{78, 3}, {79, 3}, {80, 3}, {1, 4}, {2, 4}}},
      {1, 1, "xy", {{1, 1}, {2, 1}}},
      {79, 25, "zq", {{79, 25}, {80, 25}}},
  };
  for (const PutCase& c : cases) {
    start_toolkit();
    // A small window and a cursor inside it show that put_text takes screen coordinates: column 78
    // lies far outside this window.
    platform::set_window(10, 10, 20, 20);
    platform::goto_xy(2, 2);
    const ConsoleState state = console_state();
    // The expected screen starts as a copy of the present one and changes only in the listed
    // cells, so the comparison also catches writes anywhere else.
    Painter want(testsupport::snapshot_screen());
    textui::put_text(c.column, c.row, c.text);
    for (size_t i = 0; i < c.cells.size(); ++i)
      want.text(c.cells[i].first, c.cells[i].second, std::string(1, c.text[i]));
    EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen())) << c.text;
    expect_state(state, "put_text moves nothing");
  }
}

TEST_F(ScreensTest, PutTextCutsTo80AndEmptyChangesNothing) {
  start_toolkit();
  const testsupport::Screen before = testsupport::snapshot_screen();
  textui::put_text(5, 5, "");
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  // The text has 84 characters. Uncut, the four b's would wrap into columns 1 to 4 of row 11,
  // which must stay blank.
  textui::put_text(1, 10, std::string(80, 'a') + "bbbb");
  const testsupport::Screen after = testsupport::snapshot_screen();
  EXPECT_EQ(testsupport::screen_row(after, 10), std::string(80, 'a'));
  EXPECT_EQ(testsupport::screen_row(after, 11), std::string(80, ' '));
}

TEST_F(ScreensTest, FillAttrKeepsCharactersAndIgnoresNonPositiveCounts) {
  start_toolkit();
  textui::put_text(79, 2, "pqrs");
  const testsupport::Screen before = testsupport::snapshot_screen();
  textui::fill_attr(79, 2, 0, 0x4F);
  textui::fill_attr(79, 2, -3, 0x4F);
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  // Three cells from column 79 are columns 79 and 80 of row 2 and column 1 of row 3. The s in
  // column 2 of row 3 keeps its attribute.
  textui::fill_attr(79, 2, 3, 0x4F);
  Painter want(before);
  want.attr(79, 2, 2, 0x4F).attr(1, 3, 1, 0x4F);
  EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen()));
}

// The expected column is (80 - length) / 2 + 1 with the division rounded down, so an odd spare
// cell goes to the right: length 11 leaves 69, 34 of them on the left, and starts at 35.
TEST_F(ScreensTest, PutCenteredColumn) {
  struct {
    size_t length;
    int column;
  } cases[] = {{24, 29}, {80, 1}, {79, 1}, {0, 41}, {1, 40}, {11, 35}};
  for (const auto& c : cases) {
    start_toolkit();
    const std::string text(c.length, 'm');
    EXPECT_EQ(textui::put_centered(text, 7), c.column) << "length " << c.length;
    // An empty text leaves no character to find, so only the returned column, 41, is checked for
    // it.
    if (c.length > 0) {
      const std::string row = testsupport::screen_row(testsupport::snapshot_screen(), 7);
      // find counts from 0 and screen columns from 1.
      EXPECT_EQ(row.find('m'), static_cast<size_t>(c.column - 1)) << "length " << c.length;
    }
  }
}

}  // namespace
