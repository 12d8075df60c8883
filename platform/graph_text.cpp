// The graphics surface's text: the 8x8 font drawn at sizes 1 and 2, and the one-pass replacement of a text.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#include "platform/fonts.h"
#include "platform/graph.h"
#include "platform/graph_surface.h"

namespace platform {

using namespace graph_detail;

static_assert(std::endian::native == std::endian::little, "glyph rows are read as words, row 0 in the low byte");

namespace {

// Byte masks for drawing glyph rows eight pixels at a time: entry b of `single` has byte k = 0xFF where bit 7-k
// of b is set, so a glyph row becomes one 64-bit masked store; `doubled` is the same for a row at size 2, every
// pixel two wide (16 bytes).
struct RowMasks {
  uint8_t single[256][8];
  uint8_t doubled[256][16];
};
constexpr RowMasks make_row_masks() {
  RowMasks m{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 16; ++k) {
      if (k < 8) m.single[b][k] = (b & (0x80 >> k)) ? 0xFF : 0x00;
      m.doubled[b][k] = (b & (0x80 >> (k / 2))) ? 0xFF : 0x00;
    }
  return m;
}
constexpr RowMasks row_masks = make_row_masks();

// 16 pixels of a row: one load, the blends and one store (SSE2, in every x86-64 processor; elsewhere the compiler
// splits the vector).
typedef uint64_t Pixels16 __attribute__((vector_size(16)));

// The old glyph's pixels (old_mask) in old_colour, then the new glyph's (new_mask) in the drawing colour, the rest
// left: what two writes leave. `Pixels` is 8 pixels (uint64_t) or 16 (Pixels16), colours repeated in every byte.
template <typename Pixels>
[[gnu::always_inline]] inline void blend(uint8_t* dest, Pixels old_mask, Pixels new_mask, Pixels old_colour,
                                         Pixels new_colour) {
  Pixels pixels;
  std::memcpy(&pixels, dest, sizeof pixels);
  pixels ^= (pixels ^ old_colour) & old_mask;
  pixels ^= (pixels ^ new_colour) & new_mask;
  std::memcpy(dest, &pixels, sizeof pixels);
}

// The masks of row `row` (0..7) of one character (uint64_t, 8 pixels) or of two side by side (Pixels16).
template <typename Pixels>
[[gnu::always_inline]] inline Pixels row_of(const uint8_t* chars, int row) {
  if constexpr (sizeof(Pixels) == 8) return surface.glyph_masks[chars[0]][row];
  else return Pixels{surface.glyph_masks[chars[0]][row], surface.glyph_masks[chars[1]][row]};
}

// One or two characters at size 1 from `dest` (as Pixels is 8 or 16 pixels): the old ones (with Replace) in
// old_colour, then the new ones in the drawing colour. Rows 0 to 6 are blended whether blank or not (a test of
// their bits is guessed wrong too often to pay); row 7, blank in most glyphs (digits, letters without
// descenders), only where one of the glyphs has pixels there.
template <typename Pixels, bool Replace>
[[gnu::always_inline]] inline void glyph_column(uint8_t* dest, const uint8_t* old_chars, const uint8_t* new_chars,
                                                Pixels old_colour, Pixels new_colour) {
  // The codes in locals: the pixel stores could otherwise overwrite them, as far as the compiler knows.
  constexpr size_t chars = sizeof(Pixels) / 8;
  uint8_t olds[chars] = {}, news[chars];
  uint8_t last_row = 0;
  for (size_t k = 0; k < chars; ++k) {
    news[k] = new_chars[k];
    if constexpr (Replace) olds[k] = old_chars[k];
    last_row |= font8x8[news[k]][7] | font8x8[olds[k]][7];
  }
#pragma GCC unroll 8
  for (int row = 0; row < 8; ++row, dest += max_width) {
    if (row == 7 && !last_row) break;
    Pixels old_mask{};
    if constexpr (Replace) old_mask = row_of<Pixels>(olds, row);
    blend(dest, old_mask, row_of<Pixels>(news, row), old_colour, new_colour);
  }
}

// Text of `Size` (1 or 2) wholly inside the clip rectangle, its top-left corner at screen (sx, sy): with `Replace`,
// old_text (of the same length) first in old_colour, then `text` in the drawing colour, every glyph row loaded and
// stored once; without it only `text`. At size 1 two characters go together as 16 pixels, the last of an odd
// count alone as 8; at size 2 each character is 16 pixels wide, its blank rows blended too.
void make_glyph_masks() {
  if (surface.glyph_masks_made) return;
  for (int c = 0; c < 256; ++c)
    for (int row = 0; row < 8; ++row) std::memcpy(&surface.glyph_masks[c][row], row_masks.single[font8x8[c][row]], 8);
  surface.glyph_masks_made = true;
}

template <int Size, bool Replace>
void glyphs_inside(int sx, int sy, std::string_view old_text, int old_colour, std::string_view text) {
  make_glyph_masks();
  const uint64_t old8 = 0x0101010101010101ull * static_cast<uint8_t>(old_colour);
  const uint64_t new8 = 0x0101010101010101ull * static_cast<uint8_t>(surface.colour);
  const Pixels16 old16 = {old8, old8}, new16 = {new8, new8}, none16 = {0, 0};
  const auto* old_chars = reinterpret_cast<const uint8_t*>(old_text.data());
  const auto* new_chars = reinterpret_cast<const uint8_t*>(text.data());
  const auto old_char = [&](size_t i) { return Replace ? old_chars[i] : uint8_t{0}; };
  const auto new_char = [&](size_t i) { return new_chars[i]; };
  uint8_t* const top = &surface.pixels[sy][sx];
  if constexpr (Size == 1) {
    size_t i = 0;
    for (; i + 2 <= text.size(); i += 2)
      glyph_column<Pixels16, Replace>(top + 8 * i, old_chars + i, new_chars + i, old16, new16);
    if (i < text.size()) glyph_column<uint64_t, Replace>(top + 8 * i, old_chars + i, new_chars + i, old8, new8);
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* old_glyph = font8x8[old_char(i)];
      const uint8_t* new_glyph = font8x8[new_char(i)];
      uint8_t* dest = top + 16 * i;
      for (int row = 0; row < 16; ++row, dest += max_width) {
        Pixels16 old_mask = none16, new_mask;
        if (Replace) std::memcpy(&old_mask, row_masks.doubled[old_glyph[row / 2]], 16);
        std::memcpy(&new_mask, row_masks.doubled[new_glyph[row / 2]], 16);
        blend(dest, old_mask, new_mask, old16, new16);
      }
    }
  }
}

}  // namespace

