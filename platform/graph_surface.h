// The graphics surface's state and the clipped pixel writes, shared by the files of the graphics surface
// (graph.cpp, graph_shapes.cpp, graph_text.cpp, graph_images.cpp) and by nothing else.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/graph.h"

namespace platform::graph_detail {

// A held text line (hold_text_line): its cells' screen rectangle, colours and characters. The pixels show `drawn`;
// `text` is what they are to show, drawn when the line is settled.
struct HeldLine {
  bool held = false;                               // the cells show `drawn` in colour on background, nothing else
  int left = 0, top = 0, right = -1, bottom = -1;  // the cells in screen coordinates (8 * count by 8)
  int colour = 0, background = 0;
  size_t count = 0;                 // characters of the line
  char drawn[held_text_room] = {};  // what the pixels show
  char text[held_text_room] = {};   // what they are to show
};

// Everything the surface knows: the pixels, the mode, and the drawing state that the operations read back.
struct Surface {
  uint8_t pixels[max_height][max_width] = {};  // colour numbers 0..15, rows of the full width
  bool started = false;                        // init_graph succeeded and close_graph has not run
  int mode = vga_med;                          // the mode in force (vga_lo, vga_med, vga_hi)
  int height = 350;                            // rows of the mode
  int text_mode_before = 3;                    // the console's text mode when init_graph ran
  int result = gr_ok;                          // the last result code
  int colour = 15;                             // drawing colour
  int bk_colour = 0;                           // background colour: what clearing fills with
  int x = 0, y = 0;                            // current position, relative to the viewport
  LineSettings line = {solid_line, 0xFFFF, norm_width};
  FillSettings fill = {solid_fill, 15};
  TextSettings text = {default_font, horiz_dir, 1, left_text, top_text};
  ViewportSettings view = {0, 0, 639, 349, true};
  uint64_t glyph_masks[256][8] = {};  // per character and row, byte k 0xFF where the glyph's pixel k is set
  bool glyph_masks_made = false;      // glyph_masks filled from the font (on the first text replacement)
  int written_first = 0, written_last = max_height - 1;  // the rows written since take_written_rows
  uint64_t written_rows[row_set_words] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};  // and each one
  HeldLine held[held_text_lines] = {};  // the held text lines
  unsigned held_pending = 0;            // bit k: held line k's text differs from what its pixels show
  int held_left = 0, held_top = 0, held_right = -1, held_bottom = -1;  // a rectangle round every held line
};
// The one surface (graph.cpp).
extern Surface surface;

// The rectangle that drawing may touch, in screen coordinates: the viewport when clipping, else the screen.
struct Clip {
  int left, top, right, bottom;
};
inline Clip clip_rect() {
  const ViewportSettings& v = surface.view;
  if (v.clip) return {v.left, v.top, v.right, v.bottom};
  return {0, 0, max_width - 1, surface.height - 1};
}

static_assert(row_set_words == 8, "every row written at first");

// Rows y0..y1 (screen coordinates, on the screen) are written.
inline void note_rows(long long y0, long long y1) {
  assert(y0 >= 0 && y0 <= y1 && y1 < max_height && "note_rows: rows of the screen");
  if (y0 < surface.written_first) surface.written_first = static_cast<int>(y0);
  if (y1 > surface.written_last) surface.written_last = static_cast<int>(y1);
  uint64_t* words = surface.written_rows;
  const auto w0 = static_cast<size_t>(y0 >> 6), w1 = static_cast<size_t>(y1 >> 6);
  const uint64_t from = ~0ull << (y0 & 63), to = ~0ull >> (63 - (y1 & 63));
  if (w0 == w1) {
    words[w0] |= from & to;
    return;
  }
  words[w0] |= from;
  for (size_t w = w0 + 1; w < w1; ++w) words[w] = ~0ull;
  words[w1] |= to;
}
inline void note_all_rows() { note_rows(0, max_height - 1); }

// Held text lines (graph_text.cpp): every pending line drawn; the lines that meet a screen rectangle drawn and let
// go; the lines not wholly inside a new clip rectangle drawn and let go (a held line always lies inside the one in
// force); every line let go without drawing (the whole screen is written).
void settle_held_lines();
void let_go_held_lines_in(long long left, long long top, long long right, long long bottom);
void let_go_held_lines_outside(const Clip& c);
void drop_held_lines();

// Before the pixels are read: the held lines' texts drawn.
inline void settle_pixels() {
  if (surface.held_pending) settle_held_lines();
}

// Before the screen rectangle (left, top) .. (right, bottom) is written: the held lines there drawn and let go,
// since their cells may show other pixels afterwards.
inline void before_writing(long long left, long long top, long long right, long long bottom) {
  if (left <= surface.held_right && right >= surface.held_left && top <= surface.held_bottom &&
      bottom >= surface.held_top)
    let_go_held_lines_in(left, top, right, bottom);
}

// Sets one pixel given in viewport coordinates, clipped.
inline void plot(long long x, long long y, int colour, const Clip& c) {
  const long long sx = x + surface.view.left, sy = y + surface.view.top;
  if (sx < c.left || sx > c.right || sy < c.top || sy > c.bottom) return;
  before_writing(sx, sy, sx, sy);
  surface.pixels[sy][sx] = static_cast<uint8_t>(colour);
  note_rows(sy, sy);
}

// Fills a rectangle given in screen coordinates, clipped.
inline void fill_screen_rect(long long x1, long long y1, long long x2, long long y2, int colour, const Clip& c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<long long>(x1, c.left);
  y1 = std::max<long long>(y1, c.top);
  x2 = std::min<long long>(x2, c.right);
  y2 = std::min<long long>(y2, c.bottom);
  if (x1 > x2 || y1 > y2) return;  // wholly beside the clip rectangle: not even a pointer into the rows
  before_writing(x1, y1, x2, y2);
  note_rows(y1, y2);
  for (long long y = y1; y <= y2; ++y) std::memset(&surface.pixels[y][x1], colour, static_cast<size_t>(x2 - x1 + 1));
}

[[maybe_unused]] inline bool valid_colour(int colour) { return colour >= 0 && colour <= 15; }  // for the asserts

inline void set_result(int code) { surface.result = code; }

}  // namespace platform::graph_detail
