// The PC text console: cell block, window, cursor, attribute, text modes and cursor shape.
#include "platform/console.h"

#include <cassert>
#include <cstring>

#include "platform/speaker.h"

namespace platform {

namespace {

// The console as the PC keeps it. The cursor is held in absolute 0-based screen coordinates and is
// always on the screen; the window is 0-based inclusive.
struct {
  uint8_t cells[screen_bytes];  // row after row, character then attribute
  int start_mode = mode_co80;   // the mode in force at start-up
  int mode = mode_co80;         // the mode now in force
  int columns = text_cols;      // 80, or 40 in modes 0 and 1
  WindowCorners window{0, 0, text_cols - 1, text_rows - 1};
  int cursor_x = 0, cursor_y = 0;  // absolute, 0-based
  uint8_t attr = 0x07;             // the current attribute
  uint8_t cursor_start = 6, cursor_end = 7;
} console;

constexpr uint8_t blank_attr = 0x07;

bool known_mode(int mode) { return (mode >= mode_bw40 && mode <= mode_co80) || mode == mode_mono; }

// Rows are 80 cells apart even in the 40-column modes, so a row starts at y * 160: cell (5, 2) is
// at byte 2 * 160 + 10 = 330.
uint8_t* cell(int x, int y) {
  assert(x >= 0 && x < text_cols && y >= 0 && y < text_rows && "console cell off the screen");
  return console.cells + y * text_cols * 2 + x * 2;
}

// Both corners are inclusive, so a single cell has x1 == x2; a range whose end lies before its
// start fills nothing.
void fill_cells(int x1, int y1, int x2, int y2, uint8_t attr) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      uint8_t* c = cell(x, y);
      c[0] = ' ';
      c[1] = attr;
    }
}

// Scroll the window up one row; the new bottom row is blank in the current attribute.
void scroll_window() {
  const WindowCorners& w = console.window;
  const size_t row_bytes = static_cast<size_t>(w.right - w.left + 1) * 2;
  // Going from the top down, each row is copied up before the next pass overwrites it. Only the
  // window's own bytes move, so text beside it stays. A window of one row skips the loop and is
  // just blanked.
  for (int y = w.top; y < w.bottom; ++y) std::memmove(cell(w.left, y), cell(w.left, y + 1), row_bytes);
  fill_cells(w.left, w.bottom, w.right, w.bottom, console.attr);
}

// Down one row; below the window's bottom the window scrolls and the cursor stays on its last row.
void line_feed() {
  if (console.cursor_y >= console.window.bottom) {
    // The cursor can stand below the window, since set_window_corners does not move it. It is then
    // only pulled back to the bottom row; the scroll happens when it was already on that row.
    if (console.cursor_y == console.window.bottom) scroll_window();
    console.cursor_y = console.window.bottom;
  } else {
    ++console.cursor_y;
  }
}

void reset_cursor_shape() {
  if (console.mode == mode_mono) {
    console.cursor_start = 12, console.cursor_end = 13;
  } else {
    console.cursor_start = 6, console.cursor_end = 7;
  }
}

// Takes the width from console.columns, which must be set first: with 40 columns the right corner
// becomes 39.
void home_whole_screen() {
  console.window = {0, 0, static_cast<uint8_t>(console.columns - 1), text_rows - 1};
  console.cursor_x = 0, console.cursor_y = 0;
}

}  // namespace

void init_console(int start_mode) {
  assert(known_mode(start_mode) && "init_console: text modes are 0, 1, 2, 3 and 7");
  console.start_mode = start_mode;
  // Set here because set_text_mode leaves the current attribute as it is.
  console.attr = blank_attr;
  set_text_mode(start_mode);
}

uint8_t* screen_block() { return console.cells; }
int start_mode() { return console.start_mode; }
int current_mode() { return console.mode; }
int screen_columns() { return console.columns; }

void set_text_mode(int mode) {
  assert(known_mode(mode) && "set_text_mode: text modes are 0, 1, 2, 3 and 7");
  // The mode and the column count come before the calls below: home_whole_screen reads the columns
  // and reset_cursor_shape reads the mode.
  console.mode = mode;
  console.columns = mode <= mode_co40 ? 40 : text_cols;
  // All 80 columns are blanked whatever the mode, so no old text stays in the right half of a
  // 40-column screen.
  fill_cells(0, 0, text_cols - 1, text_rows - 1, blank_attr);
  home_whole_screen();
  reset_cursor_shape();
}

