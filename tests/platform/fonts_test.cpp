// Tests of the two bitmap fonts read from the console fonts: known shapes, blanks, and no glyph lost.
#include "platform/fonts.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::font8x16;
using platform::font8x8;

// One font as rows of a glyph, to run the same checks on both.
struct FontView {
  const char* name;
  int height;
  const uint8_t* (*glyph)(int code);
};
const FontView fonts[] = {
    {"8x8", 8, [](int code) { return font8x8[code]; }},
    {"8x16", 16, [](int code) { return font8x16[code]; }},
};

bool blank(const FontView& f, int code) {
  for (int row = 0; row < f.height; ++row)
    if (f.glyph(code)[row]) return false;
  return true;
}

int set_pixels(const FontView& f, int code) {
  int n = 0;
  for (int row = 0; row < f.height; ++row) n += __builtin_popcount(f.glyph(code)[row]);
  return n;
}

TEST(Fonts, FullBlockHalfBlocksAndHorizontalLine) {
  for (const FontView& f : fonts) {
    int line_rows = 0;
    for (int row = 0; row < f.height; ++row) {
      EXPECT_EQ(f.glyph(0xDB)[row], 0xFF) << f.name << " full block row " << row;
      EXPECT_EQ(f.glyph(0xDD)[row], 0xF0) << f.name << " left half row " << row;
      EXPECT_EQ(f.glyph(0xDE)[row], 0x0F) << f.name << " right half row " << row;
      // The upper and lower halves fill the cell between them without overlap (the VGA 8x16 font splits
      // at row 7, not 8); each is whole rows from its own edge.
      EXPECT_EQ(f.glyph(0xDF)[row] ^ f.glyph(0xDC)[row], 0xFF) << f.name << " half blocks row " << row;
      EXPECT_EQ(f.glyph(0xDF)[row], row < f.height / 2 - 1 ? 0xFF
                                    : row > f.height / 2   ? 0x00
                                                           : f.glyph(0xDF)[row])
          << f.name << " upper half row " << row;
      if (row > 0) { EXPECT_LE(f.glyph(0xDF)[row], f.glyph(0xDF)[row - 1]) << f.name << " upper half is one block"; }
      const uint8_t bits = f.glyph(0xC4)[row];
      EXPECT_TRUE(bits == 0x00 || bits == 0xFF) << f.name << " horizontal line row " << row;
      line_rows += bits == 0xFF;
    }
    EXPECT_EQ(line_rows, 1) << f.name << ": the horizontal line is one row across the whole cell";
  }
}

TEST(Fonts, ShadesAreEvenPatternsOfRisingDensity) {
  for (const FontView& f : fonts) {
    // The medium shade: each row half set and the opposite of the row above, a checkerboard.
    for (int row = 0; row < f.height; ++row) {
      EXPECT_EQ(__builtin_popcount(f.glyph(0xB1)[row]), 4) << f.name << " row " << row;
      if (row > 0) { EXPECT_EQ(f.glyph(0xB1)[row], static_cast<uint8_t>(~f.glyph(0xB1)[row - 1])) << f.name; }
    }
    const int cells = 8 * f.height;
    EXPECT_EQ(set_pixels(f, 0xB0), cells / 4) << f.name << " light shade";
    EXPECT_EQ(set_pixels(f, 0xB2), 3 * cells / 4) << f.name << " dark shade";
  }
}

TEST(Fonts, BlanksAreBlankAndLettersAreNot) {
  for (const FontView& f : fonts) {
    for (int code : {0x00, 0x20, 0xFF}) EXPECT_TRUE(blank(f, code)) << f.name << " code " << code;
    for (int code : {int{'A'}, int{'g'}, int{'0'}, int{'-'}, int{'.'}, 0x01, 0x10, 0x11, 0xE3, 0xFD})
      EXPECT_FALSE(blank(f, code)) << f.name << " code " << code;
    // The letter A: its widest row is wider than its apex.
    int apex = -1, widest = 0;
    for (int row = 0; row < f.height; ++row) {
      const int n = __builtin_popcount(f.glyph('A')[row]);
      if (n && apex < 0) apex = n;
      widest = std::max(widest, n);
    }
    EXPECT_GT(widest, apex) << f.name;
  }
}

TEST(Fonts, EveryCodeButTheThreeBlanksHasAGlyph) {
  for (const FontView& f : fonts)
    for (int code = 1; code < 0xFF; ++code) {
      if (code == 0x20) continue;
      EXPECT_FALSE(blank(f, code)) << f.name << " code " << code;
    }
}

