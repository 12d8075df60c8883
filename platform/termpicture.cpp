// Pictures for a text terminal: block characters with the texts found in the picture, and sixel images.
#include "platform/termpicture.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/cp437.h"
#include "platform/fonts.h"

namespace platform {

// This module keeps no state: every picture is made from its arguments alone (a block picture kept
// between frames is the caller's BlockPicture).

namespace {

// The quadrant blocks by their parts: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
constexpr char32_t quadrant_chars[16] = {U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                         U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                         U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
// The half blocks: bit 0 the upper half, bit 1 the lower.
constexpr char32_t half_chars[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};

// A glyph's eight rows as one number, first row highest; in each byte bit 0 is the leftmost pixel.
uint64_t glyph_key(uint8_t code) {
  uint64_t key = 0;
  for (int r = 0; r < 8; ++r) {
    unsigned reversed = 0;
    for (int c = 0; c < 8; ++c)
      if (font8x8[code][r] & (0x80 >> c)) reversed |= 1u << c;
    key = (key << 8) | reversed;
  }
  return key;
}

// The printable ASCII glyphs by their pixels (the first code of a shape wins), in an open table of
// `slots` places, and for each of the eight rows the bytes that row of some glyph is, so that a window is
// given up at its first row no glyph has.
struct GlyphTable {
  static constexpr int slots = 256;
  uint64_t keys[slots]{};  // 0: an empty place (no glyph is blank)
  uint8_t codes[slots]{};
  uint64_t rows[8][4]{};  // bit b of rows[r]: byte b is row r of a glyph (first row highest in the key)
  // The columns (bit 0 of a row's byte the leftmost) that some rows of every glyph leave clear, and those
  // rows. A window with a pixel there holds no glyph.
  struct Clear {
    int column;
    uint64_t rows[8];  // all ones for each such row, else 0
  };
  Clear clear[8]{};
  int clear_count = 0;
  static int place(uint64_t key) { return static_cast<int>((key * 0x9E3779B97F4A7C15u) >> 56); }
  bool row_of_a_glyph(int r, unsigned byte) const { return (rows[r][byte >> 6] >> (byte & 63)) & 1; }
  uint8_t code_of(uint64_t key) const {  // 0 for no glyph
    for (int i = place(key);; i = (i + 1) % slots) {
      if (keys[i] == key) return codes[i];
      if (keys[i] == 0) return 0;
    }
  }
};

const GlyphTable& glyph_table() {
  static const GlyphTable table = [] {
    GlyphTable t;
    unsigned used[8]{};  // per row, the columns some glyph has a pixel in
    for (int code = 33; code <= 126; ++code) {
      // '_' is left out: its one full row is any horizontal line.
      const uint64_t key = glyph_key(static_cast<uint8_t>(code));
      if (key == 0 || code == '_' || t.code_of(key) != 0) continue;
      int i = GlyphTable::place(key);
      while (t.keys[i] != 0) i = (i + 1) % GlyphTable::slots;
      t.keys[i] = key;
      t.codes[i] = static_cast<uint8_t>(code);
      for (int r = 0; r < 8; ++r) {
        const unsigned byte = (key >> (8 * (7 - r))) & 0xFF;
        t.rows[r][byte >> 6] |= uint64_t{1} << (byte & 63);
        used[r] |= byte;
      }
    }
    for (int column = 0; column < 8; ++column) {
      GlyphTable::Clear clear{column, {}};
      bool any = false;
      for (int r = 0; r < 8; ++r)
        if (!((used[r] >> column) & 1)) clear.rows[r] = ~uint64_t{0}, any = true;
      if (any) t.clear[t.clear_count++] = clear;
    }
    return t;
  }();
  return table;
}

// The pixel counts per colour of a rectangle, leaving out the pixels marked in `skip` (the texts).
struct Histogram {
  int count[16]{};
  // `skip` holds 0 or 1 a pixel. Without a branch, and in four tallies that take turns, so that a run of
  // one colour does not wait on its own count.
  void add(const uint8_t* pixels, const uint8_t* skip, int width, int x0, int y0, int x1, int y1) {
    int tally[4][32]{};  // [pixel % 4][skipped * 16 + colour]
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = pixels + static_cast<size_t>(y) * width;
      const uint8_t* s = skip + static_cast<size_t>(y) * width;
      for (int x = x0; x < x1; ++x) ++tally[x & 3][(s[x] << 4) | (p[x] & 0x0F)];
    }
    for (int c = 0; c < 16; ++c) count[c] += tally[0][c] + tally[1][c] + tally[2][c] + tally[3][c];
  }
  // The colour to draw beside the background `bg`: a bright one (8..15: the lines and marks) before a
  // dark one, then the one with the most pixels; -1 when there is none.
  int ink(int bg) const {
    int best = -1;
    for (int c = 0; c < 16; ++c) {
      if (c == bg || count[c] == 0) continue;
      if (best < 0 || (c >= 8) > (best >= 8) || ((c >= 8) == (best >= 8) && count[c] > count[best])) best = c;
    }
    return best;
  }
  // The colour with the most pixels, other than `except`; -1 when there is none.
  int most(int except = -1) const {
    int best = -1;
    for (int c = 0; c < 16; ++c)
      if (c != except && count[c] > 0 && (best < 0 || count[c] > count[best])) best = c;
    return best;
  }
};

// Bytes of `eight` (each 0..15) that are zero, as their top bit.
uint64_t zero_bytes(uint64_t eight) { return ~(eight + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u; }

// True when every pixel of the rectangle not marked in `skip` (0 or 1 a pixel) is colour `a` or `b`;
// eight pixels at a time.
bool only_colours(const uint8_t* pixels, const uint8_t* skip, int width, int x0, int y0, int x1, int y1, int a, int b) {
  constexpr uint64_t ones = 0x0101010101010101u;
  uint64_t stray = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * width;
    const uint8_t* s = skip + static_cast<size_t>(y) * width;
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
      uint64_t eight = 0, skipped = 0;
      std::memcpy(&eight, p + x, 8);
      std::memcpy(&skipped, s + x, 8);
      eight &= ones * 0x0F;
      stray |= ~(zero_bytes(eight ^ (ones * static_cast<uint64_t>(a))) |
                 zero_bytes(eight ^ (ones * static_cast<uint64_t>(b))) | (skipped << 7)) &
               (ones * 0x80);
    }
    for (; x < x1; ++x)
      if (!s[x] && (p[x] & 0x0F) != a && (p[x] & 0x0F) != b) return false;
  }
  return stray == 0;
}

// The pixel span of cell `i` of `n` over `size` pixels: never empty.
void span(int i, int n, int size, int& from, int& to) {
  from = static_cast<int>(static_cast<int64_t>(i) * size / n);
  to = static_cast<int>(static_cast<int64_t>(i + 1) * size / n);
  if (from >= size) from = size - 1;
  if (to <= from) to = from + 1;
}

// ---- Texts of the 8x8 font ----

// Every colour, as a set of colours (bit c for colour c).
constexpr unsigned all_colours = 0xFFFF;

// The pixels of each colour that rows `y0`..`y1`-1 show in the columns a search reads, as rows of bits:
// bit b of word w is pixel `origin` + 64 w + b. Word 0 and the last word hold no column read and stay
// clear, so that every window can be read without a bound check; rows outside and every pixel outside
// the columns filled read clear.
struct ColourPlanes {
  int words = 0, y0 = 0, y1 = 0;
  int origin = 0;
  uint64_t* bits = nullptr;         // [(slot * rows + y - y0) * words + w]
  const uint64_t* clear = nullptr;  // one clear row
  int slot[16]{};                   // each colour's place in `bits`, -1 for a colour not shown there
  const uint64_t* row(int colour, int y) const {
    if (y < y0 || y >= y1 || slot[colour] < 0) return clear;
    return bits + (static_cast<size_t>(slot[colour]) * (y1 - y0) + (y - y0)) * words;
  }
};

// The bytes of `eight` (pixels of 0..15) other than those of `pattern` (a colour in every byte) as the bits of
// the top byte: bit 56 + i for byte i.
uint64_t others_in_top_byte(uint64_t eight, uint64_t pattern) {
  constexpr uint64_t ones = 0x0101010101010101u;
  // A byte that is not 0 carries into its top bit when 0x7F is added (no byte is above 0x0F); the multiplication
  // moves the top bit of byte i to bit 56 + i, where nothing else falls and from where nothing carries.
  const uint64_t differ = ((eight ^ pattern) + ones * 0x7F) & (ones * 0x80);
  return (differ * 0x0002040810204081u) & (uint64_t{0xFF} << 56);
}

// Fills `planes` in `scratch` with columns `x0`..`x1`-1 of rows `y0`..`y1`-1 of the picture, for the colours
// of `wanted` (bit c for colour c; all of them: first the colours shown there), eight pixels at a time.
void fill_colour_planes(ColourPlanes& planes, std::vector<uint64_t>& scratch, const uint8_t* pixels, int width, int x0,
                        int y0, int x1, int y1, unsigned wanted) {
  planes.origin = (x0 & ~63) - 64;
  planes.words = ((x1 - 1 - planes.origin) >> 6) + 2;
  planes.y0 = y0;
  planes.y1 = y1;
  const int words = planes.words;
  unsigned shown = wanted;
  constexpr uint64_t ones = 0x0101010101010101u;
  if (wanted == all_colours) {
    shown = 0;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * width;
      int x = x0;
      for (; x + 8 <= x1; x += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, row + x, 8);
        eight &= ones * 0x0F;
        if (eight == (eight & 0xFF) * ones) shown |= 1u << (eight & 0xFF);  // eight pixels of one colour
        else
          for (int i = 0; i < 8; ++i) shown |= 1u << ((eight >> (8 * i)) & 0xFF);
      }
      for (; x < x1; ++x) shown |= 1u << (row[x] & 0x0F);
    }
  }
  int colours[16], count = 0;
  for (int c = 0; c < 16; ++c) {
    planes.slot[c] = (shown >> c) & 1 ? count : -1;
    if ((shown >> c) & 1) colours[count++] = c;
  }
  const size_t colour_words = static_cast<size_t>(y1 - y0) * words;
  const size_t plane_words = colour_words * count;
  if (scratch.size() < plane_words + words) scratch.resize(plane_words + words);
  planes.bits = scratch.data();
  planes.clear = scratch.data() + plane_words;
  std::fill(scratch.data() + plane_words, scratch.data() + plane_words + words, 0);
  // Each word of a row whole, two colours at a time: the pixels before x0 and from x1 on clear, and the first
  // and the last word.
  uint64_t present[16]{};  // per plane, any of its pixels
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * width;
    for (int k = 0; k < count; k += 2) {
      const bool pair = k + 1 < count;
      // No pixel is 16: the second of an odd colour out matches none.
      const uint64_t first = ones * static_cast<uint64_t>(colours[k]);
      const uint64_t second = ones * static_cast<uint64_t>(pair ? colours[k + 1] : 16);
      uint64_t* out = planes.bits + static_cast<size_t>(k) * colour_words + static_cast<size_t>(y - y0) * words;
      uint64_t* out_second = out + colour_words;
      out[0] = out[words - 1] = 0;
      if (pair) out_second[0] = out_second[words - 1] = 0;
      for (int w = 1; w + 1 < words; ++w) {
        const int base = planes.origin + 64 * w;
        const int from = std::max(base, x0), to = std::min(base + 64, x1);
        // The pixels of other colours, eight after eight into the top byte.
        uint64_t not_first = 0, not_second = 0;
        int at = from & ~7;
        for (; at < to; at += 8) {
          uint64_t eight = 0;
          if (at + 8 <= width) {
            std::memcpy(&eight, row + at, 8);
          } else {
            for (int i = 0; at + i < width; ++i) eight |= static_cast<uint64_t>(row[at + i]) << (8 * i);
          }
          eight &= ones * 0x0F;
          not_first = (not_first >> 8) | others_in_top_byte(eight, first);
          not_second = (not_second >> 8) | others_in_top_byte(eight, second);
        }
        // The last eight read to their place, then only x0..x1-1.
        const int after = base + 64 - at;
        const uint64_t below_from = (uint64_t{1} << (from - base)) - 1;
        const uint64_t below_to = to - base == 64 ? ~uint64_t{0} : (uint64_t{1} << (to - base)) - 1;
        const uint64_t filled = below_to & ~below_from;
        out[w] = ~(not_first >> after) & filled;
        present[k] |= out[w];
        if (pair) {
          out_second[w] = ~(not_second >> after) & filled;
          present[k + 1] |= out_second[w];
        }
      }
    }
  }
  // A colour wanted but not shown there has no texts to find.
  for (int k = 0; k < count; ++k)
    if (!present[k]) planes.slot[colours[k]] = -1;
}

