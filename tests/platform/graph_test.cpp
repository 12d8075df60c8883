// Tests of the graphics surface: start and stop, lines, circles, clipping, text, bars, images and clearing.
#include "platform/graph.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fonts.h"
#include "tests/platform/graph_fixture.h"

namespace {

using namespace platform;

class Graph : public graphtest::FreshScreen {};

// Screen pixel, whatever the viewport.
int screen_pixel(int x, int y) { return framebuffer()[y * max_width + x]; }

int count_colour(int colour) {
  int n = 0;
  for (int y = 0; y <= get_max_y(); ++y)
    for (int x = 0; x < max_width; ++x) n += screen_pixel(x, y) == colour;
  return n;
}

// Checks that the screen shows `text` drawn with its top-left corner at screen (x, y) at `size`: glyph pixels
// in `colour`, the rest of each cell in `other`. Returns a description of the first wrong pixel, or "".
std::string text_mismatch(int x, int y, const std::string& text, int size, int colour, int other) {
  for (size_t i = 0; i < text.size(); ++i)
    for (int py = 0; py < 8 * size; ++py)
      for (int px = 0; px < 8 * size; ++px) {
        const bool on = font8x8[static_cast<uint8_t>(text[i])][py / size] & (0x80 >> (px / size));
        const int sx = x + static_cast<int>(i) * 8 * size + px, sy = y + py;
        if (screen_pixel(sx, sy) != (on ? colour : other))
          return "char " + std::to_string(i) + " pixel (" + std::to_string(sx) + "," + std::to_string(sy) + ")";
      }
  return "";
}

TEST(GraphStart, DetectionChoosesVgaHighAndInitGraphStartsIt) {
  int driver = adapter_detect, mode = 0;
  init_graph(driver, mode, "C:\\NOWHERE");
  EXPECT_EQ(graph_result(), gr_ok);
  EXPECT_EQ(driver, adapter_vga);
  EXPECT_EQ(mode, vga_hi);
  EXPECT_TRUE(graphics_mode());
  EXPECT_EQ(get_max_x(), 639);
  EXPECT_EQ(get_max_y(), 479);
  close_graph();
  EXPECT_FALSE(graphics_mode());
}

TEST(GraphStart, RefusedDriversAndModesLeaveTheTextScreen) {
  struct Case {
    int driver, mode, result;
  };
  const Case cases[] = {{adapter_vga, 3, gr_invalid_mode}, {adapter_vga, -1, gr_invalid_mode}, {3, 1, gr_not_detected}};
  for (const Case& c : cases) {
    int driver = c.driver, mode = c.mode;
    init_graph(driver, mode, "");
    EXPECT_EQ(graph_result(), c.result) << c.driver << "/" << c.mode;
    EXPECT_EQ(graph_result(), gr_ok) << "reading the result resets it";
    EXPECT_FALSE(graphics_mode());
  }
}

TEST(GraphStart, CloseGraphGoesBackToTheTextModeInForceBefore) {
  for (int text_mode : {mode_mono, mode_co80}) {
    set_text_mode(text_mode);
    int driver = adapter_vga, mode = vga_med;
    init_graph(driver, mode, "");
    ASSERT_TRUE(graphics_mode());
    set_graph_mode(vga_hi);  // a change of graphics mode does not forget the text mode
    close_graph();
    EXPECT_FALSE(graphics_mode());
    EXPECT_EQ(current_mode(), text_mode);
  }
}

TEST(GraphStart, ModesGiveTheirHeightAndAFourByThreeAspect) {
  struct Case {
    int mode, max_y, xasp;
  };
  const Case cases[] = {{vga_lo, 199, 4167}, {vga_med, 349, 7292}, {vga_hi, 479, 10000}};
  for (const Case& c : cases) {
    int driver = adapter_vga, mode = c.mode;
    init_graph(driver, mode, "");
    ASSERT_EQ(graph_result(), gr_ok);
    int xasp = 0, yasp = 0;
    get_aspect_ratio(xasp, yasp);
    EXPECT_EQ(get_max_y(), c.max_y);
    EXPECT_EQ(xasp, c.xasp) << "mode " << c.mode;
    EXPECT_EQ(yasp, 10000);
    close_graph();
  }
}

TEST_F(Graph, DefaultsAreRestoredByGraphDefaults) {
  set_color(3);
  set_bk_color(2);
  set_line_style(dotted_line, 0, thick_width);
  set_fill_style(empty_fill, 4);
  set_text_style(default_font, horiz_dir, 2);
  set_text_justify(right_text, bottom_text);
  set_viewport(10, 10, 100, 100, false);
  move_to(5, 6);
  graph_defaults();
  EXPECT_EQ(get_color(), 15);
  EXPECT_EQ(get_bk_color(), 0);
  EXPECT_EQ(get_x(), 0);
  EXPECT_EQ(get_y(), 0);
  const LineSettings l = get_line_settings();
  EXPECT_EQ(l.style, solid_line);
  EXPECT_EQ(l.thickness, norm_width);
  const FillSettings f = get_fill_settings();
  EXPECT_EQ(f.pattern, solid_fill);
  EXPECT_EQ(f.colour, 15);
  const TextSettings t = get_text_settings();
  EXPECT_EQ(t.font, default_font);
  EXPECT_EQ(t.direction, horiz_dir);
  EXPECT_EQ(t.char_size, 1);
  EXPECT_EQ(t.horiz, left_text);
  EXPECT_EQ(t.vert, top_text);
  const ViewportSettings v = get_view_settings();
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.right, 639);
  EXPECT_EQ(v.bottom, 349);
  EXPECT_TRUE(v.clip);
}

