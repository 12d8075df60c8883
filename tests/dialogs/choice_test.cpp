// Tests of the list choice: hot keys, highlight and wrap-around, layout, F1, marking modes, text lists.
#include "dialogs/choice.h"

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

// In each attribute byte the high four bits are the background and the low four the text colour,
// so 0x74 is text colour 4 on background 7.
constexpr uint8_t normal_attr = 0x70;     // menu colours: black on light grey
constexpr uint8_t hot_attr = 0x74;        // red on light grey
constexpr uint8_t highlight_attr = 0x1F;  // white on blue

// Each text is 61 characters wide, the inner width of the box, and its capitals decide the hot
// keys. Rewording an item can therefore move the expected columns as well as the key: the J of
// item 1 is at index 9, hence screen column 10 + 9 = 19.
const dialogs::ItemList method_list = {
    "  metoda Jawna Eulera                                  (1/1) ",
    "  metoda Eulera-Cauchy'ego                             (2/2) ",
    "  metoda Stabilna dla rownania rozniczkowego okregu    (1/2) ",
    "  metoda Niejawna Eulera                               (1/1) ",
    "  wzor Trapezow                                        (2/2) ",
};
const std::string method_title = " WYBOR METODY ";
const std::string method_subtitle = " Podane sa:  (rzad metody / liczba etapow) ";

// The method list is drawn in columns 9..71, rows 3..12, its items from column 10 on rows 7..11.
constexpr int list_x = 10;
// The frame's top is row 3, the title row 4, the subtitle row 5 and the dividing line row 6, so
// the items begin on row 7. Without headings they would begin right under the frame.
constexpr int first_row = 7;

// Runs the list on a script of keys and screen snapshots. `begin` takes the script, the call to
// the list uses it up, and `snap` and `snap_info` then give back the screen and cursor as they
// were at each "snap:NAME" word. `run_methods` does this for the method list; tests that need
// other items, marks or places call `choose_item` themselves after their own `begin`.
class ListChoice : public DialogTest {
 protected:
  // The keys, then an Esc that is read only when they did not end the list (the list then gives 0).
  int run_methods(const std::string& keys, int current = 1) {
    begin(keys + " Esc");
    dialogs::ChoiceMarks marks{};
    // No outcome of the list is -1, so a result that was never written cannot pass for a choice or
    // for the 0 of Esc.
    int result = -1;
    dialogs::choose_item(40, 3, method_title, method_subtitle, method_list, 5, current, textui::menu_colors(), marks,
                         result, dialogs::choice_single);
    return result;
  }
};

struct KeysCase {
  std::string keys;
  int current;
  int expected;
};

TEST_F(ListChoice, KeysChooseTheMethods) {
  // A starting item outside 1..5 falls back to item 1, as the cases with 0 and 6 show. The
  // highlight wraps at both ends: from 2, "Up Up Down" goes 1, 5, 1. A hot key ends the list at
  // once wherever the highlight stands, so "Down t" gives 5 without an Enter.
  const std::vector<KeysCase> cases = {
      {"j", 1, 1},
      {"e", 1, 2},
      {"E", 1, 2},
      {"s", 1, 3},
      {"N", 1, 4},
      {"t", 1, 5},
      {"Enter", 1, 1},
      {"Enter", 3, 3},
      {"Enter", 0, 1},
      {"Enter", 6, 1},
      {"Esc", 4, 0},
      {"Down Down Enter", 1, 3},
      {"Up Enter", 1, 5},
      {"Down Down Down Down Down Enter", 1, 1},
      {"Up Up Down Enter", 2, 1},
      {"m x 9 1 Enter", 2, 2},  // letters and digits that are no hot key do nothing
      {"F2 Left Right Home Ins Enter", 2, 2},
      {"Down t", 1, 5},
  };
  for (const KeysCase& c : cases) {
    EXPECT_EQ(run_methods(c.keys, c.current), c.expected) << c.keys << " from " << c.current;
  }
}

