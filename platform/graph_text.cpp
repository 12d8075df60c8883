// The graphics surface's text: the 8x8 font drawn at sizes 1 and 2, and the one-pass replacement of a text.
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

// The masks of character c's row `row` (0..7): 8 pixels.
[[gnu::always_inline]] inline uint64_t glyph_row(uint8_t c, int row) { return surface.glyph_masks[c][row]; }

// Text of `Size` (1 or 2) wholly inside the clip rectangle, its top-left corner at screen (sx, sy): with `Replace`,
// old_text (of the same length) first in old_colour, then `text` in the drawing colour, every glyph row loaded and
// stored once; without it only `text`. Blank rows are blended too: a test of the bits is guessed wrong too often
// to pay. At size 1 two characters go together as 16 pixels, the last of an odd count alone as 8.
template <int Size, bool Replace>
void glyphs_inside(int sx, int sy, std::string_view old_text, int old_colour, std::string_view text) {
  if (!surface.glyph_masks_made) {
    for (int c = 0; c < 256; ++c)
      for (int row = 0; row < 8; ++row) std::memcpy(&surface.glyph_masks[c][row], row_masks.single[font8x8[c][row]], 8);
    surface.glyph_masks_made = true;
  }
  const uint64_t old8 = 0x0101010101010101ull * static_cast<uint8_t>(old_colour);
  const uint64_t new8 = 0x0101010101010101ull * static_cast<uint8_t>(surface.colour);
  const Pixels16 old16 = {old8, old8}, new16 = {new8, new8}, none16 = {0, 0};
  const auto old_char = [&](size_t i) { return Replace ? static_cast<uint8_t>(old_text[i]) : uint8_t{0}; };
  const auto new_char = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t* const top = &surface.pixels[sy][sx];
  if constexpr (Size == 1) {
    // Character 0 is blank: a text of odd length is made even with it where the row has room, so that every
    // character goes in a pair (its 8 pixels beside the text are blended with nothing and stay).
    const size_t n = text.size();
    const bool padded = n % 2 != 0 && sx + 8 * static_cast<int>(n) + 8 <= max_width;
    const size_t pairs = padded ? (n + 1) / 2 : n / 2;
    const auto old_at = [&](size_t i) { return i < n ? old_char(i) : uint8_t{0}; };
    const auto new_at = [&](size_t i) { return i < n ? new_char(i) : uint8_t{0}; };
    for (size_t p = 0; p < pairs; ++p) {
      const size_t i = 2 * p;
      const uint8_t old_a = old_char(i), old_b = old_at(i + 1), new_a = new_char(i), new_b = new_at(i + 1);
      uint8_t* dest = top + 8 * i;
#pragma GCC unroll 8
      for (int row = 0; row < 8; ++row, dest += max_width) {
        const Pixels16 old_mask = Replace ? Pixels16{glyph_row(old_a, row), glyph_row(old_b, row)} : none16;
        blend(dest, old_mask, Pixels16{glyph_row(new_a, row), glyph_row(new_b, row)}, old16, new16);
      }
    }
    if (2 * pairs >= n) return;
    const size_t i = n - 1;
    const uint8_t old_c = old_char(i), new_c = new_char(i);
    uint8_t* dest = top + 8 * i;
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row, dest += max_width)
      blend<uint64_t>(dest, Replace ? glyph_row(old_c, row) : 0, glyph_row(new_c, row), old8, new8);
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
// The justification moves the point by halves of the text's size (both even): 0, 1 or 2 of them, left to right and
// top to bottom, without a branch.
static_assert(left_text == 0 && center_text == 1 && right_text == 2, "horizontal justification counts half widths");
static_assert(bottom_text == 0 && top_text == 2, "vertical justification counts half heights up from the top");
[[gnu::always_inline]] inline TextPlace text_place(int x_in, int y_in, std::string_view text) {
  const long long w = text_width(text), h = text_height(text);
  const long long x = x_in - w / 2 * surface.text.horiz, y = y_in - h / 2 * (top_text - surface.text.vert);
  return {x + surface.view.left, y + surface.view.top, w, h};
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

}  // namespace platform
