// The key-hint bar on row 25, the one-line message boxes, and the printer status.
#include "textui/hints.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "textui/box.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace textui {

namespace {

// The key-hint bar and the open message box.
struct {
  uint8_t hint_attr = 0;            // key names' attribute, set by every show_keys
  bool cursor_was_visible = false;  // cursor to show again when the message box closes
} hints;

struct KeyRange {
  int16_t column, cells;
};

// One hint line: its start column on row 25, its text and the cells painted in hint_attr.
struct HintLine {
  int16_t variant;
  int16_t column;
  const char* text;
  KeyRange keys[4];
};

constexpr HintLine hint_lines[] = {
    {1, 23, "Enter - wybor     F1 - informacja    ", {{23, 5}, {41, 2}}},
    {2, 14, "Esc - rezygnacja     Enter - wybor     F1 - informacja ", {{14, 3}, {35, 5}, {53, 2}}},
    {3, 21, "Esc - koniec edycji     F1 - informacja", {{21, 3}, {45, 2}}},
    {5, 34, "Enter - wybor", {{34, 5}}},
    {6, 13, "Esc - rezygnacja      Enter - akceptacja     F1 - informacja", {{13, 3}, {35, 5}, {58, 2}}},
    {7, 34, "Esc - koniec", {{34, 3}}},
    {8, 15, "Esc - powrot     Enter - wybor     F1 - informacja", {{15, 3}, {32, 5}, {50, 2}}},
    {9,
     4,
     "Esc - rezygnacja   Ins - wybor   Enter - zatwierdzenie   F1 - informacja",
     {{4, 3}, {23, 3}, {37, 5}, {61, 2}}},
    {10, 35, "Esc - powrot", {{35, 3}}},
    {11, 12, "Z - zapis wynikow do testu    Space - dalej obliczenia", {{12, 1}, {42, 5}}},
    {12, 28, "Space - dalej obliczenia", {{28, 5}}},
    {13, 28, "nacisnij dowolny klawisz", {{28, 24}}},
    {14, 33, "Space - powrot", {{33, 5}}},
    {15, 27, "Esc - przerwanie obliczen", {{27, 3}}},
    {16, 24, "Esc - powrot        Enter - wybor", {{24, 3}, {44, 5}}},
    {17, 17, "Esc, Enter - zatwierdzenie       F1 - informacja", {{17, 10}, {50, 2}}},
    {18, 29, "czekaj prosze ...", {{29, 24}}},
};

}  // namespace

uint8_t hint_attr() { return hints.hint_attr; }

void show_keys(int16_t variant) {
  hints.hint_attr = mono_display() ? 0x0F : 0x74;
  platform::set_text_attr(hint_bar_attr);
  platform::goto_xy(1, 25);
  platform::clear_to_eol();
  const HintLine* line = std::find_if(std::begin(hint_lines), std::end(hint_lines),
                                      [variant](const HintLine& l) { return l.variant == variant; });
  if (line != std::end(hint_lines)) {
    put_text(line->column, 25, line->text);
    for (const KeyRange& range : line->keys) fill_attr(range.column, 25, range.cells, hints.hint_attr);
  }
  platform::goto_xy(6, 25);
  platform::set_text_attr(static_cast<uint8_t>(normal_background() * 16 + normal_foreground()));
}

// The most characters that fit inside a frame as wide as the screen: a longer message would make its box
// run past column 80 and wrap into the rows below.
constexpr size_t max_message = 78;

void open_message_box(std::string_view message) {
  message = message.substr(0, std::min(message.size(), max_message));
  hints.cursor_was_visible = cursor_visible();
  if (hints.cursor_was_visible) set_cursor(false);
  push_screen();
  const int h = (static_cast<int>(message.size()) + 1) / 2;
  draw_box({.title = std::string(message),
            .subtitle = "",
            .colors = alert_colors(),
            .x1 = static_cast<int16_t>(40 - h),
            .x2 = static_cast<int16_t>(40 + h),
            .y1 = 21,
            .y2 = 23});
}

void close_message_box() {
  pop_screen();
  if (hints.cursor_was_visible) set_cursor(true);
}

void message_box(std::string_view message) {
  open_message_box(message);
  show_keys(10);
  wait_esc();
  close_message_box();
}

void message_box_space(std::string_view message) {
  open_message_box(message);
  show_keys(14);
  platform::flush_keys();
  for (;;) {
    uint8_t ch = platform::read_key();
    if (ch == 0) {
      platform::read_key();  // an extended key's code, never the space bar
    } else if (ch == key_space) {
      break;
    }
  }
  close_message_box();
}

int16_t printer_ready() { return printer_status_code(platform::printer_status()); }

int16_t printer_status_code(uint8_t status_byte) {
  if (status_byte & 0x08) return printer_io_error;
  if (status_byte & 0x01) return printer_time_out;
  if (status_byte & 0x20) return printer_no_paper;
  if (status_byte & 0x10) return printer_is_ready;
  return printer_off_line;
}

void reset_hints() {
  hints.hint_attr = 0;
  hints.cursor_was_visible = false;
}

}  // namespace textui