TEST_F(Graph, SolidLinesDrawBothEndsAndOnePixelPerStep) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 20, 60, 20}, {60, 20, 10, 20},   {30, 5, 30, 90}, {30, 90, 30, 5},     {0, 0, 100, 37},
                        {100, 37, 0, 0},  {200, 10, 190, 80}, {5, 5, 5, 5},    {639, 349, 600, 300}};
  for (const Case& c : cases) {
    clear_device();
    set_color(14);
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(screen_pixel(c.x1, c.y1), 14) << c.x1 << "," << c.y1;
    EXPECT_EQ(screen_pixel(c.x2, c.y2), 14) << c.x2 << "," << c.y2;
    const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
    EXPECT_EQ(count_colour(14), steps + 1) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(Graph, LinesWithEndsFarOffTheScreenDrawOnlyTheirVisiblePart) {
  struct Case {
    int x1, y1, x2, y2;
    int pixels;  // pixels expected on the screen
  };
  const Case cases[] = {
      {-2000000000, 100, 2000000000, 100, 640},                 // the whole row
      {300, -2000000000, 300, 2000000000, 350},                 // the whole column
      {-2000000000, -2000000000, 2000000000, 2000000000, 350},  // the diagonal through (0,0)
      {-2000000000, 400, 2000000000, 400, 0},                   // below the screen
      {700, -5, 2000000000, 2000000000, 0},                     // right of the screen
  };
  for (const Case& c : cases) {
    clear_device();
    set_color(2);
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(count_colour(2), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
  clear_device();
  set_color(15);
  line(-2000000000, -2000000000, 2000000000, 2000000000);
  for (int i = 0; i < 350; ++i) EXPECT_EQ(screen_pixel(i, i), 15) << i;
}

// Thick lines from ends at the limits of the coordinates: three rows or columns where they cross the screen.
TEST_F(Graph, ThickLinesWithEndsFarOffTheScreenDrawOnlyTheirVisiblePart) {
  struct Case {
    int x1, y1, x2, y2;
    int pixels;
  };
  const Case cases[] = {
      {-2000000000, 100, 2000000000, 100, 3 * 640},
      {300, -2000000000, 300, 2000000000, 3 * 350},
      {INT_MIN, 200, INT_MAX, 200, 3 * 640},
      {INT_MAX, 0, INT_MIN, 0, 2 * 640},  // the row above the screen is off it
      {10, INT_MIN, 10, INT_MAX, 3 * 350},
  };
  set_line_style(solid_line, 0, thick_width);
  for (const Case& c : cases) {
    clear_device();
    set_color(2);
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(count_colour(2), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(Graph, LineToMovesThePositionAndLineDoesNot) {
  move_to(10, 10);
  line(50, 50, 60, 60);
  EXPECT_EQ(get_x(), 10);
  EXPECT_EQ(get_y(), 10);
  line_to(40, 10);
  EXPECT_EQ(get_x(), 40);
  EXPECT_EQ(get_y(), 10);
  line_to(40, 30);
  EXPECT_EQ(screen_pixel(10, 10), 15);
  EXPECT_EQ(screen_pixel(40, 10), 15);
  EXPECT_EQ(screen_pixel(40, 30), 15);
  EXPECT_EQ(count_colour(15), 31 + 20 + 11);
}

TEST_F(Graph, DottedLinesAreTwoOnTwoOffFromTheFirstPixel) {
  set_line_style(dotted_line, 0, norm_width);
  line(100, 50, 140, 50);  // horizontal, left to right
  line(300, 80, 300, 40);  // vertical, upwards: the pattern starts at the first end
  for (int i = 0; i <= 40; ++i) {
    const int expected = (i % 4) < 2 ? 15 : 0;
    EXPECT_EQ(screen_pixel(100 + i, 50), expected) << "horizontal pixel " << i;
    EXPECT_EQ(screen_pixel(300, 80 - i), expected) << "vertical pixel " << i;
  }
}

TEST_F(Graph, ThickLinesAreThreePixelsAcrossTheirMainDirection) {
  set_line_style(solid_line, 0, thick_width);
  line(100, 100, 200, 110);  // mostly horizontal: three rows
  line(400, 50, 410, 150);   // mostly vertical: three columns
  for (int dy = -2; dy <= 2; ++dy) {
    EXPECT_EQ(screen_pixel(100, 100 + dy), std::abs(dy) <= 1 ? 15 : 0) << dy;
    EXPECT_EQ(screen_pixel(200, 110 + dy), std::abs(dy) <= 1 ? 15 : 0) << dy;
  }
  for (int dx = -2; dx <= 2; ++dx) {
    EXPECT_EQ(screen_pixel(400 + dx, 50), std::abs(dx) <= 1 ? 15 : 0) << dx;
    EXPECT_EQ(screen_pixel(410 + dx, 150), std::abs(dx) <= 1 ? 15 : 0) << dx;
  }
}

// A segment with both ends inside the clip rectangle is drawn without clipping; the same segment with one end
// just outside is clipped pixel by pixel. Both give the same pixels wherever both may draw: every octant, both
// directions, short and long, solid, dotted and thick, in a viewport away from the screen's corner.
TEST_F(Graph, SegmentsInsideTheClipDrawTheSamePixelsAsClippedOnes) {
  struct Segment {
    int x1, y1, x2, y2;
  };
  std::vector<Segment> segments = {{0, 0, 0, 0},     {3, 4, 3, 4},      {10, 10, 17, 12}, {17, 12, 10, 10},
                                   {10, 10, 12, 17}, {12, 17, 10, 10},  {20, 5, 5, 9},    {5, 9, 20, 5},
                                   {0, 0, 349, 259}, {349, 0, 0, 259},  {40, 40, 80, 40}, {40, 80, 40, 40},
                                   {7, 7, 9, 8},     {100, 50, 101, 90}};
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> x_of(0, 349), y_of(0, 259), near(-12, 12);
  for (int i = 0; i < 120; ++i) {
    const int x = x_of(random), y = y_of(random);
    segments.push_back({x, y, std::clamp(x + near(random), 0, 349), std::clamp(y + near(random), 0, 259)});
  }
  const int left = 50, top = 40;
  struct Style {
    int style, thickness;
  };
  for (const Style st :
       {Style{solid_line, norm_width}, Style{dotted_line, norm_width}, Style{solid_line, thick_width}}) {
    for (const Segment& g : segments) {
      const bool by_x = g.x1 != g.x2;
      const int far_end = by_x ? std::max(g.x1, g.x2) : std::max(g.y1, g.y2);
      if (far_end == 0) continue;  // nothing is left inside once that end is cut off
      std::vector<uint8_t> inside, clipped;
      for (int pass = 0; pass < 2; ++pass) {
        clear_device();
        // The second pass moves the clip edge to just before the segment's far end.
        if (pass == 0) set_viewport(left, top, left + 400, top + 300, true);
        else if (by_x) set_viewport(left, top, left + far_end - 1, top + 300, true);
        else set_viewport(left, top, left + 400, top + far_end - 1, true);
        set_line_style(st.style, 0, st.thickness);
        set_color(11);
        line(g.x1, g.y1, g.x2, g.y2);
        std::vector<uint8_t>& out = pass == 0 ? inside : clipped;
        for (int sy = 0; sy <= get_max_y(); ++sy)
          for (int sx = 0; sx < max_width; ++sx)
            if ((by_x ? sx - left : sy - top) < far_end) out.push_back(framebuffer()[sy * max_width + sx]);
      }
      ASSERT_EQ(inside, clipped) << g.x1 << "," << g.y1 << "-" << g.x2 << "," << g.y2 << " style " << st.style
                                 << " thickness " << st.thickness;
    }
  }
}

// The plain model of a line: step i of the major direction's length puts a pixel at the rounded slope
// ((2 i across + steps) div (2 steps)) when the pattern's bit 15 - (i mod 16) is set, each pixel tested against
// the clip rectangle (screen coordinates); a thick line is the thin one and its two neighbours across its major
// direction.
struct LineModel {
  std::vector<uint8_t> pixels;
  int view_left, view_top;
  int left, top, right, bottom;

  void thin(long long x1, long long y1, long long x2, long long y2, unsigned pattern, int colour) {
    const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1), steps = std::max(dx, dy);
    const long long across = std::min(dx, dy);
    for (long long i = 0; i <= steps; ++i) {
      if (!(pattern & (0x8000u >> (i % 16)))) continue;
      const long long side = steps == 0 ? 0 : (2 * i * across + steps) / (2 * steps);
      const long long main_x = dx >= dy ? i : side, main_y = dx >= dy ? side : i;
      const long long x = x1 + (x2 < x1 ? -main_x : main_x) + view_left;
      const long long y = y1 + (y2 < y1 ? -main_y : main_y) + view_top;
      if (x < left || x > right || y < top || y > bottom) continue;
      pixels[y * max_width + x] = static_cast<uint8_t>(colour);
    }
  }
  void line(int x1, int y1, int x2, int y2, unsigned pattern, bool thick, int colour) {
    thin(x1, y1, x2, y2, pattern, colour);
    if (!thick) return;
    const bool x_major = std::llabs(0LL + x2 - x1) >= std::llabs(0LL + y2 - y1);
    for (const int d : {-1, 1}) {
      if (x_major) thin(x1, y1 + d, x2, y2 + d, pattern, colour);
      else thin(x1 + d, y1, x2 + d, y2, pattern, colour);
    }
  }
};

// Lines of one and two pixels (to each neighbour and to the same pixel, the steps of a run at a small h), a few
// pixels and longer, at every edge of the viewport, one pixel over it and at its corners, over random screens:
// the same pixels as the model in every line style, both widths, every colour, the viewport clipping or not; and
// every row that changed is among the rows the surface noted as written.
TEST_F(Graph, LinesMatchThePixelModelAtTheEdgesInEveryStyle) {
  const int left = 100, top = 50, right = 539, bottom = 299;  // the viewport, on the screen
  const int w = right - left, h = bottom - top;               // its last column and row, in its coordinates
  struct Style {
    int style;
    unsigned pattern;  // as the model applies it
    int thickness;
  };
  const Style styles[] = {{solid_line, 0xFFFF, norm_width},   {dotted_line, 0xCCCC, norm_width},
                          {center_line, 0xFC78, norm_width},  {dashed_line, 0xF8F8, norm_width},
                          {userbit_line, 0x5A3C, norm_width}, {userbit_line, 0x4000, norm_width},
                          {solid_line, 0xFFFF, thick_width},  {dotted_line, 0xCCCC, thick_width}};
  // The first ends: inside, on each edge and corner, one pixel beyond each edge.
  const int xs[] = {0, -1, 37, w, w + 1}, ys[] = {0, -1, 41, h, h + 1};
  std::mt19937 random(1515);
  for (const bool clip : {true, false})
    for (const Style& st : styles) {
      SCOPED_TRACE("style " + std::to_string(st.style) + " pattern " + std::to_string(st.pattern) + " thickness " +
                   std::to_string(st.thickness) + (clip ? "" : ", viewport not clipping"));
      set_viewport(0, 0, max_width - 1, get_max_y(), true);
      for (int y = 0; y <= get_max_y(); ++y)
        for (int x = 0; x < max_width; ++x) put_pixel(x, y, static_cast<int>(random() % 16));
      set_viewport(left, top, right, bottom, clip);
      set_line_style(st.style, st.style == userbit_line ? st.pattern : 0, st.thickness);
      const uint8_t* f = framebuffer();
      LineModel model{std::vector<uint8_t>(f, f + max_width * (get_max_y() + 1)),
                      left,
                      top,
                      clip ? left : 0,
                      clip ? top : 0,
                      clip ? right : max_width - 1,
                      clip ? bottom : get_max_y()};
      struct Segment {
        int x1, y1, x2, y2;
      };
      std::vector<Segment> segments;
      for (const int x1 : xs)
        for (const int y1 : ys)
          for (const int reach : {1, 1, 3, 20, 400})
            segments.push_back({x1, y1, x1 + static_cast<int>(random() % (2 * reach + 1)) - reach,
                                y1 + static_cast<int>(random() % (2 * reach + 1)) - reach});
      if (st.pattern == 0xFFFF || st.thickness == thick_width) {
        // Every slope of the longest lines inside the clip rectangle (the whole screen when not clipping), from
        // its top-left corner to each pixel of its right and bottom edges.
        const int x0 = model.left - left, y0 = model.top - top, x9 = model.right - left, y9 = model.bottom - top;
        for (int a = y0; a <= y9; ++a) segments.push_back({x0, y0, x9, a});
        for (int a = x0; a <= x9; ++a) segments.push_back({x0, y0, a, y9});
      }
      for (const auto& [x1, y1, x2, y2] : segments) {
        const int colour = static_cast<int>(random() % 16);
        set_color(colour);
        take_written_rows();
        line(x1, y1, x2, y2);
        const WrittenRows written = take_written_rows();
        const std::vector<uint8_t> before = model.pixels;
        model.line(x1, y1, x2, y2, st.pattern, st.thickness == thick_width, colour);
        if (std::memcmp(model.pixels.data(), f, model.pixels.size()) != 0) {
          const auto wrong = std::mismatch(model.pixels.begin(), model.pixels.end(), f);
          FAIL() << "pixel (" << (wrong.first - model.pixels.begin()) % max_width << ","
                 << (wrong.first - model.pixels.begin()) / max_width << ") is " << int{*wrong.second} << ", model "
                 << int{*wrong.first} << "; line " << x1 << "," << y1 << "-" << x2 << "," << y2;
        }
        for (int row = 0; row <= get_max_y(); ++row) {
          const size_t at = static_cast<size_t>(row) * max_width;
          if (std::memcmp(&before[at], &model.pixels[at], max_width) != 0) {
            ASSERT_TRUE(row >= written.first && row <= written.last)
                << "row " << row << " changed, noted " << written.first << ".." << written.last;
          }
        }
      }
    }
}

// Every short solid line inside the viewport, to each pixel within 24 of its first end in every octant (the steps
// of a run: to the same pixel, to a neighbour, up to a few dozen pixels), drawn with line and with line_to over
// random pixels: the model's pixels, nothing outside them, the rows noted, and line_to leaves the pen at the end.
TEST_F(Graph, ShortSolidLinesMatchThePixelModelThroughLineAndLineTo) {
  const int left = 60, top = 30;
  std::mt19937 random(77);
  for (int y = 0; y <= get_max_y(); ++y)
    for (int x = 0; x < max_width; ++x) put_pixel(x, y, static_cast<int>(random() % 16));
  set_viewport(left, top, left + 299, top + 199, true);
  const uint8_t* f = framebuffer();
  LineModel model{
      std::vector<uint8_t>(f, f + max_width * (get_max_y() + 1)), left, top, left, top, left + 299, top + 199};
  const int x1 = 150, y1 = 100;
  for (const bool through_line_to : {false, true})
    for (int dy = -24; dy <= 24; ++dy)
      for (int dx = -24; dx <= 24; ++dx) {
        const int colour = static_cast<int>(random() % 16);
        set_color(colour);
        take_written_rows();
        if (through_line_to) {
          move_to(x1, y1);
          line_to(x1 + dx, y1 + dy);
          ASSERT_EQ(get_x(), x1 + dx);
          ASSERT_EQ(get_y(), y1 + dy);
        } else {
          line(x1, y1, x1 + dx, y1 + dy);
        }
        const WrittenRows written = take_written_rows();
        model.line(x1, y1, x1 + dx, y1 + dy, 0xFFFF, false, colour);
        ASSERT_EQ(std::memcmp(model.pixels.data(), f, model.pixels.size()), 0)
            << "line to " << dx << "," << dy << (through_line_to ? " by line_to" : " by line");
        ASSERT_LE(written.first, top + y1 + std::min(0, dy)) << dx << "," << dy;
        ASSERT_GE(written.last, top + y1 + std::max(0, dy)) << dx << "," << dy;
      }
}

// A walk of line_to steps as a run draws them (a few pixels each, now and then out over the viewport's edge and back,
// where the clipped path takes over) gives the model's pixels of the same segments.
TEST_F(Graph, AWalkOfLineToStepsMatchesThePixelModelAcrossTheViewportEdge) {
  const int left = 100, top = 40, right = 419, bottom = 279;
  set_viewport(left, top, right, bottom, true);
  const uint8_t* f = framebuffer();
  LineModel model{std::vector<uint8_t>(f, f + max_width * (get_max_y() + 1)), left, top, left, top, right, bottom};
  std::mt19937 random(3);
  int x = 160, y = 120;
  move_to(x, y);
  for (int i = 0; i < 4000; ++i) {
    const int reach = i % 7 == 0 ? 40 : i % 3 == 0 ? 1 : 12;
    const int nx = std::clamp(x + static_cast<int>(random() % (2 * reach + 1)) - reach, -30, right - left + 30);
    const int ny = std::clamp(y + static_cast<int>(random() % (2 * reach + 1)) - reach, -30, bottom - top + 30);
    const int colour = 1 + i % 15;
    set_color(colour);
    line_to(nx, ny);
    model.line(x, y, nx, ny, 0xFFFF, false, colour);
    x = nx;
    y = ny;
    if (i % 100 == 99) { ASSERT_EQ(std::memcmp(model.pixels.data(), f, model.pixels.size()), 0) << "after step " << i; }
  }
  ASSERT_EQ(std::memcmp(model.pixels.data(), f, model.pixels.size()), 0);
}

TEST_F(Graph, CirclePassesThroughTheRadiusPointsWithTheCorrectedHeight) {
  // On 640x350 the vertical radius is r * 7292 / 10000 rounded: 100 -> 73, 37 -> 27, 160 -> 117.
  struct Case {
    int r, ry;
  };
  const Case cases[] = {{100, 73}, {37, 27}, {160, 117}, {1, 1}};
  for (const Case& c : cases) {
    clear_device();
    set_color(11);
    set_line_style(dotted_line, 0, norm_width);  // the pattern does not apply to circles
    circle(320, 175, c.r);
    EXPECT_EQ(screen_pixel(320 + c.r, 175), 11) << c.r;
    EXPECT_EQ(screen_pixel(320 - c.r, 175), 11) << c.r;
    EXPECT_EQ(screen_pixel(320, 175 - c.ry), 11) << c.r;
    EXPECT_EQ(screen_pixel(320, 175 + c.ry), 11) << c.r;
    // Nothing beyond the ellipse's box, and no gaps: every column of the box has a pixel above the centre
    // line and every row one right of the centre column.
    for (int y = 0; y <= get_max_y(); ++y)
      for (int x = 0; x < max_width; ++x)
        if (screen_pixel(x, y) == 11) {
          EXPECT_LE(std::abs(x - 320), c.r);
          EXPECT_LE(std::abs(y - 175), c.ry);
        }
    for (int x = 320 - c.r; x <= 320 + c.r; ++x) {
      bool found = false;
      for (int y = 175 - c.ry; y <= 175; ++y) found = found || screen_pixel(x, y) == 11;
      EXPECT_TRUE(found) << "radius " << c.r << " column " << x;
    }
    for (int y = 175 - c.ry; y <= 175 + c.ry; ++y) {
      bool found = false;
      for (int x = 320; x <= 320 + c.r; ++x) found = found || screen_pixel(x, y) == 11;
      EXPECT_TRUE(found) << "radius " << c.r << " row " << y;
    }
  }
}

TEST_F(Graph, ThickCircleCoversTheRadiusPointsThreeDeep) {
  set_line_style(solid_line, 0, thick_width);
  circle(320, 175, 100);
  for (int d = -1; d <= 1; ++d) {
    EXPECT_EQ(screen_pixel(420 + d, 175), 15) << d;
    EXPECT_EQ(screen_pixel(220 + d, 175), 15) << d;
    EXPECT_EQ(screen_pixel(320, 102 + d), 15) << d;
    EXPECT_EQ(screen_pixel(320, 248 + d), 15) << d;
  }
  EXPECT_EQ(screen_pixel(422, 175), 0);
  EXPECT_EQ(screen_pixel(418, 175), 0);
}

TEST_F(Graph, ThickCircleIsOneUnbrokenBandAtLeastThreeWide) {
  // Across every row and every column the ring is one run of pixels on each side of the centre.
  set_line_style(solid_line, 0, thick_width);
  struct Case {
    int r, ry;
  };
  for (const Case& c : {Case{100, 73}, Case{18, 13}, Case{160, 117}}) {
    clear_device();
    circle(320, 175, c.r);
    auto runs = [](int x, int y, int step_x, int step_y, int count, int& longest) {
      int n = 0, length = 0;
      longest = 0;
      bool inside = false;
      for (int i = 0; i < count; ++i, x += step_x, y += step_y) {
        const bool on = screen_pixel(x, y) == 15;
        if (on && !inside) ++n, length = 0;
        if (on) longest = std::max(longest, ++length);
        inside = on;
      }
      return n;
    };
    int longest = 0;
    for (int dy = -c.ry; dy <= c.ry; ++dy) {
      EXPECT_EQ(runs(320, 175 + dy, 1, 0, c.r + 3, longest), 1) << "radius " << c.r << " row " << dy;
      EXPECT_GE(longest, 3) << "radius " << c.r << " row " << dy;
    }
    for (int dx = -c.r; dx <= c.r; ++dx) {
      EXPECT_EQ(runs(320 + dx, 175, 0, -1, c.ry + 3, longest), 1) << "radius " << c.r << " column " << dx;
      EXPECT_GE(longest, 3) << "radius " << c.r << " column " << dx;
    }
  }
}

TEST_F(Graph, ViewportCoordinatesAreRelativeAndClippedWhenAsked) {
  set_viewport(100, 50, 199, 99, true);
  put_pixel(0, 0, 9);
  put_pixel(99, 49, 9);
  put_pixel(100, 0, 9);  // one past the right edge
  put_pixel(-1, 10, 9);  // one before the left edge
  put_pixel(10, 50, 9);  // one below
  EXPECT_EQ(screen_pixel(100, 50), 9);
  EXPECT_EQ(screen_pixel(199, 99), 9);
  EXPECT_EQ(count_colour(9), 2);
  EXPECT_EQ(get_pixel(0, 0), 9);
  EXPECT_EQ(get_pixel(99, 49), 9);

  set_color(4);
  line(-50, 20, 300, 20);  // crosses the whole viewport: only its 100 pixels inside are drawn
  EXPECT_EQ(count_colour(4), 100);
  EXPECT_EQ(screen_pixel(100, 70), 4);
  EXPECT_EQ(screen_pixel(199, 70), 4);

  set_viewport(100, 50, 199, 99, false);  // without clipping only the screen's edges stop drawing
  line(-50, 30, 300, 30);
  EXPECT_EQ(screen_pixel(50, 80), 4);
  EXPECT_EQ(screen_pixel(400, 80), 4);
  EXPECT_EQ(screen_pixel(49, 80), 0);
  EXPECT_EQ(screen_pixel(401, 80), 0);
  put_pixel(-101, 0, 4);  // off the screen: nothing, no fault
  EXPECT_EQ(get_pixel(-101, 0), 0);
}

TEST_F(Graph, SetViewportRefusesRectanglesOffTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 350}, {20, 0, 10, 10}, {0, 20, 10, 10}};
  for (const Case& c : cases) {
    set_viewport(c.x1, c.y1, c.x2, c.y2, true);
    EXPECT_EQ(graph_result(), gr_error);
    EXPECT_EQ(get_view_settings().right, 639) << "the viewport in force stays";
  }
}

TEST_F(Graph, TextMetricsDoubleAtSizeTwo) {
  struct Case {
    int size;
    const char* text;
    int width, height;
  };
  const Case cases[] = {
      {1, "", 0, 8}, {1, "A", 8, 8}, {1, "-2.50", 40, 8}, {2, "A", 16, 16}, {2, "0123456789", 160, 16},
  };
  for (const Case& c : cases) {
    set_text_style(default_font, horiz_dir, c.size);
    EXPECT_EQ(text_width(c.text), c.width) << c.text << " size " << c.size;
    EXPECT_EQ(text_height(c.text), c.height) << c.text << " size " << c.size;
  }
}

TEST_F(Graph, OutTextXYIsPlacedByEveryJustification) {
  struct Case {
    int horiz, vert, size;
    int left, top;  // where the text's top-left corner lands for the point (200, 100)
  };
  // "AbC" is 24x8 at size 1 and 48x16 at size 2.
  const Case cases[] = {
      {left_text, top_text, 1, 200, 100},    {center_text, top_text, 1, 188, 100}, {right_text, top_text, 1, 176, 100},
      {left_text, bottom_text, 1, 200, 92},  {left_text, 1, 1, 200, 96},           {center_text, 1, 1, 188, 96},
      {right_text, bottom_text, 1, 176, 92}, {left_text, top_text, 2, 200, 100},   {center_text, 1, 2, 176, 92},
      {right_text, bottom_text, 2, 152, 84},
  };
  for (const Case& c : cases) {
    set_bk_color(1);
    clear_device();
    set_color(14);
    set_text_style(default_font, horiz_dir, c.size);
    set_text_justify(c.horiz, c.vert);
    out_text_xy(200, 100, "AbC");
    const std::string where =
        "justify " + std::to_string(c.horiz) + "," + std::to_string(c.vert) + " size " + std::to_string(c.size);
    EXPECT_EQ(text_mismatch(c.left, c.top, "AbC", c.size, 14, 1), "") << where;
    EXPECT_EQ(count_colour(14),
              [&] {
                int n = 0;
                for (char ch : std::string("AbC"))
                  for (int row = 0; row < 8; ++row) n += __builtin_popcount(font8x8[static_cast<uint8_t>(ch)][row]);
                return n * c.size * c.size;
              }())
        << where << ": nothing drawn outside the text's cells";
  }
}

TEST_F(Graph, OutTextXYDrawsOnlyTheGlyphPixelsOverWhatIsThere) {
  set_fill_style(solid_fill, 5);
  bar(0, 0, 300, 50);
  set_color(10);
  const std::string text = "\x01\xDB\xB1 Wy:-1.25";
  out_text_xy(3, 7, text);
  EXPECT_EQ(text_mismatch(3, 7, text, 1, 10, 5), "");
  set_text_style(default_font, horiz_dir, 2);
  out_text_xy(20, 20, "g\xC4");
  EXPECT_EQ(text_mismatch(20, 20, "g\xC4", 2, 10, 5), "");
}

TEST_F(Graph, OutTextXYIsClippedAtTheViewportEdge) {
  set_viewport(100, 100, 139, 139, true);
  set_color(12);
  out_text_xy(36, 36, "\xDB\xDB");  // two full blocks from (136,136): only a 4x4 corner of the first is inside
  EXPECT_EQ(count_colour(12), 16);
  EXPECT_EQ(screen_pixel(139, 139), 12);
  EXPECT_EQ(screen_pixel(136, 136), 12);
  out_text_xy(-6, -6, "\xDB");  // overlapping the top-left corner: a 2x2 part
  EXPECT_EQ(count_colour(12), 20);
  EXPECT_EQ(screen_pixel(100, 100), 12);
  EXPECT_EQ(screen_pixel(99, 100), 0);
  out_text_xy(-700, 400, "\xDB");  // far off the screen
  EXPECT_EQ(count_colour(12), 20);
  // At the limits of int, whatever the justification: nothing drawn, nothing overflows.
  for (const int horiz : {left_text, center_text, right_text})
    for (const int vert : {bottom_text, 1, top_text}) {
      set_text_justify(horiz, vert);
      out_text_xy(INT_MAX, INT_MAX, "\xDB\xDB");
      out_text_xy(INT_MIN, INT_MIN, "\xDB\xDB");
      out_text_xy(INT_MAX, 0, "\xDB");
      out_text_xy(0, INT_MIN, "\xDB");
    }
  EXPECT_EQ(count_colour(12), 20);
}

TEST_F(Graph, ClippedTextKeepsExactlyThePixelsInsideAtBothSizes) {
  struct Case {
    int size, x, y;  // text origin relative to the viewport (50, 40)-(149, 89)
  };
  const Case cases[] = {{1, -13, 5}, {1, 80, 45}, {1, 30, -3}, {2, -21, -9}, {2, 70, 40}, {2, 10, 80}};
  const std::string text =
      "Ax\xB1\xDB"
      "9";
  for (const Case& c : cases) {
    // The reference: the same text on the whole screen.
    clear_device();
    set_text_style(default_font, horiz_dir, c.size);
    set_color(14);
    out_text_xy(50 + c.x, 40 + c.y, text);
    std::vector<uint8_t> full(framebuffer(), framebuffer() + max_width * 350);
    clear_device();
    set_viewport(50, 40, 149, 89, true);
    out_text_xy(c.x, c.y, text);
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < max_width; ++x) {
        const bool inside = x >= 50 && x <= 149 && y >= 40 && y <= 89;
        ASSERT_EQ(screen_pixel(x, y), inside ? full[y * max_width + x] : 0)
            << "size " << c.size << " at " << c.x << "," << c.y << ": pixel " << x << "," << y;
      }
  }
}

TEST_F(Graph, BarFillsWithoutBorderAndRectangleDrawsOnlyTheOutline) {
  set_color(15);
  set_fill_style(solid_fill, 6);
  bar(30, 20, 10, 40);  // corners in either order
  EXPECT_EQ(count_colour(6), 21 * 21);
  EXPECT_EQ(count_colour(15), 0);
  EXPECT_EQ(screen_pixel(10, 20), 6);
  EXPECT_EQ(screen_pixel(30, 40), 6);
  set_bk_color(3);
  set_fill_style(empty_fill, 6);
  bar(15, 25, 25, 35);  // empty fill: the background colour
  EXPECT_EQ(count_colour(3), 11 * 11);

  clear_device();
  set_color(13);
  rectangle(100, 100, 110, 105);
  EXPECT_EQ(count_colour(13), 2 * 11 + 2 * 4);
  EXPECT_EQ(screen_pixel(105, 102), 3);
  EXPECT_EQ(screen_pixel(110, 105), 13);
  set_viewport(200, 200, 300, 300, true);
  set_fill_style(solid_fill, 2);
  bar(-10, -10, 5, 5);  // relative and clipped
  EXPECT_EQ(count_colour(2), 36);
  EXPECT_EQ(screen_pixel(200, 200), 2);
  // Corners at the limits of int: the whole viewport, or nothing when the bar lies beside it.
  const struct {
    int x1, y1, x2, y2;
    int pixels;
  } limits[] = {
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 101 * 101},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 101 * 101},
      {INT_MAX - 5, 0, INT_MAX, 10, 0},
      {0, INT_MIN, 10, INT_MIN + 5, 0},
      {500, 0, 510, 10, 0},  // right of the viewport, still on the screen
      {450, 0, 460, 10, 0},
  };
  for (const auto& c : limits) {
    clear_device();
    set_viewport(200, 200, 300, 300, true);
    set_fill_style(solid_fill, 2);
    bar(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(count_colour(2), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(Graph, ImageSizeFollowsTheFormulaAndRefusesOver65535) {
  struct Case {
    int x1, y1, x2, y2;
    unsigned size;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 10},
      {0, 0, 7, 0, 10},
      {0, 0, 8, 0, 14},
      {8, 0, 0, 0, 14},
      {0, 0, 639, 174, 56006},
      {0, 0, 639, 349, 0},
      {0, 0, 7, 16381, 65534},
      {0, 0, 7, 16382, 0},
      {10, 20, 29, 24, 3 * 4 * 5 + 6},
      {INT_MIN, 0, INT_MAX, 0, 0},
      {0, INT_MAX, 0, INT_MIN, 0},
      {INT_MAX, 5, INT_MAX, 5, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image_size(c.x1, c.y1, c.x2, c.y2), c.size) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
}

TEST_F(Graph, GetImageAndPutImageCopyEveryColourBack) {
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) put_pixel(40 + x, 60 + y, (x + 3 * y) % 16);
  std::vector<uint8_t> image(image_size(40, 60, 52, 64));
  ASSERT_EQ(image.size(), 2u * 4 * 5 + 6);
  get_image(40, 60, 52, 64, image.data());
  set_bk_color(7);
  clear_device();
  set_viewport(300, 100, 400, 200, true);
  put_image(5, 6, image.data());  // relative to the viewport
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(screen_pixel(305 + x, 106 + y), (x + 3 * y) % 16) << x << "," << y;
  // Nothing around the copy changed.
  for (int x = 304; x <= 318; ++x) {
    EXPECT_EQ(screen_pixel(x, 105), 7);
    EXPECT_EQ(screen_pixel(x, 111), 7);
  }
  EXPECT_EQ(screen_pixel(304, 108), 7);
  EXPECT_EQ(screen_pixel(318, 108), 7);
}

TEST_F(Graph, PutImageIsNotCutByTheViewportButStopsAtTheScreenEdge) {
  set_fill_style(solid_fill, 9);
  bar(0, 0, 19, 9);
  std::vector<uint8_t> image(image_size(0, 0, 19, 9));
  get_image(0, 0, 19, 9, image.data());
  clear_device();
  set_viewport(100, 100, 104, 104, true);  // far smaller than the image
  put_image(0, 0, image.data());
  EXPECT_EQ(count_colour(9), 200);
  EXPECT_EQ(screen_pixel(119, 109), 9);
  set_viewport(630, 345, 639, 349, true);
  put_image(0, 0, image.data());  // runs off the screen's corner: only its 10x5 part lands
  EXPECT_EQ(count_colour(9), 250);
  for (const int at : {INT_MAX, INT_MAX - 3, INT_MIN}) put_image(at, at, image.data());  // wholly off the screen
  EXPECT_EQ(count_colour(9), 250);
}

TEST_F(Graph, GetImageOfATooLargeRectangleWritesNothing) {
  std::vector<uint8_t> buffer(16, 0xAB);
  get_image(0, 0, 639, 349, buffer.data());
  EXPECT_EQ(graph_result(), gr_error);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xAB));
}

TEST_F(Graph, ClearDeviceAndClearViewportUseTheBackgroundColour) {
  set_color(14);
  line(0, 0, 639, 349);
  set_bk_color(4);
  set_viewport(50, 60, 149, 109, true);
  move_to(7, 8);
  clear_viewport();
  EXPECT_EQ(count_colour(4), 100 * 50);
  EXPECT_EQ(screen_pixel(49, 60), 0);
  EXPECT_EQ(screen_pixel(150, 109), 0);
  EXPECT_EQ(get_x(), 0);
  EXPECT_EQ(get_y(), 0);

  move_to(7, 8);
  clear_device();
  EXPECT_EQ(count_colour(4), 640 * 350);
  const ViewportSettings v = get_view_settings();
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.right, 639);
  EXPECT_EQ(v.bottom, 349);
  EXPECT_EQ(get_x(), 0);
  EXPECT_EQ(get_y(), 0);
}

TEST_F(Graph, RefusedStylesKeepTheSettingsInForce) {
  set_line_style(dotted_line, 0, thick_width);
  set_line_style(solid_line, 0, 2);  // thickness 2 does not exist
  EXPECT_EQ(graph_result(), gr_error);
  EXPECT_EQ(get_line_settings().style, dotted_line);
  set_text_style(default_font, horiz_dir, 3);
  EXPECT_EQ(graph_result(), gr_error);
  EXPECT_EQ(get_text_settings().char_size, 1);
  set_text_justify(3, top_text);
  EXPECT_EQ(graph_result(), gr_error);
  EXPECT_EQ(get_text_settings().horiz, left_text);
}

TEST(GraphErrors, EveryResultCodeHasItsOwnText) {
  const int codes[] = {gr_ok,          gr_no_init_graph, gr_not_detected, gr_file_not_found, gr_invalid_driver,
                       gr_no_load_mem, gr_invalid_mode,  gr_error};
  std::vector<std::string> seen;
  for (int code : codes) {
    const std::string text = grapherror_msg(code);
    EXPECT_FALSE(text.empty()) << code;
    for (const std::string& other : seen) EXPECT_NE(text, other) << code;
    seen.push_back(text);
  }
}

}  // namespace
