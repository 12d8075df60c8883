// Build-time tool: reads two PSF console fonts and writes their glyphs in code page 437 order as C++ tables.
//
// Usage: kolventa_fontgen <8x8 font.psf.gz> <8x16 font.psf.gz> <out.cpp> [<8x8 font in code page 865 order>]
// Both PSF versions are read (v1 with its 16-bit Unicode table, v2 with its UTF-8 table). Each code page 437
// code takes the glyph that the font's Unicode table gives its character; a character the font lacks is
// drawn from its shape when it is a block, shade or box-drawing element, else taken from the same code of
// the 8x8 font in code page 865 order (the VGA's own glyphs, which show the characters of code page 437 at
// every code but 155, 157 and 175), else composed from the 8x16 glyph by joining its rows in pairs.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

// One font as read: its glyphs (height bytes each, width 8) and the glyph of each Unicode character.
struct Font {
  int height = 0;
  std::vector<std::vector<uint8_t>> glyphs;
  std::map<char32_t, int> glyph_of;  // first glyph listed for a character
};

bool read_gzip(const char* path, std::vector<uint8_t>& out) {
  gzFile file = gzopen(path, "rb");
  if (!file) return false;
  uint8_t chunk[4096];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
  const bool ok = n == 0;
  gzclose(file);
  return ok;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Decodes one UTF-8 character of the PSF2 table at `at`; returns the bytes used (0 when malformed).
size_t utf8_at(const std::vector<uint8_t>& d, size_t at, size_t end, char32_t& c) {
  const uint8_t b = d[at];
  size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || at + len > end) return 0;
  c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < len; ++i) {
    if ((d[at + i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (d[at + i] & 0x3F);
  }
  return len;
}

// Reads a PSF font; an error text on failure.
std::string read_psf(const char* path, Font& font) {
  std::vector<uint8_t> d;
  if (!read_gzip(path, d)) return std::string("cannot read ") + path;
  size_t count = 0, bytes_per_glyph = 0, glyph_start = 0;
  bool has_table = false, psf2 = false;
  int width = 8;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2];
    count = (mode & 0x01) ? 512 : 256;
    has_table = (mode & 0x06) != 0;
    bytes_per_glyph = d[3];
    font.height = d[3];
    glyph_start = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    glyph_start = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    count = le32(d, 16);
    bytes_per_glyph = le32(d, 20);
    font.height = static_cast<int>(le32(d, 24));
    width = static_cast<int>(le32(d, 28));
  } else {
    return std::string(path) + " is not a PSF font";
  }
  if (width != 8) return std::string(path) + ": glyphs are not 8 pixels wide";
  if (bytes_per_glyph != static_cast<size_t>(font.height)) return std::string(path) + ": odd glyph size";
  const size_t table_start = glyph_start + count * bytes_per_glyph;
  if (table_start > d.size()) return std::string(path) + ": truncated";
  for (size_t g = 0; g < count; ++g) {
    const uint8_t* p = d.data() + glyph_start + g * bytes_per_glyph;
    font.glyphs.emplace_back(p, p + bytes_per_glyph);
  }
  if (!has_table) {
    // Without a table the font is taken to be in code page 437 order already.
    for (int code = 0; code < 256 && code < static_cast<int>(count); ++code)
      font.glyph_of.emplace(platform::cp437_to_unicode(static_cast<uint8_t>(code)), code);
    return "";
  }
  size_t at = table_start;
  for (size_t g = 0; g < count && at < d.size(); ++g) {
    bool in_sequence = false;  // after the sequence mark only combining sequences follow: not used here
    if (!psf2) {
      while (at + 1 < d.size()) {
        const unsigned v = d[at] | (d[at + 1] << 8);
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) in_sequence = true;
        else if (!in_sequence) font.glyph_of.emplace(static_cast<char32_t>(v), static_cast<int>(g));
      }
    } else {
      while (at < d.size()) {
        const uint8_t b = d[at];
        if (b == 0xFF) {
          ++at;
          break;
        }
        if (b == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        char32_t c = 0;
        const size_t len = utf8_at(d, at, d.size(), c);
        if (len == 0) return std::string(path) + ": bad Unicode table";
        at += len;
        if (!in_sequence) font.glyph_of.emplace(c, static_cast<int>(g));
      }
    }
  }
  return "";
}