namespace {

// The screen position of the top-left corner of `text` drawn at viewport point (x, y) with the justification in
// force. In 64 bits: a point near the limits of int moved by the justification and the viewport stays exact.
struct TextPlace {
  long long sx, sy, w, h;
};
// The justification moves the point by halves of the text's size (text_width and text_height are even): 0, 1 or 2
// of them, left to right and top to bottom, without a branch.
static_assert(left_text == 0 && center_text == 1 && right_text == 2, "horizontal justification counts half widths");
static_assert(bottom_text == 0 && top_text == 2, "vertical justification counts half heights up from the top");
[[gnu::always_inline]] inline TextPlace text_place(int x_in, int y_in, std::string_view text) {
  const long long half_w = static_cast<long long>(text.size()) * 4 * surface.text.char_size;
  const long long half_h = 4LL * surface.text.char_size;
  const long long x = x_in - half_w * surface.text.horiz, y = y_in - half_h * (top_text - surface.text.vert);
  return {x + surface.view.left, y + surface.view.top, 2 * half_w, 2 * half_h};
}

[[gnu::always_inline]] inline bool wholly_inside(const TextPlace& p, const Clip& c) {
  return p.sx >= c.left && p.sy >= c.top && p.sx + p.w - 1 <= c.right && p.sy + p.h - 1 <= c.bottom;
}

}  // namespace

