// Tests of the help viewer on the screen: page layout, key lines, paging, and the screen left as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "platform/keyboard.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::cells_attr;
using dialogtest::cells_text;
using dialogtest::DialogTest;
using testsupport::cell_char;
using testsupport::Screen;
using testsupport::screen_row;

constexpr uint8_t help_body = 0x17;  // colour help colours: light grey on blue
constexpr uint8_t bar = 0x70;
constexpr uint8_t key_name = 0x74;  // hint attribute of the colour scheme

// A help file: topic 1 with 3 lines, then topics of 21, 41, 40, 0 and 20 lines, lines named by topic and number.
std::string help_file() {
  // The counts sit around the page size of 20 lines: 20 and 40 fill their pages exactly, 21 and 41
  // leave one line over. The tests name topics by their position here, so a new count belongs at
  // the end.
  const std::vector<int> counts = {3, 21, 41, 40, 0, 20};
  std::string file;
  for (int count : counts) file += std::to_string(count) + " ";
  file += "\r\n";
  for (size_t t = 0; t < counts.size(); ++t) {
    for (int i = 1; i <= counts[t]; ++i) file += "T" + std::to_string(t + 1) + " line " + std::to_string(i) + "\r\n";
  }
  return file;
}

// Must spell a line just as help_file writes it, since expect_page compares the screen with this
// text.
std::string line_name(int topic, int line) { return "T" + std::to_string(topic) + " line " + std::to_string(line); }

// Each test gives prepare a key script, calls show_help, which runs through the script, and then
// examines the snapshots the script took by name. The expect_ methods hold the layout in one
// place, for the colour scheme only.
class HelpViewer : public DialogTest {
 protected:
  // The toolkit started, a recognisable screen under the viewer, the cursor visible at (5, 7).
  void prepare(const std::string& script, int topic, bool mono = false) {
    begin(script, mono);
    dialogs::set_help_file_name(dir.write("KOLVENTA.HLP", help_file()));
    shown_topic = topic;
    // A non-blank pattern, so that a cell the viewer blanks and does not put back differs from the
    // snapshot.
    for (int row = 1; row <= 24; ++row) textui::put_text(1, static_cast<int16_t>(row), std::string(80, '\xB1'));
    textui::show_keys(2);
    textui::set_cursor(true);
    platform::goto_xy(5, 7);
    // Taken last, when the screen is complete: expect_left_as_before and expect_page both measure
    // against it.
    before = testsupport::snapshot_screen();
  }

  // The position and the visible cursor are the ones prepare sets, so a test that changes them
  // after prepare has to make its own checks.
  void expect_left_as_before() {
    EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
    EXPECT_EQ(platform::where_x(), 5);
    EXPECT_EQ(platform::where_y(), 7);
    EXPECT_TRUE(textui::cursor_visible());
    EXPECT_TRUE(platform::cursor_shown());
    EXPECT_EQ(platform::text_attr(), 0x0F);
  }

  // A page of `count` lines of `topic` from line `first`: the frame, the lines, what lies around it.
  void expect_page(const Screen& page, int topic, int first, int count) {
    // The box grows evenly around rows 12 and 13, with the odd line above. 3 lines give top 10 and
    // bottom 14, 20 lines give 2 and 23, and no lines give 12 and 13. There are always `count`
    // rows between the two.
    int top = 12 - (count + 1) / 2;
    int bottom = 13 + count / 2;
    EXPECT_EQ(cell_char(page, 9, top), 0xDA);
    EXPECT_EQ(cell_char(page, 72, top), 0xBF);
    EXPECT_EQ(cell_char(page, 9, bottom), 0xC0);
    EXPECT_EQ(cell_char(page, 72, bottom), 0xD9);
    for (int row = top; row <= bottom; ++row) {
      // The box takes columns 9 to 72; with the 8 columns on each side that covers the whole row
      // of 80.
      EXPECT_TRUE(cells_attr(page, 9, row, 64, help_body)) << "row " << row;
      EXPECT_EQ(cells_text(page, 1, row, 8), cells_text(before, 1, row, 8)) << "row " << row;
      EXPECT_EQ(cells_text(page, 73, row, 8), cells_text(before, 73, row, 8)) << "row " << row;
    }
    // Only the rows next to the box are compared. The limits keep row 0, which does not exist, and
    // row 25, which holds the key line, out of it.
    if (top > 1) { EXPECT_EQ(screen_row(page, top - 1), screen_row(before, top - 1)); }
    if (bottom < 24) { EXPECT_EQ(screen_row(page, bottom + 1), screen_row(before, bottom + 1)); }
    for (int i = 1; i <= count; ++i) {
      std::string text = line_name(topic, first + i - 1);
      // The whole inner width is compared: a blank in column 10, the text from column 11, then
      // blanks up to column 71. Remains of a longer line would show up here.
      EXPECT_EQ(cells_text(page, 10, top + i, 62), " " + text + std::string(61 - text.size(), ' ')) << "line " << i;
    }
  }

