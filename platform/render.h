// Pictures of the screens in RGB pixels, as a VGA shows them, and their sharp scaling into a window's box; no SDL.
#pragma once

#include <cstdint>
#include <vector>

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

// Sharp scaling of a picture into a box of another size: as if each pixel were first repeated by whole
// factors (the smallest that reach the box) and that picture then fitted into the box with linear
// filtering. Pixels stay sharp squares; only the lines where two of them meet are blended.
struct ScaleAxis {
  std::vector<int> first;        // for each box pixel: the source pixel it mostly shows
  std::vector<int> second;       // the neighbour it is blended with (the same pixel when not blended)
  std::vector<uint16_t> weight;  // the neighbour's share, 0..256
};
struct Scaler {
  int src_w = 0, src_h = 0;  // the picture
  int dst_w = 0, dst_h = 0;  // the box
  ScaleAxis x, y;
};

// Prepares `scaler` for pictures of src_w x src_h into boxes of dst_w x dst_h (all at least 1).
void scaler_setup(Scaler& scaler, int src_w, int src_h, int dst_w, int dst_h);

// A rectangle of pixels, `x0..x1` by `y0..y1` inclusive; empty when x1 < x0.
struct PixelRect {
  int x0, y0, x1, y1;
};

// The box pixels that show any of the source pixels in `source`.
PixelRect scaled_rect(const Scaler& scaler, PixelRect source);

// Writes the box pixels of `box_part` (a rectangle of the box) into `dst` (the whole box, `dst_w` pixels a
// row), from the picture `src` (src_w pixels a row); 0xRRGGBB.
void scale_rect(const Scaler& scaler, const uint32_t* src, PixelRect box_part, uint32_t* dst);

// The smallest rectangle holding every pixel in which two pictures of `width` x `height` differ.
PixelRect changed_rect(const uint32_t* before, const uint32_t* after, int width, int height);

}  // namespace platform
