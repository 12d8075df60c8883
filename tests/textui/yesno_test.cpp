// Tests of the yes/no question: its cells and attributes, the keys and the answers.
#include "textui/yesno.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "tests/textui/textui_fixture.h"
#include "textui/screens.h"

namespace {

using textui_test::Painter;

class YesNoTest : public textui_test::ToolkitTest {};

const std::string question37 = "Czy na pewno chcesz zakonczyc prace ?";  // 37 characters

// The box of a 37-character question on row 18: columns 12..67, rows 18..20, question from column 14,
// Tak button 54..58 (T at 55), Nie button 61..65 (N at 62).
Painter question_screen(const testsupport::Screen& base, uint8_t frame, uint8_t body) {
  // The expected screen starts as a copy of `base`, so a stray write outside the box shows up as a
  // difference.
  Painter p(base);
  p.fill(12, 18, 67, 20, ' ', frame).fill(13, 19, 66, 19, ' ', body);
  p.text(12, 18, "\xDA" + std::string(54, '\xC4') + "\xBF");
  p.text(12, 19, "\xB3").text(67, 19, "\xB3");
  p.text(12, 20, "\xC0" + std::string(54, '\xC4') + "\xD9");
  // The question fills columns 14..50 and four blanks follow, which puts the T at 55. The whole
  // string is 37 + 16 = 53 characters and ends at 66, just inside the right side.
  p.text(14, 19, question37 + "    Tak    Nie  ");
  return p;
}

struct LookCase {
  const char* name;
  int mode;
  const char* script;  // keys before the snapshot
  bool tak_selected;
  // First column of the selected button, not its letter: 54 for Tak, 61 for Nie.
  int cursor_column;
};

TEST_F(YesNoTest, CellsAndAttributesOfBothSelections) {
  const LookCase cases[] = {
      {"start", 3, "snap:look Enter", false, 61},
      {"left", 3, "Left snap:look Enter", true, 54},
      {"left right", 3, "Left Right snap:look Enter", false, 61},
      {"start mono", 7, "snap:look Enter", false, 61},
      {"left mono", 7, "Left snap:look Enter", true, 54},
  };
  for (const LookCase& c : cases) {
    start_toolkit(c.script, c.mode);
    // Window, cursor and attribute get unusual values here so that the checks after the answer can
    // tell restored state from default state.
    platform::set_window(3, 3, 30, 10);
    platform::goto_xy(2, 4);
    platform::set_text_attr(0x1E);
    const testsupport::Screen before = testsupport::snapshot_screen();
    textui::ask_yes_no(question37, 18, false);

    const bool mono = c.mode == 7;
    const uint8_t frame = mono ? 0x0F : 0x4F, body = mono ? 0x07 : 0x4F;
    const uint8_t bar = mono ? 0x70 : 0x74, key = mono ? 0x0F : 0x4F, plain = mono ? 0x07 : 0x47;
    Painter want = question_screen(before, frame, body);
    // The case name picks the expected cells: one beginning with "start" means no arrow key was
    // pressed yet. Renaming a case can therefore change what it expects.
    const bool first_look = std::string(c.name).rfind("start", 0) == 0;
    if (c.tak_selected) {
      want.attr(54, 19, 5, bar).attr(61, 19, 5, plain).attr(62, 19, 1, key);
    } else if (first_look) {
      want.attr(61, 19, 5, bar).attr(55, 19, 1, key).attr(56, 19, 2, plain);  // 54 and 58 keep the body's
    } else {
      // Once the selection has moved away, all five Tak cells are repainted plain, so in colour 54
      // and 58 are 0x47 here and not 0x4F as on the first look. The letter goes last because it
      // overwrites one of the five.
      want.attr(54, 19, 5, plain).attr(55, 19, 1, key).attr(61, 19, 5, bar);
    }
    EXPECT_TRUE(testsupport::same_screen(want.screen, textui_test::read_snap("look"))) << c.name;
    testsupport::SnapInfo info;
    std::string error;
    ASSERT_TRUE(testsupport::read_snap_info_file(testsupport::headless_dir() + "/look.json", info, error)) << error;
    EXPECT_EQ(info.column, c.cursor_column) << c.name;
    EXPECT_EQ(info.row, 19) << c.name;

    EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen())) << c.name << ": not restored";
    // The corners count from 0 while set_window counts from 1, so 3, 3, 30, 10 reads back as 2, 2,
    // 29, 9.
    platform::WindowCorners w = platform::window_corners();
    EXPECT_EQ(w.left, 2);
    EXPECT_EQ(w.top, 2);
    EXPECT_EQ(w.right, 29);
    EXPECT_EQ(w.bottom, 9);
    EXPECT_EQ(platform::where_x(), 2);
    EXPECT_EQ(platform::where_y(), 4);
    EXPECT_EQ(platform::text_attr(), 0x1E);
    EXPECT_EQ(textui::saved_screens(), 0);
  }
}

// Answer 1 is Tak and 2 is Nie, the starting selection. The arrows stop at the ends instead of
// wrapping, and Esc answers 2 even with Tak selected.
TEST_F(YesNoTest, KeysAndAnswers) {
  struct {
    const char* script;
    // When true, Esc is ignored, but the letter keys still answer without Enter.
    bool enter_only;
    int16_t want;
  } cases[] = {
      {"Enter", false, 2},
      {"Left Enter", false, 1},
      {"Left Right Enter", false, 2},
      {"Left Left Enter", false, 1},
      {"Right Right Enter", false, 2},
      {"T", false, 1},
      {"t", false, 1},
      {"Left N", false, 2},
      {"Left n", false, 2},
      {"Esc", false, 2},
      {"Left Esc", false, 2},
      {"Esc Left Enter", true, 1},  // Esc does not close
      {"Esc T", true, 1},
      {"M K Ctrl+Right F1 Up Down Space Left Enter", false, 1},
  };
  for (const auto& c : cases) {
    start_toolkit(c.script);
    EXPECT_EQ(textui::ask_yes_no("Koniec ?", 10, c.enter_only), c.want) << c.script;
    EXPECT_TRUE(testsupport::sound_events().empty()) << c.script << ": the question sounds no tone";
  }
}

TEST_F(YesNoTest, KeysTypedAheadAreThrownAway) {
  start_toolkit("Enter");
  // If this T survived, the answer would be 1. The result 2 comes from the script's Enter on the
  // starting selection.
  platform::type_key({'T', 0});
  EXPECT_EQ(textui::ask_yes_no("Koniec ?", 10, false), 2);
}

}  // namespace