TEST_F(ListChoice, DrawsTheMethodListWithHotKeysAndHighlight) {
  run_methods("snap:list Down snap:moved Enter");
  Screen list = snap("list");
  EXPECT_EQ(cell_char(list, 9, 3), 0xC9);  // double frame
  EXPECT_EQ(cell_char(list, 71, 3), 0xBB);
  EXPECT_EQ(cell_char(list, 9, 12), 0xC8);
  EXPECT_EQ(cell_char(list, 71, 12), 0xBC);
  EXPECT_EQ(cell_char(list, 8, 7), cell_char(snap("list"), 8, 7));
  // The title has 14 characters in an inner width of 61, which leaves 47 blanks. The odd one goes
  // to the left, 24 before and 23 after, so the title starts at column 10 + 24 = 34.
  EXPECT_EQ(cells_text(list, 34, 4, 14), method_title);
  EXPECT_EQ(cells_text(list, 19, 5, static_cast<int>(method_subtitle.size())), method_subtitle);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cells_text(list, list_x, first_row + i, 61), method_list[static_cast<size_t>(i)]);
  const int hot_column[5] = {19, 19, 19, 19, 17};  // J, E, S, N, T
  // The highlight covers the whole row, hot key included; only the other rows show a red letter.
  EXPECT_TRUE(cells_attr(list, list_x, first_row, 61, highlight_attr));
  for (int i = 1; i < 5; ++i) {
    int row = first_row + i;
    // Three spans cover the 61 cells of a row: before the hot key, the key itself, and the rest.
    // For item 2 they are 9, 1 and 51 cells long.
    EXPECT_TRUE(cells_attr(list, list_x, row, hot_column[i] - list_x, normal_attr)) << row;
    EXPECT_TRUE(cells_attr(list, hot_column[i], row, 1, hot_attr)) << row;
    EXPECT_TRUE(cells_attr(list, hot_column[i] + 1, row, list_x + 61 - hot_column[i] - 1, normal_attr)) << row;
  }
  // The cursor is hidden, yet it is still placed at the start of the highlighted item, so its row
  // tells which item is current.
  EXPECT_FALSE(snap_info("list").visible);
  EXPECT_EQ(snap_info("list").row, first_row);
  EXPECT_EQ(snap_info("list").column, list_x);

  Screen moved = snap("moved");
  EXPECT_TRUE(cells_attr(moved, list_x + 1, first_row + 1, 60, highlight_attr));
  EXPECT_TRUE(cells_attr(moved, 19, first_row, 1, hot_attr));  // item 1 got its hot key back
  EXPECT_TRUE(cells_attr(moved, list_x, first_row, 9, normal_attr));
  EXPECT_EQ(snap_info("moved").row, first_row + 1);
  EXPECT_FALSE(platform::cursor_shown());
}

// Writes `text` from (column, row) into an expected screen, in `attr`.
void put(Screen& screen, int column, int row, const std::string& text, uint8_t attr) {
  // A cell is two bytes, character then attribute, in rows of 80 counted from 1. Column 10 of row
  // 7 is cell 6 * 80 + 9 = 489, bytes 978 and 979. Text running past column 80 would go on in the
  // next row, so callers keep it inside the line.
  for (size_t i = 0; i < text.size(); ++i) {
    size_t at = (static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(column - 1) + i) * 2;
    screen.cells[at] = static_cast<uint8_t>(text[i]);
    screen.cells[at + 1] = attr;
  }
}