  // Row 25: the text centred in black on light grey, the key names in the hint attribute.
  void expect_key_line(const Screen& page, const std::string& text, const std::vector<std::pair<int, int>>& keys) {
    // Columns count from 1. "Esc - powrot" has 12 characters, so it starts at (80 - 12) / 2 + 1 =
    // 35. With an odd length the spare blank goes to the right: 37 characters start at column 22,
    // with 21 blanks before and 22 after.
    int column = (80 - static_cast<int>(text.size())) / 2 + 1;
    EXPECT_EQ(screen_row(page, 25),
              std::string(static_cast<size_t>(column - 1), ' ') + text +
                  std::string(static_cast<size_t>(81 - column - static_cast<int>(text.size())), ' '));
    std::vector<uint8_t> attrs(80, bar);
    // Each pair is an offset into the text, from 0, and a length. In "Esc - powrot   PgDn" the
    // second key name is {15, 4}: 12 characters and 3 blanks come before it.
    for (auto [offset, length] : keys) {
      for (int c = column + offset; c < column + offset + length; ++c) attrs[static_cast<size_t>(c - 1)] = key_name;
    }
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(testsupport::cell_attr(page, c, 25), attrs[static_cast<size_t>(c - 1)]) << "column " << c;
    }
  }

  testsupport::TempDir dir;
  Screen before;
  int shown_topic = 0;  // the topic prepare was given
};

TEST_F(HelpViewer, OnePageWaitsForEscAndLeavesNoTrace) {
  // Enter, PgDn and a letter must change nothing on a single page, which the second snapshot
  // shows. F1 comes after that snapshot, so it is covered only by the checks made once the viewer
  // has returned.
  prepare("snap:page Enter PgDn a snap:still F1 Esc", 1);
  dialogs::show_help(shown_topic);
  Screen page = snap("page");
  expect_page(page, 1, 1, 3);
  expect_key_line(page, "Esc - powrot", {{0, 3}});
  EXPECT_FALSE(snap_info("page").visible);
  EXPECT_TRUE(testsupport::same_screen(page, snap("still")));
  EXPECT_TRUE(tones().empty());
  expect_left_as_before();
}

TEST_F(HelpViewer, TwentyOneLinesAreTwoPages) {
  // PgUp on the first page and PgDn on the last must leave the page as it is. Each is pressed
  // between two snapshots that have to be equal.
  prepare("snap:p1 PgUp snap:p1_again PgDn snap:p2 PgDn snap:p2_again PgUp snap:p1_back Esc", 2);
  dialogs::show_help(shown_topic);
  Screen p1 = snap("p1");
  expect_page(p1, 2, 1, 20);
  expect_key_line(p1, "Esc - powrot   PgDn - strona nastepna", {{0, 3}, {15, 4}});
  Screen p2 = snap("p2");
  // The second page's box holds one line, in rows 11 to 13, where the first took rows 2 to 23. The
  // rows next to the smaller box must show the old screen again.
  expect_page(p2, 2, 21, 1);
  expect_key_line(p2, "Esc - powrot   PgUp - strona poprzednia", {{0, 3}, {15, 4}});
  EXPECT_TRUE(testsupport::same_screen(p1, snap("p1_again")));
  EXPECT_TRUE(testsupport::same_screen(p2, snap("p2_again")));
  EXPECT_TRUE(testsupport::same_screen(p1, snap("p1_back")));
  expect_left_as_before();
}

TEST_F(HelpViewer, ThreePagesHaveAMiddleKeyLine) {
  prepare("PgDn snap:p2 PgDn snap:p3 Esc", 3);
  dialogs::show_help(shown_topic);
  Screen p2 = snap("p2");
  expect_page(p2, 3, 21, 20);
  // The slash counts with PgUp: {19, 5} colours "/PgUp", straight after the four characters of
  // PgDn.
  expect_key_line(p2, "Esc - powrot   PgDn/PgUp - strona nastepna/strona poprzednia", {{0, 3}, {15, 4}, {19, 5}});
  expect_page(snap("p3"), 3, 41, 1);
  expect_left_as_before();
}

