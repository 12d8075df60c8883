// Tests of the text and framebuffer pictures: the ninth dot, colours, blink, the monochrome attributes and the cursor.
#include "platform/render.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "platform/fonts.h"

namespace {

using platform::cell_dots;
using platform::cell_lines;
using platform::text_pixel_height;
using platform::text_pixel_width;

// A palette whose colours cannot be mistaken for each other or for the monochrome levels.
struct TestPalette {
  uint32_t colours[16];
  TestPalette() {
    for (int i = 0; i < 16; ++i) colours[i] = 0xA00000u | static_cast<uint32_t>(i);
  }
};
const TestPalette palette;

// A screen of blanks in one attribute, drawn with the cursor off unless a test turns it on.
struct Screen {
  uint8_t cells[4000];
  platform::TextView view{};
  std::vector<uint32_t> out = std::vector<uint32_t>(text_pixel_width * text_pixel_height);
  explicit Screen(uint8_t attr = 0x07) {
    for (int i = 0; i < 4000; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = attr;
    }
    view.cells = cells;
    view.row_bytes = 160;
    view.columns = 80;
    view.blink_visible = true;
  }
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    cells[row * 160 + col * 2] = ch;
    cells[row * 160 + col * 2 + 1] = attr;
  }
  void draw() { platform::render_text(view, palette.colours, out.data()); }
  // The pixel at dot `dot` (0..8) of line `line` of the cell (col, row), for 80 columns.
  uint32_t dot(int col, int row, int dot, int line) const {
    return out[(row * cell_lines + line) * text_pixel_width + col * cell_dots + dot];
  }
};

TEST(RenderText, NinthDotRepeatsTheEighthOnlyForLineDrawingCodes) {
  // Full block and horizontal line (inside 0xC0..0xDF), shade and vertical line (outside it).
  struct Case {
    uint8_t ch;
    bool line_drawing;
  };
  const Case cases[] = {{0xDB, true},  {0xC4, true},  {0xC0, true},  {0xDF, true},
                        {0xB1, false}, {0xB2, false}, {0xBF, false}, {0xE0, false}};
  for (const Case& c : cases) {
    Screen s(0x1E);
    s.put(10, 5, c.ch, 0x1E);
    s.draw();
    int ninth_lit = 0, eighth_lit = 0;
    for (int line = 0; line < cell_lines; ++line) {
      const bool eighth = platform::font8x16[c.ch][line] & 1;
      eighth_lit += eighth;
      const uint32_t expected = (c.line_drawing && eighth) ? palette.colours[14] : palette.colours[1];
      EXPECT_EQ(s.dot(10, 5, 8, line), expected) << "code " << int(c.ch) << " line " << line;
      ninth_lit += s.dot(10, 5, 8, line) == palette.colours[14];
    }
    if (c.ch == 0xDB) { EXPECT_EQ(ninth_lit, cell_lines) << "the full block fills its ninth dots"; }
    if (c.ch == 0xB1 || c.ch == 0xB2) {
      EXPECT_GT(eighth_lit, 0) << "the shade's eighth dot is lit somewhere, yet its ninth stays background";
    }
  }
}

TEST(RenderText, GlyphDotsInTheirCellInForegroundAndBackground) {
  Screen s(0x07);
  s.put(2, 1, 'A', 0x4E);  // yellow on red
  s.draw();
  for (int line = 0; line < cell_lines; ++line) {
    for (int d = 0; d < 8; ++d) {
      const bool lit = platform::font8x16[static_cast<unsigned char>('A')][line] & (0x80 >> d);
      EXPECT_EQ(s.dot(2, 1, d, line), lit ? palette.colours[14] : palette.colours[4]) << line << "," << d;
    }
  }
  // The neighbours keep their own colours: the cells do not bleed into each other.
  EXPECT_EQ(s.dot(1, 1, 8, 7), palette.colours[0]);
  EXPECT_EQ(s.dot(3, 1, 0, 7), palette.colours[0]);
}