// The whole method list, cell by cell: double frame in blue on light grey, the headings, the items in
// black with their hot keys in red, item 3 highlighted white on blue.
TEST_F(ListChoice, MethodListScreenCellByCell) {
  run_methods("snap:list Enter", 3);
  // The comparison takes in the whole screen, so anything drawn outside the box fails the test
  // too.
  Screen expected = testsupport::screen_from_rows({}, 0x07);
  const uint8_t frame = 0x71;
  put(expected, 9, 3, "\xC9" + std::string(61, '\xCD') + "\xBB", frame);
  put(expected, 9, 4, "\xBA" + std::string(24, ' ') + method_title + std::string(23, ' ') + "\xBA", frame);
  put(expected, 9, 5, "\xBA" + std::string(9, ' ') + method_subtitle + std::string(9, ' ') + "\xBA", frame);
  // This line ends in the characters that join a double line to the side frame, not in corners.
  put(expected, 9, 6, "\xCC" + std::string(61, '\xCD') + "\xB9", frame);
  const int hot_column[5] = {19, 19, 19, 19, 17};
  for (int i = 0; i < 5; ++i) {
    int row = first_row + i;
    put(expected, 9, row, "\xBA", frame);
    // The item goes in first in a single colour, then its hot key is written over it in red. The
    // other order would lose the red letter. Item 3 is left out of the second step because the
    // highlight hides its hot key.
    put(expected, 10, row, method_list[static_cast<size_t>(i)], i == 2 ? highlight_attr : normal_attr);
    put(expected, 71, row, "\xBA", frame);
    if (i != 2)
      put(expected, hot_column[i], row, method_list[static_cast<size_t>(i)].substr(hot_column[i] - 10, 1), hot_attr);
  }
  put(expected, 9, 12, "\xC8" + std::string(61, '\xCD') + "\xBC", frame);
  EXPECT_TRUE(testsupport::same_screen(expected, snap("list")));
}

// Hot keys: the first free digit or capital of each item; lower-case letters never.
TEST_F(ListChoice, HotKeysSkipWhatEarlierItemsTook) {
  // "Alfa" takes A, so "Alfa 2" falls back to its digit and "ALA" to its L. "abc def" has neither
  // a digit nor a capital and can only be reached with the arrows. Typed letters match in either
  // case, but c, d and f belong to no item and leave the highlight on item 1 for Enter.
  const dialogs::ItemList items = {"Alfa", "Alfa 2", "abc def", "ALA", "Beta"};
  struct HotCase {
    std::string keys;
    int expected;
  };
  const std::vector<HotCase> cases = {
      {"a", 1}, {"A", 1}, {"2", 2}, {"l", 4}, {"L", 4}, {"b", 5}, {"c d Enter", 1}, {"f Enter", 1},
  };
  for (const HotCase& c : cases) {
    // The snapshot comes before any key of the case, so the picture checked after the loop, taken
    // from the last run, does not depend on which keys that run used.
    begin("snap:list " + c.keys + " Esc");
    dialogs::ChoiceMarks marks{};
    int result = -1;
    dialogs::choose_item(40, 5, "", "", items, 5, 1, textui::menu_colors(), marks, result, dialogs::choice_single);
    EXPECT_EQ(result, c.expected) << c.keys;
  }
  // Items are 7 wide at most, the box 17 wide (columns 32..48), items from column 37 on rows 6..10.
  Screen list = snap("list");
  EXPECT_EQ(cells_text(list, 37, 7, 6), "Alfa 2");
  EXPECT_TRUE(cells_attr(list, 37, 7, 5, normal_attr));
  EXPECT_TRUE(cells_attr(list, 42, 7, 1, hot_attr));
  EXPECT_TRUE(cells_attr(list, 37, 8, 7, normal_attr));  // "abc def": no hot key
  EXPECT_TRUE(cells_attr(list, 38, 9, 1, hot_attr));     // the L of "ALA"
  EXPECT_TRUE(cells_attr(list, 37, 9, 1, normal_attr));
}

// The expected frame follows from a centre column, a top row and the headings; `count` may be
// smaller than the number of items passed, and then only the first ones are shown.
struct PlaceCase {
  const char* name;
  int centre, top;
  std::string title, subtitle;
  int count;
  int left, right, frame_top, frame_bottom;
};

