// Tests of the field editor: the keys, the conversion of each kind, and every refusal with its signal.
#include "dialogs/field.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "platform/keyboard.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::cells_attr;
using dialogtest::cells_text;
using dialogtest::DialogTest;
using dialogtest::five_tones;
using testsupport::screen_row;

// Columns and rows count from 1, so the field fills columns 10 to 19 at the usual width of 10.
// That leaves blank screen on both sides for the tests that check its neighbours.
constexpr int field_column = 10;
constexpr int field_row = 5;
// The codes correspond to keys, as the unchanged cases below show: Up 1, Down 2, PgUp 5, PgDn 6,
// Enter 7 and Esc 8.
constexpr dialogs::ExitSet form_exits = dialogs::make_exit_set({1, 2, 5, 6, 7, 8});
// Adds Ctrl+Left (3), Ctrl+Right (4) and a run from 10, which F3 gives, to 17, which F10 gives.
// Code 9 is left out, and F2 passes without ending the field.
constexpr dialogs::ExitSet every_exit =
    dialogs::make_exit_set({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17});
constexpr uint8_t normal_attr = 0x70;   // menu colours: black on light grey
constexpr uint8_t editing_attr = 0x1F;  // white on blue
const int bell = dialogtest::bell_hz;

// A snapshot that the case expects, with a text that must stand on its row.
struct ExpectedSnap {
  // Must match the name in a "snap:" step of the case's key script, since the picture is looked up
  // by it after the edit.
  std::string name;
  int row;
  // Searched for as a substring, so it may start at any column of the row.
  std::string text;
};

// One run of the editor on a real variable: the starting state, the keys, and everything the
// caller can observe afterwards.
struct RealCase {
  const char* name;
  long double start;
  // Equal width and decimals, as in 12 and 12, select scientific notation. Otherwise the value is
  // shown with a fixed number of decimals.
  int width, decimals;
  std::string keys;
  long double expected;
  int exit_code;
  // Records typing, not a different value: typing 1 over the 1 already there expects true, while
  // moving the cursor or Backspace on the first cell expects false.
  bool changed;
  // The whole sequence, which tells the refusals apart. Text that can't be converted rings the
  // bell once, a value too wide for the field plays the five tones with a message, and a value
  // beyond the accepted maximum shows its message in silence.
  std::vector<int> tones;
  std::vector<ExpectedSnap> snaps;
};

// Cases are named in test output by their name alone.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class RealField : public DialogTest, public ::testing::WithParamInterface<RealCase> {};

// Leaves an empty field with the cursor on its first cell, so the text typed next is the whole
// input. The blank at the end separates it from the key appended after it.
const std::string clear = "Home Ctrl+Backspace ";