// Other characters that show the same shape, tried when a font lacks the first.
char32_t alternative(char32_t c) {
  switch (c) {
    case U'\u00B5': return U'\u03BC';  // micro sign, Greek mu
    case U'\u03BC': return U'\u00B5';
    case U'\u00DF': return U'\u03B2';  // sharp s, Greek beta
    case U'\u03A3': return U'\u2211';  // Greek Sigma, n-ary sum
    case U'\u03A9': return U'\u2126';  // Greek Omega, ohm sign
    case U'\u03B5': return U'\u2208';  // Greek epsilon, element of
    case U'\u03C6': return U'\u03D5';  // Greek phi, phi symbol
    case U'\u2219': return U'\u00B7';  // bullet operator, middle dot
    case U'\u00B7': return U'\u2219';
    case U'\u25A0': return U'\u25AA';  // black square, small black square
    default: return 0;
  }
}

// Weights of the four arms of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  char32_t c;
  int up, right, down, left;
};
constexpr Arms box_arms[] = {
    {U'│', 1, 0, 1, 0}, {U'┤', 1, 0, 1, 1}, {U'╡', 1, 0, 1, 2}, {U'╢', 2, 0, 2, 1}, {U'╖', 0, 0, 2, 1},
    {U'╕', 0, 0, 1, 2}, {U'╣', 2, 0, 2, 2}, {U'║', 2, 0, 2, 0}, {U'╗', 0, 0, 2, 2}, {U'╝', 2, 0, 0, 2},
    {U'╜', 2, 0, 0, 1}, {U'╛', 1, 0, 0, 2}, {U'┐', 0, 0, 1, 1}, {U'└', 1, 1, 0, 0}, {U'┴', 1, 1, 0, 1},
    {U'┬', 0, 1, 1, 1}, {U'├', 1, 1, 1, 0}, {U'─', 0, 1, 0, 1}, {U'┼', 1, 1, 1, 1}, {U'╞', 1, 2, 1, 0},
    {U'╟', 2, 1, 2, 0}, {U'╚', 2, 2, 0, 0}, {U'╔', 0, 2, 2, 0}, {U'╩', 2, 2, 0, 2}, {U'╦', 0, 2, 2, 2},
    {U'╠', 2, 2, 2, 0}, {U'═', 0, 2, 0, 2}, {U'╬', 2, 2, 2, 2}, {U'╧', 1, 2, 0, 2}, {U'╨', 2, 1, 0, 1},
    {U'╤', 0, 2, 1, 2}, {U'╥', 0, 1, 2, 1}, {U'╙', 2, 1, 0, 0}, {U'╘', 1, 2, 0, 0}, {U'╒', 0, 2, 1, 0},
    {U'╓', 0, 1, 2, 0}, {U'╫', 2, 1, 2, 1}, {U'╪', 1, 2, 1, 2}, {U'┘', 1, 0, 0, 1}, {U'┌', 0, 1, 1, 0},
};

void set_pixel(std::vector<uint8_t>& g, int x, int y) {
  if (x >= 0 && x < 8 && y >= 0 && y < static_cast<int>(g.size())) g[y] |= static_cast<uint8_t>(0x80 >> x);
}

// Draws a box-drawing character in the font's own style: a single vertical line two pixels wide, a single
// horizontal line one pixel high. Every arm is first a band from the cell's edge across the lines it meets;
// a double arm is then hollowed out along its middle up to the centre, so that the channels of double
// arms open into one another; single arms are drawn last, over the channels.
bool draw_box_element(char32_t c, std::vector<uint8_t>& g) {
  for (const Arms& a : box_arms) {
    if (a.c != c) continue;
    const int h = static_cast<int>(g.size());
    const int cy = h / 2;
    // Columns the vertical arms occupy and rows the horizontal arms occupy, for the bands' extents.
    const int vw = std::max(a.up, a.down), hw = std::max(a.left, a.right);
    const int v_left = vw == 2 ? 2 : vw == 1 ? 3 : 3, v_right = vw == 2 ? 5 : 4;
    const int h_top = hw == 2 ? cy - 1 : cy, h_bottom = hw == 2 ? cy + 1 : cy;
    auto band = [&](int x0, int x1, int y0, int y1, bool on) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          if (on) set_pixel(g, x, y);
          else g[y] &= static_cast<uint8_t>(~(0x80 >> x));
        }
    };
    auto draw_arms = [&](int weight) {
      const int vx0 = weight == 2 ? 2 : 3, vx1 = weight == 2 ? 5 : 4;
      const int hy0 = weight == 2 ? cy - 1 : cy, hy1 = weight == 2 ? cy + 1 : cy;
      if (a.up == weight) band(vx0, vx1, 0, hw ? h_bottom : cy, true);
      if (a.down == weight) band(vx0, vx1, hw ? h_top : cy, h - 1, true);
      if (a.left == weight) band(0, vw ? v_right : 4, hy0, hy1, true);
      if (a.right == weight) band(vw ? v_left : 3, 7, hy0, hy1, true);
      if (weight != 2) return;
      if (a.up == 2) band(3, 4, 0, cy, false);
      if (a.down == 2) band(3, 4, cy, h - 1, false);
      if (a.left == 2) band(0, 4, cy, cy, false);
      if (a.right == 2) band(3, 7, cy, cy, false);
    };
    draw_arms(2);
    draw_arms(1);
    return true;
  }
  return false;
}