TEST(RenderText, AttributeColoursAndBlink) {
  struct Case {
    uint8_t attr;
    bool blink_visible;
    uint32_t fg, bg;  // what a full block's dot and a blank's dot show
  };
  const Case cases[] = {
      {0x1F, true, palette.colours[15], palette.colours[1]},
      {0x1F, false, palette.colours[15], palette.colours[1]},  // no blink bit: the phase does not matter
      {0x74, true, palette.colours[4], palette.colours[7]},
      {0x9F, true, palette.colours[15], palette.colours[1]},  // blinking, shown half
      {0x9F, false, palette.colours[1], palette.colours[1]},  // blinking, hidden half: background only
      {0xC7, true, palette.colours[7], palette.colours[4]},   // bit 7 is blink, not a bright background
      {0x0F, true, palette.colours[15], palette.colours[0]},
  };
  for (const Case& c : cases) {
    Screen s(c.attr);
    s.put(0, 0, 0xDB, c.attr);
    s.view.blink_visible = c.blink_visible;
    s.draw();
    EXPECT_EQ(s.dot(0, 0, 3, 8), c.fg) << std::hex << int(c.attr) << " blink " << c.blink_visible;
    EXPECT_EQ(s.dot(1, 0, 3, 8), c.bg) << std::hex << int(c.attr) << " blink " << c.blink_visible;
  }
}

TEST(RenderText, MonochromeAttributes) {
  using platform::mono_black;
  using platform::mono_bright;
  using platform::mono_normal;
  struct Case {
    uint8_t attr;
    uint32_t block_dot, blank_dot;  // a full block's dot, a blank's dot (line 8)
    bool underline;
  };
  const Case cases[] = {
      {0x07, mono_normal, mono_black, false}, {0x0F, mono_bright, mono_black, false},
      {0x70, mono_black, mono_normal, false}, {0x00, mono_black, mono_black, false},
      {0x01, mono_normal, mono_black, true},  {0x09, mono_bright, mono_black, true},
      {0x17, mono_normal, mono_black, false},  // backgrounds other than reverse video show black
  };
  for (const Case& c : cases) {
    Screen s(c.attr);
    s.view.mono = true;
    s.put(0, 0, 0xDB, c.attr);
    s.draw();
    EXPECT_EQ(s.dot(0, 0, 4, 8), c.block_dot) << std::hex << int(c.attr);
    EXPECT_EQ(s.dot(1, 0, 4, 8), c.blank_dot) << std::hex << int(c.attr);
    // A blank shows the underline on its last-but-one line, across all nine dots.
    for (int d = 0; d < cell_dots; ++d)
      EXPECT_EQ(s.dot(1, 0, d, cell_lines - 2), c.underline ? c.block_dot : c.blank_dot) << std::hex << int(c.attr);
  }
}

TEST(RenderText, CursorScanLinesAsAVgaScalesThem) {
  struct Case {
    uint8_t start, end;
    bool visible;
    int first, last;
  };
  const Case cases[] = {
      {6, 7, true, 13, 14},                                              // the colour adapter's underline
      {12, 13, true, 13, 14},                                            // the monochrome adapter's underline
      {0, 7, true, 0, 15},                                               // full block
      {0, 13, true, 0, 15},   {4, 7, true, 8, 15},                       // lower half
      {7, 7, true, 14, 14},   {5, 7, true, 12, 14}, {0, 3, true, 0, 3},  // near the top: taken as it is
      {14, 15, true, 14, 15},                                            // already in the tall cell's lines
      {0x20, 0, false, 0, 0},                                            // bit 5 hides it
      {0x26, 7, false, 0, 0}, {7, 6, false, 0, 0},                       // start below end: nothing shown
  };
  for (const Case& c : cases) {
    const platform::CursorLines lines = platform::cursor_scan_lines(c.start, c.end);
    EXPECT_EQ(lines.visible, c.visible) << int(c.start) << "-" << int(c.end);
    if (c.visible) {
      EXPECT_EQ(lines.first, c.first) << int(c.start) << "-" << int(c.end);
      EXPECT_EQ(lines.last, c.last) << int(c.start) << "-" << int(c.end);
    }
  }
}

TEST(RenderText, CursorDrawnOnItsLinesInTheCellsForeground) {
  struct Case {
    bool visible;  // shown and in the shown half of its blink
    uint8_t start, end;
    int first, last;  // lit lines; first > last: none
  };
  const Case cases[] = {{true, 6, 7, 13, 14}, {true, 0, 7, 0, 15}, {false, 6, 7, 1, 0}, {true, 0x20, 0, 1, 0}};
  for (const Case& c : cases) {
    Screen s(0x1E);
    s.view.cursor_visible = c.visible;
    s.view.cursor_column = 79;
    s.view.cursor_row = 24;
    s.view.cursor_start = c.start;
    s.view.cursor_end = c.end;
    s.draw();
    for (int line = 0; line < cell_lines; ++line) {
      const bool lit = line >= c.first && line <= c.last;
      for (int d = 0; d < cell_dots; ++d)
        ASSERT_EQ(s.dot(79, 24, d, line), lit ? palette.colours[14] : palette.colours[1])
            << int(c.start) << "-" << int(c.end) << " line " << line << " dot " << d;
    }
    EXPECT_EQ(s.dot(78, 24, 4, 14), palette.colours[1]) << "only the cursor's cell";
  }
}