// Typing starts on the first digit and overwrites: "   1.00000" with 2 becomes "   2.00000". At
// the end of the text it scrolls instead. In end_then_typing_scrolls_left, 1 and 2 go behind
// "0.00000" and give "0.0000012", or 1.2e-6. In typing_past_the_last_cell_scrolls_left, eleven
// characters lose their leading 0, and ".000000012" is still 1.2e-8.
const std::vector<RealCase>& real_cases() {
  // The width limits follow from the layout. Ten cells less five decimals and the point leave four
  // digits, so a value must be below 10000; a minus sign takes one more cell, hence above -1000.
  // Thus 123456 would need the twelve characters of "123456.00000" and is refused. Leaving is
  // refused as well: in value_too_wide_on_entry_must_be_corrected both Esc and Up are turned down,
  // which is why the five tones are expected twice.
  static const std::vector<RealCase> cases = {
      {"overwrite_digit", 1, 10, 5, "2 Enter", 2, 7, true, {}, {}},
      {"point_five", 1, 10, 5, clear + "\".5\" Enter", 0.5L, 7, true, {}, {}},
      {"minus_point_five", 1, 10, 5, clear + "\"-.5\" Enter", -0.5L, 7, true, {}, {}},
      {"exponent", 1, 10, 5, clear + "\"1e3\" Enter", 1000, 7, true, {}, {}},
      {"comma_rings_bell", 1, 10, 5, clear + "\"1,5\" Enter " + clear + "3 Enter", 3, 7, true, {bell}, {}},
      {"letter_after_number_rings_bell",
       1,
       10,
       5,
       clear + "\"1.5x\" Enter " + clear + "3 Enter",
       3,
       7,
       true,
       {bell},
       {}},
      {"blank_inside_rings_bell", 1, 10, 5, clear + "\"1 5\" Enter " + clear + "3 Enter", 3, 7, true, {bell}, {}},
      {"refused_text_cannot_be_left_with_esc",
       1,
       10,
       5,
       clear + "\"1,5\" Esc Up " + clear + "4 Esc",
       4,
       8,
       true,
       {bell, bell},
       {}},
      {"empty_field_is_zero", 7, 10, 5, clear + "Enter", 0, 7, true, {}, {}},
      {"ctrl_enter_blanks_from_cursor_and_ends", 1, 10, 5, "Ctrl+Enter", 0, 7, true, {}, {}},
      {"del_takes_the_digit_under_the_cursor", 12, 10, 5, "Del Enter", 2, 7, true, {}, {}},
      {"backspace_takes_the_digit_before", 12, 10, 5, "Right Backspace Enter", 2, 7, true, {}, {}},
      {"backspace_on_first_cell_changes_nothing", 1, 10, 5, "Home Backspace Up", 1, 1, false, {}, {}},
      {"left_and_right_move_over_the_text", 12, 10, 5, "Right Right Left 5 Enter", 15, 7, true, {}, {}},
      {"insert_mode_moves_the_rest_right", 1.23456L, 10, 5, "Ins 9 Enter", 91.2345L, 7, true, {}, {}},
      {"end_then_typing_scrolls_left", 0, 10, 5, "End 1 2 Enter", 1.2e-6L, 7, true, {}, {}},
      {"typing_past_the_last_cell_scrolls_left", 0, 10, 5, clear + "\"0.000000012\" Enter", 1.2e-8L, 7, true, {}, {}},
      {"control_characters_ignored", 1, 10, 5, "Tab Up", 1, 1, false, {}, {}},
      {"up_unchanged", 1, 10, 5, "Up", 1, 1, false, {}, {}},
      {"down_unchanged", 1, 10, 5, "Down", 1, 2, false, {}, {}},
      {"ctrl_left", 1, 10, 5, "Ctrl+Left", 1, 3, false, {}, {}},
      {"ctrl_right", 1, 10, 5, "Ctrl+Right", 1, 4, false, {}, {}},
      {"pgup_unchanged", 1, 10, 5, "PgUp", 1, 5, false, {}, {}},
      {"pgdn_unchanged", 1, 10, 5, "PgDn", 1, 6, false, {}, {}},
      {"esc_unchanged", 1, 10, 5, "Esc", 1, 8, false, {}, {}},
      {"f2_does_nothing", 1, 10, 5, "F2 F3", 1, 10, false, {}, {}},
      {"f10", 1, 10, 5, "F10", 1, 17, false, {}, {}},
      {"same_text_typed_again_counts_as_changed", 1, 10, 5, "1 Up", 1, 1, true, {}, {}},
      {"above_max_dane_real",
       1,
       10,
       5,
       clear + "\"2e35\" Enter snap:msg Space " + clear + "1 Enter",
       1,
       7,
       true,
       {},
       {{"msg", 22, "Przyjeto: Abs(max_dane_Real)<= 1.000E+0035"}}},
      {"exponent_past_range_rings_bell",
       1,
       10,
       5,
       clear + "\"1e4999\" Enter " + clear + "1 Enter",
       1,
       7,
       true,
       {bell},
       {}},
      {"too_wide_positive",
       1,
       10,
       5,
       clear + "\"123456\" Enter snap:msg Space snap:after 5 Enter",
       5,
       7,
       true,
       five_tones,
       {{"msg", 22, "Wartosc parametru musi byc mniejsza od 10000"}, {"after", 5, std::string(25, ' ')}}},
      {"too_wide_negative",
       1,
       10,
       5,
       clear + "\"-123456\" Enter snap:msg Space 5 Enter",
       5,
       7,
       true,
       five_tones,
       {{"msg", 22, "Wartosc parametru musi byc wieksza od -1000"}}},
      {"blank_after_width_message_gives_zero",
       1,
       10,
       5,
       clear + "\"123456\" Enter Space Enter",
       0,
       7,
       true,
       five_tones,
       {}},
      {"value_too_wide_on_entry_must_be_corrected",
       123456,
       10,
       5,
       "Esc snap:msg Space Up Space 7 Enter",
       7,
       7,
       true,
       {782, 586, 782, 586, 782, 782, 586, 782, 586, 782},
       {{"msg", 22, "Wartosc parametru musi byc mniejsza od 10000"}}},
      {"value_above_max_on_entry_must_be_corrected",
       2e35L,
       12,
       12,
       "Down snap:msg Space " + clear + "1 Enter",
       1,
       7,
       true,
       {},
       {{"msg", 22, "Przyjeto: Abs(max_dane_Real)<= 1.000E+0035"}}},
      {"scientific_field", 1, 12, 12, clear + "\"-2.5e-7\" Enter", -2.5e-7L, 7, true, {}, {}},
  };
  return cases;
}