// Bits x..x+7 of a row (bit 0 the pixel at x).
unsigned byte_at(const ColourPlanes& planes, const uint64_t* row, int x) {
  const int bit = x - planes.origin;
  const int w = bit >> 6, b = bit & 63;
  // The next word shifted in two steps: by 64 - b, which is 64 and brings in nothing when b is 0.
  const uint64_t v = (row[w] >> b) | ((row[w + 1] << 1) << (63 - b));
  return static_cast<unsigned>(v & 0xFF);
}

bool bit_at(const ColourPlanes& planes, const uint64_t* row, int x) {
  const int bit = x - planes.origin;
  return (row[bit >> 6] >> (bit & 63)) & 1;
}

// out[x] = any of row[x .. x+7], or of row[x-1 .. x+8] with `wider`, in the words between the first and
// the last of `words`: the word and the next one as one 128-bit row, or'ed with itself shifted by 1, 2, 4.
inline void spread(const uint64_t* row, uint64_t* out, int words, bool wider) {
  // The first and last word hold no window (only what the windows beside them read).
  for (int w = 1; w + 1 < words; ++w) {
    const uint64_t lo0 = row[w], hi0 = row[w + 1];
    uint64_t lo = lo0 | (lo0 >> 1) | (hi0 << 63);
    uint64_t hi = hi0 | (hi0 >> 1);
    lo |= (lo >> 2) | (hi << 62);
    hi |= hi >> 2;
    lo |= (lo >> 4) | (hi << 60);
    if (wider) lo |= (lo0 >> 8) | (hi0 << 56) | (lo0 << 1) | (row[w - 1] >> 63);
    out[w] = lo;
  }
}

// The glyph whose eight rows the window at (x, y) holds in `colour` exactly, with no stroke of its edge
// columns running on beyond it; 0 when there is none.
uint8_t glyph_in_window(const ColourPlanes& planes, int colour, int x, int y) {
  // The star's middle row is full: a line through the window is told from it by the edge check below.
  const GlyphTable& table = glyph_table();
  // The window's eight rows lie inside the planes (find_in_colour sees to it): one after another from its first.
  const uint64_t* first = planes.row(colour, y);
  const auto row = [&](int r) { return first + static_cast<size_t>(r) * planes.words; };
  uint64_t key = 0;
  for (int r = 0; r < 8; ++r) {
    const unsigned byte = byte_at(planes, row(r), x);
    if (!table.row_of_a_glyph(r, byte)) return 0;
    key = (key << 8) | byte;
  }
  const uint8_t code = table.code_of(key);
  if (code == 0) return 0;
  for (int r = 0; r < 8; ++r) {
    const uint8_t strokes = font8x8[code][r];
    if (((strokes & 0x80) && bit_at(planes, row(r), x - 1)) || ((strokes & 0x01) && bit_at(planes, row(r), x + 8)))
      return 0;
  }
  return code;
}

// The windows at rows `y0`..`y1` and columns `x0`..`x1` (inclusive, inside the picture) of `colour` that
// hold a glyph, nothing of the colour touching them from above or below; `scratch` the working rows.
void find_in_colour(const ColourPlanes& planes, int colour, int width, int x0, int y0, int x1, int y1,
                    std::vector<uint64_t>& scratch, std::vector<FoundGlyph>& found) {
  assert(y0 >= planes.y0 && y1 + 8 <= planes.y1 && "find_in_colour: every window's rows are filled");
  const size_t words = static_cast<size_t>(planes.words);
  // The candidate columns x0..x1 as a mask per word, and working rows (one for each clear column of the glyphs).
  if (scratch.size() < 12 * words) scratch.resize(12 * words);
  const GlyphTable& table = glyph_table();
  uint64_t* columns = scratch.data();
  uint64_t* any = columns + words;
  uint64_t* inside = any + words;
  uint64_t* open = inside + words;
  uint64_t* shown = open + words;
  for (size_t w = 0; w < words; ++w) {
    const int base = planes.origin + 64 * static_cast<int>(w);
    const int from = std::clamp(x0 - base, 0, 64), to = std::clamp(x1 + 1 - base, 0, 64);
    const uint64_t from_on = from == 64 ? 0 : ~uint64_t{0} << from,
                   below_to = to == 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    columns[w] = from_on & below_to;
  }
  for (int y = y0; y <= y1; ++y) {
    // The windows with nothing of the colour just above or below them (x-1..x+8 of rows y-1 and y+8; a row
    // beyond the picture reads clear): mostly none on a surface of the colour, and then the windows' own
    // pixels need not be read.
    const uint64_t* above = planes.row(colour, y - 1);
    const uint64_t* below = planes.row(colour, y + 8);
    uint64_t maybe_open = 0;  // the rows' own pixels close windows already: often all of them
    for (size_t w = 0; w < words; ++w) {
      any[w] = above[w] | below[w];
      maybe_open |= columns[w] & ~any[w];
    }
    if (maybe_open == 0) continue;
    spread(any, open, planes.words, true);
    uint64_t any_open = 0;
    for (size_t w = 1; w + 1 < words; ++w) {
      open[w] = columns[w] & ~open[w];
      any_open |= open[w];
    }
    if (any_open == 0) continue;
    // The windows holding the colour at all, and not those with a pixel in a column that rows of every glyph
    // leave clear: the window's eight rows (one after another in the planes) read once a word.
    const uint64_t* first = planes.row(colour, y);
    for (size_t w = 0; w < words; ++w) {
      uint64_t rows[8], all = 0;
#pragma GCC unroll 8
      for (int r = 0; r < 8; ++r) all |= rows[r] = first[static_cast<size_t>(r) * words + w];
      any[w] = all;
      for (int k = 0; k < table.clear_count; ++k) {
        uint64_t in_clear = 0;
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) in_clear |= rows[r] & table.clear[k].rows[r];
        shown[static_cast<size_t>(k) * words + w] = in_clear;
      }
    }
    spread(any, inside, planes.words, false);
    for (int k = 0; k < table.clear_count; ++k) {
      const uint64_t* in_clear = shown + static_cast<size_t>(k) * words;
      const int c = table.clear[k].column;
      for (size_t w = 1; w + 1 < words; ++w) inside[w] &= ~((in_clear[w] >> c) | ((in_clear[w + 1] << 1) << (63 - c)));
    }
    for (size_t w = 1; w + 1 < words; ++w) {
      uint64_t candidates = inside[w] & open[w];
      while (candidates) {
        const int b = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const int x = planes.origin + static_cast<int>(w) * 64 + b;
        if (x + 8 > width) break;
        if (const uint8_t code = glyph_in_window(planes, colour, x, y))
          found.push_back(FoundGlyph{x, y, code, static_cast<uint8_t>(colour)});
      }
    }
  }
}

bool glyph_before(const FoundGlyph& a, const FoundGlyph& b) {
  if (a.y != b.y) return a.y < b.y;
  if (a.x != b.x) return a.x < b.x;
  return a.colour < b.colour;
}