TEST_F(ListChoice, BoxPlacement) {
  // The box is 17 columns wide in each case, though its texts have 10 characters at most. The left
  // edge is the centre less 8, moved to fit the screen: centre 3 would give -5 and becomes 1,
  // centre 78 would give 70..86 and becomes 64..80. Top 0 becomes row 1, and five items from row
  // 20 would end on row 26, so the box moves up to 19. Each heading adds a row, and one dividing
  // line follows them.
  const std::vector<PlaceCase> cases = {
      {"top_zero_with_headings", 40, 0, " Tytul ", " Podtytul ", 3, 32, 48, 1, 8},
      {"top_zero_without_headings", 40, 0, "", "", 3, 32, 48, 1, 5},
      {"pushed_up_from_the_bottom", 40, 20, "", "", 5, 32, 48, 19, 25},
      {"title_only", 40, 2, " Tytul ", "", 2, 32, 48, 2, 7},
      {"shifted_right_at_column_1", 3, 2, "", "", 2, 1, 17, 2, 5},
      {"shifted_left_at_column_80", 78, 2, "", "", 2, 64, 80, 2, 5},
  };
  const dialogs::ItemList items = {"one", "two", "three", "four", "five"};
  for (const PlaceCase& c : cases) {
    begin("snap:list Enter");
    dialogs::ChoiceMarks marks{};
    int result = 0;
    dialogs::choose_item(c.centre, c.top, c.title, c.subtitle, items, c.count, 1, textui::menu_colors(), marks, result,
                         dialogs::choice_single);
    Screen list = snap("list");
    EXPECT_EQ(cell_char(list, c.left, c.frame_top), 0xC9) << c.name;
    EXPECT_EQ(cell_char(list, c.right, c.frame_top), 0xBB) << c.name;
    EXPECT_EQ(cell_char(list, c.left, c.frame_bottom), 0xC8) << c.name;
    EXPECT_EQ(cell_char(list, c.right, c.frame_bottom), 0xBC) << c.name;
    // The first item stands on the row under the headings, as the cursor shows.
    EXPECT_EQ(snap_info("list").row, c.frame_bottom - c.count) << c.name;
  }
}

// A hot key typed before the list opens is thrown away.
TEST_F(ListChoice, EmptiesTheTypeAheadBufferOnEntry) {
  begin("Enter");
  // Had this key survived, it would have chosen item 2, the Eulera-Cauchy'ego method; 1 shows that
  // only the scripted Enter was read.
  platform::type_key({'e', 0});
  dialogs::ChoiceMarks marks{};
  int result = -1;
  dialogs::choose_item(40, 3, method_title, method_subtitle, method_list, 5, 1, textui::menu_colors(), marks, result,
                       dialogs::choice_single);
  EXPECT_EQ(result, 1);
}

// With a count of 0 the result keeps the caller's value and nothing is drawn or read, but the
// cursor is still hidden. It is switched on first so that the check can tell.
TEST_F(ListChoice, NoItemsReturnsAtOnce) {
  begin("");
  textui::set_cursor(true);
  Screen before = testsupport::snapshot_screen();
  dialogs::ChoiceMarks marks{};
  int result = 7;
  dialogs::choose_item(40, 3, "T", "", method_list, 0, 1, textui::menu_colors(), marks, result, dialogs::choice_single);
  EXPECT_EQ(result, 7);
  EXPECT_FALSE(textui::cursor_visible());
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
}

TEST_F(ListChoice, ThirtyItemsShowTwentyTwo) {
  dialogs::ItemList items;
  for (int i = 1; i <= 30; ++i) items.push_back("item " + std::to_string(i));
  begin("snap:list Up Enter");
  dialogs::ChoiceMarks marks{};
  int result = 0;
  dialogs::choose_item(40, 0, "", "", items, 30, 1, textui::menu_colors(), marks, result, dialogs::choice_single);
  Screen list = snap("list");
  EXPECT_EQ(cells_text(list, 37, 23, 7), "item 22");
  EXPECT_EQ(cell_char(list, 32, 24), 0xC8);
  EXPECT_EQ(result, 22);  // Up from item 1 goes to the last item shown
}