// The editor runs to its end on the scripted keys first. Pictures taken on the way are compared
// afterwards.
TEST_P(RealField, EditsAndChecks) {
  const RealCase& c = GetParam();
  // Has to come before the edit: it loads the key script and resets the modules, including the
  // insert mode an earlier case may have switched on.
  begin(c.keys);
  long double value = c.start;
  // No exit key has code -1, so an exit code the editor failed to set would show up.
  int exit_code = -1;
  // Must start as false, because the editor sets this flag but does not clear it.
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, c.width, c.decimals, textui::menu_colors(), &value,
                      every_exit, exit_code, changed);
  // Compared exactly, without a tolerance. Expected fractions therefore need the L suffix: 91.2345
  // as a double differs from the long double the editor reads from the text.
  EXPECT_EQ(value, c.expected);
  EXPECT_EQ(exit_code, c.exit_code);
  EXPECT_EQ(changed, c.changed);
  EXPECT_EQ(tones(), c.tones);
  for (const ExpectedSnap& s : c.snaps) {
    EXPECT_NE(screen_row(snap(s.name), s.row).find(s.text), std::string::npos)
        << s.name << " row " << s.row << ": [" << screen_row(snap(s.name), s.row) << "]";
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RealField, ::testing::ValuesIn(real_cases()),
                         [](const ::testing::TestParamInfo<RealCase>& info) { return info.param.name; });

// Holds the tests that need their own set-up or look at the screen in more detail than the table
// allows.
class FieldEditor : public DialogTest {};

