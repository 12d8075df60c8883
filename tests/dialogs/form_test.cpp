// Tests of the numeric entry form: layout, moving between fields, ending, and the values it leaves.
#include "dialogs/form.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/choice.h"
#include "dialogs/field.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::cells_attr;
using dialogtest::cells_text;
using dialogtest::DialogTest;
using testsupport::cell_char;
using testsupport::Screen;

const std::string clear = "Home Ctrl+Backspace ";

class EntryForm : public DialogTest {
 protected:
  // The values form of the program: Omega, h and Tmax, each 10 wide with 5 decimals.
  void values_form(long double& omega, long double& h, long double& tmax, int column = 40, int row = 5) {
    dialogs::form_title(column, row, " WYBOR WARTOSCI PARAMETROW ", "");
    dialogs::form_field("       0<>Omega : ", omega, 10, 5);
    dialogs::form_field("           0<>h : ", h, 10, 5);
    dialogs::form_field("           Tmax : ", tmax, 10, 5);
  }
  // The program's form for P: one field 15 wide with 10 decimals under the two lines of the stability condition.
  void p_form(long double& p) {
    dialogs::form_title(40, 4, " Warunkiem stabilnosci metody jest spelnienie warunku ",
                        " (Omega*h)\xFD <= (2*P-1)/P\xFD ");
    dialogs::form_field(" Podaj wartosc parametru  P=a*v : ", p, 15, 10);
  }
};

TEST_F(EntryForm, OneFieldFormForP) {
  begin("snap:form Enter");
  Screen base = testsupport::snapshot_screen();
  long double p = 0.5;
  p_form(p);
  bool changed = true;
  dialogs::form_edit(textui::form_colors(), changed);

  Screen form = snap("form");
  EXPECT_EQ(cell_char(form, 12, 4), 0xC9);
  EXPECT_EQ(cell_char(form, 67, 4), 0xBB);
  EXPECT_EQ(cell_char(form, 12, 9), 0xC8);
  EXPECT_EQ(cell_char(form, 67, 9), 0xBC);
  EXPECT_EQ(cell_char(form, 12, 7), 0xCC);  // separator under the two headings
  EXPECT_EQ(cell_char(form, 11, 4), cell_char(base, 11, 4));
  EXPECT_EQ(cell_char(form, 68, 9), cell_char(base, 68, 9));
  EXPECT_EQ(cells_text(form, 13, 5, 54), " Warunkiem stabilnosci metody jest spelnienie warunku ");
  EXPECT_EQ(cells_text(form, 13, 8, 34), " Podaj wartosc parametru  P=a*v : ");
  EXPECT_EQ(cells_text(form, 48, 8, 15), "   0.5000000000");
  EXPECT_TRUE(cells_attr(form, 48, 8, 15, 0x1F));
  EXPECT_TRUE(cells_attr(form, 13, 8, 35, 0x70));
  EXPECT_TRUE(cells_attr(form, 63, 8, 4, 0x70));
  EXPECT_EQ(snap_info("form").column, 51);
  EXPECT_EQ(snap_info("form").row, 8);

  // Enter ends a form of one field; the saved screen is shown again.
  EXPECT_FALSE(changed);
  EXPECT_EQ(p, 0.5L);
  EXPECT_TRUE(testsupport::same_screen(base, testsupport::snapshot_screen()));
}

// The form for P, cell by cell, while its field is edited.
TEST_F(EntryForm, FormForPCellByCell) {
  begin("snap:form Esc");
  long double p = 1;
  p_form(p);
  bool changed = false;
  dialogs::form_edit(textui::form_colors(), changed);

  Screen expected = testsupport::screen_from_rows({}, 0x07);
  auto put = [&expected](int column, int row, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      size_t at = (static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(column - 1) + i) * 2;
      expected.cells[at] = static_cast<uint8_t>(text[i]);
      expected.cells[at + 1] = attr;
    }
  };
  const uint8_t frame = 0x71;
  put(12, 4, "\xC9" + std::string(54, '\xCD') + "\xBB", frame);
  put(12, 5, "\xBA Warunkiem stabilnosci metody jest spelnienie warunku \xBA", frame);
  put(12, 6, "\xBA" + std::string(15, ' ') + "(Omega*h)\xFD <= (2*P-1)/P\xFD" + std::string(15, ' ') + "\xBA", frame);
  put(12, 7, "\xCC" + std::string(54, '\xCD') + "\xB9", frame);
  put(12, 8, "\xBA", frame);
  put(13, 8, " Podaj wartosc parametru  P=a*v : ", 0x70);
  put(47, 8, " ", 0x70);
  put(48, 8, "   1.0000000000", 0x1F);
  put(63, 8, "    ", 0x70);
  put(67, 8, "\xBA", frame);
  put(12, 9, "\xC8" + std::string(54, '\xCD') + "\xBC", frame);
  EXPECT_TRUE(testsupport::same_screen(expected, snap("form")));
}

struct MoveCase {
  const char* name;
  std::string keys;
  long double omega, h, tmax;
  bool changed;
};