TEST_F(HelpViewer, FortyLinesAreTwoFullPages) {
  // The second PgDn would open an empty third page if the page count were rounded up wrongly for
  // an exact multiple of 20.
  prepare("PgDn snap:p2 PgDn snap:p2_again Esc", 4);
  dialogs::show_help(shown_topic);
  expect_page(snap("p2"), 4, 21, 20);
  EXPECT_TRUE(testsupport::same_screen(snap("p2"), snap("p2_again")));
  expect_left_as_before();
}

TEST_F(HelpViewer, TwentyLinesAreOnePage) {
  // The largest box, rows 2 to 23. Topic 6 also follows the empty topic 5, so a count of 0 must
  // not shift the topics after it.
  prepare("snap:page PgDn snap:still Esc", 6);
  dialogs::show_help(shown_topic);
  Screen page = snap("page");
  expect_page(page, 6, 1, 20);
  EXPECT_EQ(cell_char(page, 9, 2), 0xDA);
  EXPECT_EQ(cell_char(page, 9, 23), 0xC0);
  expect_key_line(page, "Esc - powrot", {{0, 3}});
  EXPECT_TRUE(testsupport::same_screen(page, snap("still")));
  expect_left_as_before();
}

TEST_F(HelpViewer, EmptyTopicShowsAnEmptyBox) {
  prepare("snap:page Esc", 5);
  dialogs::show_help(shown_topic);
  Screen page = snap("page");
  expect_page(page, 5, 1, 0);
  EXPECT_EQ(cells_text(page, 9, 12, 64), "\xDA" + std::string(62, '\xC4') + "\xBF");
  EXPECT_EQ(cells_text(page, 9, 13, 64), "\xC0" + std::string(62, '\xC4') + "\xD9");
  expect_key_line(page, "Esc - powrot", {{0, 3}});
  expect_left_as_before();
}

TEST_F(HelpViewer, HiddenCursorStaysHidden) {
  prepare("Esc", 1);
  // Switched off after prepare, which makes the cursor visible. expect_left_as_before demands a
  // visible cursor and so cannot be used here.
  textui::set_cursor(false);
  dialogs::show_help(shown_topic);
  EXPECT_FALSE(textui::cursor_visible());
  EXPECT_FALSE(platform::cursor_shown());
}

TEST_F(HelpViewer, MonochromeKeyLine) {
  prepare("snap:page Esc", 1, true);
  dialogs::show_help(shown_topic);
  Screen page = snap("page");
  // Columns 35 to 37 are "Esc" in the centred line, and the rest of the row follows from 38. The
  // expect_ methods compare with colour attributes, so the monochrome ones are checked directly.
  EXPECT_TRUE(cells_attr(page, 35, 25, 3, 0x0F));
  EXPECT_TRUE(cells_attr(page, 38, 25, 43, 0x70));
  EXPECT_TRUE(cells_attr(page, 9, 10, 64, 0x70));  // monochrome help colours: black on light grey
}

TEST_F(HelpViewer, NoTopicShowsNothing) {
  for (int topic : {0, -5}) {
    // The script is empty: show_help has to return without waiting for a key.
    prepare("", topic);
    dialogs::show_help(shown_topic);
    expect_left_as_before();
    EXPECT_TRUE(tones().empty());
  }
}

TEST_F(HelpViewer, MissingFileNamesTheFullPath) {
  prepare("snap:msg Esc", 1);
  std::string path = dir.file("NOWHERE.HLP");
  dialogs::set_help_file_name(path);
  dialogs::show_help(shown_topic);
  std::string message = "Brak pliku " + path;
  EXPECT_NE(screen_row(snap("msg"), 22).find(message), std::string::npos) << screen_row(snap("msg"), 22);
  expect_left_as_before();
}