// The field while it is edited and after: its text, its colours and the cursor.
TEST_F(FieldEditor, ShowsTheValueWithTheCursorOnItsFirstDigit) {
  // The first snapshot comes before any key, the second after the 2 but before Enter, so both show
  // the field still open.
  begin("snap:editing 2 snap:typed Enter");
  long double value = 1;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value, form_exits,
                      exit_code, changed);
  testsupport::Screen editing = snap("editing");
  EXPECT_EQ(cells_text(editing, field_column, field_row, 10), "   1.00000");
  EXPECT_TRUE(cells_attr(editing, field_column, field_row, 10, editing_attr));
  // The cells on either side must keep the 0x07 of the blank screen, which shows that the editing
  // colour covers exactly ten cells.
  EXPECT_TRUE(cells_attr(editing, field_column - 1, field_row, 1, 0x07));
  EXPECT_TRUE(cells_attr(editing, field_column + 10, field_row, 1, 0x07));
  testsupport::SnapInfo info = snap_info("editing");
  // Three blanks stand before "1.00000", so the first digit is in column 13. Typing over it moves
  // the cursor on to column 14.
  EXPECT_EQ(info.column, field_column + 3);
  EXPECT_EQ(info.row, field_row);
  EXPECT_EQ(snap_info("typed").column, field_column + 4);
  EXPECT_EQ(cells_text(snap("typed"), field_column, field_row, 10), "   2.00000");

  // Taken after the edit has returned: the new text stays on the screen, but in the normal
  // colours.
  testsupport::Screen after = testsupport::snapshot_screen();
  EXPECT_EQ(cells_text(after, field_column, field_row, 10), "   2.00000");
  EXPECT_TRUE(cells_attr(after, field_column, field_row, 10, normal_attr));
  EXPECT_EQ(value, 2);
}

// Monochrome colours: the editing attribute comes from fields 4 and 5 of the colour word.
TEST_F(FieldEditor, EditingAttributeInTheMonochromeScheme) {
  begin("snap:editing Enter", true);
  long double value = 1;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value, form_exits,
                      exit_code, changed);
  // Literal values are used because the shared constants describe the colour scheme. Here the
  // field is 0x70 while edited and drops back to 0x07 afterwards.
  EXPECT_TRUE(cells_attr(snap("editing"), field_column, field_row, 10, 0x70));
  EXPECT_TRUE(cells_attr(testsupport::snapshot_screen(), field_column, field_row, 10, 0x07));
}

TEST_F(FieldEditor, DisplayOnlySetShowsAndReturns) {
  // The script is empty, so the editor has to return without waiting for a key.
  begin("");
  long double value = -2.5;
  int exit_code = -1;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value,
                      dialogs::make_exit_set({0}), exit_code, changed);
  testsupport::Screen after = testsupport::snapshot_screen();
  EXPECT_EQ(cells_text(after, field_column, field_row, 10), "  -2.50000");
  EXPECT_TRUE(cells_attr(after, field_column, field_row, 10, normal_attr));
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(value, -2.5L);
}

TEST_F(FieldEditor, ChangedFlagIsNeverCleared) {
  begin("Up");
  long double value = 1;
  int exit_code = 0;
  // Already true on entry and left unchanged by Up. Because the flag survives, a caller can pass
  // the same one to several fields and learn whether at least one was changed.
  bool changed = true;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value, form_exits,
                      exit_code, changed);
  EXPECT_TRUE(changed);
}

TEST_F(FieldEditor, InsertModeIsKeptForTheNextField) {
  // Ins is pressed in the first field and the 9 is typed in the second, so the mode has to outlive
  // the first call.
  begin("Ins Down 9 Enter");
  long double first = 1, second = 1.23456L;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &first, form_exits,
                      exit_code, changed);
  // The mode belongs to the dialogs module and not to a single edit, so it can be read between two
  // calls.
  EXPECT_TRUE(dialogs::insert_mode());
  dialogs::edit_field(field_column, field_row + 1, dialogs::kind_real, 10, 5, textui::menu_colors(), &second,
                      form_exits, exit_code, changed);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 91.2345L);  // "   91.2345": the 9 went in front, the last 6 fell off
}

// F1 opens the field's help topic and the field is back as it was, still being edited.
TEST_F(FieldEditor, F1ShowsTheFormsHelp) {
  // Holds the help file, so it has to live until the edit has ended.
  testsupport::TempDir dir;
  begin("5 F1 snap:help Esc snap:back Enter");
  // Comes after begin, which puts the modules back to their start state.
  dialogs::set_help_file_name(dir.write("KOLVENTA.HLP", "0 1\r\nPomoc formularza\r\n"));
  textui::show_keys(3);
  long double value = 1;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value, form_exits,
                      exit_code, changed, 2);
  EXPECT_NE(screen_row(snap("help"), 12).find("Pomoc formularza"), std::string::npos);
  EXPECT_EQ(cells_text(snap("back"), field_column, field_row, 10), "   5.00000");
  // Taken after Esc has closed the help and before Enter: that Esc must not end the field, and the
  // 5 typed before F1 must still be there.
  EXPECT_TRUE(cells_attr(snap("back"), field_column, field_row, 10, editing_attr));
  EXPECT_EQ(value, 5);
}

