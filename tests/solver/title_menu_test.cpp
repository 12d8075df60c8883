// The shaded desktop, the title-screen wait, the centred line, the topics of list lines and the program menu with its
// exit question.
#include "solver/title_menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "platform/console.h"
#include "tests/solver/solver_fixture.h"
#include "tests/textui/textui_fixture.h"
#include "textui/box.h"
#include "textui/screens.h"

namespace {

using solver_test::read_snap;
using solver_test::text_at;
using TitleMenu = solver_test::SolverTest;

// One text length and the 1-based column where a text of that length is expected to start.
struct CentreCase {
  size_t length;
  int column;
};

TEST_F(TitleMenu, CentreLineStartsAt41LessHalfTheLengthAndColoursOnlyTheText) {
  // The start is 41 less half the length, the half rounded down: 13 gives 41 - 6 = 35, and 2 gives
  // 41 - 1 = 40. For 90 the sum is 41 - 45 = -4, so column 1 is expected instead.
  const std::vector<CentreCase> cases = {{13, 35}, {29, 27}, {73, 5}, {1, 41}, {2, 40}, {80, 1}, {90, 1}};
  for (const CentreCase& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    start_solver("");
    std::string text(c.length, 'x');
    // Cycling through the alphabet makes a text that is shifted or cut at the wrong end differ
    // from the expected one.
    for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('A' + i % 26);
    const testsupport::Screen before = testsupport::snapshot_screen();
    solver::centre_line(7, 0x5E, text);
    const testsupport::Screen after = testsupport::snapshot_screen();
    // A row holds 80 cells, so of the 90 characters the first 80 are expected and the last 10 are
    // dropped.
    const size_t shown = c.length < 80 ? c.length : 80;
    EXPECT_EQ(text_at(after, c.column, 7, shown), text.substr(0, shown));
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= c.column && column < c.column + static_cast<int>(shown);
      // Cells beside the text must keep the attribute they had before the call, which is why the
      // earlier snapshot is needed.
      EXPECT_EQ(testsupport::cell_attr(after, column, 7), inside ? 0x5E : testsupport::cell_attr(before, column, 7))
          << "column " << column;
    }
    EXPECT_EQ(testsupport::screen_row(after, 8), testsupport::screen_row(before, 8)) << "nothing past row 7";
    // The cursor is expected at the same place for every length, so it does not follow the end of
    // the text.
    EXPECT_EQ(platform::where_x(), 76);
    EXPECT_EQ(platform::where_y(), 7);
  }
}

struct TopicsCase {
  dialogs::ListHelp help;
  std::vector<int> topics;  // of lines 1, 2, ...
};

TEST(ListHelp, LineTopicsRunFromFirstByStep) {
  const std::vector<TopicsCase> cases = {
      {{7, 1}, {8, 9, 10, 11, 12}}, {{1, 1}, {2, 3, 4, 5, 6}}, {{14, 0}, {14, 14}}, {{10, -2}, {8, 6, 4}}, {{}, {0, 0}},
  };
  for (const TopicsCase& c : cases) {
    SCOPED_TRACE("first " + std::to_string(c.help.first) + " step " + std::to_string(c.help.step));
    for (size_t i = 0; i < c.topics.size(); ++i)
      EXPECT_EQ(dialogs::list_help_topic(c.help, static_cast<int>(i) + 1), c.topics[i]) << "line " << i + 1;
  }
}

TEST_F(TitleMenu, MenuLinesShowPagesTwoToSix) {
  std::string script;
  // Each round opens help on the current line, takes a snapshot, closes help with Esc and moves
  // down. The fifth Down wraps from the last line to the first, so the final Enter chooses entry
  // 1.
  for (int line = 1; line <= 5; ++line) script += "F1 snap:line" + std::to_string(line) + " Esc Down ";
  start_solver(script + "Enter");
  const dialogs::ItemList entries = {"    Informacje", "    wybor Metody", "    wybor wartosci Parametrow", "    Start",
                                     "    Koniec"};
  solver::program_menu("KOLVENTA", 5, entries);
  EXPECT_EQ(solver::menu_choice(), 1);
  for (int line = 1; line <= 5; ++line)
    EXPECT_EQ(solver_test::help_topic_shown(read_snap("line" + std::to_string(line))), line + 1) << "line " << line;
}