// The glyphs of the colours in `colours` whose top left lies at columns `x0`..`x1` and rows `y0`..`y1`
// (inclusive), unsorted.
void find_glyphs_in(const uint8_t* pixels, int width, int height, int x0, int y0, int x1, int y1, unsigned colours,
                    std::vector<uint64_t>& plane_scratch, std::vector<uint64_t>& row_scratch,
                    std::vector<FoundGlyph>& found) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width - 8), y1 = std::min(y1, height - 8);
  if (x1 < x0 || y1 < y0 || colours == 0) return;
  // A window reads its rows and columns and one pixel around them.
  ColourPlanes planes;
  fill_colour_planes(planes, plane_scratch, pixels, width, std::max(x0 - 1, 0), std::max(y0 - 1, 0),
                     std::min(x1 + 9, width), std::min(y1 + 9, height), colours);
  for (int colour = 0; colour < 16; ++colour)
    if (planes.slot[colour] >= 0) find_in_colour(planes, colour, width, x0, y0, x1, y1, row_scratch, found);
}

// The first and the last pixel in which two rows of `width` pixels differ (they do), eight pixels at a time.
int first_change(const uint8_t* a, const uint8_t* b, int width) {
  int x = 0;
  while (x + 8 <= width && std::memcmp(a + x, b + x, 8) == 0) x += 8;
  while (a[x] == b[x]) ++x;
  return x;
}

int last_change(const uint8_t* a, const uint8_t* b, int width) {
  int x = width - 1;
  while (x >= 8 && std::memcmp(a + x - 7, b + x - 7, 8) == 0) x -= 8;
  while (a[x] == b[x]) --x;
  return x;
}

// ---- Blocks ----

// The cell at `col`, `row` of the box in block characters, the text pixels in `skip` left out; the colours
// each of its pixel rows shows (bit c for colour c) into `row_colours` (one a row, `stride` apart). One
// pass over the pixels counts the colours and notes which each quarter shows.
TermCell block_cell(const uint8_t* pixels, const uint8_t* skip, int width, int height, const CellBox& box,
                    bool quadrants, int col, int row, uint16_t* row_colours, size_t stride) {
  int y0, y1, x0, x1;
  span(row, box.rows, height, y0, y1);
  span(col, box.cols, width, x0, x1);
  const int ym = y1 - y0 >= 2 ? (y0 + y1) / 2 : y1;
  const int xm = x1 - x0 >= 2 ? (x0 + x1) / 2 : x1;
  Histogram h;
  unsigned quarter[4]{};  // the colours shown left and right of xm, above and below ym (bit c for colour c)
  for (int y = y0; y < y1; ++y) {
    const size_t at = static_cast<size_t>(y) * width;
    unsigned left = 0, right = 0;
    // A text's pixel (skip 1) is shifted out of the 16 colours' bits.
    for (int x = x0; x < xm; ++x) left |= 1u << ((pixels[at + x] & 0x0F) + 16 * skip[at + x]);
    for (int x = xm; x < x1; ++x) right |= 1u << ((pixels[at + x] & 0x0F) + 16 * skip[at + x]);
    left &= 0xFFFF, right &= 0xFFFF;
    quarter[y < ym ? 0 : 2] |= left;
    quarter[y < ym ? 1 : 3] |= right;
    row_colours[static_cast<size_t>(y - y0) * stride] = static_cast<uint16_t>(left | right);
  }
  // The counts decide only between two colours or more.
  const unsigned shown = quarter[0] | quarter[1] | quarter[2] | quarter[3];
  if (shown & (shown - 1)) h.add(pixels, skip, width, x0, y0, x1, y1);
  else if (shown) h.count[__builtin_ctz(shown)] = 1;
  int bg = h.most();
  int fg = h.ink(bg);
  unsigned parts = 0;
  if (fg >= 0) {
    const auto shows = [&](unsigned colours) { return ((colours >> fg) & 1) != 0; };
    if (quadrants) {
      const bool wide = xm < x1, tall = ym < y1;
      parts |= shows(quarter[0]) ? 1u : 0u;
      parts |= (wide ? shows(quarter[1]) : (parts & 1)) ? 2u : 0u;
      parts |= (tall ? shows(quarter[2]) : (parts & 1)) ? 4u : 0u;
      parts |= (wide && tall ? shows(quarter[3]) : (parts & (wide ? 4u : 2u))) ? 8u : 0u;
    } else {
      parts |= shows(quarter[0] | quarter[1]) ? 1u : 0u;
      parts |= (ym < y1 ? shows(quarter[2] | quarter[3]) : (parts & 1)) ? 2u : 0u;
    }
  }
  const unsigned all = quadrants ? 15u : 3u;
  // A dark background suits more terminals (bright backgrounds need the aixterm colours).
  if (fg >= 0 && bg >= 8 && fg < 8) {
    std::swap(fg, bg);
    parts ^= all;
  }
  TermCell cell;
  cell.bg = static_cast<uint8_t>(bg < 0 ? 0 : bg);
  cell.fg = static_cast<uint8_t>(fg < 0 ? cell.bg : fg);
  cell.ch = quadrants ? quadrant_chars[parts] : half_chars[parts];
  return cell;
}

// For each pixel along an axis of `size` pixels in `n` cells, the first and last cell whose span holds it.
void cells_of_pixels(int n, int size, std::vector<int>& first, std::vector<int>& last) {
  first.assign(static_cast<size_t>(size), n);
  last.assign(static_cast<size_t>(size), -1);
  for (int i = 0; i < n; ++i) {
    int from, to;
    span(i, n, size, from, to);
    for (int p = from; p < to; ++p) {
      first[static_cast<size_t>(p)] = std::min(first[static_cast<size_t>(p)], i);
      last[static_cast<size_t>(p)] = std::max(last[static_cast<size_t>(p)], i);
    }
  }
}

// ---- The texts laid out in cells ----

// A run of characters on one row in one colour, at most one blank apart (0 marks a blank); its codes as bytes
// (short runs need no memory of their own).
using TextRun = BlockPicture::TextRun;

// The runs of the texts into `runs`, whose runs and their codes' memory are used again.
void text_runs(const std::vector<FoundGlyph>& glyphs, std::vector<TextRun>& runs) {
  size_t n = 0;
  for (size_t i = 0; i < glyphs.size();) {
    if (n == runs.size()) runs.emplace_back();
    TextRun& run = runs[n++];
    run.x = glyphs[i].x;
    run.y = glyphs[i].y;
    run.colour = glyphs[i].colour;
    run.codes.clear();
    int last_x = run.x - 8;
    for (; i < glyphs.size(); ++i) {
      const FoundGlyph& g = glyphs[i];
      if (g.y != run.y || g.colour != run.colour || (g.x - last_x != 8 && g.x - last_x != 16)) break;
      if (g.x - last_x == 16) run.codes.push_back('\0');
      run.codes.push_back(static_cast<char>(g.code));
      last_x = g.x;
    }
  }
  runs.resize(n);
}

// Runs of one line of text: the same row and colour, the second at most this many pixels of blanks
// after the first (a panel's line such as "Omega =    1.00000" is drawn as one text).
constexpr int line_blank_pixels = 32;

bool same_line(const TextRun& a, const TextRun& b) {
  const int end = a.x + 8 * static_cast<int>(a.codes.size());
  return a.y == b.y && a.colour == b.colour && b.x >= end && b.x - end <= line_blank_pixels;
}

// What the text layout reads of the picture: the pixels, the texts' pixels, and per cell column and
// pixel row the colours shown there (texts aside), with the cells made again in this frame.
struct PictureView {
  const uint8_t* pixels;
  const uint8_t* skip;
  int width, height;
  const CellBox& box;
  const uint16_t* row_colours;        // [col * height + y]: bit c for colour c
  const std::vector<uint8_t>& dirty;  // [row * box.cols + col]
  const std::vector<int>& col_first;  // the cells that hold each pixel column
  const std::vector<int>& col_last;
  const std::vector<int>& row_first;  // and each pixel row
  const std::vector<int>& row_last;
};

// The colour behind pixels `x0`..`x1`-1 of a text's eight rows from `y`: the one they show most, the
// texts and the text's own colour left out.
// Mostly one colour shows there (a text on its panel or bar): the first such pixel's colour, and the
// counts only when another shows too.
int text_background(const PictureView& v, int x0, int x1, int y, int colour) {
  const int y0 = y, y1 = std::min(v.height, y + 8);
  x1 = std::min(v.width, x1);
  int first = -1;
  for (int row = y0; row < y1 && first < 0; ++row)
    for (int x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(row) * v.width + x;
      if (!v.skip[i] && (v.pixels[i] & 0x0F) != colour) {
        first = v.pixels[i] & 0x0F;
        break;
      }
    }
  if (first < 0) return colour == 0 ? 7 : 0;
  if (only_colours(v.pixels, v.skip, v.width, x0, y0, x1, y1, first, colour)) return first;
  Histogram h;
  h.add(v.pixels, v.skip, v.width, x0, y0, x1, y1);
  return h.most(colour);
}

// True when the cell's pixels on the text rows `y0`..`y1`-1 are all `bg` (texts aside) and the rest of
// the cell shows `bg` or the screen's black: a blank in `bg` there hides no line and no mark (a text's
// bar, or the panel behind it, is cut by the cell's rows).
bool blank_beside_text(const PictureView& v, int col, int row, int y0, int y1, int bg) {
  int cy0, cy1;
  span(row, v.box.rows, v.height, cy0, cy1);
  const uint16_t only_bg = static_cast<uint16_t>(1u << bg), bg_or_black = static_cast<uint16_t>(only_bg | 1u);
  for (int y = cy0; y < cy1; ++y) {
    const uint16_t shown = v.row_colours[static_cast<size_t>(col) * v.height + y];
    if (shown & ~(y >= y0 && y < y1 ? only_bg : bg_or_black)) return false;
  }
  return true;
}