// A field of one cell in the last cell of the screen: " ?" does not spill out of it.
TEST_F(FieldEditor, OneCellFieldKeepsItsTextInside) {
  begin("snap:editing Enter snap:msg Space 5 Enter");
  // A marker in the cell left of the field. If the two-character overflow mark were drawn in full
  // or shifted left, the # would be overwritten.
  textui::put_text(79, 25, "#");
  // Two digits cannot fit one cell, so the field opens with the overflow mark cut to its first
  // character, a blank. The first Enter is then refused, and the 5 typed after the message is
  // accepted.
  long double value = 12;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(80, 25, dialogs::kind_real, 1, 0, textui::menu_colors(), &value, form_exits, exit_code, changed);
  EXPECT_EQ(cells_text(snap("editing"), 79, 25, 2), "# ");
  EXPECT_NE(screen_row(snap("msg"), 22).find("Wartosc parametru musi byc mniejsza od 1"), std::string::npos);
  EXPECT_EQ(cells_text(testsupport::snapshot_screen(), 79, 25, 2), "#5");
  EXPECT_EQ(value, 5);
  EXPECT_EQ(tones(), five_tones);
}

// Keys typed before the field opens are thrown away.
TEST_F(FieldEditor, EmptiesTheTypeAheadBufferOnEntry) {
  begin("Enter");
  // Puts a 7 into the keyboard buffer before the editor starts. Were it kept, the value would
  // become 7 and the changed flag would be set.
  platform::type_key({'7', 0});
  long double value = 1;
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, dialogs::kind_real, 10, 5, textui::menu_colors(), &value, form_exits,
                      exit_code, changed);
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(changed);
}

// The other kinds: conversion, range and refusal.
struct KindCase {
  const char* name;
  dialogs::FieldKind kind;
  // For texts the second number is not a count of decimals: 1 turns the text into capitals and 0
  // leaves it as typed.
  int width, decimals;
  // The stored type must suit the kind: int16_t for integer, int32_t for longint, std::string for
  // text and uint8_t for yes/no.
  dialogs::FieldValue start;
  std::string keys;
  dialogs::FieldValue expected;
  std::vector<int> tones;
  std::string message;  // on row 22 of the snapshot "msg", when not empty
};

// Cases are named in test output by their name alone.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class OtherKinds : public DialogTest, public ::testing::WithParamInterface<KindCase> {};