// The characters the 8x8 console font lacks (peseta, reversed not, infinity, intersection, identical to)
// have their VGA shapes, not some other glyph of their codes.
TEST(Fonts, The8x8GlyphsFromTheVgaFontHaveTheirShapes) {
  const auto rows_of = [](int code) {
    std::vector<uint8_t> rows;
    for (int row = 0; row < 8; ++row) rows.push_back(font8x8[code][row]);
    return rows;
  };
  // Identical to: three equal lines with blank rows between them.
  const std::vector<uint8_t> identical = rows_of(0xF0);
  std::vector<int> lines;
  for (int row = 0; row < 8; ++row)
    if (identical[static_cast<size_t>(row)]) lines.push_back(row);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1] - lines[0], 2);
  EXPECT_EQ(lines[2] - lines[1], 2);
  EXPECT_GE(__builtin_popcount(identical[static_cast<size_t>(lines[0])]), 6);
  EXPECT_EQ(identical[static_cast<size_t>(lines[0])], identical[static_cast<size_t>(lines[2])]);
  // Reversed not: a line, and below it only its left end going down.
  const std::vector<uint8_t> reversed_not = rows_of(0xA9);
  int bar = 0;
  while (bar < 8 && __builtin_popcount(reversed_not[static_cast<size_t>(bar)]) < 5) ++bar;
  ASSERT_LT(bar, 7);
  EXPECT_EQ(reversed_not[static_cast<size_t>(bar + 1)] & 0x80, 0x80);
  EXPECT_EQ(reversed_not[static_cast<size_t>(bar + 1)] & 0x0F, 0);
  // Intersection: an arch, open below: its lowest row has the two legs and nothing between them.
  const std::vector<uint8_t> intersection = rows_of(0xEF);
  int last = 7;
  while (last > 0 && !intersection[static_cast<size_t>(last)]) --last;
  EXPECT_EQ(__builtin_popcount(intersection[static_cast<size_t>(last)]), 4)
      << int{intersection[static_cast<size_t>(last)]};
  EXPECT_EQ(intersection[static_cast<size_t>(last)] & 0x38, 0);
  // Infinity and peseta: glyphs of their own, wider than a letter's stroke.
  EXPECT_GE(set_pixels(fonts[0], 0xEC), 12);
  EXPECT_GE(set_pixels(fonts[0], 0x9E), 16);
}

TEST(Fonts, DistinctCharactersHaveDistinctGlyphs) {
  // A font that lists one glyph for several characters (double box lines on single ones) must not leak that
  // into the table: every pair of different box-drawing codes differs.
  for (const FontView& f : fonts)
    for (int a = 0xB3; a <= 0xDA; ++a)
      for (int b = a + 1; b <= 0xDA; ++b) {
        bool same = true;
        for (int row = 0; row < f.height; ++row) same = same && f.glyph(a)[row] == f.glyph(b)[row];
        EXPECT_FALSE(same) << f.name << " codes " << a << " and " << b;
      }
}

TEST(Fonts, BoxDrawingArmsReachTheEdgesTheyPointTo) {
  struct Case {
    int code;
    bool up, right, down, left;
  };
  const Case cases[] = {
      {0xB3, 1, 0, 1, 0}, {0xBA, 1, 0, 1, 0}, {0xC4, 0, 1, 0, 1}, {0xCD, 0, 1, 0, 1}, {0xC9, 0, 1, 1, 0},
      {0xBB, 0, 0, 1, 1}, {0xC8, 1, 1, 0, 0}, {0xBC, 1, 0, 0, 1}, {0xCE, 1, 1, 1, 1}, {0xDA, 0, 1, 1, 0},
      {0xD9, 1, 0, 0, 1}, {0xCC, 1, 1, 1, 0}, {0xB9, 1, 0, 1, 1}, {0xCB, 0, 1, 1, 1}, {0xCA, 1, 1, 0, 1},
      {0xD1, 0, 1, 1, 1}, {0xD6, 0, 1, 1, 0},
  };
  for (const FontView& f : fonts)
    for (const Case& c : cases) {
      const uint8_t* g = f.glyph(c.code);
      bool left = false, right = false;
      for (int row = 0; row < f.height; ++row) {
        left = left || (g[row] & 0x80);
        right = right || (g[row] & 0x01);
      }
      const std::string where = std::string(f.name) + " code " + std::to_string(c.code);
      EXPECT_EQ(g[0] != 0, c.up) << where;
      EXPECT_EQ(g[f.height - 1] != 0, c.down) << where;
      EXPECT_EQ(left, c.left) << where;
      EXPECT_EQ(right, c.right) << where;
    }
}

TEST(Fonts, DoubleLinesAreTwoLinesAndSingleLinesOne) {
  // Across the middle of the vertical lines: the single line is one run of pixels, the double two.
  auto runs = [](uint8_t bits) {
    int n = 0;
    for (int bit = 7; bit >= 0; --bit)
      if ((bits >> bit & 1) && !(bit < 7 && (bits >> (bit + 1) & 1))) ++n;
    return n;
  };
  for (const FontView& f : fonts) {
    EXPECT_EQ(runs(f.glyph(0xB3)[0]), 1) << f.name;
    EXPECT_EQ(runs(f.glyph(0xBA)[0]), 2) << f.name;
    EXPECT_EQ(runs(f.glyph(0xC9)[f.height - 1]), 2) << f.name << " double corner";
  }
}

}  // namespace