WindowCorners window_corners() { return console.window; }

// The cursor may end up outside the new window. where_x and where_y can then give values below 1
// or past the window's size, and write_char still writes at the old place before it wraps.
void set_window_corners(WindowCorners corners) {
  assert(corners.left <= corners.right && corners.right < text_cols && corners.top <= corners.bottom &&
         corners.bottom < text_rows && "set_window_corners: not a window on the screen");
  console.window = corners;
}

void set_window(int x1, int y1, int x2, int y2) {
  // Tested on the 1-based values, before they are reduced and narrowed to bytes. A refused call
  // leaves both window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > console.columns || y2 > text_rows) return;
  console.window = {static_cast<uint8_t>(x1 - 1), static_cast<uint8_t>(y1 - 1), static_cast<uint8_t>(x2 - 1),
                    static_cast<uint8_t>(y2 - 1)};
  console.cursor_x = x1 - 1, console.cursor_y = y1 - 1;
}

void goto_xy(int x, int y) {
  const WindowCorners& w = console.window;
  // The limits are the window's size, not the screen's: with corners 10 to 20 the columns 1 to 11
  // are accepted, and 11 gives 10 + 11 - 1 = 20, the right edge.
  if (x < 1 || y < 1 || x > w.right - w.left + 1 || y > w.bottom - w.top + 1) return;
  console.cursor_x = w.left + x - 1;
  console.cursor_y = w.top + y - 1;
}

int where_x() { return console.cursor_x - console.window.left + 1; }
int where_y() { return console.cursor_y - console.window.top + 1; }

uint8_t text_attr() { return console.attr; }
void set_text_attr(uint8_t attr) { console.attr = attr; }
// The background bits are kept, while blink is replaced along with the foreground: from 0x17,
// colour 14 gives 0x1E and colour 0x8E gives 0x9E.
void text_color(int colour) { console.attr = static_cast<uint8_t>((console.attr & 0x70) | (colour & 0x8F)); }
void text_background(int colour) {
  // Foreground and blink are kept: from 0x1E, colour 4 gives 0x4E. Higher bits of the colour are
  // dropped, so 9 counts as 1.
  console.attr = static_cast<uint8_t>((console.attr & 0x8F) | ((colour & 0x07) << 4));
}
uint8_t startup_attr() { return blank_attr; }
void restore_startup_attr() { console.attr = blank_attr; }

void clear_window() {
  const WindowCorners& w = console.window;
  fill_cells(w.left, w.top, w.right, w.bottom, console.attr);
  console.cursor_x = w.left, console.cursor_y = w.top;
}

void clear_to_eol() {
  // A cursor right of the window has nothing to clear.
  if (console.cursor_x > console.window.right) return;
  fill_cells(console.cursor_x, console.cursor_y, console.window.right, console.cursor_y, console.attr);
}

void write_char(uint8_t ch) {
  switch (ch) {
    case 7:
      sound(bell_hz);
      delay_ms(bell_ms);
      nosound();
      return;
    case 8:
      // Moves only, without erasing the cell, and stops at the window's left edge rather than
      // going up a row.
      if (console.cursor_x > console.window.left) --console.cursor_x;
      return;
    // The column is kept, so a new line needs 13 as well, as write_line sends.
    case 10: line_feed(); return;
    case 13: console.cursor_x = console.window.left; return;
    default: break;
  }
  uint8_t* c = cell(console.cursor_x, console.cursor_y);
  c[0] = ch;
  c[1] = console.attr;
  // The wrap comes at once, not with the next character: filling the window's bottom right cell
  // already scrolls it. The >= also brings back a cursor that stands right of the window.
  if (console.cursor_x >= console.window.right) {
    console.cursor_x = console.window.left;
    line_feed();
  } else {
    ++console.cursor_x;
  }
}

void write_text(std::string_view text) {
  for (char ch : text) write_char(static_cast<uint8_t>(ch));
}

void write_line(std::string_view text) {
  write_text(text);
  write_char(13);
  write_char(10);
}

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  console.cursor_start = start_line;
  console.cursor_end = end_line;
}
uint8_t cursor_start_line() { return console.cursor_start; }
uint8_t cursor_end_line() { return console.cursor_end; }
// Bit 5 is 0x20, so a start line of 0x26 hides the cursor. set_text_mode restores the usual lines
// and so shows it again.
bool cursor_shown() { return (console.cursor_start & 0x20) == 0; }

}  // namespace platform