// Whole numbers have two limits. 40000 does not fit 16 bits, so conversion fails and the bell
// rings; -32001 fits but exceeds 32000, so a message appears instead. For longint, 3000000000 and
// 2100000000 do the same. Yes/no fields go by the first character: t typed over "Nie" leaves
// "tie", which counts as yes. After a refused x the cursor has moved on, hence the Home before Y.
const std::vector<KindCase>& kind_cases() {
  using dialogs::FieldValue;
  static const std::vector<KindCase> cases = {
      {"integer_negative",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "\"-123\" Enter",
       FieldValue(int16_t{-123}),
       {},
       ""},
      {"integer_empty_is_zero",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "Enter",
       FieldValue(int16_t{0}),
       {},
       ""},
      {"integer_point_rings_bell",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "\"1.5\" Enter " + clear + "2 Enter",
       FieldValue(int16_t{2}),
       {bell},
       ""},
      {"integer_beyond_16_bits_rings_bell",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "\"40000\" Enter " + clear + "2 Enter",
       FieldValue(int16_t{2}),
       {bell},
       ""},
      {"integer_above_max_dane",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "\"-32001\" Enter snap:msg Space " + clear + "2 Enter",
       FieldValue(int16_t{2}),
       {},
       "Przyjeto: Abs(max_dane_Integer)<=32000"},
      {"integer_at_max_dane",
       dialogs::kind_integer,
       6,
       0,
       FieldValue(int16_t{5}),
       clear + "\"32000\" Enter",
       FieldValue(int16_t{32000}),
       {},
       ""},
      {"longint_at_max_dane",
       dialogs::kind_longint,
       11,
       0,
       FieldValue(int32_t{5}),
       clear + "\"-2000000000\" Enter",
       FieldValue(int32_t{-2000000000}),
       {},
       ""},
      {"longint_above_max_dane",
       dialogs::kind_longint,
       11,
       0,
       FieldValue(int32_t{5}),
       clear + "\"2100000000\" Enter snap:msg Space " + clear + "7 Enter",
       FieldValue(int32_t{7}),
       {},
       "Przyjeto: Abs(max_dane_LongInt)<=2000000000"},
      {"longint_beyond_32_bits_rings_bell",
       dialogs::kind_longint,
       11,
       0,
       FieldValue(int32_t{5}),
       clear + "\"3000000000\" Enter " + clear + "7 Enter",
       FieldValue(int32_t{7}),
       {bell},
       ""},
      {"text_trimmed",
       dialogs::kind_text,
       8,
       0,
       FieldValue(std::string("old")),
       clear + "\" ab c \" Enter",
       FieldValue(std::string("ab c")),
       {},
       ""},
      {"text_upper_cased",
       dialogs::kind_text,
       8,
       1,
       FieldValue(std::string("old")),
       clear + "\"ab\" Enter",
       FieldValue(std::string("AB")),
       {},
       ""},
      {"text_empty",
       dialogs::kind_text,
       8,
       0,
       FieldValue(std::string("old")),
       clear + "Enter",
       FieldValue(std::string("")),
       {},
       ""},
      {"yes_no_t_is_true",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{0}),
       "t Enter",
       FieldValue(uint8_t{1}),
       {},
       ""},
      {"yes_no_plus_is_true",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{0}),
       "+ Enter",
       FieldValue(uint8_t{1}),
       {},
       ""},
      {"yes_no_n_is_false",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{1}),
       "n Enter",
       FieldValue(uint8_t{0}),
       {},
       ""},
      {"yes_no_zero_is_false",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{1}),
       "0 Enter",
       FieldValue(uint8_t{0}),
       {},
       ""},
      {"yes_no_other_letter_rings_bell",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{1}),
       "x Enter Home Y Enter",
       FieldValue(uint8_t{1}),
       {bell},
       ""},
      {"yes_no_empty_rings_bell",
       dialogs::kind_yes_no,
       3,
       0,
       FieldValue(uint8_t{1}),
       clear + "Enter N Enter",
       FieldValue(uint8_t{0}),
       {bell},
       ""},
  };
  return cases;
}

// A variable of the case's kind, pointed to by a FieldRef.
struct Variable {
  dialogs::FieldValue value;
  dialogs::FieldRef ref() {
    // Points at the alternative currently held, so the pointer's type follows the case's kind. The
    // return type is spelled out because std::visit needs one common result type, while each
    // alternative would give a different pointer.
    return std::visit([](auto& v) -> dialogs::FieldRef { return &v; }, value);
  }
};

