// Tests of the key-hint bar, the message boxes and the printer status mapping.
#include "textui/hints.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/printer.h"
#include "tests/textui/textui_fixture.h"
#include "textui/screens.h"

namespace {

using textui_test::Painter;

class HintsTest : public textui_test::ToolkitTest {};

struct KeyName {
  int column;
  std::string cells;  // the characters the range paints in hint_attr
};

// Columns count from 1. Column 0 with empty text and no keys stands for a variant that paints only
// the empty bar.
struct HintCase {
  int16_t variant;
  int column;
  std::string text;
  std::vector<KeyName> keys;
};

// Each key's column is the text's column plus the key's offset in it: in variant 1 the text starts
// at 23 and F1 is 18 characters in, so 41. The last four rows, 4, 0, 19 and -1, are numbers
// without a hint of their own.
const std::vector<HintCase>& hint_cases() {
  static const std::vector<HintCase> cases = {
      {1, 23, "Enter - wybor     F1 - informacja    ", {{23, "Enter"}, {41, "F1"}}},
      {2, 14, "Esc - rezygnacja     Enter - wybor     F1 - informacja ", {{14, "Esc"}, {35, "Enter"}, {53, "F1"}}},
      {3, 21, "Esc - koniec edycji     F1 - informacja", {{21, "Esc"}, {45, "F1"}}},
      {5, 34, "Enter - wybor", {{34, "Enter"}}},
      {6, 13, "Esc - rezygnacja      Enter - akceptacja     F1 - informacja", {{13, "Esc"}, {35, "Enter"}, {58, "F1"}}},
      {7, 34, "Esc - koniec", {{34, "Esc"}}},
      {8, 15, "Esc - powrot     Enter - wybor     F1 - informacja", {{15, "Esc"}, {32, "Enter"}, {50, "F1"}}},
      {9,
       4,
       "Esc - rezygnacja   Ins - wybor   Enter - zatwierdzenie   F1 - informacja",
       {{4, "Esc"}, {23, "Ins"}, {37, "Enter"}, {61, "F1"}}},
      {10, 35, "Esc - powrot", {{35, "Esc"}}},
      {11, 12, "Z - zapis wynikow do testu    Space - dalej obliczenia", {{12, "Z"}, {42, "Space"}}},
      {12, 28, "Space - dalej obliczenia", {{28, "Space"}}},
      {13, 28, "nacisnij dowolny klawisz", {{28, "nacisnij dowolny klawisz"}}},
      {14, 33, "Space - powrot", {{33, "Space"}}},
      {15, 27, "Esc - przerwanie obliczen", {{27, "Esc"}}},
      {16, 24, "Esc - powrot        Enter - wybor", {{24, "Esc"}, {44, "Enter"}}},
      {17, 17, "Esc, Enter - zatwierdzenie       F1 - informacja", {{17, "Esc, Enter"}, {50, "F1"}}},
      {18, 29, "czekaj prosze ...", {{29, "czekaj prosze ...       "}}},  // 24 cells, 7 past the text
      {4, 0, "", {}},
      {0, 0, "", {}},
      {19, 0, "", {}},
      {-1, 0, "", {}},
  };
  return cases;
}

TEST_F(HintsTest, EveryVariantOnRow25) {
  for (bool mono : {false, true}) {
    for (const HintCase& c : hint_cases()) {
      // A fresh start for every variant, because hint_attr must be 0 until show_keys has run and
      // would otherwise keep the value of the case before.
      start_toolkit("", mono ? 7 : 3);
      EXPECT_EQ(textui::hint_attr(), 0);
      // An attribute that neither the bar nor the keys use, so a cell the bar misses on row 25, or
      // paints outside it, shows up in the comparison.
      platform::set_text_attr(0x1E);
      platform::clear_window();  // a screen the bar must cover on row 25 only
      const uint8_t key_attr = mono ? 0x0F : 0x74;
      // The expected screen starts as a copy of the real one taken before show_keys, so rows 1 to
      // 24 have to come through unchanged.
      Painter want(testsupport::snapshot_screen());
      want.fill(1, 25, 80, 25, ' ', 0x70);
      if (c.column) want.text(c.column, 25, c.text);
      // Changes only the colour; the characters are those of the text, or the fill's blanks where
      // a range runs past it.
      for (const KeyName& k : c.keys) want.attr(k.column, 25, static_cast<int>(k.cells.size()), key_attr);
      textui::show_keys(c.variant);
      const testsupport::Screen got = testsupport::snapshot_screen();
      EXPECT_TRUE(testsupport::same_screen(want.screen, got)) << "variant " << c.variant << (mono ? " mono" : "");
      // Ties the table's columns to the text: for variant 1 the two cells from offset 40 must read
      // F1. A key column that is off by one fails here even if the colours agree.
      for (const KeyName& k : c.keys)
        EXPECT_EQ(testsupport::screen_row(got, 25).substr(k.column - 1, k.cells.size()), k.cells)
            << "variant " << c.variant;
      EXPECT_EQ(textui::hint_attr(), key_attr);
      // show_keys also leaves the cursor at column 6 of row 25 and the text attribute at 0x0F.
      // This holds for the empty variants and in both modes, so code that writes afterwards must
      // set its own position and colour.
      EXPECT_EQ(platform::where_x(), 6);
      EXPECT_EQ(platform::where_y(), 25);
      EXPECT_EQ(platform::text_attr(), 0x0F);
    }
  }
}

// The alert box of a message: red, single frame, white, rows 21..23.
testsupport::Screen message_box_screen(const testsupport::Screen& base, const std::string& message, int x1, int x2,
                                       int column) {
  // The fill comes first since it blanks the whole box and would wipe out the frame and message.
  // Starting from the base screen means that any change outside the box counts as a difference.
  Painter p(base);
  p.fill(x1, 21, x2, 23, ' ', 0x4F);
  p.text(x1, 21, "\xDA" + std::string(x2 - x1 - 1, '\xC4') + "\xBF");
  p.text(x1, 22, "\xB3").text(x2, 22, "\xB3");
  p.text(x1, 23, "\xC0" + std::string(x2 - x1 - 1, '\xC4') + "\xD9");
  p.text(column, 22, message);
  return p.screen;
}

TEST_F(HintsTest, MessageBoxWidthsForOddAndEvenLengths) {
  // A message longer than the 78 cells inside a frame of the whole width shows its first 78 characters,
  // so that the box never runs past column 80 (the help viewer's "Brak pliku " + a long path).
  struct {
    size_t length;
    // Up to 77 characters the rows follow x1 = 39 - length / 2 in whole numbers and x2 = x1 +
    // length + 1: length 24 gives 27 and 52, length 11 gives 34 and 46. Length 78 would give 0 and
    // 79, so from there on the box is held at 1 and 80. The text starts one cell after x1.
    int x1, x2, column;
    size_t shown;
  } cases[] = {{24, 27, 52, 28, 24}, {11, 34, 46, 35, 11}, {1, 39, 41, 40, 1}, {2, 38, 41, 39, 2}, {60, 9, 70, 10, 60},
               {77, 1, 79, 2, 77},   {78, 1, 80, 2, 78},   {79, 1, 80, 2, 78}, {80, 1, 80, 2, 78}, {91, 1, 80, 2, 78}};
  for (const auto& c : cases) {
    start_toolkit();
    std::string message;
    // Running through the alphabet makes neighbouring cells differ, so text that is shifted or cut
    // at the wrong end can't pass as right.
    for (size_t i = 0; i < c.length; ++i) message += static_cast<char>('A' + i % 26);
    const testsupport::Screen before = testsupport::snapshot_screen();
    textui::open_message_box(message);
    EXPECT_TRUE(testsupport::same_screen(message_box_screen(before, message.substr(0, c.shown), c.x1, c.x2, c.column),
                                         testsupport::snapshot_screen()))
        << "length " << c.length;
    // Opening saves one screen and closing takes it back; a box left unbalanced would bury the
    // screens saved before it.
    EXPECT_EQ(textui::saved_screens(), 1);
    textui::close_message_box();
    EXPECT_EQ(textui::saved_screens(), 0);
    EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  }
}

// The x comes before the snapshot, so the picture also proves that a wrong key leaves the box
// open.
TEST_F(HintsTest, MessageBoxWaitsForEscWithToneAndRestoresTheCursor) {
  start_toolkit("x snap:up Esc");
  textui::set_cursor(true);
  platform::goto_xy(7, 9);
  const testsupport::Screen before = testsupport::snapshot_screen();
  textui::message_box("Komunikat");
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  EXPECT_TRUE(platform::cursor_shown());
  EXPECT_TRUE(textui::cursor_visible());
  EXPECT_EQ(platform::where_x(), 7);
  EXPECT_EQ(platform::where_y(), 9);

  testsupport::Screen up = textui_test::read_snap("up");
  EXPECT_EQ(testsupport::screen_row(up, 25).substr(34, 12), "Esc - powrot");
  // Nine characters give x1 = 39 - 4 = 35, so the text starts in column 36, which is offset 35.
  EXPECT_EQ(testsupport::screen_row(up, 22).substr(35, 9), "Komunikat");
  testsupport::SnapInfo info;
  std::string error;
  ASSERT_TRUE(testsupport::read_snap_info_file(testsupport::headless_dir() + "/up.json", info, error)) << error;
  EXPECT_FALSE(info.visible) << "the cursor shows while the box is up";
  int tones = 0;
  // Events with hz 0 mark the end of a tone, so only the others are counted: one for x and one for
  // Esc.
  for (const auto& e : testsupport::sound_events()) tones += e.hz != 0;
  EXPECT_EQ(tones, 2);
}

TEST_F(HintsTest, MessageBoxLeavesAHiddenCursorHidden) {
  start_toolkit("Esc");
  textui::set_cursor(false);
  textui::message_box("abc");
  EXPECT_FALSE(platform::cursor_shown());
  EXPECT_FALSE(textui::cursor_visible());
}

// The keys after the snapshot include F1 and Alt+G, which bring an extended code; no part of them
// may stay in the queue once Space closes the box.
TEST_F(HintsTest, MessageBoxSpaceIgnoresOtherKeysSilently) {
  start_toolkit("snap:up Esc Enter F1 Alt+G x Space");
  // If this Space were taken as the answer, the box would close before the script reached its
  // snapshot.
  platform::type_key({' ', 0});  // typed ahead: thrown away before the wait
  const testsupport::Screen before = testsupport::snapshot_screen();
  textui::message_box_space("Wynik");
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  testsupport::Screen up = textui_test::read_snap("up");
  EXPECT_EQ(testsupport::screen_row(up, 25).substr(32, 14), "Space - powrot");
  EXPECT_TRUE(testsupport::sound_events().empty());
  EXPECT_FALSE(platform::key_waiting());
}

// The rows fix the order in which bits are looked at: 0x08 gives 4, then 0x01 gives 3, 0x20 gives
// 2 and 0x10 gives 1. So 0x09 is 4, 0x31 is 3 and 0x30 is 2. The bits 0x80 and 0x40 change
// nothing: 0xC0 is 0 and 0xD0 is 1.
TEST(PrinterStatus, BitsInOrderOfPrecedence) {
  struct {
    uint8_t status;
    int16_t want;
  } cases[] = {
      {0x90, 1}, {0x18, 4}, {0x30, 2}, {0x00, 0}, {0x01, 3}, {0x09, 4}, {0x31, 3},
      {0x21, 3}, {0x28, 4}, {0x20, 2}, {0x10, 1}, {0xC0, 0}, {0xD0, 1}, {0xFF, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textui::printer_status_code(c.status), c.want) << "status 0x" << std::hex << int(c.status);
}

TEST(PrinterStatus, AClosedChannelIsOffLine) {
  // Closed here so that the result doesn't depend on a channel opened by an earlier test.
  platform::close_printer();
  EXPECT_EQ(textui::printer_ready(), textui::printer_off_line);
}

}  // namespace