TEST_F(ListChoice, F1ShowsTheHighlightedItemsHelp) {
  testsupport::TempDir dir;
  // Help is asked for on item 2, so topic two must appear; the snapshot after its Esc shows that
  // the list comes back unchanged and still takes keys.
  begin("Down snap:list F1 snap:help Esc snap:back Enter");
  std::string file = "1 1 1\r\ntopic one\r\ntopic two\r\ntopic three\r\n";
  dialogs::set_help_file_name(dir.write("KOLVENTA.HLP", file));
  textui::show_keys(2);
  dialogs::ChoiceMarks marks{};
  int result = 0;
  dialogs::choose_item(40, 3, method_title, method_subtitle, method_list, 5, 1, textui::menu_colors(), marks, result,
                       dialogs::choice_single, dialogs::ListHelp{0, 1});  // line i: topic i
  EXPECT_EQ(cells_text(snap("help"), 11, 12, 9), "topic two");
  EXPECT_TRUE(testsupport::same_screen(snap("list"), snap("back")));
  EXPECT_EQ(result, 2);
}

TEST_F(ListChoice, RestoreFlagDecidesWhetherTheBoxStays) {
  for (bool restore : {true, false}) {
    begin("Enter");
    textui::put_text(1, 1, "the caller's screen");
    textui::push_screen();
    Screen before = testsupport::snapshot_screen();
    dialogs::set_restore_flag(restore);
    dialogs::ChoiceMarks marks{};
    int result = 0;
    dialogs::choose_item(40, 3, method_title, method_subtitle, method_list, 5, 1, textui::menu_colors(), marks, result,
                         dialogs::choice_single);
    Screen after = testsupport::snapshot_screen();
    EXPECT_EQ(testsupport::same_screen(before, after), static_cast<bool>(restore)) << restore;
    // The count is the same with either flag: the flag changes what is left on the screen, not how
    // many screens stay saved.
    EXPECT_EQ(textui::saved_screens(), 2);
  }
}

// Marking modes: the items marked, in ascending order, and where the highlight goes.
struct MarkCase {
  const char* name;
  int mode;
  std::vector<uint8_t> marks_in;
  std::string keys;
  int result;
  std::vector<uint8_t> marks_out;
};

TEST_F(ListChoice, MarkingModes) {
  const dialogs::ItemList items = {" Alfa", " Beta", " Gamma", " Delta"};
  // Ins toggles the mark and moves down one, wrapping after the last item. In "Up Up Ins Down Ins"
  // the highlight goes 4, 3, marks 3 and moves to 4, then goes to 1 and marks it, giving {1, 3}. A
  // letter only moves the highlight here and does not end the list. Esc gives 0 but leaves the
  // marks as they were set.
  const std::vector<MarkCase> cases = {
      {"two_marks", 2, {}, "Ins Ins Enter", 2, {1, 2}},
      {"marked_in_any_order_come_out_ascending", 2, {}, "Up Up Ins Down Ins Enter", 2, {1, 3}},
      {"ins_on_last_wraps_to_first", 2, {}, "Up Ins Ins Enter", 2, {1, 4}},
      {"marks_on_entry_kept", 2, {3}, "Enter", 1, {3}},
      {"highlight_starts_on_first_mark", 2, {2, 3}, "Ins Enter", 1, {3}},
      {"letters_move_the_highlight", 2, {}, "g Ins Enter", 1, {3}},
      {"mark_of_no_item_ignored", 2, {9}, "Ins Enter", 1, {1}},
      {"esc_gives_zero", 2, {}, "Ins Esc", 0, {1}},
      {"mode_3_item_1_stands_for_all", 3, {}, "Ins Enter", 4, {1, 2, 3, 4}},
      {"mode_3_without_item_1", 3, {}, "Down Ins Enter", 1, {2}},
      {"mode_3_item_1_with_others", 3, {2}, "Up Ins Enter", 4, {1, 2, 3, 4}},
  };
  for (const MarkCase& c : cases) {
    begin(c.keys);
    dialogs::ChoiceMarks marks{};
    for (size_t k = 0; k < c.marks_in.size(); ++k) marks[k] = c.marks_in[k];
    // In the marking modes `result` is also an input: it says how many leading entries of `marks`
    // are filled.
    int result = static_cast<int>(c.marks_in.size());
    dialogs::choose_item(40, 3, "", "", items, 4, 1, textui::menu_colors(), marks, result, c.mode);
    EXPECT_EQ(result, c.result) << c.name;
    // Only the expected leading entries are compared; those beyond them are not looked at.
    std::vector<uint8_t> out(marks.begin(), marks.begin() + static_cast<long>(c.marks_out.size()));
    EXPECT_EQ(out, c.marks_out) << c.name;
  }
}