TEST_P(OtherKinds, ConvertsAndChecks) {
  const KindCase& c = GetParam();
  begin(c.keys);
  // A copy, because the case is shared and const while the editor writes its result in place.
  Variable variable{c.start};
  int exit_code = 0;
  bool changed = false;
  dialogs::edit_field(field_column, field_row, c.kind, c.width, c.decimals, textui::menu_colors(), variable.ref(),
                      form_exits, exit_code, changed);
  // Comparing variants checks the held type as well as the value, so an int16_t 5 would not equal
  // an int32_t 5.
  EXPECT_TRUE(variable.value == c.expected);
  EXPECT_EQ(exit_code, dialogs::exit_enter);
  EXPECT_EQ(tones(), c.tones);
  if (!c.message.empty()) {
    EXPECT_NE(screen_row(snap("msg"), 22).find(c.message), std::string::npos) << screen_row(snap("msg"), 22);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherKinds, ::testing::ValuesIn(kind_cases()),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// format_field by kind, with the overflow mark it leaves.
TEST(FormatField, TextsOfEachKind) {
  using dialogs::FieldValue;
  struct FormatCase {
    dialogs::FieldKind kind;
    int width, decimals;
    FieldValue value;
    std::string text;
    // The width is passed by reference and may be altered: yes/no texts set it to 3, whether 7 or
    // 0 was given, and the other kinds leave it alone.
    int width_after;
  };
  // The pairs sit on either side of a limit: 2000000000 has ten digits, so it fits width 10 and
  // overflows at 9. With no decimals 2.5 becomes 3, so a half is rounded away from zero here and
  // not to the even 2.
  const std::vector<FormatCase> cases = {
      {dialogs::kind_integer, 6, 0, FieldValue(int16_t{-42}), "   -42", 6},
      {dialogs::kind_longint, 10, 0, FieldValue(int32_t{2000000000}), "2000000000", 10},
      {dialogs::kind_longint, 9, 0, FieldValue(int32_t{2000000000}), " ?", 9},
      {dialogs::kind_real, 10, 5, FieldValue(1.0L), "   1.00000", 10},
      {dialogs::kind_real, 10, 5, FieldValue(-1234.5L), " ?", 10},  // eleven characters
      {dialogs::kind_real, 10, 5, FieldValue(-999.5L), "-999.50000", 10},
      {dialogs::kind_real, 10, 5, FieldValue(9999.99999L), "9999.99999", 10},
      {dialogs::kind_real, 10, 5, FieldValue(123456.0L), " ?", 10},
      {dialogs::kind_real, 15, 10, FieldValue(0.5L), "   0.5000000000", 15},
      {dialogs::kind_real, 6, 0, FieldValue(2.5L), "     3", 6},
      {dialogs::kind_real, 12, 12, FieldValue(1e35L), " 1.000E+0035", 12},
      {dialogs::kind_real, 9, 9, FieldValue(1.0L), " ?", 9},
      {dialogs::kind_text, 5, 0, FieldValue(std::string("abc")), "abc  ", 5},
      {dialogs::kind_text, 5, 1, FieldValue(std::string("abc")), "ABC  ", 5},
      {dialogs::kind_text, 2, 0, FieldValue(std::string("abc")), " ?", 2},
      {dialogs::kind_yes_no, 7, 0, FieldValue(uint8_t{1}), "Tak", 3},
      {dialogs::kind_yes_no, 0, 0, FieldValue(uint8_t{0}), "Nie", 3},
  };
  for (const FormatCase& c : cases) {
    // A fresh variable for format_field to change; the case keeps the original width for the
    // checks below.
    int width = c.width;
    std::string text = dialogs::format_field(c.kind, width, c.decimals, c.value);
    EXPECT_EQ(text, c.text) << "kind " << int(c.kind) << " width " << c.width;
    EXPECT_EQ(width, c.width_after);
    // On overflow the returned text is the bare two characters, while overflow_mark() gives them
    // padded to the field, so width 9 means seven blanks more. It is read before the next call to
    // format_field. An overflow case needs a width of at least 2, or the subtraction goes negative
    // and the cast makes it a huge length.
    if (c.text == " ?") {
      EXPECT_EQ(dialogs::overflow_mark(), " ?" + std::string(static_cast<size_t>(c.width - 2), ' '));
    }
  }
}

}  // namespace