// A help file whose full path passes 80 characters is found and shown; a missing one there is named in a
// message box that still fits the screen (its first 78 characters, frame in columns 1 and 80).
TEST_F(HelpViewer, PathLongerThan80Characters) {
  // One script serves both calls: the first Esc closes the page, the second the message box.
  prepare("snap:page Esc snap:msg Esc", 1);
  // 72 characters and the 13 of "/KOLVENTA.HLP" make 85, past 80 whatever the temporary directory
  // is called.
  const std::string deep(72, 'k');
  ASSERT_EQ(::mkdir(dir.file(deep).c_str(), 0755), 0);
  const std::string path = dir.write(deep + "/KOLVENTA.HLP", help_file());
  ASSERT_GT(path.size(), 80u);
  dialogs::set_help_file_name(path);
  EXPECT_EQ(dialogs::help_file_name(), path);
  dialogs::show_help(shown_topic);
  expect_page(snap("page"), 1, 1, 3);
  expect_left_as_before();

  const std::string missing = dir.file(deep) + "/NOWHERE.HLP";
  dialogs::set_help_file_name(missing);
  dialogs::show_help(shown_topic);
  const Screen msg = snap("msg");
  // The frame takes 2 of the 80 columns, which leaves 78: the 11 characters of "Brak pliku " and
  // the first 67 of the path.
  const std::string shown = ("Brak pliku " + missing).substr(0, 78);
  EXPECT_EQ(cells_text(msg, 2, 22, 78), shown);
  EXPECT_EQ(cell_char(msg, 1, 21), 0xDA);
  EXPECT_EQ(cell_char(msg, 80, 21), 0xBF);
  EXPECT_EQ(cell_char(msg, 1, 23), 0xC0);
  EXPECT_EQ(cell_char(msg, 80, 23), 0xD9);
  EXPECT_EQ(screen_row(msg, 20), screen_row(before, 20));
  EXPECT_EQ(screen_row(msg, 24), screen_row(before, 24));
  expect_left_as_before();
}

TEST_F(HelpViewer, DirectoryIsNoHelpFile) {
  prepare("snap:msg Esc", 1);
  dialogs::set_help_file_name(dir.path());
  dialogs::show_help(shown_topic);
  EXPECT_NE(screen_row(snap("msg"), 22).find("Brak pliku " + dir.path()), std::string::npos)
      << screen_row(snap("msg"), 22);
  expect_left_as_before();
}

// An Esc typed before the help opens is thrown away: the page waits for a new one.
TEST_F(HelpViewer, EmptiesTheTypeAheadBufferOnEntry) {
  prepare("snap:page Esc", 1);
  platform::type_key({27, 0});
  dialogs::show_help(shown_topic);
  // Had the earlier Esc closed the page, show_help could have returned before the script came to
  // its snapshot, and there would be no page text to read.
  EXPECT_FALSE(testsupport::read_file(testsupport::headless_dir() + "/page.txt").empty());
}

TEST_F(HelpViewer, ReadsTheFileNameOnEveryCall) {
  prepare("snap:first Esc snap:second Esc", 1);
  dialogs::show_help(shown_topic);
  dialogs::set_help_file_name(dir.write("OTHER.HLP", "1\r\nother file\r\n"));
  dialogs::show_help(shown_topic);
  EXPECT_EQ(cells_text(snap("first"), 11, 11, 9), "T1 line 1");
  // One line of text stands in row 12, the three lines of the first file start in row 11, hence
  // the different rows.
  EXPECT_EQ(cells_text(snap("second"), 11, 12, 10), "other file");
}

TEST_F(HelpViewer, MalformedHeaderEndsWithRunTimeError106) {
  // Topic 2 is needed to meet the bad number: topic 1 needs only the 3 and would be shown.
  prepare("Esc", 2);
  dialogs::set_help_file_name(dir.write("BAD.HLP", "3 x5\r\n"));
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
  EXPECT_EXIT(dialogs::show_help(shown_topic), ::testing::ExitedWithCode(106), "");
}

// Through the program's exit handler: the file-error box, a key, and the program ends with status 0.
TEST_F(HelpViewer, MalformedHeaderReachesTheExitHandler) {
  prepare("snap:box Enter", 2);
  dialogs::set_help_file_name(dir.write("BAD.HLP", "3 x5\r\n"));
  // The handler is set up inside the child only, so the test process keeps its own way of ending.
  // If show_help simply returned, the check would fail, so status 0 means that the program was
  // ended from within.
  EXPECT_EXIT(
      {
        textui::init_exits();
        dialogs::show_help(shown_topic);
      },
      ::testing::ExitedWithCode(0), "");
  // The child's memory is gone by now; the snapshot is still there because it was written to a
  // file.
  EXPECT_NE(screen_row(snap("box"), 3).find("Blad operacji na pliku."), std::string::npos)
      << screen_row(snap("box"), 3);
}

}  // namespace