// A line of text in cells: its runs from `first` to `last` of the list, the column of each.
using TextLine = BlockPicture::TextLine;

// Each line of runs from the cell nearest to where it starts, its runs after one another with blanks
// between them (a run pushed on past the one before it where the cells are narrower than the font), in
// its colour on its background. Lines closer than the cells are high would fall on one row: a line
// whose cells another has taken moves to the row below, or else above, when that is free. Beside a line,
// cells that show only its background on its pixel rows become blanks of that background, so that a
// text on a bar (a key's label) stands on the bar whole.
// The cell a pixel column falls nearest to the start of.
int nearest_col(const PictureView& v, int x) {
  return static_cast<int>((static_cast<int64_t>(x) * v.box.cols * 2 + v.width) / (2 * v.width));
}

// The columns of the line of runs from `runs[i]` on (its runs after one another, at least a blank
// apart); `i` moves past the line. A line longer in cells than in pixels (cells narrower than the font)
// reaches out on both sides alike, so that a label stays on its bar and a panel's line inside its frame.
// No columns when the line starts beyond the box.
TextLine lay_out_line(const PictureView& v, const std::vector<TextRun>& runs, size_t& i) {
  TextLine line{i, i, {}, 0, 0, 0, {}, {}, 0, 0, {}, std::string::npos};
  int col = nearest_col(v, runs[i].x);
  for (; i < runs.size() && (i == line.first || same_line(runs[i - 1], runs[i])); ++i) {
    if (i > line.first) col = std::max(nearest_col(v, runs[i].x), line.end + 1);
    if (col >= v.box.cols) break;
    line.last = i;
    line.cols.push_back(col);
    line.end = std::min(v.box.cols, col + static_cast<int>(runs[i].codes.size()));
  }
  while (i < runs.size() && i > line.first && same_line(runs[i - 1], runs[i])) ++i;  // beyond the box
  if (line.cols.empty()) {
    i = std::max(i, line.first + 1);
    return line;
  }
  const TextRun& tail = runs[line.last];
  const int over = line.end - nearest_col(v, tail.x + 8 * static_cast<int>(tail.codes.size()));
  if (over >= 2) {
    const int shift = std::min(over / 2, line.cols[0]);
    for (int& c : line.cols) c -= shift;
    line.end -= shift;
  }
  return line;
}

// The line's characters on its row in its colour on its background, blanks between its runs where
// they hide nothing (a line crossing between two numbers stays).
// The blanks between the line's runs where they hide nothing (a line crossing between two numbers
// stays), and beside it on cells no text has taken, where only its background shows.
void find_blanks(const PictureView& v, const std::vector<TextRun>& runs, const std::vector<uint8_t>& taken,
                 TextLine& line) {
  const CellBox& box = v.box;
  const int y0 = runs[line.first].y, y1 = std::min(v.height, y0 + 8);
  line.between.clear();
  line.beside.clear();
  for (size_t r = line.first + 1; r <= line.last; ++r)
    for (int c = line.cols[r - line.first - 1] + static_cast<int>(runs[r - 1].codes.size());
         c < line.cols[r - line.first]; ++c)
      if (blank_beside_text(v, c, line.row, y0, y1, line.bg)) line.between.push_back(c);
  for (const int step : {-1, 1}) {
    int c = step < 0 ? line.cols[0] - 1 : line.end;
    for (; c >= 0 && c < box.cols; c += step) {
      if (taken[static_cast<size_t>(line.row) * box.cols + c] || !blank_beside_text(v, c, line.row, y0, y1, line.bg))
        break;
      line.beside.push_back(c);
    }
    (step < 0 ? line.reach_from : line.reach_to) = std::clamp(c, 0, box.cols - 1);  // the cell that ended it
  }
}

// The line's characters on its row in its colour on its background, with its blanks between runs; the box's
// cells written noted in `cells`.
void write_line(const PictureView& v, const std::vector<TextRun>& runs, const TextLine& line, TermGrid& grid,
                std::vector<uint32_t>& cells) {
  const TextRun& head = runs[line.first];
  const auto put = [&](int c, char32_t ch) {
    TermCell& cell = grid.at(v.box.left + c, v.box.top + line.row);
    cell.bg = static_cast<uint8_t>(line.bg);
    cell.fg = head.colour;
    cell.ch = ch;
    cells.push_back(static_cast<uint32_t>(line.row * v.box.cols + c));
  };
  for (const int c : line.between) put(c, U' ');
  for (size_t r = line.first; r <= line.last; ++r) {
    const int col0 = line.cols[r - line.first];
    for (int k = 0; k < static_cast<int>(runs[r].codes.size()) && col0 + k < v.box.cols; ++k) {
      const auto code = static_cast<uint8_t>(runs[r].codes[static_cast<size_t>(k)]);
      put(col0 + k, code ? cp437_to_unicode(code) : U' ');
    }
  }
}

// The cells a line's pixels lie in, its row, and its background still to be found.
BlockPicture::LineRows cells_under(const PictureView& v, const std::vector<TextRun>& runs, const TextLine& line) {
  const TextRun& head = runs[line.first];
  const TextRun& tail = runs[line.last];
  const int x0 = std::clamp(head.x, 0, v.width - 1);
  const int x1 = std::clamp(tail.x + 8 * static_cast<int>(tail.codes.size()) - 1, 0, v.width - 1);
  const int y0 = std::clamp(head.y, 0, v.height - 1), y1 = std::clamp(head.y + 7, 0, v.height - 1);
  return BlockPicture::LineRows{line.row,
                                v.row_first[static_cast<size_t>(y0)],
                                v.row_last[static_cast<size_t>(y1)],
                                v.col_first[static_cast<size_t>(x0)],
                                v.col_last[static_cast<size_t>(x1)],
                                -1,
                                0,
                                -1};
}

// The runs' places, colours and lengths, which alone decide where the lines go.
std::vector<int> runs_shape(const std::vector<TextRun>& runs) {
  std::vector<int> shape;
  shape.reserve(runs.size() * 4);
  for (const TextRun& r : runs) {
    shape.push_back(r.x);
    shape.push_back(r.y);
    shape.push_back(r.colour);
    shape.push_back(static_cast<int>(r.codes.size()));
  }
  return shape;
}

