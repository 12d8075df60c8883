// The graphics surface: a 640-wide indexed framebuffer and its drawing state, with no display needed to draw.
#include "platform/graph.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/fonts.h"

namespace platform {

static_assert(std::endian::native == std::endian::little, "glyph rows are read as words, row 0 in the low byte");

namespace {

// Everything the surface knows: the pixels, the mode, and the drawing state that the operations read back.
struct Surface {
  uint8_t pixels[max_height][max_width] = {};  // colour numbers 0..15, rows of the full width
  bool started = false;       // init_graph succeeded and close_graph has not run
  int mode = vga_med;         // the mode in force (vga_lo, vga_med, vga_hi)
  int height = 350;           // rows of the mode
  int text_mode_before = 3;   // the console's text mode when init_graph ran
  int result = gr_ok;         // the last result code
  int colour = 15;            // drawing colour
  int bk_colour = 0;          // background colour: what clearing fills with
  int x = 0, y = 0;           // current position, relative to the viewport
  LineSettings line = {solid_line, 0xFFFF, norm_width};
  FillSettings fill = {solid_fill, 15};
  TextSettings text = {default_font, horiz_dir, 1, left_text, top_text};
  ViewportSettings view = {0, 0, 639, 349, true};
  uint64_t glyph_masks[256][8] = {};  // per character and row, byte k 0xFF where the glyph's pixel k is set
  bool glyph_masks_made = false;      // glyph_masks filled from the font (on the first text replacement)
};
Surface surface;

constexpr int mode_height(int mode) { return mode == vga_lo ? 200 : mode == vga_med ? 350 : 480; }

// The rectangle that drawing may touch, in screen coordinates: the viewport when clipping, else the screen.
struct Clip {
  int left, top, right, bottom;
};
Clip clip_rect() {
  const ViewportSettings& v = surface.view;
  if (v.clip) return {v.left, v.top, v.right, v.bottom};
  return {0, 0, max_width - 1, surface.height - 1};
}

// Sets one pixel given in viewport coordinates, clipped.
inline void plot(long long x, long long y, int colour, const Clip& c) {
  const long long sx = x + surface.view.left, sy = y + surface.view.top;
  if (sx < c.left || sx > c.right || sy < c.top || sy > c.bottom) return;
  surface.pixels[sy][sx] = static_cast<uint8_t>(colour);
}

// Fills a rectangle given in screen coordinates, clipped.
void fill_screen_rect(long long x1, long long y1, long long x2, long long y2, int colour, const Clip& c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<long long>(x1, c.left);
  y1 = std::max<long long>(y1, c.top);
  x2 = std::min<long long>(x2, c.right);
  y2 = std::min<long long>(y2, c.bottom);
  if (x1 > x2 || y1 > y2) return;  // wholly beside the clip rectangle: not even a pointer into the rows
  for (long long y = y1; y <= y2; ++y) std::memset(&surface.pixels[y][x1], colour, static_cast<size_t>(x2 - x1 + 1));
}

// One pixel wide line from (x1,y1) to (x2,y2) with both ends drawn; the pattern's bit 15 goes with the first
// pixel and the pattern repeats every 16 pixels along the line. Step i along the main direction puts the
// pixel at i across times the slope, rounded; only the steps whose main coordinate lies within the clip
// rectangle are walked, so an end point far off the screen costs nothing.
void thin_line(long long x1, long long y1, long long x2, long long y2, unsigned pattern, const Clip& c) {
  const long long l = c.left - surface.view.left, r = c.right - surface.view.left;
  const long long t = c.top - surface.view.top, b = c.bottom - surface.view.top;
  if ((x1 < l && x2 < l) || (x1 > r && x2 > r) || (y1 < t && y2 < t) || (y1 > b && y2 > b)) return;
  const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool x_major = dx >= dy;
  const long long steps = x_major ? dx : dy, across = x_major ? dy : dx;
  const long long start = x_major ? x1 : y1, side = x_major ? y1 : x1;
  const int step_sign = x_major ? sx : sy, side_sign = x_major ? sy : sx;
  const long long low = x_major ? l : t, high = x_major ? r : b;
  long long first = step_sign > 0 ? low - start : start - high;
  long long last = step_sign > 0 ? high - start : start - low;
  first = std::max(first, 0LL);
  last = std::min(last, steps);
  if (first > last) return;
  // The side offset of step i is (2 i across + steps) div (2 steps), kept as quotient and remainder.
  const long long denominator = 2 * std::max(steps, 1LL);
  // From the first step (every line that starts inside) that is 0 and `steps`, without the 128-bit division.
  long long offset = 0, remainder = steps;
  if (first > 0) {
    const __int128 numerator = static_cast<__int128>(2 * first) * across + steps;  // up to 2^65
    offset = static_cast<long long>(numerator / denominator);
    remainder = static_cast<long long>(numerator % denominator);
  }
  for (long long i = first; i <= last; ++i) {
    if (pattern & (0x8000u >> (i & 15))) {
      const long long main = start + step_sign * i, cross = side + side_sign * offset;
      if (x_major) plot(main, cross, surface.colour, c);
      else plot(cross, main, surface.colour, c);
    }
    remainder += 2 * across;
    while (remainder >= denominator) {
      remainder -= denominator;
      ++offset;
    }
  }
}

unsigned line_pattern() {
  switch (surface.line.style) {
    case dotted_line: return 0xCCCC;
    case center_line: return 0xFC78;
    case dashed_line: return 0xF8F8;
    case userbit_line: return static_cast<unsigned>(surface.line.pattern) & 0xFFFF;
    default: return 0xFFFF;
  }
}

// A line in the current style: a thick line is three thin ones side by side, across its major direction.
// The ends are widened to 64 bits: differences and the side lines of ends at the limits of int stay exact.
void styled_line(int x1_in, int y1_in, int x2_in, int y2_in) {
  const long long x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
  const Clip c = clip_rect();
  const unsigned pattern = line_pattern();
  thin_line(x1, y1, x2, y2, pattern, c);
  if (surface.line.thickness != thick_width) return;
  if (std::llabs(x2 - x1) >= std::llabs(y2 - y1)) {
    thin_line(x1, y1 - 1, x2, y2 - 1, pattern, c);
    thin_line(x1, y1 + 1, x2, y2 + 1, pattern, c);
  } else {
    thin_line(x1 - 1, y1, x2 - 1, y2, pattern, c);
    thin_line(x1 + 1, y1, x2 + 1, y2, pattern, c);
  }
}

[[maybe_unused]] bool valid_colour(int colour) { return colour >= 0 && colour <= 15; }  // for the asserts

void set_result(int code) { surface.result = code; }

// Packing of a saved image: a 6-byte header (width-1, height-1 as 16-bit little-endian, then two spare bytes)
// and per row four bit planes of (width+7)/8 bytes each, plane p holding bit p of each colour number.
constexpr size_t image_header = 6;

// Byte masks for drawing glyph rows eight pixels at a time: entry b has byte k = 0xFF where bit 7-k of b is
// set, so a glyph row becomes one 64-bit masked store. The nibble table does the same for size 2.
struct RowMasks {
  uint8_t single[256][8];
  uint8_t doubled[16][8];  // a nibble's four pixels, each two wide
};
constexpr RowMasks make_row_masks() {
  RowMasks m{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) m.single[b][k] = (b & (0x80 >> k)) ? 0xFF : 0x00;
  for (int n = 0; n < 16; ++n)
    for (int k = 0; k < 8; ++k) m.doubled[n][k] = (n & (0x8 >> (k / 2))) ? 0xFF : 0x00;
  return m;
}
constexpr RowMasks row_masks = make_row_masks();

// Writes the drawing colour through an 8-pixel mask at `dest`.
inline void masked_store(uint8_t* dest, const uint8_t* mask_bytes, uint64_t colour8) {
  uint64_t mask, pixels;
  std::memcpy(&mask, mask_bytes, 8);
  std::memcpy(&pixels, dest, 8);
  pixels = (pixels & ~mask) | (colour8 & mask);
  std::memcpy(dest, &pixels, 8);
}

// Text wholly inside the clip rectangle at size 1, top-left corner at screen (sx, sy).
void text_inside(int sx, int sy, std::string_view text) {
  const uint64_t colour8 = 0x0101010101010101ull * static_cast<uint8_t>(surface.colour);
  for (int row = 0; row < 8; ++row) {
    uint8_t* dest = &surface.pixels[sy + row][sx];
    for (size_t i = 0; i < text.size(); ++i, dest += 8) {
      const uint8_t bits = font8x8[static_cast<uint8_t>(text[i])][row];
      masked_store(dest, row_masks.single[bits], colour8);  // blank rows too: a test of the bits is guessed wrong too often to pay
    }
  }
}

// Old text in old_colour, then new text of the same length in the drawing colour, both wholly inside the clip
// rectangle at size 1: each glyph row is loaded and stored once, two characters at a time. The old glyph's pixels
// that the new one leaves take old_colour, the new glyph's pixels the drawing colour, the rest stay: what the two
// passes leave.
void replace_inside(int sx, int sy, std::string_view old_text, int old_colour, std::string_view new_text) {
  if (!surface.glyph_masks_made) {
    for (int c = 0; c < 256; ++c)
      for (int row = 0; row < 8; ++row) std::memcpy(&surface.glyph_masks[c][row], row_masks.single[font8x8[c][row]], 8);
    surface.glyph_masks_made = true;
  }
  const uint64_t old8 = 0x0101010101010101ull * static_cast<uint8_t>(old_colour);
  const uint64_t new8 = 0x0101010101010101ull * static_cast<uint8_t>(surface.colour);
  // Two characters side by side make 16 pixels of a row: one 16-byte load, two blends and one store (SSE2, in
  // every x86-64 processor; elsewhere the compiler splits the vector).
  typedef uint64_t Pixels16 __attribute__((vector_size(16)));
  const Pixels16 old16 = {old8, old8}, new16 = {new8, new8};
  const size_t pairs = new_text.size() / 2;
  for (size_t p = 0; p < pairs; ++p) {
    const size_t i = 2 * p;
    const uint8_t old_a = static_cast<uint8_t>(old_text[i]), new_a = static_cast<uint8_t>(new_text[i]);
    const uint8_t old_b = static_cast<uint8_t>(old_text[i + 1]), new_b = static_cast<uint8_t>(new_text[i + 1]);
    uint64_t rows_a_old, rows_a_new, rows_b_old, rows_b_new;
    std::memcpy(&rows_a_old, font8x8[old_a], 8);
    std::memcpy(&rows_a_new, font8x8[new_a], 8);
    std::memcpy(&rows_b_old, font8x8[old_b], 8);
    std::memcpy(&rows_b_new, font8x8[new_b], 8);
    // Rows blank in all four glyphs are left as they are.
    const uint64_t all = rows_a_old | rows_a_new | rows_b_old | rows_b_new;
    if (all == 0) continue;
    const int first_row = std::countr_zero(all) / 8, end_row = 8 - std::countl_zero(all) / 8;
    const uint64_t* old_a_masks = surface.glyph_masks[old_a];
    const uint64_t* new_a_masks = surface.glyph_masks[new_a];
    const uint64_t* old_b_masks = surface.glyph_masks[old_b];
    const uint64_t* new_b_masks = surface.glyph_masks[new_b];
    uint8_t* dest = &surface.pixels[sy + first_row][sx + 8 * i];
    for (int row = first_row; row < end_row; ++row, dest += max_width) {
      Pixels16 pixels;
      std::memcpy(&pixels, dest, 16);
      const Pixels16 old_mask = {old_a_masks[row], old_b_masks[row]};
      const Pixels16 new_mask = {new_a_masks[row], new_b_masks[row]};
      pixels ^= (pixels ^ old16) & old_mask;  // the old glyphs in old_colour
      pixels ^= (pixels ^ new16) & new_mask;  // then the new ones in the drawing colour
      std::memcpy(dest, &pixels, 16);
    }
  }
  if (new_text.size() % 2 == 0) return;
  // The last character of an odd count alone, 8 pixels a row.
  const size_t i = new_text.size() - 1;
  const uint8_t old_char = static_cast<uint8_t>(old_text[i]), new_char = static_cast<uint8_t>(new_text[i]);
  uint64_t old_rows, new_rows;
  std::memcpy(&old_rows, font8x8[old_char], 8);
  std::memcpy(&new_rows, font8x8[new_char], 8);
  const uint64_t both = old_rows | new_rows;
  if (both == 0) return;
  const int first_row = std::countr_zero(both) / 8, end_row = 8 - std::countl_zero(both) / 8;
  const uint64_t* old_masks = surface.glyph_masks[old_char];
  const uint64_t* new_masks = surface.glyph_masks[new_char];
  uint8_t* dest = &surface.pixels[sy + first_row][sx + 8 * i];
  for (int row = first_row; row < end_row; ++row, dest += max_width) {
    uint64_t pixels;
    std::memcpy(&pixels, dest, 8);
    pixels ^= (pixels ^ old8) & old_masks[row];
    pixels ^= (pixels ^ new8) & new_masks[row];
    std::memcpy(dest, &pixels, 8);
  }
}

// The same at size 2: every glyph row twice, every pixel two wide.
void text_inside_double(int sx, int sy, std::string_view text) {
  const uint64_t colour8 = 0x0101010101010101ull * static_cast<uint8_t>(surface.colour);
  for (int row = 0; row < 16; ++row) {
    uint8_t* dest = &surface.pixels[sy + row][sx];
    for (size_t i = 0; i < text.size(); ++i, dest += 16) {
      const uint8_t bits = font8x8[static_cast<uint8_t>(text[i])][row / 2];
      if (bits >> 4) masked_store(dest, row_masks.doubled[bits >> 4], colour8);
      if (bits & 15) masked_store(dest + 8, row_masks.doubled[bits & 15], colour8);
    }
  }
}

// The outline of the ellipse with half-axes a and b round viewport point (cx, cy), one pixel wide.
void thin_ellipse(int cx, int cy, long long a, long long b, const Clip& c) {
  if (a == 0 || b == 0) {  // a flat ellipse is a line through the centre
    for (long long i = -a; i <= a; ++i) plot(cx + i, cy, surface.colour, c);
    for (long long i = -b; i <= b; ++i) plot(cx, cy + i, surface.colour, c);
    return;
  }
  auto put4 = [&](long long px, long long py) {
    plot(cx + px, cy + py, surface.colour, c);
    plot(cx - px, cy + py, surface.colour, c);
    plot(cx + px, cy - py, surface.colour, c);
    plot(cx - px, cy - py, surface.colour, c);
  };
  // Midpoint ellipse: region 1 steps in x from the top while the slope is under 1.
  const long long a2 = a * a, b2 = b * b;
  long long px = 0, py = b;
  long long p = 4 * b2 - 4 * a2 * b + a2;  // 4 * (b^2 - a^2 b + a^2/4)
  while (b2 * px <= a2 * py) {
    put4(px, py);
    if (p < 0) {
      p += 4 * b2 * (2 * px + 3);
    } else {
      p += 4 * b2 * (2 * px + 3) - 8 * a2 * (py - 1);
      --py;
    }
    ++px;
  }
  // Region 2 from the other end (x = a, y = 0) so that the points on the x axis are exact.
  long long qx = a, qy = 0;
  long long q = 4 * a2 - 4 * b2 * a + b2;
  while (a2 * qy < b2 * qx) {
    put4(qx, qy);
    if (q < 0) {
      q += 4 * a2 * (2 * qy + 3);
    } else {
      q += 4 * a2 * (2 * qy + 3) - 8 * b2 * (qx - 1);
      --qx;
    }
    ++qy;
  }
}

// The ring between the ellipses one pixel inside and one outside (a, b), filled row by row and column by
// column: three pixels deep wherever it runs, without the holes that three separate outlines leave.
void thick_ellipse(int cx, int cy, long long a, long long b, const Clip& c) {
  const long long ao = a + 1, bo = b + 1, ai = a - 1, bi = b - 1;
  auto half_width = [](long long axis_x, long long axis_y, long long dy) {
    if (axis_y <= 0) return dy == 0 ? axis_x : -1LL;
    const long double t = 1.0L - static_cast<long double>(dy * dy) / static_cast<long double>(axis_y * axis_y);
    return t < 0 ? -1LL : static_cast<long long>(std::llround(axis_x * std::sqrt(t)));
  };
  for (long long dy = -bo; dy <= bo; ++dy) {
    const long long outer = half_width(ao, bo, dy);
    const long long inner = ai < 0 ? -1 : half_width(ai, bi, dy);
    for (long long dx = -outer; dx <= outer; ++dx)
      if (inner < 0 || dx >= inner || dx <= -inner) plot(cx + dx, cy + dy, surface.colour, c);
  }
  // The same by columns, so that the flat parts are three deep as well as the steep ones.
  for (long long dx = -ao; dx <= ao; ++dx) {
    const long long outer = half_width(bo, ao, dx);
    const long long inner = bi < 0 ? -1 : half_width(bi, ai, dx);
    for (long long dy = -outer; dy <= outer; ++dy)
      if (inner < 0 || dy >= inner || dy <= -inner) plot(cx + dx, cy + dy, surface.colour, c);
  }
}

}  // namespace

// --- Start and stop ---

void detect_graph(int& driver, int& mode) {
  driver = adapter_vga;
  mode = vga_hi;
}

void init_graph(int& driver, int& mode, std::string_view /*driver_dir*/) {
  if (driver == adapter_detect) {
    detect_graph(driver, mode);
  } else if (driver != adapter_vga) {
    set_result(gr_not_detected);
    return;
  } else if (mode < vga_lo || mode > vga_hi) {
    set_result(gr_invalid_mode);
    return;
  }
  if (!surface.started) surface.text_mode_before = current_mode();
  surface.started = true;
  set_graph_mode(mode);
}

int graph_result() {
  const int code = surface.result;
  surface.result = gr_ok;
  return code;
}

std::string grapherror_msg(int code) {
  switch (code) {
    case gr_ok: return "No error";
    case gr_no_init_graph: return "Graphics not started";
    case gr_not_detected: return "Graphics hardware not found";
    case gr_file_not_found: return "Driver file not found";
    case gr_invalid_driver: return "Invalid driver file";
    case gr_no_load_mem: return "Not enough memory to load the driver";
    case gr_invalid_mode: return "Invalid graphics mode for this driver";
    case gr_error: return "Graphics error";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void set_graph_mode(int mode) {
  if (!surface.started) {
    set_result(gr_no_init_graph);
    return;
  }
  if (mode < vga_lo || mode > vga_hi) {
    set_result(gr_invalid_mode);
    return;
  }
  surface.mode = mode;
  surface.height = mode_height(mode);
  std::memset(surface.pixels, 0, sizeof surface.pixels);
  graph_defaults();
  set_result(gr_ok);
}

void graph_defaults() {
  surface.view = {0, 0, max_width - 1, surface.height - 1, true};
  surface.x = surface.y = 0;
  surface.colour = 15;
  surface.bk_colour = 0;
  surface.line = {solid_line, 0xFFFF, norm_width};
  surface.fill = {solid_fill, 15};
  surface.text = {default_font, horiz_dir, 1, left_text, top_text};
}

void close_graph() {
  if (!surface.started) return;
  surface.started = false;
  set_text_mode(surface.text_mode_before);
}

bool graphics_mode() { return surface.started; }

// --- Queries ---

int get_max_x() { return max_width - 1; }
int get_max_y() { return surface.height - 1; }

void get_aspect_ratio(int& xasp, int& yasp) {
  // Every mode is shown on a 4:3 screen: a pixel is (4/640) wide and (3/height) high.
  yasp = 10000;
  xasp = (surface.height * 4 * 10000 + (max_width * 3) / 2) / (max_width * 3);
}

int get_x() { return surface.x; }
int get_y() { return surface.y; }
int get_color() { return surface.colour; }
int get_bk_color() { return surface.bk_colour; }

int get_pixel(int x, int y) {
  const long long sx = static_cast<long long>(x) + surface.view.left, sy = static_cast<long long>(y) + surface.view.top;
  if (sx < 0 || sx >= max_width || sy < 0 || sy >= surface.height) return 0;
  return surface.pixels[sy][sx];
}

int text_width(std::string_view text) { return static_cast<int>(text.size()) * 8 * surface.text.char_size; }
int text_height(std::string_view /*text*/) { return 8 * surface.text.char_size; }

LineSettings get_line_settings() { return surface.line; }
TextSettings get_text_settings() { return surface.text; }
FillSettings get_fill_settings() { return surface.fill; }
ViewportSettings get_view_settings() { return surface.view; }

// --- Drawing ---

void move_to(int x, int y) {
  surface.x = x;
  surface.y = y;
}

void line_to(int x, int y) {
  styled_line(surface.x, surface.y, x, y);
  move_to(x, y);
}

void line(int x1, int y1, int x2, int y2) { styled_line(x1, y1, x2, y2); }

void rectangle(int x1, int y1, int x2, int y2) {
  styled_line(x1, y1, x2, y1);
  styled_line(x2, y1, x2, y2);
  styled_line(x2, y2, x1, y2);
  styled_line(x1, y2, x1, y1);
}

void bar(int x1, int y1, int x2, int y2) {
  const int colour = surface.fill.pattern == empty_fill ? surface.bk_colour : surface.fill.colour;
  const long long l = surface.view.left, t = surface.view.top;  // 64 bits: corners at the limits of int stay exact
  fill_screen_rect(x1 + l, y1 + t, x2 + l, y2 + t, colour, clip_rect());
}

void circle(int cx, int cy, int radius) {
  if (radius < 0) return;
  int xasp = 0, yasp = 0;
  get_aspect_ratio(xasp, yasp);
  const long long ry_scaled = static_cast<long long>(radius) * xasp;
  const long long ry = (ry_scaled + yasp / 2) / yasp;
  const long long rx = radius;
  const Clip c = clip_rect();
  const bool thick = surface.line.thickness == thick_width;
  const int half = thick ? 1 : 0;
  // A circle wholly beside the clip rectangle draws nothing.
  const long long scx = static_cast<long long>(cx) + surface.view.left;
  const long long scy = static_cast<long long>(cy) + surface.view.top;
  if (scx + rx + half < c.left || scx - rx - half > c.right || scy + ry + half < c.top || scy - ry - half > c.bottom)
    return;
  if (thick) thick_ellipse(cx, cy, rx, ry, c);
  else thin_ellipse(cx, cy, rx, ry, c);
}

void put_pixel(int x, int y, int colour) {
  assert(valid_colour(colour) && "put_pixel: colours are 0..15");
  plot(x, y, colour & 15, clip_rect());
}

namespace {

// The screen position of the top-left corner of `text` drawn at viewport point (x, y) with the justification in
// force. In 64 bits: a point near the limits of int moved by the justification and the viewport stays exact.
struct TextPlace {
  long long sx, sy, w, h;
};
TextPlace text_place(int x_in, int y_in, std::string_view text) {
  const long long w = text_width(text), h = text_height(text);
  long long x = x_in, y = y_in;
  if (surface.text.horiz == center_text) x -= w / 2;
  else if (surface.text.horiz == right_text) x -= w;
  if (surface.text.vert == bottom_text) y -= h;
  else if (surface.text.vert == 1) y -= h / 2;  // centred
  return {x + surface.view.left, y + surface.view.top, w, h};
}

bool wholly_inside(const TextPlace& p, const Clip& c) {
  return p.sx >= c.left && p.sy >= c.top && p.sx + p.w - 1 <= c.right && p.sy + p.h - 1 <= c.bottom;
}

}  // namespace

void out_text_xy(int x_in, int y_in, std::string_view text) {
  if (text.empty()) return;
  const int size = surface.text.char_size;
  const TextPlace place = text_place(x_in, y_in, text);
  const long long sx = place.sx, sy = place.sy, h = place.h;
  const Clip c = clip_rect();
  if (wholly_inside(place, c)) {
    if (size == 1) text_inside(static_cast<int>(sx), static_cast<int>(sy), text);
    else text_inside_double(static_cast<int>(sx), static_cast<int>(sy), text);
    return;
  }
  // Partly outside: pixel by pixel, each one tested against the clip rectangle.
  const uint8_t colour = static_cast<uint8_t>(surface.colour);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = font8x8[static_cast<uint8_t>(text[i])];
    const long long gx = sx + static_cast<long long>(i) * 8 * size;
    if (gx > c.right || gx + 8 * size - 1 < c.left) continue;
    for (long long py = std::max<long long>(sy, c.top); py <= std::min<long long>(sy + h - 1, c.bottom); ++py) {
      const unsigned bits = glyph[(py - sy) / size];
      for (long long px = std::max<long long>(gx, c.left); px <= std::min<long long>(gx + 8 * size - 1, c.right); ++px)
        if (bits & (0x80u >> ((px - gx) / size))) surface.pixels[py][px] = colour;
    }
  }
}

void replace_text_xy(int x, int y, std::string_view old_text, int old_colour, std::string_view new_text) {
  assert(valid_colour(old_colour) && "replace_text_xy: colours are 0..15");
  // Texts of the same length at the same point and size cover the same cells, whatever the justification.
  if (surface.text.char_size == 1 && old_text.size() == new_text.size() && !new_text.empty()) {
    const TextPlace place = text_place(x, y, new_text);
    if (wholly_inside(place, clip_rect())) {
      replace_inside(static_cast<int>(place.sx), static_cast<int>(place.sy), old_text, old_colour & 15, new_text);
      return;
    }
  }
  const int colour = surface.colour;
  surface.colour = old_colour & 15;
  out_text_xy(x, y, old_text);
  surface.colour = colour;
  out_text_xy(x, y, new_text);
}

void clear_device() {
  std::memset(surface.pixels, surface.bk_colour, sizeof surface.pixels);
  surface.view = {0, 0, max_width - 1, surface.height - 1, surface.view.clip};
  move_to(0, 0);
}

void clear_viewport() {
  const ViewportSettings& v = surface.view;
  const Clip whole = {0, 0, max_width - 1, surface.height - 1};
  fill_screen_rect(v.left, v.top, v.right, v.bottom, surface.bk_colour, whole);
  move_to(0, 0);
}

void set_viewport(int x1, int y1, int x2, int y2, bool clip) {
  if (x1 < 0 || y1 < 0 || x2 >= max_width || y2 >= surface.height || x1 > x2 || y1 > y2) {
    set_result(gr_error);
    return;
  }
  surface.view = {x1, y1, x2, y2, clip};
  move_to(0, 0);
}

// --- State ---

void set_color(int colour) {
  assert(valid_colour(colour) && "set_color: colours are 0..15");
  surface.colour = colour & 15;
}

void set_bk_color(int colour) {
  assert(valid_colour(colour) && "set_bk_color: colours are 0..15");
  surface.bk_colour = colour & 15;
}

void set_line_style(int style, unsigned pattern, int thickness) {
  if (style < solid_line || style > userbit_line || (thickness != norm_width && thickness != thick_width)) {
    set_result(gr_error);
    return;
  }
  surface.line = {style, static_cast<int>(pattern & 0xFFFF), thickness};
}

void set_fill_style(int pattern, int colour) {
  assert(valid_colour(colour) && "set_fill_style: colours are 0..15");
  if (pattern != empty_fill && pattern != solid_fill) {
    set_result(gr_error);
    return;
  }
  surface.fill = {pattern, colour & 15};
}

void set_text_style(int font, int direction, int char_size) {
  if (font != default_font || direction != horiz_dir || char_size < 1 || char_size > 2) {
    set_result(gr_error);
    return;
  }
  surface.text.font = font;
  surface.text.direction = direction;
  surface.text.char_size = char_size;
}

void set_text_justify(int horiz, int vert) {
  if (horiz < left_text || horiz > right_text || vert < bottom_text || vert > top_text) {
    set_result(gr_error);
    return;
  }
  surface.text.horiz = horiz;
  surface.text.vert = vert;
}

// --- Images ---

unsigned image_size(int x1, int y1, int x2, int y2) {
  const long long w = std::llabs(static_cast<long long>(x2) - x1) + 1, h = std::llabs(static_cast<long long>(y2) - y1) + 1;
  const long long size = ((w + 7) / 8) * 4 * h + static_cast<long long>(image_header);
  return size > 65535 ? 0 : static_cast<unsigned>(size);
}

void get_image(int x1, int y1, int x2, int y2, void* buffer) {
  assert(buffer && "get_image: no buffer");
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const unsigned size = image_size(x1, y1, x2, y2);
  if (size == 0) {
    set_result(gr_error);
    return;
  }
  const int w = x2 - x1 + 1, h = y2 - y1 + 1, row_bytes = (w + 7) / 8;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  out[0] = static_cast<uint8_t>((w - 1) & 0xFF);
  out[1] = static_cast<uint8_t>((w - 1) >> 8);
  out[2] = static_cast<uint8_t>((h - 1) & 0xFF);
  out[3] = static_cast<uint8_t>((h - 1) >> 8);
  out[4] = out[5] = 0;
  uint8_t* planes = out + image_header;
  std::memset(planes, 0, size - image_header);
  for (int row = 0; row < h; ++row) {
    uint8_t* dest = planes + static_cast<size_t>(row) * 4 * row_bytes;
    for (int col = 0; col < w; ++col) {
      const int colour = get_pixel(x1 + col, y1 + row);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col & 7));
      for (int p = 0; p < 4; ++p)
        if (colour & (1 << p)) dest[p * row_bytes + col / 8] |= bit;
    }
  }
}