TEST_F(ListChoice, MarksAreDrawnAsDiamonds) {
  const dialogs::ItemList items = {" Alfa", " Beta", " Gamma"};
  // The highlight goes from 2 to 3 on the first Ins, up twice to 1, and back to 2 on the second.
  // Item 1 is thus no longer highlighted in the last snapshot, which lets its mark show its own
  // colour.
  begin("snap:start Ins snap:marked Up Up Ins snap:unmarked Enter");
  dialogs::ChoiceMarks marks{};
  marks[0] = 2;
  int result = 1;
  dialogs::choose_item(40, 3, "", "", items, 3, 1, textui::menu_colors(), marks, result, dialogs::choice_marking);
  // Items from column 38 on rows 4..6; the highlight starts on the marked item 2.
  Screen start = snap("start");
  // The mark replaces the item's leading blank, so the text does not shift. The literal is split
  // because B and e are hexadecimal digits and would otherwise be read as part of the escape.
  EXPECT_EQ(cells_text(start, 38, 5, 5),
            "\x04"
            "Beta");
  EXPECT_EQ(snap_info("start").row, 5);
  Screen marked = snap("marked");
  EXPECT_EQ(cells_text(marked, 38, 5, 5), " Beta");  // Ins took the mark off item 2
  EXPECT_EQ(snap_info("marked").row, 6);             // and moved on to item 3
  Screen unmarked = snap("unmarked");
  EXPECT_EQ(cells_text(unmarked, 38, 4, 5),
            "\x04"
            "Alfa");
  EXPECT_TRUE(cells_attr(unmarked, 38, 4, 1, hot_attr));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(marks[0], 1);
}

struct TextCase {
  const char* name;
  std::string text;
  std::string keys;
  int result;
};

TEST_F(ListChoice, ChooseFromText) {
  // A bar ends a piece, so "a||b|" has three items, the second empty, and a third Down wraps to
  // item 1. Only an empty text has no items, and then the result keeps its starting -4, which
  // differs from the 0 of Esc.
  const std::vector<TextCase> cases = {
      {"kreska", "Kreska|Piksle", "Enter", 1},
      {"piksle_by_key", "Kreska|Piksle", "p", 2},
      {"empty_piece_is_an_item", "a||b|", "Down Down Enter", 3},
      {"trailing_bar_adds_none", "a||b|", "Down Down Down Enter", 1},
      {"lone_bar_is_one_empty_item", "|", "Down Enter", 1},
      {"empty_text_no_items", "", "", -4},
      {"esc", "Kreska|Piksle", "Esc", 0},
  };
  for (const TextCase& c : cases) {
    begin(c.keys);
    int result = -4;
    dialogs::choose_from_text(45, 12, " Rysowanie kreska, czy pikslami ? ", "", c.text, 1, textui::menu_colors(),
                              result);
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST_F(ListChoice, TextListDrawsItsPieces) {
  begin("snap:list Enter");
  int result = 0;
  dialogs::choose_from_text(45, 12, " Rysowanie kreska, czy pikslami ? ", "", "Kreska|Piksle", 2, textui::menu_colors(),
                            result);
  Screen list = snap("list");
  // Width 34 (the title): columns 27..62; items of 6 characters from column 42 on rows 15 and 16.
  EXPECT_EQ(cells_text(list, 42, 15, 6), "Kreska");
  // The frame is on row 12, the title on 13 and the dividing line on 14; the empty subtitle takes
  // no row. The second piece is highlighted because the list was opened with current item 2.
  EXPECT_EQ(cells_text(list, 42, 16, 6), "Piksle");
  EXPECT_TRUE(cells_attr(list, 42, 16, 6, highlight_attr));
  EXPECT_EQ(cell_char(list, 27, 12), 0xC9);
  EXPECT_EQ(cell_char(list, 62, 17), 0xBC);
  EXPECT_EQ(result, 2);
}

}  // namespace