// The lines laid out again only where the runs moved, came or went (digits rewritten in place keep
// them), and then a line laid out as before keeps what it had; a line's blanks found again only where its
// background or a cell of its row changed, and a line with no cell made again on its row or under its pixels
// is not looked at any further. The box's cells
// the texts are written into are noted in `picture.text_cells`. Where the grid holds what the picture made
// last (`written` given), only the rows where a cell was made again or a line changed are written again (a
// row's cells depend on its own cells and lines alone), the texts' cells of the last frame that the texts no
// longer take put back in blocks; each cell written is noted in `written`.
void place_texts(const PictureView& v, const std::vector<TextRun>& runs, BlockPicture& picture, TermGrid& grid,
                 std::vector<uint8_t>* written) {
  std::vector<uint32_t>& last_cells = picture.text_cells_before;
  last_cells.swap(picture.text_cells);
  picture.text_cells.clear();
  const CellBox& box = v.box;
  bool same = picture.runs_shape.size() == 4 * runs.size();
  for (size_t r = 0; r < runs.size() && same; ++r) {
    const int* was = picture.runs_shape.data() + 4 * r;
    same = was[0] == runs[r].x && was[1] == runs[r].y && was[2] == runs[r].colour &&
           was[3] == static_cast<int>(runs[r].codes.size());
  }
  std::vector<TextLine>& lines = picture.lines;
  std::vector<uint8_t>& taken = picture.taken;
  // The rows whose texts' cells changed hands: those of the lines that came, went or moved.
  std::vector<uint8_t> moved(static_cast<size_t>(box.rows), 0);
  if (!same) {
    std::vector<TextLine> old_lines = std::move(lines);
    const std::vector<BlockPicture::LineRows> old_rows = std::move(picture.line_rows);
    const std::vector<int> old_shape = std::move(picture.runs_shape);
    const std::vector<uint8_t> old_taken = std::move(taken);
    picture.runs_shape = runs_shape(runs);
    const std::vector<int>& new_shape = picture.runs_shape;
    const auto same_run = [&](size_t was, size_t is) {
      return std::equal(old_shape.begin() + static_cast<ptrdiff_t>(4 * was),
                        old_shape.begin() + static_cast<ptrdiff_t>(4 * was + 4),
                        new_shape.begin() + static_cast<ptrdiff_t>(4 * is));
    };
    // The runs before the first that differs are the same, and so is each line laid out of them and of the
    // runs before them alone: every line that ends before the next line's first run, and that run comes before
    // the first that differs. Those lines stand as they stood; the others are laid out again after them.
    const size_t common = std::min(old_shape.size(), new_shape.size()) / 4;
    size_t differs = 0;
    while (differs < common && same_run(differs, differs)) ++differs;
    size_t stand = 0;
    while (stand + 1 < old_lines.size() && old_lines[stand + 1].first < differs) ++stand;
    taken.assign(static_cast<size_t>(box.cols) * box.rows, 0);
    lines.clear();
    picture.line_rows.clear();
    lines.reserve(old_lines.size() + 1);
    picture.line_rows.reserve(old_lines.size() + 1);
    for (size_t n = 0; n < stand; ++n) {
      TextLine& line = old_lines[n];
      for (int c = line.cols[0]; c < line.end; ++c) taken[static_cast<size_t>(line.row) * box.cols + c] = 1;
      line.was = n;
      lines.push_back(std::move(line));
      picture.line_rows.push_back(old_rows[n]);
    }
    const auto is_free = [&](int row, int col, int end) {
      if (row < 0 || row >= box.rows) return false;
      for (int c = col; c < end; ++c)
        if (taken[static_cast<size_t>(row) * box.cols + c]) return false;
      return true;
    };
    // The row of a line: the one its pixels lie on, or the one below or above where another line took that.
    const auto row_of = [&](int y, int col, int end) {
      const int row = static_cast<int>(static_cast<int64_t>(y + 4) * box.rows / v.height);
      if (is_free(row, col, end)) return row;
      if (is_free(row + 1, col, end)) return row + 1;
      return is_free(row - 1, col, end) ? row - 1 : row;
    };
    // Likewise at the end: the runs after the last that differs are the same (their places in the list moved
    // by `shift`), and a line of them alone that starts where the lines laid out again end, and whose row the
    // lines before it leave as it was, stands as it stood.
    const size_t old_runs = old_shape.size() / 4;
    size_t tail = 0;
    while (tail < common && same_run(old_runs - 1 - tail, runs.size() - 1 - tail)) ++tail;
    const size_t tail_from = old_runs - tail;  // in the old list
    const auto shift = static_cast<ptrdiff_t>(runs.size()) - static_cast<ptrdiff_t>(old_runs);
    const auto moved_to = [&](size_t old_run) { return static_cast<size_t>(static_cast<ptrdiff_t>(old_run) + shift); };
    std::vector<uint8_t> whole(stand, 1);  // of each line, whether it stands as it stood
    size_t k = stand;                      // the next line of the frame before that may stand as it stood
    for (size_t i = stand > 0 ? old_lines[stand].first : 0; i < runs.size();) {
      while (k < old_lines.size() && (old_lines[k].first < tail_from || moved_to(old_lines[k].first) < i)) ++k;
      if (k < old_lines.size() && moved_to(old_lines[k].first) == i && old_lines[k].bg >= 0 &&
          row_of(runs[i].y, old_lines[k].cols[0], old_lines[k].end) == old_lines[k].row) {
        const TextLine& was = old_lines[k];
        for (int c = was.cols[0]; c < was.end; ++c) taken[static_cast<size_t>(was.row) * box.cols + c] = 1;
        lines.push_back(std::move(old_lines[k]));  // the one before keeps its first run, the matching goes by it
        TextLine& line = lines.back();
        line.first = moved_to(old_lines[k].first);
        line.last = moved_to(old_lines[k].last);
        line.was = k;
        picture.line_rows.push_back(old_rows[k]);
        whole.push_back(1);
        // What lies between it and the next line is beyond the box, as it was.
        i = k + 1 < old_lines.size() ? moved_to(old_lines[k + 1].first) : runs.size();
        ++k;
        continue;
      }
      TextLine line = lay_out_line(v, runs, i);
      if (line.cols.empty()) continue;
      line.row = row_of(runs[line.first].y, line.cols[0], line.end);
      for (int c = line.cols[0]; c < line.end; ++c) taken[static_cast<size_t>(line.row) * box.cols + c] = 1;
      line.bg = -1;  // its blanks are to be found
      picture.line_rows.push_back(cells_under(v, runs, line));
      lines.push_back(std::move(line));
      whole.push_back(0);
    }
    // A line laid out as it was, whose runs are the same and around which no other line took or left a cell
    // that its blanks were decided on, keeps its blanks and its characters as written (the lines come in the
    // order of their first runs: by row, then column, then colour). Only the others change their rows.
    const auto head = [](const std::vector<int>& s, size_t run) {
      return std::make_tuple(s[4 * run + 1], s[4 * run], s[4 * run + 2]);
    };
    const auto same_runs = [&](const TextLine& was, const TextLine& is) {
      if (was.last - was.first != is.last - is.first) return false;
      for (size_t r = 0; r <= was.last - was.first; ++r)
        if (!same_run(was.first + r, is.first + r)) return false;
      return true;
    };
    const auto same_around = [&](const TextLine& was) {
      const size_t from = static_cast<size_t>(was.row) * box.cols;
      return std::equal(old_taken.begin() + static_cast<ptrdiff_t>(from + was.reach_from),
                        old_taken.begin() + static_cast<ptrdiff_t>(from + was.reach_to + 1),
                        taken.begin() + static_cast<ptrdiff_t>(from + was.reach_from));
    };
    std::vector<uint8_t> kept(old_lines.size(), 0);
    k = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
      TextLine& line = lines[n];
      if (whole[n]) {
        k = line.was + 1;
        if (same_around(line)) {
          kept[line.was] = 1;
        } else {  // its blanks are to be found again
          line.was = std::string::npos;
          line.bg = picture.line_rows[n].bg = -1;
        }
        continue;
      }
      while (k < old_lines.size() && head(old_shape, old_lines[k].first) < head(new_shape, line.first)) ++k;
      if (k == old_lines.size()) continue;
      TextLine& was = old_lines[k];
      if (head(old_shape, was.first) != head(new_shape, line.first) || was.bg < 0 || was.row != line.row ||
          was.end != line.end || was.cols != line.cols || !same_runs(was, line) || !same_around(was))
        continue;
      line.was = k;
      line.bg = picture.line_rows[n].bg = was.bg;
      picture.line_rows[n].reach_from = was.reach_from;
      picture.line_rows[n].reach_to = was.reach_to;
      line.between = std::move(was.between);
      line.beside = std::move(was.beside);
      line.reach_from = was.reach_from;
      line.reach_to = was.reach_to;
      line.codes = std::move(was.codes);
      kept[k++] = 1;
    }
    for (size_t n = 0; n < old_lines.size(); ++n)
      if (!kept[n]) moved[static_cast<size_t>(old_lines[n].row)] = 1;
  }
  // A cell made again among those whose colours a line's blanks were decided on: the cells beside the line and
  // between its runs (and those where its blanks ended), not its characters' own cells.
  const auto reach_changed = [&](const TextLine& line) {
    const uint8_t* dirty = v.dirty.data() + static_cast<size_t>(line.row) * box.cols;
    int c = line.reach_from;
    for (size_t r = line.first; r <= line.last; ++r) {
      const int from = line.cols[r - line.first];
      for (; c < from; ++c)
        if (dirty[c]) return true;
      c = std::max(c, from + static_cast<int>(runs[r].codes.size()));
    }
    for (; c <= line.reach_to; ++c)
      if (dirty[c]) return true;
    return false;
  };
  // The rows with a cell made again.
  std::vector<uint8_t> row_made(static_cast<size_t>(box.rows), 0);
  for (int row = 0; row < box.rows; ++row) {
    const uint8_t* dirty = v.dirty.data() + static_cast<size_t>(row) * box.cols;
    row_made[static_cast<size_t>(row)] = std::find(dirty, dirty + box.cols, 1) != dirty + box.cols;
  }
  // No cell made again under the line's pixels: its background is as the last frame found it.
  const auto none_under = [&](const BlockPicture::LineRows& at) {
    for (int row = at.top; row <= at.bottom; ++row) {
      if (!row_made[static_cast<size_t>(row)]) continue;
      const uint8_t* dirty = v.dirty.data() + static_cast<size_t>(row) * box.cols;
      if (std::find(dirty + at.left, dirty + at.right + 1, 1) != dirty + at.right + 1) return false;
    }
    return true;
  };
  // Nor among those its blanks were decided on: then no text came or went there either (that makes its cells
  // again), and it keeps its background, its blanks and its characters.
  const auto none_made = [&](const BlockPicture::LineRows& at) {
    if (!none_under(at)) return false;
    if (!row_made[static_cast<size_t>(at.row)]) return true;
    const uint8_t* dirty = v.dirty.data() + static_cast<size_t>(at.row) * box.cols;
    return std::find(dirty + at.reach_from, dirty + at.reach_to + 1, 1) == dirty + at.reach_to + 1;
  };
  // The rows to write: every row, or where the grid holds the last frame's cells, those with a cell made again
  // or a text's cell of the last frame that may now be another's, and those of the lines that changed.
  std::vector<uint8_t> rows(static_cast<size_t>(box.rows), written ? 0 : 1);
  if (written) {
    rows = row_made;
    for (int row = 0; row < box.rows; ++row) rows[static_cast<size_t>(row)] |= moved[static_cast<size_t>(row)];
  }
  // A line's characters as they were written last.
  const auto same_codes = [&](const TextLine& line) {
    size_t at = 0;
    for (size_t r = line.first; r <= line.last; ++r) {
      const std::string& codes = runs[r].codes;
      if (line.codes.compare(at, codes.size(), codes) != 0) return false;
      at += codes.size();
    }
    return at == line.codes.size();
  };
  // The backgrounds of the frame before: those of the same lines where the runs are the same, one a line.
  std::vector<BlockPicture::LineBackground> known;
  if (!same) {
    known = std::move(picture.backgrounds);
    picture.backgrounds.assign(lines.size(), BlockPicture::LineBackground{});
  }
  const std::vector<BlockPicture::LineBackground>& before = same ? picture.backgrounds : known;
  for (size_t n = 0; n < lines.size(); ++n) {
    BlockPicture::LineRows& at = picture.line_rows[n];
    if (at.bg >= 0 && none_made(at)) {
      if (!same) picture.backgrounds[n] = known[lines[n].was];
      continue;
    }
    TextLine& line = lines[n];
    const TextRun& head = runs[line.first];
    const TextRun& tail = runs[line.last];
    // The background as the last frame found it where nothing under the line changed.
    const int x_end = tail.x + 8 * static_cast<int>(tail.codes.size());
    int bg = -1;
    if (none_under(at)) {
      const auto is_this = [&](const BlockPicture::LineBackground& k) {
        return k.x0 == head.x && k.x1 == x_end && k.y == head.y && k.colour == head.colour;
      };
      if (n < before.size() && is_this(before[n])) bg = before[n].bg;
      else
        for (const BlockPicture::LineBackground& k : before)
          if (is_this(k)) bg = k.bg;
    }
    if (bg < 0) bg = text_background(v, head.x, x_end, head.y, head.colour);
    picture.backgrounds[n] = BlockPicture::LineBackground{head.x, x_end, head.y, head.colour, bg};
    bool changed = !same_codes(line);
    if (line.bg != bg || reach_changed(line)) {
      line.bg = at.bg = bg;
      find_blanks(v, runs, taken, line);
      at.reach_from = line.reach_from;
      at.reach_to = line.reach_to;
      changed = true;
    }
    if (changed) {
      rows[static_cast<size_t>(line.row)] = 1;
      line.codes.clear();
      for (size_t r = line.first; r <= line.last; ++r) line.codes += runs[r].codes;
    }
  }
  // The last frame's texts' cells on the rows kept stay theirs; on the rows written they are blocks again
  // unless a text takes them anew (the blocks were written already where the grid is written whole).
  for (const uint32_t i : last_cells) {
    if (!rows[i / static_cast<uint32_t>(box.cols)]) {
      picture.text_cells.push_back(i);
    } else if (written) {
      grid.at(box.left + static_cast<int>(i % static_cast<uint32_t>(box.cols)),
              box.top + static_cast<int>(i / static_cast<uint32_t>(box.cols))) = picture.blocks[i];
      (*written)[i] = 1;
    }
  }
  const size_t kept = picture.text_cells.size();
  for (const TextLine& line : lines)
    if (rows[static_cast<size_t>(line.row)]) write_line(v, runs, line, grid, picture.text_cells);
  for (const TextLine& line : lines) {
    if (!rows[static_cast<size_t>(line.row)]) continue;
    for (const int c : line.beside) {
      TermCell& cell = grid.at(box.left + c, box.top + line.row);
      cell.bg = static_cast<uint8_t>(line.bg);
      cell.fg = static_cast<uint8_t>(line.bg);
      cell.ch = U' ';
      picture.text_cells.push_back(static_cast<uint32_t>(line.row * box.cols + c));
    }
  }
  if (written)
    for (size_t k = kept; k < picture.text_cells.size(); ++k) (*written)[picture.text_cells[k]] = 1;
}

}  // namespace

