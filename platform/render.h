// Rendering of the text cells and of the framebuffer into RGB pixels, as a VGA shows them; no SDL.
#pragma once

#include <cstdint>

namespace platform {

// The text screen in pixels: 80 cells of 9 dots by 25 cells of 16 lines (40-column modes double each dot).
inline constexpr int text_pixel_width = 720;
inline constexpr int text_pixel_height = 400;
inline constexpr int cell_dots = 9;
inline constexpr int cell_lines = 16;

// The cursor's scan lines within the 16-line cell, first..last inclusive; not visible when `visible` is false.
struct CursorLines {
  int first, last;
  bool visible;
};

// Maps the start and end scan lines the program sets (counted in an 8-line cell, or in the 14-line
// cell of the monochrome adapter) onto the 16-line cell the way a VGA's firmware scales them:
// 6-7 and 12-13 both become the underline 13-14, 0-7 the full block. Bit 5 of the start line hides it.
CursorLines cursor_scan_lines(uint8_t start_line, uint8_t end_line);

// Everything a picture of the text screen depends on.
struct TextView {
  const uint8_t* cells;  // character then attribute per cell, `row_bytes` bytes a row, 25 rows
  int row_bytes;         // 160 for the console's block
  int columns;           // 80, or 40 (each dot then two pixels wide)
  bool mono;             // mode 7: attributes as the monochrome adapter takes them
  bool blink_visible;    // the shown half of the blink: cells with bit 7 show their foreground
  bool cursor_visible;   // the cursor is on the screen and in the shown half of its blink
  int cursor_column;     // 0-based screen column and row
  int cursor_row;
  uint8_t cursor_start, cursor_end;  // the program's scan lines (see cursor_scan_lines)
};

// Draws the cells with the 8x16 glyphs of platform/fonts.h into `out` (720 x 400 pixels, 0xRRGGBB,
// row after row). The ninth dot of a cell repeats the eighth for the line-drawing codes 0xC0..0xDF and is
// background otherwise. `palette` gives the 16 PC colours as 0xRRGGBB.
void render_text(const TextView& view, const uint32_t palette[16], uint32_t* out);

// The colour a monochrome screen shows for the three levels its attributes use.
inline constexpr uint32_t mono_black = 0x000000;
inline constexpr uint32_t mono_normal = 0xAAAAAA;
inline constexpr uint32_t mono_bright = 0xFFFFFF;

// Copies an indexed picture (colour numbers, `width` x `height`) into `out` as 0xRRGGBB through `palette`.
// Colour numbers are taken modulo 16.
void render_framebuffer(const uint8_t* pixels, int width, int height, const uint32_t palette[16], uint32_t* out);

}  // namespace platform
