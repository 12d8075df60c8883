// The PC text console: the 80x25 cell block, the window, cursor and attribute, text modes and cursor shape.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int text_cols = 80;
inline constexpr int text_rows = 25;
inline constexpr int screen_bytes = text_cols * text_rows * 2;  // 4000

// Text modes by number.
inline constexpr int mode_bw40 = 0;  // 40x25, reachable only in tests
inline constexpr int mode_co40 = 1;  // 40x25 colour, reachable only in tests
inline constexpr int mode_bw80 = 2;
inline constexpr int mode_co80 = 3;  // 80x25 colour: every display starts in it
inline constexpr int mode_mono = 7;  // 80x25 monochrome

// The console bell (character 7 written at the cursor).
inline constexpr int bell_hz = 800;
inline constexpr int bell_ms = 100;

// The text window, 0-based inclusive screen corners, one byte each.
struct WindowCorners {
  uint8_t left, top, right, bottom;
};

// Start-up: the console starts in `start_mode`, cleared to blanks in 0x07, window = whole screen,
// cursor at the top left in lines 6-7 (12-13 in mode 7), current attribute 0x07.
// The display calls this once before the program's modules start.
void init_console(int start_mode);

// The cell block: 4000 bytes, row after row, 160 bytes a row, character then attribute per cell.
// The toolkit reads and writes it directly.
uint8_t* screen_block();

int start_mode();      // the mode in force when the console started
int current_mode();    // the mode now in force
int screen_columns();  // 80, or 40 in modes 0 and 1

// Switch to a text mode by number: every cell becomes a blank in 0x07, the window the whole screen,
// the cursor the top left of it. The current attribute is kept.
void set_text_mode(int mode);

// Window: the 0-based corners as the console keeps them; set directly, without clearing or moving the cursor.
WindowCorners window_corners();
void set_window_corners(WindowCorners corners);
// Window by 1-based screen corners; ignored when they do not make a window on the screen.
// The cursor goes to the window's top left.
void set_window(int x1, int y1, int x2, int y2);

// Cursor position, 1-based, relative to the window. goto_xy outside the window is ignored.
void goto_xy(int x, int y);
int where_x();
int where_y();

// The current attribute: background in bits 4..6, foreground in bits 0..3, bit 7 blink.
uint8_t text_attr();
void set_text_attr(uint8_t attr);
void text_color(int colour);       // foreground := colour & 0x0F, blink := colour & 0x80
void text_background(int colour);  // background := colour & 0x07
uint8_t startup_attr();            // the attribute in force at start-up (0x07)
void restore_startup_attr();

// Clear the window with the current attribute and put the cursor at its top left.
void clear_window();
// Clear from the cursor to the right edge of the window with the current attribute; the cursor stays.
void clear_to_eol();
// Console output at the cursor: 7 rings the bell, 8 moves back one column, 10 goes down one row,
// 13 goes to the window's first column; every other code is written in the current attribute.
// Past the window's right edge the cursor wraps to the next row; below its bottom the window scrolls up one row.
void write_char(uint8_t ch);
void write_text(std::string_view text);
void write_line(std::string_view text);  // the text, then 13 and 10

// Cursor shape by start and end scan lines; a start line with bit 5 set hides the cursor.
void set_cursor_shape(uint8_t start_line, uint8_t end_line);
uint8_t cursor_start_line();
uint8_t cursor_end_line();
bool cursor_shown();

}  // namespace platform