void clear_grid(TermGrid& grid, int cols, int rows) {
  grid.cols = cols;
  grid.rows = rows;
  TermCell blank;
  blank.plain = true;
  grid.cells.assign(static_cast<size_t>(std::max(cols, 0)) * std::max(rows, 0), blank);
}

std::vector<FoundGlyph> find_glyphs(const uint8_t* pixels, int width, int height) {
  std::vector<FoundGlyph> found;
  if (width < 8 || height < 8) return found;
  std::vector<uint64_t> plane_scratch, row_scratch;
  find_glyphs_in(pixels, width, height, 0, 0, width - 8, height - 8, all_colours, plane_scratch, row_scratch, found);
  std::sort(found.begin(), found.end(), glyph_before);
  return found;
}

CellBox fit_box(int cols, int rows, int cell_w, int cell_h) {
  assert(cols > 0 && rows > 0 && cell_w > 0 && cell_h > 0 && "fit_box needs a terminal and a cell size");
  int box_cols = cols, box_rows = rows;
  if (static_cast<int64_t>(cols) * cell_w * 3 > static_cast<int64_t>(rows) * cell_h * 4)
    box_cols = static_cast<int>((static_cast<int64_t>(rows) * cell_h * 4 + cell_w * 3 / 2) / (3 * cell_w));
  else box_rows = static_cast<int>((static_cast<int64_t>(cols) * cell_w * 3 + cell_h * 2) / (4 * cell_h));
  box_cols = std::clamp(box_cols, 1, cols);
  box_rows = std::clamp(box_rows, 1, rows);
  return CellBox{(cols - box_cols) / 2, (rows - box_rows) / 2, box_cols, box_rows};
}

namespace {

// A run of changed pixels on one row: columns x0..x1 (inclusive), and the colours its pixels were or are
// now where the colour changed (bit c for colour c): only their texts can have come or gone.
using ChangedSpan = BlockPicture::ChangedSpan;

// Calls `each` with the rows first..last in order, or only those of them that `rows` marks (bit y % 64 of
// rows[y / 64]) where it is given.
template <typename Each>
void for_rows(int first, int last, const uint64_t* rows, Each each) {
  if (!rows) {
    for (int y = first; y <= last; ++y) each(y);
    return;
  }
  if (first > last) return;
  for (int w = first >> 6; w <= last >> 6; ++w) {
    uint64_t bits = rows[w];
    if (w == first >> 6) bits &= ~0ull << (first & 63);
    if (w == last >> 6) bits &= ~0ull >> (63 - (last & 63));
    for (; bits; bits &= bits - 1) each(w * 64 + __builtin_ctzll(bits));
  }
}

// Changes on one row this many pixels apart or more are two spans: no window sees both.
constexpr int span_gap_pixels = 16;

// Bytes of `eight` that are not zero, as their top bit.
uint64_t nonzero_bytes(uint64_t eight) {
  constexpr uint64_t low = 0x7F7F7F7F7F7F7F7Fu;
  return (((eight & low) + low) | eight) & ~low;
}

// The runs of pixels that changed since the picture was made (`before`), row after row; every row whole
// when there is nothing to compare with. Only rows first_row..last_row are compared, and of them only those
// `rows` marks where it is given (the caller knows the others unchanged); a changed row is read 32 pixels at
// a time, its changed pixels taken from the words that differ.
void changed_spans(const uint8_t* before, const uint8_t* pixels, int width, int height, bool again, int first_row,
                   int last_row, const uint64_t* rows, std::vector<ChangedSpan>& spans) {
  spans.clear();
  if (!again) {
    for (int y = 0; y < height; ++y) spans.push_back(ChangedSpan{y, 0, width - 1, all_colours});
    return;
  }
  for_rows(first_row, last_row, rows, [&](int y) {
    const uint8_t* a = before + static_cast<size_t>(y) * width;
    const uint8_t* b = pixels + static_cast<size_t>(y) * width;
    if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) return;
    int start = -1, changed = -1;  // the span being gathered and its last changed pixel
    unsigned colours = 0;
    const auto take = [&](int x) {
      if (start < 0) {
        start = x;
      } else if (x - changed >= span_gap_pixels) {
        spans.push_back(ChangedSpan{y, start, changed, colours});
        start = x;
        colours = 0;
      }
      changed = x;
      const unsigned was = a[x] & 0x0F, is = b[x] & 0x0F;
      if (was != is) colours |= (1u << was) | (1u << is);
    };
    int x = 0;
    for (; x + 32 <= width; x += 32) {
      uint64_t was[4], is[4];
      std::memcpy(was, a + x, 32);
      std::memcpy(is, b + x, 32);
      if (((was[0] ^ is[0]) | (was[1] ^ is[1]) | (was[2] ^ is[2]) | (was[3] ^ is[3])) == 0) continue;
      for (int k = 0; k < 4; ++k)
        for (uint64_t bytes = nonzero_bytes(was[k] ^ is[k]); bytes; bytes &= bytes - 1)
          take(x + 8 * k + __builtin_ctzll(bytes) / 8);
    }
    for (; x < width; ++x)
      if (a[x] != b[x]) take(x);
    spans.push_back(ChangedSpan{y, start, changed, colours});
  });
}

// Window positions (inclusive) whose texts of some colours (bit c for colour c) are looked for again: a
// window's text of a colour depends only on where that colour is in and around it.
struct Zone {
  int x0, y0, x1, y1;
  unsigned colours;
  bool holds(const FoundGlyph& g) const {
    return g.y >= y0 && g.y <= y1 && g.x >= x0 && g.x <= x1 && ((colours >> g.colour) & 1);
  }
  bool meets(const Zone& z) const { return x0 <= z.x1 && z.x0 <= x1 && y0 <= z.y1 && z.y0 <= y1; }
  void take(const Zone& z) {
    x0 = std::min(x0, z.x0), y0 = std::min(y0, z.y0);
    x1 = std::max(x1, z.x1), y1 = std::max(y1, z.y1);
    colours |= z.colours;
  }
};

// Where a window of the font could see a changed pixel (it reads one pixel around itself): the windows
// of each span, gathered into rectangles until no two of them meet, so that every window is searched
// once and changes far apart on the same rows are searched apart.
std::vector<Zone> search_zones(const std::vector<ChangedSpan>& spans) {
  std::vector<Zone> zones;
  for (const ChangedSpan& s : spans) {
    const Zone z{s.x0 - 9, s.y - 9, s.x1 + 1, s.y + 1, s.colours};
    bool taken = false;
    for (size_t k = zones.size(); k-- > 0 && !taken;)
      if (zones[k].meets(z)) zones[k].take(z), taken = true;
    if (!taken) zones.push_back(z);
  }
  // A zone grown into another is one with it.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < zones.size(); ++i)
      for (size_t j = i + 1; j < zones.size();)
        if (zones[i].meets(zones[j])) {
          zones[i].take(zones[j]);
          zones.erase(zones.begin() + static_cast<ptrdiff_t>(j));
          merged = true;
        } else {
          ++j;
        }
  }
  return zones;
}

// Which of the box's cells are made again in this frame.
struct CellMap {
  const BlockPicture& picture;
  std::vector<uint8_t>& dirty;  // [row * cols + col], the picture's memory for it
  CellMap(BlockPicture& p, bool all) : picture(p), dirty(p.cells_made) {
    dirty.assign(static_cast<size_t>(p.box.cols) * p.box.rows, all ? 1 : 0);
  }
  void mark(int x0, int y0, int x1, int y1) {  // inclusive pixels
    for (int r = picture.row_first[static_cast<size_t>(y0)]; r <= picture.row_last[static_cast<size_t>(y1)]; ++r)
      for (int c = picture.col_first[static_cast<size_t>(x0)]; c <= picture.col_last[static_cast<size_t>(x1)]; ++c)
        dirty[static_cast<size_t>(r) * picture.box.cols + c] = 1;
  }
};