TEST_F(EntryForm, MovesBetweenFieldsUntilEsc) {
  const std::vector<MoveCase> cases = {
      {"esc_at_once", "Esc", 1, 0.1L, 10, false},
      {"only_moving", "Down Down Up PgDn PgUp Enter Esc", 1, 0.1L, 10, false},
      {"enter_on_last_goes_to_first", "Enter Enter Enter " + clear + "9 Esc", 9, 0.1L, 10, true},
      {"enter_never_ends", "Enter Enter Enter Enter " + clear + "9 Esc", 1, 9, 10, true},
      {"up_on_first_goes_to_last", "Up " + clear + "9 Esc", 1, 0.1L, 9, true},
      {"down_on_last_goes_to_first", "PgDn Down " + clear + "9 Esc", 9, 0.1L, 10, true},
      {"pgdn_to_last", "PgDn " + clear + "9 Esc", 1, 0.1L, 9, true},
      {"pgup_to_first", "Down Down PgUp " + clear + "9 Esc", 9, 0.1L, 10, true},
      {"each_field_written_as_it_is_left", "Down " + clear + "9 Enter " + clear + "\"-8\" Esc", 1, 9, -8, true},
      {"insert_mode_carried_to_the_next_field", "Ins Enter 7 Esc", 1, 70.1L, 10, true},
  };
  for (const MoveCase& c : cases) {
    begin(c.keys);
    long double omega = 1, h = 0.1L, tmax = 10;
    values_form(omega, h, tmax);
    bool changed = false;
    dialogs::form_edit(textui::form_colors(), changed);
    EXPECT_EQ(omega, c.omega) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
    EXPECT_EQ(tmax, c.tmax) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
}

TEST_F(EntryForm, ValuesFormLayout) {
  begin("snap:form Esc");
  long double omega = 1, h = -0.25L, tmax = 10;
  values_form(omega, h, tmax);
  bool changed = false;
  dialogs::form_edit(textui::form_colors(), changed);
  // Labels of 18 and fields of 10: W = 30, columns 24..55; title on row 6 from column 27,
  // labels from column 25, fields from column 44.
  Screen form = snap("form");
  EXPECT_EQ(cell_char(form, 24, 5), 0xC9);
  EXPECT_EQ(cell_char(form, 55, 11), 0xBC);
  EXPECT_EQ(cells_text(form, 27, 6, 27), " WYBOR WARTOSCI PARAMETROW ");
  EXPECT_EQ(cells_text(form, 25, 8, 29), "       0<>Omega :     1.00000");
  EXPECT_EQ(cells_text(form, 25, 9, 29), "           0<>h :    -0.25000");
  EXPECT_EQ(cells_text(form, 25, 10, 29), "           Tmax :    10.00000");
  EXPECT_TRUE(cells_attr(form, 44, 8, 10, 0x1F));  // the first field is being edited
  EXPECT_TRUE(cells_attr(form, 44, 9, 10, 0x70));
}

// Top row 0 puts the frame on row 1; a form too low for the screen is pushed up to end on row 25.
TEST_F(EntryForm, TopRowZeroAndALowFormStayOnTheScreen) {
  const struct {
    int top_row;
    int frame_row;       // the frame corner in column 24 on that row
    uint8_t frame_char;  // top left or bottom left corner
    int cursor_row;      // the first field's row
  } cases[] = {
      {0, 1, 0xC9, 4}, {30, 25, 0xC8, 22},  // fields on rows 22..24, bottom frame on row 25
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("top row " + std::to_string(c.top_row));
    begin("snap:form Esc");
    long double omega = 1, h = 1, tmax = 1;
    values_form(omega, h, tmax, 40, c.top_row);
    bool changed = false;
    dialogs::form_edit(textui::form_colors(), changed);
    EXPECT_EQ(cell_char(snap("form"), 24, c.frame_row), c.frame_char);
    EXPECT_EQ(snap_info("form").row, c.cursor_row);
  }
}

TEST_F(EntryForm, AtMostTwentyTwoFields) {
  begin("");
  std::vector<long double> values(23, 0);
  dialogs::form_title(40, 0, "", "");
  for (long double& v : values) dialogs::form_field("x", v, 5, 1);
  EXPECT_EQ(dialogs::form_field_count(), 22);
  dialogs::form_title(40, 0, "", "");
  EXPECT_EQ(dialogs::form_field_count(), 0);
}

// A field the user never enters keeps its value, even one too wide for it.
TEST_F(EntryForm, FieldsNotEnteredAreNotChecked) {
  begin("snap:form Esc");
  long double omega = 1, h = 123456, tmax = 1;
  values_form(omega, h, tmax);
  bool changed = false;
  dialogs::form_edit(textui::form_colors(), changed);
  EXPECT_EQ(cells_text(snap("form"), 44, 9, 2), " ?");
  EXPECT_EQ(h, 123456);
  EXPECT_TRUE(tones().empty());
}

TEST_F(EntryForm, BoxStaysWhenRestoreFlagIsOff) {
  begin("Esc");
  dialogs::set_restore_flag(false);
  long double omega = 1, h = 1, tmax = 1;
  values_form(omega, h, tmax);
  bool changed = false;
  dialogs::form_edit(textui::form_colors(), changed);
  Screen after = testsupport::snapshot_screen();
  EXPECT_EQ(cells_text(after, 25, 8, 29), "       0<>Omega :     1.00000");
  EXPECT_TRUE(cells_attr(after, 44, 8, 10, 0x70));
}

TEST_F(EntryForm, FormWithoutFieldsReturnsAtOnce) {
  begin("");
  Screen before = testsupport::snapshot_screen();
  dialogs::form_title(40, 5, " T ", "");
  bool changed = true;
  dialogs::form_edit(textui::form_colors(), changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
}

}  // namespace
