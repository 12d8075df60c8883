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
      masked_store(dest, row_masks.single[bits],
                   colour8);  // blank rows too: a test of the bits is guessed wrong too often to pay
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

}  // namespace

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
  if (sy <= c.bottom && sy + h - 1 >= c.top)
    note_rows(std::max<long long>(sy, c.top), std::min<long long>(sy + h - 1, c.bottom));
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
      note_rows(place.sy, place.sy + 7);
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

}  // namespace platform