void put_image(int x, int y, const void* buffer) {
  assert(buffer && "put_image: no image");
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  const int w = (in[0] | (in[1] << 8)) + 1, h = (in[2] | (in[3] << 8)) + 1, row_bytes = (w + 7) / 8;
  const uint8_t* planes = in + image_header;
  // The image goes back where it fits on the screen; the viewport does not clip it.
  const Clip screen = {0, 0, max_width - 1, surface.height - 1};
  const long long left = surface.view.left, top = surface.view.top;  // 64 bits, as in bar
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = planes + static_cast<size_t>(row) * 4 * row_bytes;
    const long long sy = top + y + row;
    if (sy < screen.top || sy > screen.bottom) continue;
    for (int col = 0; col < w; ++col) {
      const long long sx = left + x + col;
      if (sx < screen.left || sx > screen.right) continue;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col & 7));
      int colour = 0;
      for (int p = 0; p < 4; ++p)
        if (src[p * row_bytes + col / 8] & bit) colour |= 1 << p;
      surface.pixels[sy][sx] = static_cast<uint8_t>(colour);
    }
  }
}

const uint8_t* framebuffer() { return &surface.pixels[0][0]; }

uint32_t palette_rgb(int colour) {
  static constexpr uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  assert(valid_colour(colour) && "palette_rgb: colours are 0..15");
  return palette[colour & 15];
}

}  // namespace platform