void out_text_xy(int x_in, int y_in, std::string_view text) {
  if (text.empty()) return;
  const int size = surface.text.char_size;
  const TextPlace place = text_place(x_in, y_in, text);
  const long long sx = place.sx, sy = place.sy, h = place.h;
  const Clip c = clip_rect();
  before_writing(sx, sy, sx + place.w - 1, sy + h - 1);
  if (sy <= c.bottom && sy + h - 1 >= c.top)
    note_rows(std::max<long long>(sy, c.top), std::min<long long>(sy + h - 1, c.bottom));
  if (wholly_inside(place, c)) {
    if (size == 1) glyphs_inside<1, false>(static_cast<int>(sx), static_cast<int>(sy), {}, 0, text);
    else glyphs_inside<2, false>(static_cast<int>(sx), static_cast<int>(sy), {}, 0, text);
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
  if (old_text.size() == new_text.size() && !new_text.empty()) {
    const TextPlace place = text_place(x, y, new_text);
    if (wholly_inside(place, clip_rect())) {
      before_writing(place.sx, place.sy, place.sx + place.w - 1, place.sy + place.h - 1);
      note_rows(place.sy, place.sy + place.h - 1);
      const int sx = static_cast<int>(place.sx), sy = static_cast<int>(place.sy);
      if (surface.text.char_size == 1) glyphs_inside<1, true>(sx, sy, old_text, old_colour & 15, new_text);
      else glyphs_inside<2, true>(sx, sy, old_text, old_colour & 15, new_text);
      return;
    }
  }
  const int colour = surface.colour;
  surface.colour = old_colour & 15;
  out_text_xy(x, y, old_text);
  surface.colour = colour;
  out_text_xy(x, y, new_text);
}

// --- Held text lines ---

namespace graph_detail {

namespace {

// 8 pixels of a glyph row: colour where the glyph has pixels, background elsewhere (colours in every byte).
[[gnu::always_inline]] inline uint64_t opaque_row(uint8_t c, int row, uint64_t colour8, uint64_t background8) {
  const uint64_t mask = surface.glyph_masks[c][row];
  return (mask & colour8) | (~mask & background8);
}

uint64_t repeated(int colour) { return 0x0101010101010101ull * static_cast<uint8_t>(colour); }

// The rectangle round every held line made anew.
void frame_held_lines() {
  surface.held_left = surface.held_top = 0;
  surface.held_right = surface.held_bottom = -1;
  bool any = false;
  for (const HeldLine& h : surface.held) {
    if (!h.held) continue;
    surface.held_left = any ? std::min(surface.held_left, h.left) : h.left;
    surface.held_top = any ? std::min(surface.held_top, h.top) : h.top;
    surface.held_right = any ? std::max(surface.held_right, h.right) : h.right;
    surface.held_bottom = any ? std::max(surface.held_bottom, h.bottom) : h.bottom;
    any = true;
  }
}

// Held line k's characters that differ from what its pixels show, drawn whole: each glyph row stored without
// reading the pixels, since the cells show nothing but the old glyphs in the line's colours.
void settle_line(int k) {
  HeldLine& h = surface.held[k];
  surface.held_pending &= ~(1u << k);
  // The line's fields in locals: the pixel stores could otherwise overwrite them, as far as the compiler knows.
  const uint64_t colour8 = repeated(h.colour), background8 = repeated(h.background);
  const size_t count = h.count;
  char text[held_text_room], drawn[held_text_room];
  std::memcpy(text, h.text, held_text_room);
  std::memcpy(drawn, h.drawn, held_text_room);
  uint8_t* const top = &surface.pixels[h.top][h.left];
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    if (text[i] == drawn[i]) continue;
    const auto c = static_cast<uint8_t>(text[i]);
    uint8_t* dest = top + 8 * i;
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row, dest += max_width) {
      const uint64_t pixels = opaque_row(c, row, colour8, background8);
      std::memcpy(dest, &pixels, 8);
    }
    any = true;
  }
  std::memcpy(h.drawn, text, held_text_room);
  if (any) note_rows(h.top, h.bottom);
}

void let_go(int k) {
  if (surface.held_pending & (1u << k)) settle_line(k);
  surface.held[k].held = false;
}

}  // namespace