// Draws a block or shade element or one of the two pointer triangles; false when `c` is none of them.
bool draw_block_element(char32_t c, std::vector<uint8_t>& g) {
  const int h = static_cast<int>(g.size());
  if (c == U'\u25BA' || c == U'\u25C4') {  // black right-pointing and left-pointing pointers
    const int rows = h == 8 ? 7 : 13, first = h == 8 ? 0 : 1, mid = rows / 2;
    for (int r = 0; r < rows; ++r) {
      const int width = 1 + (6 * (mid - std::abs(r - mid))) / mid;
      const uint8_t left = static_cast<uint8_t>(0xFF00 >> width);
      g[first + r] = c == U'\u25BA' ? left : static_cast<uint8_t>((0xFF >> (8 - width)) << 1);
    }
    return true;
  }
  for (int y = 0; y < h; ++y) {
    switch (c) {
      case U'█': g[y] = 0xFF; break;
      case U'▀': g[y] = y < h / 2 ? 0xFF : 0x00; break;
      case U'▄': g[y] = y >= h / 2 ? 0xFF : 0x00; break;
      case U'▌': g[y] = 0xF0; break;
      case U'▐': g[y] = 0x0F; break;
      case U'░': g[y] = (y % 2) ? 0x22 : 0x88; break;
      case U'▒': g[y] = (y % 2) ? 0x55 : 0xAA; break;
      case U'▓': g[y] = (y % 2) ? 0xDD : 0x77; break;
      default: return false;
    }
  }
  return true;
}

int double_arms(const Arms& a) { return (a.up == 2) + (a.right == 2) + (a.down == 2) + (a.left == 2); }

// A font without double lines lists the double box-drawing characters on their single-line glyphs. Such a
// shared glyph belongs to the box character with the fewest double arms; the others are drawn instead.
bool stands_in(const Font& font, char32_t c, int glyph) {
  const Arms* mine = nullptr;
  for (const Arms& a : box_arms)
    if (a.c == c) mine = &a;
  if (!mine) return false;
  for (const Arms& other : box_arms) {
    if (other.c == c || double_arms(other) >= double_arms(*mine)) continue;
    const auto found = font.glyph_of.find(other.c);
    if (found != font.glyph_of.end() && found->second == glyph) return true;
  }
  return false;
}

bool blank_glyph(const std::vector<uint8_t>& g) {
  for (uint8_t row : g)
    if (row) return false;
  return true;
}

// Where a glyph the font lacks comes from when it is no block or line to draw: the same code of an 8x8
// font in code page 865 order (null: none), and the 8x16 font to compose it from (null: none).
struct Fallbacks {
  const Font* cp865_8x8 = nullptr;
  const Font* tall = nullptr;
};

// The 8x16 glyph made 8 high, keeping its strokes apart: the rows it inks are kept as they are when they
// fit in 8 (placed at half their height in the cell), else joined evenly into 8 (each row the union of its
// share of them), so that the three lines of an "identical to" stay three lines.
std::vector<uint8_t> halved(const std::vector<uint8_t>& tall) {
  std::vector<uint8_t> g(8, 0);
  int top = 0, bottom = static_cast<int>(tall.size()) - 1;
  while (top <= bottom && !tall[top]) ++top;
  while (bottom >= top && !tall[bottom]) --bottom;
  if (top > bottom) return g;
  const int span = bottom - top + 1;
  if (span <= 8) {
    const int first = std::min(top / 2, 8 - span);
    for (int i = 0; i < span; ++i) g[first + i] = tall[top + i];
    return g;
  }
  for (int row = 0; row < 8; ++row)
    for (int i = top + row * span / 8; i < top + (row + 1) * span / 8; ++i) g[row] |= tall[i];
  return g;
}