// The glyph's pixels set to `on` (0 or 1) in the texts' pixels, eight at a time: a row's font byte spread
// over the eight bytes (its top bit the leftmost pixel), each byte 1 where the glyph has its pixel.
void mark_text_pixels(BlockPicture& picture, const FoundGlyph& g, uint8_t on) {
  constexpr uint64_t ones = 0x0101010101010101u;
  uint8_t* row = picture.text_pixels.data() + static_cast<size_t>(g.y) * picture.width + g.x;
  for (int r = 0; r < 8; ++r, row += picture.width) {
    const uint64_t bit_of_byte = (font8x8[g.code][r] * ones) & 0x0102040810204080u;
    const uint64_t glyph = ((bit_of_byte + ones * 0x7F) >> 7) & ones;
    uint64_t eight = 0;
    std::memcpy(&eight, row, 8);
    eight = on ? eight | glyph : eight & ~(glyph * 0xFF);
    std::memcpy(row, &eight, 8);
  }
}

// Sorts a list of texts (or their places): a short one (a frame's, mostly in order already, colour after
// colour) by inserting each where it belongs, which is little code to fetch after the sleep between frames.
template <typename T, typename Before>
void sort_texts(std::vector<T>& list, Before before) {
  if (list.size() > 64) {
    std::sort(list.begin(), list.end(), before);
    return;
  }
  for (size_t i = 1; i < list.size(); ++i) {
    const T item = list[i];
    size_t j = i;
    for (; j > 0 && before(item, list[j - 1]); --j) list[j] = list[j - 1];
    list[j] = item;
  }
}

// Asks for bytes `from`..`to`-1 (from < to), to be read soon.
void prefetch_bytes(const uint8_t* from, const uint8_t* to) {
  for (const uint8_t* at = from; at < to; at += 64) __builtin_prefetch(at);
  __builtin_prefetch(to - 1);
}

// Asks for pixels x0..x1-1 (x0 < x1) of rows y0..y1-1 of a picture `width` wide, to be read soon.
void prefetch_rows(const uint8_t* picture, int width, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = picture + static_cast<size_t>(y) * width;
    prefetch_bytes(row + x0, row + x1);
  }
}

bool overlap(const FoundGlyph& a, const FoundGlyph& b) { return std::abs(a.x - b.x) < 8 && std::abs(a.y - b.y) < 8; }

// The texts found again in the zones, the others kept. Only the texts that left or came (a text found
// again as it was changes nothing) change the texts' pixels and mark the cells they cover.
void update_texts(BlockPicture& picture, const uint8_t* pixels, const std::vector<Zone>& zones, CellMap& cells) {
  if (zones.empty()) return;
  std::vector<FoundGlyph>& glyphs = picture.glyphs;
  std::vector<size_t>& again = picture.texts_again;
  std::vector<FoundGlyph>&now = picture.texts_now, &left = picture.texts_left, &came = picture.texts_came;
  again.clear(), now.clear(), left.clear(), came.clear();
  // What the search reads and the texts that come or go change, asked for at once: the glyphs' table and
  // mostly rows far from the processor's caches (rows that no comparison read), which then come in side by side
  // while the texts' lists are gone through, rather than one after another as they are read.
  const auto* table = reinterpret_cast<const uint8_t*>(&glyph_table());
  prefetch_bytes(table, table + sizeof(GlyphTable));
  const int width = picture.width, height = picture.height;
  for (const Zone& z : zones) {
    // A window reads one pixel around itself; a text's pixels lie inside its window.
    prefetch_rows(pixels, width, std::max(z.x0 - 1, 0), std::max(z.y0 - 1, 0), std::min(z.x1 + 9, width),
                  std::min(z.y1 + 9, height));
    prefetch_rows(picture.text_pixels.data(), width, std::max(z.x0, 0), std::max(z.y0, 0), std::min(z.x1 + 8, width),
                  std::min(z.y1 + 8, height));
  }
  // The texts found in the zones before, by their places in the list: those on a zone's rows (the list is
  // sorted by row) that it holds. No two zones meet, so no text is in two.
  for (const Zone& z : zones) {
    const FoundGlyph from{INT_MIN, z.y0, 0, 0};
    for (auto g = std::lower_bound(glyphs.begin(), glyphs.end(), from, glyph_before); g != glyphs.end() && g->y <= z.y1;
         ++g)
      if (z.holds(*g)) again.push_back(static_cast<size_t>(g - glyphs.begin()));
  }
  if (zones.size() > 1) sort_texts(again, [](size_t a, size_t b) { return a < b; });
  for (const Zone& z : zones)
    find_glyphs_in(pixels, picture.width, picture.height, z.x0, z.y0, z.x1, z.y1, z.colours, picture.plane_scratch,
                   picture.row_scratch, now);
  sort_texts(now, glyph_before);
  // Both lists sorted: a place and colour in both with the same code is the text as it was.
  bool same_places = again.size() == now.size();
  for (size_t i = 0, j = 0; i < again.size() || j < now.size();) {
    const FoundGlyph* was = i < again.size() ? &glyphs[again[i]] : nullptr;
    if (j == now.size() || (was && glyph_before(*was, now[j]))) {
      left.push_back(*was), ++i;
      same_places = false;
    } else if (!was || glyph_before(now[j], *was)) {
      came.push_back(now[j++]);
      same_places = false;
    } else {
      if (was->code != now[j].code) left.push_back(*was), came.push_back(now[j]);
      ++i, ++j;
    }
  }
  for (const FoundGlyph& g : left) {
    mark_text_pixels(picture, g, 0);
    cells.mark(g.x, g.y, g.x + 7, g.y + 7);
  }
  for (const FoundGlyph& g : came) {
    mark_text_pixels(picture, g, 1);
    cells.mark(g.x, g.y, g.x + 7, g.y + 7);
  }
  if (same_places) {
    // Mostly the texts stand where they stood (digits rewritten in place): only their codes change.
    for (size_t k = 0; k < again.size(); ++k) glyphs[again[k]].code = now[k].code;
  } else {
    // Only the part of the list from the first text looked for again or found to the last changes (before and
    // after it the texts are kept, and lie before and after every text found): its texts not found again and
    // those found, in order, in its place.
    size_t from = glyphs.size(), to = 0;
    if (!again.empty()) from = again.front(), to = again.back() + 1;
    if (!now.empty()) {
      const auto place = [&](const FoundGlyph& g) {
        return static_cast<size_t>(std::lower_bound(glyphs.begin(), glyphs.end(), g, glyph_before) - glyphs.begin());
      };
      from = std::min(from, place(now.front()));
      to = std::max(to, place(now.back()));
    }
    std::vector<FoundGlyph>& merged = picture.texts_merged;
    merged.clear();
    size_t j = 0;
    const auto up_to = [&](const FoundGlyph& g) {
      for (; j < now.size() && glyph_before(now[j], g); ++j) merged.push_back(now[j]);
    };
    size_t i = from;
    for (const size_t a : again) {
      for (; i < a; ++i) up_to(glyphs[i]), merged.push_back(glyphs[i]);
      i = a + 1;
    }
    for (; i < to; ++i) up_to(glyphs[i]), merged.push_back(glyphs[i]);
    merged.insert(merged.end(), now.begin() + static_cast<ptrdiff_t>(j), now.end());
    const auto at = glyphs.begin() + static_cast<ptrdiff_t>(from);
    if (merged.size() == to - from) {
      std::copy(merged.begin(), merged.end(), at);
    } else {
      glyphs.erase(at, glyphs.begin() + static_cast<ptrdiff_t>(to));
      glyphs.insert(glyphs.begin() + static_cast<ptrdiff_t>(from), merged.begin(), merged.end());
    }
  }
  // The texts that stay are marked again where one that left overlapped them (the texts sorted by row:
  // those within seven rows of it, from a place that only moves on, as those that left are sorted too).
  auto start = glyphs.begin();
  if (!left.empty())
    start = std::lower_bound(glyphs.begin(), glyphs.end(), FoundGlyph{0, left[0].y - 7, 0, 0}, glyph_before);
  for (const FoundGlyph& l : left) {
    while (start != glyphs.end() && start->y < l.y - 7) ++start;
    for (auto g = start; g != glyphs.end() && g->y <= l.y + 7; ++g)
      if (overlap(*g, l)) mark_text_pixels(picture, *g, 1);
  }
}

// The marked cells in blocks again, with the texts' pixels left out (they are written as characters),
// and the colours of their pixel rows; every cell of the box into the grid, or, where the grid holds what the
// picture made last (`written` given), only the cells made again, each noted in `written`.
void update_blocks(BlockPicture& picture, const uint8_t* pixels, const CellBox& box, const CellMap& cells,
                   TermGrid& grid, std::vector<uint8_t>* written) {
  const int width = picture.width, height = picture.height;
  const uint8_t* skip = picture.text_pixels.data();
  for (int row = 0; row < box.rows; ++row) {
    TermCell* out = &grid.at(box.left, box.top + row);
    for (int col = 0; col < box.cols; ++col) {
      const size_t i = static_cast<size_t>(row) * box.cols + col;
      if (cells.dirty[i]) {
        int y0, y1;
        span(row, box.rows, height, y0, y1);
        picture.blocks[i] = block_cell(pixels, skip, width, height, box, picture.quadrants, col, row,
                                       picture.row_colours.data() + static_cast<size_t>(col) * height + y0, 1);
        if (written) {
          out[col] = picture.blocks[i];
          (*written)[i] = 1;
        }
      }
    }
    if (!written) std::copy_n(picture.blocks.data() + static_cast<size_t>(row) * box.cols, box.cols, out);
  }
}

}  // namespace

