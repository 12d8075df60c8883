// Pictures for a text terminal: block characters with the texts found in the picture, and sixel images.
#include "platform/termpicture.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/fonts.h"

namespace platform {

// This module keeps no state: every picture is made from its arguments alone.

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

// The printable ASCII glyphs by their pixels (the first code of a shape wins).
const std::unordered_map<uint64_t, uint8_t>& glyph_table() {
  static const std::unordered_map<uint64_t, uint8_t> table = [] {
    std::unordered_map<uint64_t, uint8_t> t;
    for (int code = 33; code <= 126; ++code) {
      // '_' is left out: its one full row is any horizontal line.
      const uint64_t key = glyph_key(static_cast<uint8_t>(code));
      if (key != 0 && code != '_') t.emplace(key, static_cast<uint8_t>(code));
    }
    return t;
  }();
  return table;
}

// The pixel counts per colour of a rectangle, leaving out the pixels marked in `skip` (the texts).
struct Histogram {
  int count[16]{};
  void add(const uint8_t* pixels, const uint8_t* skip, int width, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        if (!skip[i]) ++count[pixels[i] & 0x0F];
      }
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

bool any_of_colour(const uint8_t* pixels, const uint8_t* skip, int width, int x0, int y0, int x1, int y1,
                   int colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (!skip[i] && (pixels[i] & 0x0F) == colour) return true;
    }
  return false;
}

// The pixel span of cell `i` of `n` over `size` pixels: never empty.
void span(int i, int n, int size, int& from, int& to) {
  from = static_cast<int>(static_cast<int64_t>(i) * size / n);
  to = static_cast<int>(static_cast<int64_t>(i + 1) * size / n);
  if (from >= size) from = size - 1;
  if (to <= from) to = from + 1;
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
  const auto& table = glyph_table();
  // Each colour's pixels as rows of bits (bit x of a row is pixel x), with a clear word on either side
  // so that every window of the picture can be read without a bound check.
  const int words = (width + 63) / 64 + 2;  // word 0 and the last one stay clear
  std::vector<uint64_t> planes;
  const auto row_of = [&](int colour, int y) {
    return planes.data() + (static_cast<size_t>(colour) * height + y) * words;
  };
  planes.assign(static_cast<size_t>(16) * height * words, 0);
  bool present[16]{};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int c = pixels[static_cast<size_t>(y) * width + x] & 0x0F;
      present[c] = true;
      row_of(c, y)[1 + (x >> 6)] |= uint64_t{1} << (x & 63);
    }
  // Bits x..x+7 of a row (bit 0 the pixel at x); x may be -1.
  const auto byte_at = [&](const uint64_t* row, int x) -> unsigned {
    const int bit = x + 64;  // counted from word 0
    const int w = bit >> 6, b = bit & 63;
    const uint64_t v = b == 0 ? row[w] : (row[w] >> b) | (row[w + 1] << (64 - b));
    return static_cast<unsigned>(v & 0xFF);
  };
  const auto bit_at = [&](const uint64_t* row, int x) -> bool {
    const int bit = x + 64;
    return (row[bit >> 6] >> (bit & 63)) & 1;
  };
  // Per row, the pixels x whose neighbourhood x-1..x+8 holds the colour: no window at x may lie just
  // below or above that row.
  const auto spread = [&](const uint64_t* row, uint64_t* out, int from, int to) {
    // out[x] = any of row[x+from .. x+to], from >= -1: the row shifted by each step and or'ed.
    for (int w = 0; w < words; ++w) {
      uint64_t v = 0;
      for (int d = from; d <= to; ++d) {
        if (d < 0) v |= (row[w] << 1) | (w > 0 ? row[w - 1] >> 63 : 0);
        else if (d == 0) v |= row[w];
        else v |= (row[w] >> d) | (w + 1 < words ? row[w + 1] << (64 - d) : 0);
      }
      out[w] = v;
    }
  };
  std::vector<uint64_t> near(static_cast<size_t>(height + 2) * words);  // row -1 .. height, each spread
  std::vector<uint64_t> any(static_cast<size_t>(words)), inside(static_cast<size_t>(words));
  for (int colour = 0; colour < 16; ++colour) {
    if (!present[colour]) continue;
    const auto near_row = [&](int y) { return near.data() + static_cast<size_t>(y + 1) * words; };
    std::fill(near.begin(), near.end(), 0);
    for (int y = 0; y < height; ++y) spread(row_of(colour, y), near_row(y), -1, 8);
    for (int y = 0; y + 8 <= height; ++y) {
      // The windows holding the colour at all.
      std::fill(any.begin(), any.end(), 0);
      for (int r = 0; r < 8; ++r) {
        const uint64_t* row = row_of(colour, y + r);
        for (int w = 0; w < words; ++w) any[static_cast<size_t>(w)] |= row[w];
      }
      spread(any.data(), inside.data(), 0, 7);
      const uint64_t* above = near_row(y - 1);
      const uint64_t* below = near_row(y + 8 < height ? y + 8 : -1);
      for (int w = 1; w < words - 1; ++w) {
        uint64_t candidates = inside[static_cast<size_t>(w)] & ~(above[w] | (y + 8 < height ? below[w] : 0));
        while (candidates) {
          const int b = __builtin_ctzll(candidates);
          candidates &= candidates - 1;
          const int x = (w - 1) * 64 + b;
          if (x + 8 > width) break;
          uint64_t key = 0;
          bool full_row = false;
          for (int r = 0; r < 8; ++r) {
            const unsigned bits = byte_at(row_of(colour, y + r), x);
            full_row = full_row || bits == 0xFF;
            key = (key << 8) | bits;
          }
          if (key == 0 || full_row) continue;
          const auto hit = table.find(key);
          if (hit == table.end()) continue;
          bool runs_on = false;
          for (int r = 0; r < 8 && !runs_on; ++r) {
            const uint8_t row = font8x8[hit->second][r];
            runs_on = ((row & 0x80) && bit_at(row_of(colour, y + r), x - 1)) ||
                      ((row & 0x01) && bit_at(row_of(colour, y + r), x + 8));
          }
          if (!runs_on) found.push_back(FoundGlyph{x, y, hit->second, static_cast<uint8_t>(colour)});
        }
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const FoundGlyph& a, const FoundGlyph& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return found;
}

CellBox fit_box(int cols, int rows, int cell_w, int cell_h) {
  assert(cols > 0 && rows > 0 && cell_w > 0 && cell_h > 0 && "fit_box needs a terminal and a cell size");
  int box_cols = cols, box_rows = rows;
  if (static_cast<int64_t>(cols) * cell_w * 3 > static_cast<int64_t>(rows) * cell_h * 4)
    box_cols = static_cast<int>((static_cast<int64_t>(rows) * cell_h * 4 + cell_w * 3 / 2) / (3 * cell_w));
  else
    box_rows = static_cast<int>((static_cast<int64_t>(cols) * cell_w * 3 + cell_h * 2) / (4 * cell_h));
  box_cols = std::clamp(box_cols, 1, cols);
  box_rows = std::clamp(box_rows, 1, rows);
  return CellBox{(cols - box_cols) / 2, (rows - box_rows) / 2, box_cols, box_rows};
}

void block_picture(const uint8_t* pixels, int width, int height, const CellBox& box, bool quadrants, TermGrid& grid) {
  assert(pixels && width > 0 && height > 0 && "block_picture needs a picture");
  assert(box.left >= 0 && box.top >= 0 && box.cols > 0 && box.rows > 0 && box.left + box.cols <= grid.cols &&
         box.top + box.rows <= grid.rows && "block_picture: the box lies inside the grid");
  // The texts first: their pixels are written as characters, not as blocks.
  const std::vector<FoundGlyph> glyphs = find_glyphs(pixels, width, height);
  std::vector<uint8_t> text_pixels(static_cast<size_t>(width) * height, 0);
  for (const FoundGlyph& g : glyphs)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (font8x8[g.code][r] & (0x80 >> c)) text_pixels[static_cast<size_t>(g.y + r) * width + g.x + c] = 1;
  const uint8_t* skip = text_pixels.data();
  for (int row = 0; row < box.rows; ++row) {
    int y0, y1;
    span(row, box.rows, height, y0, y1);
    const int ym = y1 - y0 >= 2 ? (y0 + y1) / 2 : y1;
    for (int col = 0; col < box.cols; ++col) {
      int x0, x1;
      span(col, box.cols, width, x0, x1);
      const int xm = x1 - x0 >= 2 ? (x0 + x1) / 2 : x1;
      Histogram h;
      h.add(pixels, skip, width, x0, y0, x1, y1);
      int bg = h.most();
      int fg = h.ink(bg);
      unsigned parts = 0;
      if (fg >= 0) {
        if (quadrants) {
          const bool wide = xm < x1, tall = ym < y1;
          parts |= any_of_colour(pixels, skip, width, x0, y0, xm, ym, fg) ? 1u : 0u;
          parts |= (wide ? any_of_colour(pixels, skip, width, xm, y0, x1, ym, fg) : (parts & 1)) ? 2u : 0u;
          parts |= (tall ? any_of_colour(pixels, skip, width, x0, ym, xm, y1, fg) : (parts & 1)) ? 4u : 0u;
          parts |= (wide && tall ? any_of_colour(pixels, skip, width, xm, ym, x1, y1, fg) : (parts & (wide ? 4u : 2u)))
                       ? 8u : 0u;
        } else {
          parts |= any_of_colour(pixels, skip, width, x0, y0, x1, ym, fg) ? 1u : 0u;
          parts |= (ym < y1 ? any_of_colour(pixels, skip, width, x0, ym, x1, y1, fg) : (parts & 1)) ? 2u : 0u;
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
      grid.at(box.left + col, box.top + row) = cell;
    }
  }
  // The texts: runs of characters on one row in one colour, at most one blank apart (0 marks a blank).
  struct TextRun {
    int x, y;
    uint8_t colour;
    std::vector<uint8_t> codes;
  };
  std::vector<TextRun> runs;
  for (size_t i = 0; i < glyphs.size();) {
    TextRun run{glyphs[i].x, glyphs[i].y, glyphs[i].colour, {}};
    int last_x = run.x - 8;
    for (; i < glyphs.size(); ++i) {
      const FoundGlyph& g = glyphs[i];
      if (g.y != run.y || g.colour != run.colour || (g.x - last_x != 8 && g.x - last_x != 16)) break;
      if (g.x - last_x == 16) run.codes.push_back(0);
      run.codes.push_back(g.code);
      last_x = g.x;
    }
    runs.push_back(std::move(run));
  }
  // Each run from the cell where it starts; lines closer than the cells are high would fall on one row:
  // a run whose cells another run has taken moves to the row below, or else above, when that is free.
  std::vector<uint8_t> taken(static_cast<size_t>(box.cols) * box.rows, 0);
  const auto is_free = [&](int row, int col, int n) {
    if (row < 0 || row >= box.rows) return false;
    for (int c = col; c < col + n; ++c)
      if (taken[static_cast<size_t>(row) * box.cols + c]) return false;
    return true;
  };
  for (const TextRun& run : runs) {
    int row = static_cast<int>(static_cast<int64_t>(run.y + 4) * box.rows / height);
    const int col = static_cast<int>(static_cast<int64_t>(run.x) * box.cols / width);
    const int n = std::min(static_cast<int>(run.codes.size()), box.cols - col);
    if (n <= 0) continue;
    if (!is_free(row, col, n)) {
      if (is_free(row + 1, col, n)) ++row;
      else if (is_free(row - 1, col, n)) --row;
    }
    int cy0, cy1;
    span(row, box.rows, height, cy0, cy1);
    for (int k = 0; k < n; ++k) {
      int cx0, cx1;
      span(col + k, box.cols, width, cx0, cx1);
      Histogram h;
      h.add(pixels, skip, width, cx0, cy0, cx1, cy1);
      const int bg = h.most(run.colour);
      TermCell& cell = grid.at(box.left + col + k, box.top + row);
      cell.bg = static_cast<uint8_t>(bg < 0 ? (run.colour == 0 ? 7 : 0) : bg);
      cell.fg = run.colour;
      cell.ch = run.codes[static_cast<size_t>(k)] ? cp437_to_unicode(run.codes[static_cast<size_t>(k)]) : U' ';
      taken[static_cast<size_t>(row) * box.cols + col + k] = 1;
    }
  }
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
                                     int out_h, int cell_w, int cell_h) {
  assert(before && after && width > 0 && height > 0 && out_w > 0 && out_h > 0 && cell_w > 0 && cell_h > 0 &&
         "changed_cells needs two pictures and a cell size");
  // Per source row, the columns that changed (first > last: none).
  std::vector<int> first(static_cast<size_t>(height), width), last(static_cast<size_t>(height), -1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = before + static_cast<size_t>(y) * width;
    const uint8_t* b = after + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      if (a[x] != b[x]) {
        first[static_cast<size_t>(y)] = std::min(first[static_cast<size_t>(y)], x);
        last[static_cast<size_t>(y)] = x;
      }
  }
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