TEST_F(TitleMenu, MenuCutsTheNameTo23AndNieShowsTheMenuAgainFromItsFirstLine) {
  // Down to entry 2, Esc, "Nie", then Esc and "Tak".
  start_solver("Down snap:menu Esc snap:question N snap:again Esc T");
  // With three entries the last one is 3, the choice expected once the exit question is answered
  // with "Tak".
  const dialogs::ItemList entries = {"  Pierwsza  ", "  Druga     ", "  Trzecia   "};
  solver::program_menu("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3, entries);
  EXPECT_EQ(solver::menu_choice(), 3) << "Tak gives the last entry";
  EXPECT_TRUE(dialogs::restore_flag());

  const testsupport::Screen menu = read_snap("menu");
  // The 23rd letter is W. Finding the name up to W shows that enough is kept, and not finding it
  // up to X shows that no more is.
  EXPECT_NE(testsupport::screen_row(menu, 6).find("Oferta programu ABCDEFGHIJKLMNOPQRSTUVW"), std::string::npos);
  EXPECT_EQ(testsupport::screen_row(menu, 6).find("ABCDEFGHIJKLMNOPQRSTUVWX"), std::string::npos);
  const std::string question = " Czy koniec pracy programu ABCDEFGHIJKLMNOPQRSTUVW? ";
  EXPECT_NE(testsupport::screen_row(read_snap("question"), 19).find(question), std::string::npos);
  // After "Nie" the highlight (0x1F) is on the first entry (row 8), not on the second one chosen before.
  const testsupport::Screen again = read_snap("again");
  // A position in the row's string is one less than its column. If the entry is not found, npos
  // becomes -1 and the column 0, which the assertion below catches.
  const int item_column = static_cast<int>(testsupport::screen_row(again, 8).find("  Pierwsza")) + 1;
  ASSERT_GT(item_column, 0);
  EXPECT_EQ(testsupport::cell_attr(again, item_column, 8), 0x1F);
  EXPECT_EQ(testsupport::cell_attr(again, item_column, 9), 0x70);
}

TEST_F(TitleMenu, MenuChoiceIsRememberedAndEscWithTakEndsOnTheLastEntry) {
  struct MenuCase {
    const char* keys;
    int choice;
  };
  // Up on the first entry wraps to the fifth. In "Esc Enter Enter" the first Enter declines to
  // leave and the second takes entry 1 of the menu shown again. Left moves from "Nie" to "Tak", a
  // lower-case t answers "Tak" as well, and S picks "Start" by its letter without a further Enter.
  const std::vector<MenuCase> cases = {
      {"Enter", 1},          {"Down Down Enter", 3}, {"Up Enter", 5}, {"Esc Enter Enter", 1},  // Enter = "Nie"
      {"Esc Left Enter", 5}, {"Esc t", 5},           {"S", 4},
  };
  const dialogs::ItemList entries = {"    Informacje", "    wybor Metody", "    wybor wartosci Parametrow", "    Start",
                                     "    Koniec"};
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.keys);
    start_solver(c.keys);
    solver::program_menu("KOLVENTA", 5, entries);
    EXPECT_EQ(solver::menu_choice(), c.choice);
  }
}

// The toolkit alone, as at the title screen, with a file for what the console shows at the end.
class TitleWait : public textui_test::ToolkitTest {
 protected:
  // The path is fixed before the child process of the exit test starts, so the child can write the
  // file and the parent can read it afterwards.
  testsupport::TempDir keep;
  std::string final_path() const { return keep.file("final.bin"); }
};

TEST_F(TitleWait, FillBackgroundShadesRows1To24) {
  start_toolkit();
  // This attribute differs from those expected below, so the test shows that fill_background
  // depends on neither the current colour nor leaves it in place.
  platform::set_text_attr(0x1E);
  solver::fill_background();
  textui_test::Painter want(textui_test::blank_screen());
  want.fill(1, 1, 80, 24, 0xB1, 0x70).fill(1, 25, 80, 25, ' ', 0x70);
  EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen()));
  // Filling 24 rows of 80 cells leaves the cursor at the start of row 25.
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(platform::where_y(), 25);
  EXPECT_EQ(platform::text_attr(), 0x0F);
}

TEST_F(TitleWait, AwaitStartEnterPushesTheShadedDesktop) {
  // The second script puts other keys before Enter; they must neither end the wait nor leave a
  // mark on the screen.
  for (const char* script : {"Enter", "x F1 Space Enter"}) {
    start_toolkit(script);
    solver::await_start();
    EXPECT_EQ(textui::saved_screens(), 1) << script;
    textui_test::Painter want(textui_test::blank_screen());
    want.fill(1, 1, 80, 24, 0xB1, 0x70).fill(1, 25, 80, 25, ' ', 0x70);
    EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen())) << script;
    // Drops the screen pushed in this round, so that the next script's count of one is not added
    // to it.
    textui::clear_screen_stack();
  }
}

TEST_F(TitleWait, AwaitStartEscEndsWithAClearedScreen) {
  start_toolkit("x Esc");
  register_exit_handler();
  textui::draw_box({.title = "KOLVENTA",
                    .subtitle = "",
                    .colors = textui::title_box_colors(),
                    .x1 = 10,
                    .x2 = 70,
                    .y1 = 5,
                    .y2 = 10});
  // The blank screen expected at the end carries this attribute, not the colours of the box.
  platform::set_text_attr(0x07);
  // The statement runs in a child process whose memory the parent cannot see, so the final screen
  // and cursor state have to come back through the file.
  EXPECT_EXIT(
      {
        textui_test::keep_final_state(final_path());
        solver::await_start();
      },
      ::testing::ExitedWithCode(0), "");
  const textui_test::FinalState final = textui_test::read_final_state(final_path());
  ASSERT_TRUE(final.read);
  EXPECT_TRUE(testsupport::same_screen(textui_test::blank_screen(0x07), final.screen));
  EXPECT_TRUE(final.cursor_shown);
}

}  // namespace