void settle_held_lines() {
  while (surface.held_pending) settle_line(std::countr_zero(surface.held_pending));
}

void let_go_held_lines_in(long long left, long long top, long long right, long long bottom) {
  for (int k = 0; k < held_text_lines; ++k) {
    const HeldLine& h = surface.held[k];
    if (h.held && left <= h.right && right >= h.left && top <= h.bottom && bottom >= h.top) let_go(k);
  }
  frame_held_lines();
}

void let_go_held_lines_outside(const Clip& c) {
  for (int k = 0; k < held_text_lines; ++k) {
    const HeldLine& h = surface.held[k];
    if (h.held && (h.left < c.left || h.top < c.top || h.right > c.right || h.bottom > c.bottom)) let_go(k);
  }
  frame_held_lines();
}

void drop_held_lines() {
  for (HeldLine& h : surface.held) h.held = false;
  surface.held_pending = 0;
  frame_held_lines();
}

}  // namespace graph_detail

bool hold_text_line(int line, int x, int y, std::string_view text, int colour, int background) {
  assert(line >= 0 && line < held_text_lines && "hold_text_line: lines are 0 .. held_text_lines - 1");
  assert(valid_colour(colour) && valid_colour(background) && "hold_text_line: colours are 0..15");
  if (line < 0 || line >= held_text_lines) return false;
  HeldLine& h = surface.held[line];
  if (h.held) let_go(line);
  const long long left = static_cast<long long>(x) + surface.view.left,
                  top = static_cast<long long>(y) + surface.view.top;
  const long long right = left + 8 * static_cast<long long>(text.size()) - 1, bottom = top + 7;
  const Clip c = clip_rect();
  bool fits = !text.empty() && text.size() <= held_text_room && left >= c.left && top >= c.top && right <= c.right &&
              bottom <= c.bottom;
  // Another held line where this one lies would be drawn over by it: it goes first.
  if (fits) let_go_held_lines_in(left, top, right, bottom);
  make_glyph_masks();
  const uint64_t colour8 = repeated(colour & 15), background8 = repeated(background & 15);
  for (size_t i = 0; fits && i < text.size(); ++i)
    for (int row = 0; row < 8 && fits; ++row) {
      uint64_t pixels;
      std::memcpy(&pixels, &surface.pixels[top + row][left + 8 * static_cast<long long>(i)], 8);
      fits = pixels == opaque_row(static_cast<uint8_t>(text[i]), row, colour8, background8);
    }
  if (fits) {
    h.left = static_cast<int>(left);
    h.top = static_cast<int>(top);
    h.right = static_cast<int>(right);
    h.bottom = static_cast<int>(bottom);
    h.colour = colour & 15;
    h.background = background & 15;
    h.count = text.size();
    std::memcpy(h.drawn, text.data(), text.size());
    std::memcpy(h.text, text.data(), text.size());
    h.held = true;
  }
  frame_held_lines();
  return fits;
}

namespace {

// n <= held_text_room bytes in at most two overlapping loads and stores of a fixed size, without a call.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, size_t n) {
  static_assert(held_text_room <= 32, "two stores of 16 cover a line");
  const auto two = [&](auto word) {
    constexpr size_t k = sizeof word;
    decltype(word) head, tail;
    std::memcpy(&head, from, k);
    std::memcpy(&tail, from + n - k, k);
    std::memcpy(to, &head, k);
    std::memcpy(to + n - k, &tail, k);
  };
  if (n >= 16) two(Pixels16{});
  else if (n >= 8) two(uint64_t{});
  else if (n >= 4) two(uint32_t{});
  else
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

bool change_held_text(int line, std::string_view text) {
  if (line < 0 || line >= held_text_lines) return false;
  HeldLine& h = surface.held[line];
  if (!h.held || text.size() != h.count) return false;
  copy_short(h.text, text.data(), text.size());
  surface.held_pending |= 1u << line;
  return true;
}

}  // namespace platform