void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, int first_row, int last_row) {
  update_block_picture(picture, pixels, width, height, box, quadrants, grid, nullptr, first_row, last_row);
}

void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, const uint8_t* before, int first_row, int last_row) {
  update_block_picture(picture, pixels, width, height, box, quadrants, grid, before, first_row, last_row, nullptr);
}

void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, const uint8_t* before, int first_row, int last_row,
                          std::vector<uint8_t>* written, const uint64_t* rows) {
  assert(pixels && width > 0 && height > 0 && "block_picture needs a picture");
  assert(box.left >= 0 && box.top >= 0 && box.cols > 0 && box.rows > 0 && box.left + box.cols <= grid.cols &&
         box.top + box.rows <= grid.rows && "block_picture: the box lies inside the grid");
  const size_t size = static_cast<size_t>(width) * height;
  const bool again = picture.width == width && picture.height == height && picture.quadrants == quadrants &&
                     picture.box.cols == box.cols && picture.box.rows == box.rows &&
                     (before ? picture.made : picture.pixels.size() == size);
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, height - 1);
  // The grid holds what this picture made last only where the box stands where it stood.
  const bool in_place = again && picture.box.left == box.left && picture.box.top == box.top;
  if (written) written->assign(static_cast<size_t>(box.cols) * box.rows, 0);
  if (!again) {
    picture = BlockPicture{};
    picture.made = true;
    picture.width = width;
    picture.height = height;
    picture.quadrants = quadrants;
    picture.text_pixels.assign(size, 0);
    picture.blocks.assign(static_cast<size_t>(box.cols) * box.rows, TermCell{});
    picture.row_colours.assign(static_cast<size_t>(height) * box.cols, 0);
    cells_of_pixels(box.cols, width, picture.col_first, picture.col_last);
    cells_of_pixels(box.rows, height, picture.row_first, picture.row_last);
  }
  picture.box = box;
  std::vector<ChangedSpan>& spans = picture.spans;
  changed_spans(before ? before : picture.pixels.data(), pixels, width, height, again, first_row, last_row, rows,
                spans);
  // The cells to make again: those with changed pixels and those a text appears in or leaves.
  CellMap cells(picture, !again || (written && !in_place));
  if (again)
    for (const ChangedSpan& s : spans) cells.mark(s.x0, s.y, s.x1, s.y);
  update_texts(picture, pixels, search_zones(spans), cells);
  if (before) {
    picture.pixels.clear();  // the caller keeps it: a later frame without it starts anew
  } else if (!again) {
    picture.pixels.assign(pixels, pixels + size);
  } else if (!rows && first_row <= last_row) {
    std::copy(pixels + static_cast<size_t>(first_row) * width, pixels + static_cast<size_t>(last_row + 1) * width,
              picture.pixels.begin() + static_cast<ptrdiff_t>(first_row) * width);
  } else {
    for_rows(first_row, last_row, rows, [&](int y) {
      std::copy_n(pixels + static_cast<size_t>(y) * width, width,
                  picture.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    });
  }
  update_blocks(picture, pixels, box, cells, grid, written);
  const PictureView view{pixels,
                         picture.text_pixels.data(),
                         width,
                         height,
                         box,
                         picture.row_colours.data(),
                         cells.dirty,
                         picture.col_first,
                         picture.col_last,
                         picture.row_first,
                         picture.row_last};
  text_runs(picture.glyphs, picture.runs);
  place_texts(view, picture.runs, picture, grid, written);
}

void block_picture(const uint8_t* pixels, int width, int height, const CellBox& box, bool quadrants, TermGrid& grid) {
  BlockPicture picture;
  update_block_picture(picture, pixels, width, height, box, quadrants, grid);
}

void append_sixel(std::string& out, const uint8_t* pixels, int width, int height, int out_w, int out_h,
                  const uint32_t palette[16]) {
  append_sixel(out, pixels, width, height, out_w, out_h, SixelPart{0, 0, out_w, out_h}, palette);
}

void append_sixel(std::string& out, const uint8_t* pixels, int width, int height, int out_w, int out_h,
                  const SixelPart& part, const uint32_t palette[16]) {
  assert(pixels && width > 0 && height > 0 && out_w > 0 && out_h > 0 && "append_sixel needs a picture");
  assert(part.x0 >= 0 && part.y0 >= 0 && part.x1 <= out_w && part.y1 <= out_h && part.x0 < part.x1 &&
         part.y0 < part.y1 && "append_sixel: the part lies in the scaled picture");
  const int part_w = part.x1 - part.x0, part_h = part.y1 - part.y0;
  // P2 = 1: pixels of no colour keep what is there (every pixel here has one).
  out += "\x1bP0;1;0q\"1;1;" + std::to_string(part_w) + ";" + std::to_string(part_h);
  for (int c = 0; c < 16; ++c) {
    const uint32_t rgb = palette[c];
    const auto pct = [](uint32_t v) { return std::to_string((v * 100 + 127) / 255); };
    out += "#" + std::to_string(c) + ";2;" + pct((rgb >> 16) & 0xFF) + ";" + pct((rgb >> 8) & 0xFF) + ";" +
           pct(rgb & 0xFF);
  }
  std::vector<int> source_x(static_cast<size_t>(part_w));
  for (int x = 0; x < part_w; ++x)
    source_x[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(part.x0 + x) * width / out_w);
  std::vector<uint8_t> band(static_cast<size_t>(part_w) * 6);
  for (int top = 0; top < part_h; top += 6) {
    const int lines = std::min(6, part_h - top);
    bool used[16]{};
    for (int r = 0; r < lines; ++r) {
      const int sy = static_cast<int>(static_cast<int64_t>(part.y0 + top + r) * height / out_h);
      for (int x = 0; x < part_w; ++x) {
        const uint8_t c = pixels[static_cast<size_t>(sy) * width + source_x[static_cast<size_t>(x)]] & 0x0F;
        band[static_cast<size_t>(r) * part_w + x] = c;
        used[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) continue;
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(c);
      // Each column's six bits, run-length coded; a run of nothing at the end of the line is left out.
      int run = 0;
      char run_char = 0;
      const auto flush = [&]() {
        if (run == 0) return;
        if (run > 3) out += "!" + std::to_string(run) + run_char;
        else out.append(static_cast<size_t>(run), run_char);
      };
      int pending_blank = 0;
      for (int x = 0; x < part_w; ++x) {
        unsigned bits = 0;
        for (int r = 0; r < lines; ++r)
          if (band[static_cast<size_t>(r) * part_w + x] == c) bits |= 1u << r;
        const char sixel = static_cast<char>(63 + bits);
        if (bits == 0) {
          ++pending_blank;
          continue;
        }
        if (pending_blank > 0) {
          flush();
          run = pending_blank;
          run_char = '?';
          pending_blank = 0;
        }
        if (run > 0 && run_char == sixel) {
          ++run;
        } else {
          flush();
          run = 1;
          run_char = sixel;
        }
      }
      flush();
    }
    out += '-';
  }
  out += "\x1b\\";
}

std::vector<SixelPart> changed_cells(const uint8_t* before, const uint8_t* after, int width, int height, int out_w,
                                     int out_h, int cell_w, int cell_h, int first_row, int last_row,
                                     const uint64_t* rows) {
  assert(before && after && width > 0 && height > 0 && out_w > 0 && out_h > 0 && cell_w > 0 && cell_h > 0 &&
         "changed_cells needs two pictures and a cell size");
  // Per source row, the columns that changed (first > last: none).
  std::vector<int> first(static_cast<size_t>(height), width), last(static_cast<size_t>(height), -1);
  for_rows(std::max(first_row, 0), std::min(last_row, height - 1), rows, [&](int y) {
    const uint8_t* a = before + static_cast<size_t>(y) * width;
    const uint8_t* b = after + static_cast<size_t>(y) * width;
    if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) return;
    first[static_cast<size_t>(y)] = first_change(a, b, width);
    last[static_cast<size_t>(y)] = last_change(a, b, width);
  });
  // Per cell row of the scaled picture, the scaled columns its rows show changed.
  const int cell_rows = (out_h + cell_h - 1) / cell_h;
  std::vector<int> from(static_cast<size_t>(cell_rows), out_w), to(static_cast<size_t>(cell_rows), 0);
  for (int y = 0; y < out_h; ++y) {
    const size_t sy = static_cast<size_t>(static_cast<int64_t>(y) * height / out_h);
    if (last[sy] < 0) continue;
    // Scaled column x shows source column x * width / out_w: the span of those that show the changed ones.
    const int x0 = static_cast<int>((static_cast<int64_t>(first[sy]) * out_w + width - 1) / width);
    const int x1 = static_cast<int>((static_cast<int64_t>(last[sy] + 1) * out_w + width - 1) / width);
    const size_t row = static_cast<size_t>(y / cell_h);
    from[row] = std::min(from[row], x0);
    to[row] = std::max(to[row], std::min(x1, out_w));
  }
  std::vector<SixelPart> parts;
  for (int row = 0; row < cell_rows;) {
    if (to[static_cast<size_t>(row)] <= from[static_cast<size_t>(row)]) {
      ++row;
      continue;
    }
    int x0 = out_w, x1 = 0;
    const int top = row;
    for (; row < cell_rows && to[static_cast<size_t>(row)] > from[static_cast<size_t>(row)]; ++row) {
      x0 = std::min(x0, from[static_cast<size_t>(row)]);
      x1 = std::max(x1, to[static_cast<size_t>(row)]);
    }
    x0 = x0 / cell_w * cell_w;
    x1 = std::min(out_w, (x1 + cell_w - 1) / cell_w * cell_w);
    parts.push_back(SixelPart{x0, top * cell_h, x1, std::min(out_h, row * cell_h)});
  }
  return parts;
}

}  // namespace platform