// The glyph of one code page 437 code in `font`; `missing` collects the characters that were drawn blank.
std::vector<uint8_t> glyph_for(const Font& font, int code, const Fallbacks& more, std::vector<int>& missing) {
  std::vector<uint8_t> g(font.height, 0);
  if (code == 0 || code == 32 || code == 0xFF) return g;  // the blanks
  const char32_t c = platform::cp437_to_unicode(static_cast<uint8_t>(code));
  auto found = font.glyph_of.find(c);
  if (found == font.glyph_of.end() && alternative(c)) found = font.glyph_of.find(alternative(c));
  if (found != font.glyph_of.end() && !stands_in(font, c, found->second)) return font.glyphs[found->second];
  if (draw_block_element(c, g) || draw_box_element(c, g)) return g;
  if (font.height == 8 && more.cp865_8x8 && code != 155 && code != 157 && code != 175 &&
      code < static_cast<int>(more.cp865_8x8->glyphs.size()) && !blank_glyph(more.cp865_8x8->glyphs[code]))
    return more.cp865_8x8->glyphs[code];
  if (font.height == 8 && more.tall) {
    std::vector<int> tall_missing;
    const std::vector<uint8_t> from_tall = halved(glyph_for(*more.tall, code, {}, tall_missing));
    if (tall_missing.empty()) return from_tall;
  }
  missing.push_back(code);
  return g;
}

void write_table(FILE* out, const char* name, const Font& font, const Fallbacks& more, std::vector<int>& missing) {
  std::fprintf(out, "const uint8_t %s[256][%d] = {\n", name, font.height);
  for (int code = 0; code < 256; ++code) {
    const std::vector<uint8_t> g = glyph_for(font, code, more, missing);
    std::fprintf(out, "    {");
    for (int row = 0; row < font.height; ++row) std::fprintf(out, "%s0x%02X", row ? ", " : "", g[row]);
    std::fprintf(out, "},  // %d\n", code);
  }
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: %s <8x8 font.psf.gz> <8x16 font.psf.gz> <out.cpp> [<8x8 font in code page 865 order>]\n",
                 argv[0]);
    return 2;
  }
  Font small, tall, small_cp865;
  std::string error = read_psf(argv[1], small);
  if (error.empty()) error = read_psf(argv[2], tall);
  if (error.empty() && argc == 5) error = read_psf(argv[4], small_cp865);
  if (error.empty() && small.height != 8) error = std::string(argv[1]) + " is not 8 pixels high";
  if (error.empty() && tall.height != 16) error = std::string(argv[2]) + " is not 16 pixels high";
  if (error.empty() && argc == 5 && (small_cp865.height != 8 || small_cp865.glyphs.size() < 256))
    error = std::string(argv[4]) + " is not an 8x8 font of 256 glyphs";
  if (!error.empty()) {
    std::fprintf(stderr, "kolventa_fontgen: %s\n", error.c_str());
    return 1;
  }
  const std::string tmp = std::string(argv[3]) + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "kolventa_fontgen: cannot write %s\n", tmp.c_str());
    return 1;
  }
  std::fprintf(out, "// Written by kolventa_fontgen from %s and %s: the glyphs in code page 437 order.\n", argv[1],
               argv[2]);
  std::fprintf(out, "#include \"platform/fonts.h\"\n\nnamespace platform {\n\n");
  std::vector<int> missing_small, missing_tall;
  write_table(out, "font8x8", small, {argc == 5 ? &small_cp865 : nullptr, &tall}, missing_small);
  write_table(out, "font8x16", tall, {}, missing_tall);
  std::fprintf(out, "}  // namespace platform\n");
  const bool written = std::fclose(out) == 0;
  if (!written || std::rename(tmp.c_str(), argv[3]) != 0) {
    std::fprintf(stderr, "kolventa_fontgen: cannot write %s\n", argv[3]);
    return 1;
  }
  for (int code : missing_small) std::fprintf(stderr, "kolventa_fontgen: 8x8 font lacks code %d, left blank\n", code);
  for (int code : missing_tall) std::fprintf(stderr, "kolventa_fontgen: 8x16 font lacks code %d, left blank\n", code);
  return 0;
}