TEST(RenderText, FortyColumnsDoubleEachDot) {
  Screen s(0x07);
  s.view.columns = 40;
  s.put(1, 0, 0xDB, 0x0C);
  s.draw();
  const auto pixel = [&](int x, int y) { return s.out[y * text_pixel_width + x]; };
  EXPECT_EQ(pixel(17, 5), palette.colours[0]);
  for (int x = 18; x < 36; ++x) EXPECT_EQ(pixel(x, 5), palette.colours[12]) << x;
  EXPECT_EQ(pixel(36, 5), palette.colours[0]);
}

TEST(RenderFramebuffer, ColourNumbersThroughThePalette) {
  const uint8_t pixels[6] = {0, 5, 15, 16, 31, 9};
  uint32_t out[6];
  platform::render_framebuffer(pixels, 3, 2, palette.colours, out);
  const uint32_t expected[6] = {palette.colours[0], palette.colours[5],  palette.colours[15],
                                palette.colours[0], palette.colours[15], palette.colours[9]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace

namespace {

// A picture whose every pixel has its own colour, so that any pixel a box pixel shows can be traced back.
std::vector<uint32_t> numbered_picture(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>((y << 12) | x) & 0xFFFFFF;
  return p;
}

std::vector<uint32_t> scale_all(const platform::Scaler& s, const std::vector<uint32_t>& src) {
  std::vector<uint32_t> out(static_cast<size_t>(s.dst_w) * s.dst_h, 0xDEADBE);
  platform::scale_rect(s, src.data(), {0, 0, s.dst_w - 1, s.dst_h - 1}, out.data());
  return out;
}

TEST(Scale, WholeFactorsRepeatEachPixelExactly) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{2, 2, 4, 4}, {720, 400, 1440, 1200}, {640, 350, 640, 350}, {640, 480, 1280, 960}};
  for (const Case& c : cases) {
    platform::Scaler s;
    platform::scaler_setup(s, c.sw, c.sh, c.dw, c.dh);
    const std::vector<uint32_t> src = numbered_picture(c.sw, c.sh);
    const std::vector<uint32_t> out = scale_all(s, src);
    const int fx = c.dw / c.sw, fy = c.dh / c.sh;
    int wrong = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        wrong += out[static_cast<size_t>(y) * c.dw + x] != src[static_cast<size_t>(y / fy) * c.sw + x / fx];
    EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

TEST(Scale, OtherSizesBlendOnlyWherePixelsMeet) {
  // 640x350 and 720x400 into a 1280x960 box: along each axis a box pixel shows one source pixel, or
  // blends two neighbours; at most one box pixel blends at each meeting line, and the order is kept.
  struct Case {
    int sw, sh;
  };
  for (const Case c : {Case{640, 350}, Case{720, 400}}) {
    platform::Scaler s;
    platform::scaler_setup(s, c.sw, c.sh, 1280, 960);
    for (const platform::ScaleAxis* axis : {&s.x, &s.y}) {
      const int src = axis == &s.x ? c.sw : c.sh;
      int blended_run = 0, longest = 0, previous_first = 0, previous_blend = -1;
      for (size_t i = 0; i < axis->first.size(); ++i) {
        const int a = axis->first[i], b = axis->second[i];
        EXPECT_TRUE(b == a || b == a + 1) << "only neighbours blend, at " << i;
        EXPECT_GE(a, previous_first) << "the order of the pixels is kept, at " << i;
        EXPECT_LT(b, src);
        previous_first = a;
        const bool blends = b != a && axis->weight[i] != 0 && axis->weight[i] != 256;
        // Box pixels in a row that blend the same two source pixels blur that meeting line.
        blended_run = !blends ? 0 : (a == previous_blend ? blended_run + 1 : 1);
        previous_blend = blends ? a : -1;
        longest = std::max(longest, blended_run);
      }
      EXPECT_LE(longest, 1) << c.sw << "x" << c.sh << ": a meeting line blurred over more than one box pixel";
      EXPECT_EQ(axis->first.front(), 0);
      EXPECT_EQ(axis->second.back(), src - 1) << "the last source pixel reaches the box's edge";
    }
  }
}

TEST(Scale, APartScaledAnewMatchesTheWholeScaledAnew) {
  // A change of a few source pixels is redrawn through scaled_rect and scale_rect; the box must then be
  // exactly what scaling the whole changed picture gives.
  struct Case {
    int sw, sh, dw, dh;
    platform::PixelRect change;
  };
  const Case cases[] = {
      {720, 400, 1280, 960, {9 * 10, 16 * 5, 9 * 11 - 1, 16 * 6 - 1}},  // one text cell
      {720, 400, 1280, 960, {0, 0, 0, 0}},                              // the corner pixel
      {640, 350, 933, 700, {639, 349, 639, 349}},                       // the other corner, odd box
      {640, 350, 1280, 960, {100, 3, 300, 3}},                          // one row
  };
  for (const Case& c : cases) {
    platform::Scaler s;
    platform::scaler_setup(s, c.sw, c.sh, c.dw, c.dh);
    std::vector<uint32_t> src = numbered_picture(c.sw, c.sh);
    std::vector<uint32_t> box = scale_all(s, src);
    const std::vector<uint32_t> before = src;
    for (int y = c.change.y0; y <= c.change.y1; ++y)
      for (int x = c.change.x0; x <= c.change.x1; ++x) src[static_cast<size_t>(y) * c.sw + x] = 0xFFFFFF;
    const platform::PixelRect changed = platform::changed_rect(before.data(), src.data(), c.sw, c.sh);
    EXPECT_EQ(changed.x0, c.change.x0);
    EXPECT_EQ(changed.y0, c.change.y0);
    EXPECT_EQ(changed.x1, c.change.x1);
    EXPECT_EQ(changed.y1, c.change.y1);
    const platform::PixelRect part = platform::scaled_rect(s, changed);
    ASSERT_LE(part.x0, part.x1);
    platform::scale_rect(s, src.data(), part, box.data());
    const std::vector<uint32_t> expected = scale_all(s, src);
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < box.size(); ++i)
      if (box[i] != expected[i] && wrong++ == 0) first = i;
    EXPECT_EQ(wrong, 0u) << "first at box pixel (" << first % c.dw << "," << first / c.dw << ")";
  }
}

TEST(Scale, APartIsTheSmallestBoxRectShowingTheChangedPixels) {
  // Every box pixel that shows (or blends in) a source pixel of the change lies in the part, and the part's
  // edges are such box pixels: found one by one along each axis here.
  const auto span = [](const platform::ScaleAxis& axis, int lo, int hi) {
    std::pair<int, int> r{-1, -1};
    for (int i = 0; i < static_cast<int>(axis.first.size()); ++i) {
      const bool shows = (axis.first[i] >= lo && axis.first[i] <= hi) || (axis.second[i] >= lo && axis.second[i] <= hi);
      if (!shows) continue;
      if (r.first < 0) r.first = i;
      r.second = i;
    }
    return r;
  };
  const int sizes[][4] = {
      {640, 350, 960, 720}, {640, 480, 933, 700}, {720, 400, 1280, 960}, {640, 200, 640, 480}, {720, 400, 500, 375}};
  for (const auto& size : sizes) {
    platform::Scaler s;
    platform::scaler_setup(s, size[0], size[1], size[2], size[3]);
    for (int lo = 0; lo < size[0]; lo += 37) {
      for (const int len : {1, 2, 9, 50}) {
        const int x1 = std::min(lo + len - 1, size[0] - 1), y0 = lo % size[1], y1 = std::min(y0 + len - 1, size[1] - 1);
        const platform::PixelRect part = platform::scaled_rect(s, platform::PixelRect{lo, y0, x1, y1});
        const std::pair<int, int> xs = span(s.x, lo, x1), ys = span(s.y, y0, y1);
        EXPECT_EQ(part.x0, xs.first) << size[0] << "x" << size[1] << " in " << size[2] << "x" << size[3] << " at "
                                     << lo;
        EXPECT_EQ(part.x1, xs.second) << size[0] << "x" << size[1] << " at " << lo;
        EXPECT_EQ(part.y0, ys.first) << size[0] << "x" << size[1] << " at " << y0;
        EXPECT_EQ(part.y1, ys.second) << size[0] << "x" << size[1] << " at " << y0;
      }
    }
  }
}

TEST(Scale, NoChangeGivesAnEmptyRect) {
  const std::vector<uint32_t> a = numbered_picture(16, 8);
  const platform::PixelRect r = platform::changed_rect(a.data(), a.data(), 16, 8);
  EXPECT_LT(r.x1, r.x0);
}

}  // namespace
