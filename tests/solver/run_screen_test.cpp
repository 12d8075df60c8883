// The run screen's arithmetic and panels in this process: layout, rounding, pixels of points, clipping, labels, the
// point panel.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/graph.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "solver/panels.h"
#include "solver/plot_area.h"
#include "solver/run.h"
#include "tests/support/headless_run.h"
#include "textui/numtext.h"

namespace {

using solver::PlotLayout;
using solver::ScreenMeasures;

struct LayoutCase {
  const char* name;
  ScreenMeasures m;
  bool stable;
  int gy, gx, Y0, X0, xl, xr, yt, yb, pl, pr, tc;
};

TEST(PlotLayout, FollowsFromTheScreenMeasures) {
  const std::vector<LayoutCase> cases = {
      // 479 * 0.375 / 5 = 35.925; square pixels.
      {"640x480, square pixels",
       {639, 479, 10000, 10000, 8, 8, 32},
       false,
       36,
       36,
       275,
       252,
       64,
       432,
       95,
       459,
       456,
       607,
       532},
      // 349 * 0.375 / 5 = 26.175; 10000 / 7292 * 26 = 35.66.
      {"640x350 at 4:3", {639, 349, 7292, 10000, 8, 8, 32}, true, 26, 36, 195, 252, 64, 432, 65, 329, 456, 607, 532},
      // 220 * 0.375 / 5 = 16.5 goes to the even 16; (456 + 605) / 2 = 530.5 to the even 530.
      {"halves go to even",
       {637, 220, 10000, 10000, 8, 8, 32},
       false,
       16,
       16,
       116,
       152,
       64,
       232,
       36,
       200,
       256,
       605,
       430},
      // 180 * 0.375 / 5 = 13.5 goes to the even 14; 5000 / 10000 * 14 = 7.
      {"wide pixels, another font",
       {399, 180, 10000, 5000, 10, 9, 36},
       false,
       14,
       7,
       80,
       116,
       72,
       151,
       10,
       155,
       178,
       363,
       270},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotLayout g = solver::compute_plot_layout(c.m, c.stable, false);
    EXPECT_EQ(g.gy, c.gy);
    EXPECT_EQ(g.gx, c.gx);
    EXPECT_EQ(g.Y0, c.Y0);
    EXPECT_EQ(g.X0, c.X0);
    EXPECT_EQ(g.xl, c.xl);
    EXPECT_EQ(g.xr, c.xr);
    EXPECT_EQ(g.yt, c.yt);
    EXPECT_EQ(g.yb, c.yb);
    EXPECT_EQ(g.pl, c.pl);
    EXPECT_EQ(g.pr, c.pr);
    EXPECT_EQ(g.tc, c.tc);
    EXPECT_EQ(g.factor, c.stable ? 4 : 2);
    EXPECT_EQ(g.unit, c.stable ? 0.25L : 0.5L);
    EXPECT_EQ(g.sx, g.factor * c.gx);
    EXPECT_EQ(g.sy, g.factor * c.gy);
  }
}

TEST(PlotLayout, ColoursByScheme) {
  const ScreenMeasures m{639, 349, 7292, 10000, 8, 8, 32};
  const PlotLayout colour = solver::compute_plot_layout(m, false, false);
  const PlotLayout mono = solver::compute_plot_layout(m, false, true);
  EXPECT_EQ((std::vector<int>{colour.frame_colour, colour.axis_colour, colour.grid_colour, colour.circle_colour}),
            (std::vector<int>{15, 14, 2, 11}));
  EXPECT_EQ((std::vector<int>{mono.frame_colour, mono.axis_colour, mono.grid_colour, mono.circle_colour}),
            (std::vector<int>{15, 15, 15, 15}));
}

TEST(PlotLayout, RoundingGoesToTheNearestHalvesToEven) {
  const std::vector<std::pair<long double, long>> cases = {{0.5L, 0},       {1.5L, 2},       {2.5L, 2},
                                                           {-0.5L, 0},      {-1.5L, -2},     {-2.5L, -2},
                                                           {2.4999999L, 2}, {2.5000001L, 3}, {-7.6L, -8}};
  for (const auto& [v, want] : cases) EXPECT_EQ(solver::run_round(v), want) << static_cast<double>(v);
}

TEST(PlotLayout, PixelOfAPoint) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  struct Case {
    long double x, y;
    int col, row;
  };
  // sx = 72, sy = 52 around (252, 195).
  const std::vector<Case> coarse = {{1, 0, 324, 195},         {0, 1, 252, 143},         {-1, -1, 180, 247},
                                    {2.65L, 0, 443, 195},     {-2.65L, 1.35L, 61, 125}, {0.01L, -0.01L, 253, 196},
                                    {1.0L / 144, 0, 252, 195}};
  for (const Case& c : coarse) {
    const solver::Pixel p = solver::point_pixel(c.x, c.y);
    EXPECT_EQ(p.x, c.col) << static_cast<double>(c.x) << "," << static_cast<double>(c.y);
    EXPECT_EQ(p.y, c.row) << static_cast<double>(c.x) << "," << static_cast<double>(c.y);
  }
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, true, false));
  const solver::Pixel p = solver::point_pixel(1, -1);  // sx = 144, sy = 104
  EXPECT_EQ(p.x, 396);
  EXPECT_EQ(p.y, 299);
  // Far off the screen the pixel wraps in 16 bits; clipping keeps every drawn point near the plot.
  const solver::Pixel far = solver::point_pixel(65536.0L / 144, 0);
  EXPECT_EQ(far.x, 252);
}

// The pixel is the scaled coordinate rounded as llrint rounds it (ties to even), cut to 16 bits, for points on
// ties of a half pixel, random points near the plot and far off it, and points beyond every 16-bit wrap.
TEST(PlotLayout, PixelRoundsAsLlrintEverywhere) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  const solver::PlotLayout& g = solver::plot_layout();
  std::vector<long double> coordinates;
  for (int j = -400; j <= 400; ++j) {
    const long double tie = j / 64.0L;  // 72 * j / 64 = 9j / 8: a half pixel for j = 4 (mod 8)
    coordinates.insert(coordinates.end(), {tie, std::nextafter(tie, 10.0L), std::nextafter(tie, -10.0L)});
  }
  std::mt19937_64 random(15);
  std::uniform_real_distribution<double> near(-3, 3), exponent(0, 80);
  for (int i = 0; i < 3000; ++i) {
    coordinates.push_back(near(random));
    coordinates.push_back(std::pow(10.0L, static_cast<long double>(exponent(random))) * (i % 2 ? 1 : -1));
  }
  for (const long double v : {0x1p61L / 72, 0x1p61L / 52, 1e30L, -1e300L, 0.0L, -0.0L}) coordinates.push_back(v);
  // Beyond 64 bits, infinite and not a number: whatever llrint makes of them.
  for (const long double v :
       {0x1p63L / 72, -0x1p63L / 52, 0x1p64L, HUGE_VALL, -HUGE_VALL, static_cast<long double>(NAN)})
    coordinates.push_back(v);
  for (const long double v : coordinates) {
    const solver::Pixel p = solver::point_pixel(v, -v);
    const auto low16 = [](long double scaled) {
      return static_cast<uint16_t>(static_cast<int32_t>(std::llrint(scaled)));
    };
    ASSERT_EQ(static_cast<uint16_t>(p.x), static_cast<uint16_t>(static_cast<uint16_t>(g.X0) + low16(g.sx * v)))
        << static_cast<double>(v);
    ASSERT_EQ(static_cast<uint16_t>(p.y), static_cast<uint16_t>(static_cast<uint16_t>(g.Y0) - low16(g.sy * -v)))
        << static_cast<double>(v);
  }
}

TEST(Clipping, FractionToTheEdgeOfTheSquare) {
  struct Case {
    long double a, b, fraction, increment;
  };
  const std::vector<Case> cases = {
      {3, 2, 0.65L, 1},     {-3, -2, 0.65L, -1},    {-4, -2, 0.325L, -2},  {1, 0, 1, 1},
      {2.65L, 2, 1, 0.65L}, {-2.65L, 0, 1, -2.65L}, {5, -1, 3.65L / 6, 6}, {-3.65L, 1.35L, 4 / 5.0L, -5},
  };
  for (const Case& c : cases) {
    long double increment = 0;
    const long double s = solver::clip_fraction(c.a, c.b, increment);
    EXPECT_NEAR(static_cast<double>(s), static_cast<double>(c.fraction), 1e-15) << static_cast<double>(c.a);
    EXPECT_EQ(increment, c.a - c.b);
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 1);
    if (std::fabs(c.a) > 2.65L) { EXPECT_NEAR(static_cast<double>(std::fabs(c.b + s * increment)), 2.65, 1e-15); }
  }
}

TEST(PanelLayout, MovesDownByALineForMethodThree) {
  const PlotLayout g = solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false);
  struct Case {
    int method, lines, bottom1, header2, top2, bottom2, header3, key1, key4;
  };
  for (const Case& c : {Case{1, 3, 110, 134, 150, 210, 234, 256, 322}, Case{3, 4, 121, 145, 161, 221, 245, 267, 333},
                        Case{5, 3, 110, 134, 150, 210, 234, 256, 322}}) {
    SCOPED_TRACE(c.method);
    const solver::PanelLayout p = solver::compute_panel_layout(g, c.method);
    EXPECT_EQ(p.title_x, 320);  // 319.5 to even
    EXPECT_EQ(p.title_y, 12);
    EXPECT_EQ(p.title_step, 16);
    EXPECT_EQ(p.spacing, 11);
    EXPECT_EQ(p.panel1_lines, c.lines);
    EXPECT_EQ(p.header1_y, 56);
    EXPECT_EQ(p.panel1_top, 72);
    EXPECT_EQ(p.panel1_bottom, c.bottom1);
    EXPECT_EQ(p.header2_y, c.header2);
    EXPECT_EQ(p.panel2_top, c.top2);
    EXPECT_EQ(p.panel2_bottom, c.bottom2);
    EXPECT_EQ(p.header3_y, c.header3);
    EXPECT_EQ(p.key_step, 22);
    EXPECT_EQ(p.key_y[0], c.key1);
    EXPECT_EQ(p.key_y[3], c.key4);
  }
}

// A graphics screen of 640x350 on a fresh headless display.
class GraphicsTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    start();
    int driver = platform::adapter_detect, mode = 0;
    platform::init_graph(driver, mode, "");
    platform::set_graph_mode(platform::vga_med);
  }
  void TearDown() override {
    solver::set_full_panel_redraw(false);
    platform::close_graph();
  }
  static std::vector<uint8_t> screen() {
    const uint8_t* fb = platform::framebuffer();
    return std::vector<uint8_t>(fb, fb + 640 * 350);
  }
  static int at(int x, int y) { return platform::framebuffer()[y * 640 + x]; }
};

TEST_F(GraphicsTest, LabelIsABoxOneDigitWiderThanItsTextWithAFrameWhenAsked) {
  struct Case {
    const char* text;
    int ink, fill, frame;
  };
  for (const Case& c : {Case{"AB", 15, 1, 15}, Case{"x y", 0, 7, 0}, Case{"W", 14, 4, 2}}) {
    SCOPED_TRACE(c.text);
    platform::clear_device();
    solver::draw_label(300, 100, c.text, platform::default_font, 1, c.ink, c.fill, c.frame, platform::solid_fill);
    const int n = static_cast<int>(std::strlen(c.text)), hw = 4 + 4 * n;
    for (int y = 91; y <= 109; ++y)
      for (int x = 300 - hw - 1; x <= 300 + hw + 1; ++x) {
        int want = 0;
        if (y >= 92 && y <= 108 && x >= 300 - hw && x <= 300 + hw) {
          const bool edge = y == 92 || y == 108 || x == 300 - hw || x == 300 + hw;
          const int left = 300 - 4 * n, top = 96;
          const bool glyph =
              x >= left && x < left + 8 * n && y >= top && y < top + 8 &&
              (platform::font8x8[static_cast<uint8_t>(c.text[(x - left) / 8])][y - top] & (0x80 >> ((x - left) % 8)));
          want = glyph ? c.ink : edge && c.frame > 0 ? c.frame : c.fill;
        }
        ASSERT_EQ(at(x, y), want) << "(" << x << "," << y << ")";
      }
    EXPECT_EQ(platform::get_color(), c.frame > 0 ? c.frame : c.ink) << "colour left as the label set it";
  }
}

// Sequences of panel values: each is given as t (line 0), x (line 1) and y (line 2).
std::vector<std::vector<long double>> value_walks() {
  std::vector<std::vector<long double>> walks;
  auto walk = [&](long double from, long double step, int count) {
    std::vector<long double> w;
    for (int i = 0; i < count; ++i) w.push_back(from + i * step);
    walks.push_back(w);
  };
  walk(0.12344L, 1e-7L, 400);      // through the halfway points between 5-decimal texts
  walk(-0.98765L, -3e-7L, 300);    // the same for negative values
  walk(0.0000990L, 1e-8L, 300);    // from the floating form into the fixed one at 0.0001
  walk(-0.000101L, 1e-8L, 300);    // and back out of it, negative
  walk(9999.99998L, 1e-7L, 300);   // past 9999.99999 into 1.0E+0004
  walk(-999.99998L, -1e-7L, 300);  // past -999.99999 into -1.0E+0003
  walk(-0.00003L, 1e-7L, 600);     // through 0 in the floating form
  walk(1.234e-7L, 1e-10L, 400);    // floating form with a slowly changing mantissa
  walk(9.93e-5L, 1e-8L, 200);      // 9.9E-0005 carries into 1.0E-0004 and then the fixed form
  walk(9.93e-7L, 1e-10L, 300);     // 9.9E-0007 carries into 1.0E-0006
  walk(-9.93e-12L, -1e-15L, 300);  // the same, negative
  walk(1.04e-9L, 1e-13L, 300);     // 1.0E-0009 into 1.1E-0009
  walk(99300, 10, 300);            // 9.9E+0004 carries into 1.0E+0005
  walk(-99300, -10, 300);
  walk(0.5L, 0.3L, 200);  // large changes every step
  std::mt19937_64 random(7);
  std::vector<long double> jumps;
  for (int i = 0; i < 400; ++i)
    jumps.push_back(std::ldexp(static_cast<long double>(random() % 2000000) - 1e6L, -int(random() % 40)));
  walks.push_back(jumps);
  std::vector<long double> slow;  // many exponents, each value a little above the last
  for (long double v = 1e-30L; v < 1e30L; v *= 1.013L) slow.push_back(v);
  walks.push_back(slow);
  std::vector<long double> far;  // the same across the ends of the panels' table of powers, both ways
  for (long double v = 1e-420L; v < 1e-380L; v *= 1.013L) far.push_back(v);
  for (long double v = 1e380L; v < 1e420L; v *= 1.013L) far.push_back(-v);
  walks.push_back(far);
  return walks;
}

// The texts of the point panel are always the formatter's texts of the five values, and drawing only the
// changed characters leaves the very pixels of drawing the whole old and new texts.
TEST_F(GraphicsTest, PointPanelShowsExactTextsAndTheShortcutLeavesTheSamePixels) {
  const long double Omega = 1.25L;
  auto run = [&](bool full, std::vector<std::string>* texts) {
    platform::clear_device();
    solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
    solver::set_full_panel_redraw(full);
    solver::draw_panels(1, 0.5L, Omega, 0.1L, 500, 1);
    solver::reset_point_panel();
    for (const auto& w : value_walks())
      for (size_t i = 0; i < w.size(); ++i) {
        const long double t = w[i], x = w[(i * 7) % w.size()], y = -w[w.size() - 1 - i];
        solver::update_point_panel(t, x, y, Omega, {10, 20});
        if (!texts) continue;
        const long double values[5] = {t, x, y, solver::point_radius(x, y), solver::point_error(Omega, t, x, y)};
        for (int line = 0; line < 5; ++line) {
          const std::string want = textui::real_to_text(values[line], 10);
          if (solver::point_panel_text(line) != want) {
            ADD_FAILURE() << "line " << line << " shows \"" << solver::point_panel_text(line) << "\" for "
                          << static_cast<double>(values[line]) << ", the formatter gives \"" << want << "\"";
            return;
          }
          texts->push_back(want);
        }
      }
    EXPECT_EQ(platform::get_x(), 10);
    EXPECT_EQ(platform::get_y(), 20);
    EXPECT_EQ(platform::get_color(), 15);
  };
  std::vector<std::string> texts;
  run(true, nullptr);
  const std::vector<uint8_t> whole = screen();
  run(false, &texts);
  const std::vector<uint8_t> changed = screen();
  for (size_t i = 0; i < whole.size(); ++i)
    ASSERT_EQ(changed[i], whole[i]) << "pixel (" << i % 640 << "," << i / 640 << ")";
  EXPECT_GT(texts.size(), 10000u);
}

// Whole runs of every method through the real step loop, read back in the middle and at the end, leave the very
// pixels that drawing both whole texts of every value at every step leaves: at h 0.001 and at h 0.1 (where
// methods 1 and 2 leave the plot and end by the bound, drawn over by the end labels), method 3 with P 0.5 and 1,
// a run continued after its screen was read, and a second run on the screen of the first.
TEST_F(GraphicsTest, WholeRunsOfEveryMethodLeaveThePixelsOfWholeRedraws) {
  struct Case {
    int method;
    long double h, P;
    int64_t steps;  // in each of the four pieces of the run
  };
  const Case cases[] = {{1, 1e-3L, 0.5L, 4000}, {2, 1e-3L, 0.5L, 4000}, {3, 1e-3L, 0.5L, 4000}, {4, 1e-3L, 0.5L, 4000},
                        {5, 1e-3L, 0.5L, 4000}, {1, 0.1L, 0.5L, 500},   {2, 0.1L, 0.5L, 1000},  {3, 0.1L, 1, 3000},
                        {4, 0.1L, 0.5L, 3000},  {5, 0.1L, 0.5L, 3000}};
  // The screens after each piece of each case's two runs, the second on the screen the first left.
  auto screens_of = [&](const Case& c, bool full) {
    solver::set_full_panel_redraw(full);
    platform::clear_device();
    std::vector<std::vector<uint8_t>> shots;
    for (int run = 0; run < 2; ++run) {
      solver::DriverState& d = solver::driver_state();
      d = solver::DriverState{};
      d.method = c.method;
      d.Omega = 1;
      d.h = c.h;
      d.P = c.P;
      d.Tmax = 9999;
      d.values_missing = false;
      d.line_mode = true;
      solver::set_up_run();
      bool ended = false;
      for (int piece = 0; piece < 4 && !ended; ++piece) {
        ended = solver::step_loop(0, c.steps) == solver::LoopEnd::bound && solver::steps_made() < c.steps;
        if (ended) solver::draw_end_labels(d.label_fill);
        shots.push_back(screen());
      }
    }
    return shots;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + ", h " + std::to_string(static_cast<double>(c.h)));
    const std::vector<std::vector<uint8_t>> whole = screens_of(c, true), changed = screens_of(c, false);
    ASSERT_EQ(changed.size(), whole.size());
    for (size_t k = 0; k < whole.size(); ++k)
      for (size_t i = 0; i < whole[k].size(); ++i)
        ASSERT_EQ(changed[k][i], whole[k][i]) << "screen " << k << ", pixel (" << i % 640 << "," << i / 640 << ")";
  }
}

// After any sequence of updates the panel looks as if freshly drawn with the last texts: grey, the labels,
// the five texts in black from column 524.
TEST_F(GraphicsTest, PointPanelLeavesNoTraceOfOldTexts) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  solver::draw_panels(1, 0.5L, 1, 0.1L, 500, 1);
  solver::reset_point_panel();
  const std::vector<std::vector<long double>> steps = {
      {12345.6L, -0.5L, 2e-9L}, {1, 1, 1}, {-999.5L, 0, 3.3e-6L}, {0, 1, 0}};
  for (const auto& s : steps) solver::update_point_panel(s[0], s[1], s[2], 1, {0, 0});
  const std::vector<uint8_t> after = screen();
  platform::clear_device();
  solver::draw_panels(1, 0.5L, 1, 0.1L, 500, 1);
  platform::set_color(0);
  platform::set_text_justify(platform::left_text, platform::top_text);
  const char* last[5] = {"   0.00000", "   1.00000", "   0.00000", "   1.00000", "   0.00000"};
  for (int i = 0; i < 5; ++i) platform::out_text_xy(524, 154 + 11 * i, last[i]);
  const std::vector<uint8_t> fresh = screen();
  for (size_t i = 0; i < fresh.size(); ++i)
    ASSERT_EQ(after[i], fresh[i]) << "pixel (" << i % 640 << "," << i / 640 << ")";
}

}  // namespace

namespace {

// Real runs step by step: after every update the panel holds the formatter's texts of t, x, y, R and the error,
// also where the panel skipped a value because its text could not have changed.
TEST_F(GraphicsTest, PointPanelTextsOfWholeRuns) {
  struct Case {
    int method;
    long double Omega, h, P;
    int steps;
  };
  for (const Case& c : {Case{1, 1, 1e-4L, 0.5L, 60000}, Case{5, 1, 0.1L, 0.5L, 30000}, Case{3, 2, -0.01L, 0.75L, 30000},
                        Case{4, 3, 0.002L, 0.5L, 30000}, Case{2, 1, 0.001L, 0.5L, 40000},
                        Case{5, 1, 0.001L, 0.5L, 60000}, Case{3, 1, 0.1L, 1, 30000}, Case{4, 1, 0.1L, 0.5L, 30000}}) {
    SCOPED_TRACE(c.method);
    platform::clear_device();
    solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
    solver::draw_panels(c.method, c.P, c.Omega, c.h, 500, 1);
    solver::reset_point_panel();
    solver::RunState s = solver::initial_run_state(c.method, c.Omega, c.h, c.P);
    for (int i = 0; i < c.steps; ++i) {
      solver::advance_run(c.method, c.Omega, c.h, s);
      solver::update_point_panel(s.t, s.x, s.y, c.Omega, {0, 0});
      const long double values[5] = {s.t, s.x, s.y, solver::point_radius(s.x, s.y),
                                     solver::point_error(c.Omega, s.t, s.x, s.y)};
      for (int line = 0; line < 5; ++line)
        ASSERT_EQ(solver::point_panel_text(line), textui::real_to_text(values[line], 10))
            << "step " << i << " line " << line;
    }
  }
}

// Points whose error lies on a change of its text (to within a few units of its last place) along the times of
// a run: the panel shows the text of point_error, whose last bits decide it.
TEST_F(GraphicsTest, PointPanelErrorTextsOnTheChangesOfTheText) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  solver::draw_panels(5, 0.5L, 1, 0.01L, 500, 1);
  // 1/64 and 7/64 are exact ties of the fixed form: 1562.5 and 10937.5 units of its last decimal.
  for (const long double tie : {0.123455L, 3.45e-11L, 9.95e-5L, 2.05e-7L, 1 / 64.0L, 7 / 64.0L}) {
    SCOPED_TRACE(static_cast<double>(tie));
    solver::reset_point_panel();
    long double t = 0;
    for (int i = 0; i < 5000; ++i) {
      t = t + 0.01L;
      const long double x = std::cos(t) + tie * std::cos(0.002L * i), y = std::sin(t) + tie * std::sin(0.002L * i);
      solver::update_point_panel(t, x, y, 1, {0, 0});
      ASSERT_EQ(solver::point_panel_text(4), textui::real_to_text(solver::point_error(1, t, x, y), 10)) << "step " << i;
    }
  }
}

// Errors that creep across the changes of their text, a small part of its last place a step, so that the text
// stands for many steps and the error's square is held against the squares of its interval up to each change:
// the panel shows point_error's text at every step, in both forms, growing and shrinking.
TEST_F(GraphicsTest, PointPanelErrorTextsCreepingAcrossTheirChanges) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  solver::draw_panels(5, 0.5L, 1, 0.01L, 500, 1);
  struct Creep {
    long double start, step;
  };
  for (const Creep c : {Creep{0.0123L, 1.3e-7L}, Creep{0.5L, -2.9e-7L}, Creep{3.1e-8L, 4.1e-11L}, Creep{1.2L, 7e-7L}}) {
    SCOPED_TRACE(static_cast<double>(c.start));
    solver::reset_point_panel();
    long double t = 0;
    for (int i = 0; i < 6000; ++i) {
      t = t + 0.01L;
      const long double e = c.start + i * c.step, phi = 0.37L + 0.0001L * i;
      const long double x = std::cos(t) + e * std::cos(phi), y = std::sin(t) + e * std::sin(phi);
      solver::update_point_panel(t, x, y, 1, {0, 0});
      ASSERT_EQ(solver::point_panel_text(4), textui::real_to_text(solver::point_error(1, t, x, y), 10)) << "step " << i;
    }
  }
}

// Points whose radius lies on a change of its text, to within a few units of its last place, going round: the
// radius is tested by its square against the squares of the shown text's bounds, and still shows the text of
// its root at every step. Ties of both forms, the edge of the fixed form, a tiny and a large radius.
TEST_F(GraphicsTest, PointPanelRadiusTextsOnTheChangesOfTheText) {
  solver::set_plot_layout(solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, false, false));
  solver::draw_panels(5, 0.5L, 1, 0.01L, 500, 1);
  for (const long double tie : {1 / 64.0L, 7 / 64.0L, 0.123455L, 2.000005L, 9.95e-5L, 1e-4L, 3.45e-11L, 1.25e-300L,
                                1234.567895L, 9999.999995L}) {
    SCOPED_TRACE(static_cast<double>(tie));
    solver::reset_point_panel();
    int changes = 0;
    std::string before;
    for (int i = 0; i < 4000; ++i) {
      const long double phi = 0.0015L * i;
      const long double x = tie * std::cos(phi), y = tie * std::sin(phi);
      solver::update_point_panel(0.01L * i, x, y, 1, {0, 0});
      const std::string want = textui::real_to_text(solver::point_radius(x, y), 10);
      ASSERT_EQ(solver::point_panel_text(3), want) << "step " << i;
      changes += i > 0 && want != before;
      before = want;
    }
    if (tie == 1 / 64.0L) { EXPECT_GT(changes, 10) << "the radius goes to and fro across the change"; }
  }
}

}  // namespace

namespace {

// The scale follows run_is_stable, and the layout the measures of the 640x350 surface.
TEST_F(GraphicsTest, PlotAreaScaleByStabilityAndLayoutByTheSurface) {
  struct Case {
    int method;
    long double Omega, h, P;
    int factor;
  };
  const std::vector<Case> cases = {
      {1, 1, 0.1L, 1, 2},    {2, 1, 0.001L, 0.5L, 2}, {3, 1, 0.1L, 1, 4},  {3, 1, 1, 1, 2},  // on the border
      {3, 1, 0.1L, 0.5L, 2}, {3, 1, 0.9L, 0.75L, 4},  {3, 1, 1, 0.75L, 2}, {4, 100, 5, 1, 4}, {5, 3, -2, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " Omega*h " + std::to_string(static_cast<double>(c.Omega * c.h)));
    platform::clear_device();
    solver::draw_plot_area(c.method, c.Omega, c.h, c.P, false);
    const PlotLayout& g = solver::plot_layout();
    EXPECT_EQ(g.factor, c.factor);
    const PlotLayout want = solver::compute_plot_layout({639, 349, 7292, 10000, 8, 8, 32}, c.factor == 4, false);
    EXPECT_EQ(std::vector<int>({g.gx, g.gy, g.X0, g.Y0, g.xl, g.xr, g.yt, g.yb, g.pl, g.pr, g.tc}),
              std::vector<int>(
                  {want.gx, want.gy, want.X0, want.Y0, want.xl, want.xr, want.yt, want.yb, want.pl, want.pr, want.tc}));
    // The unit circle passes through the -1 grid line of the scale in force.
    EXPECT_EQ(at(g.X0 - g.factor * g.gx, g.Y0 - 2), 11);
  }
}

}  // namespace

namespace {

// A step that leaves the clipping square ends on its edge: the pen stops on the pixel of the cut point, where
// the crossing of x or of y comes first along the segment, while the panel shows the point itself; the
// segment is drawn dotted and thick and the run leaves line drawing on.
TEST_F(GraphicsTest, ClippedStepEndsOnTheEdgeWhereTheSegmentFirstCrossesIt) {
  struct Case {
    const char* name;
    long double h;
    const char* x_text;  // the panel's x: the new point, not the cut one
    int col, row;        // pixel of the cut point: X0 252, Y0 195, 72 and 52 pixels a unit
  };
  const std::vector<Case> cases = {
      // (-2, 2) to (-4, 0): x crosses -2.65 at (-2.65, 1.35).
      {"x below -2.65", 1, "  -4.00000", 61, 125},
      // (1, 1.5) to (-1.25, 3): y crosses 2.65 at (-0.725, 2.65).
      {"y above 2.65", 1.5L, "  -1.25000", 200, 57},
      // The same backwards in time: (1, -1.5) to (-1.25, -3), cut at (-0.725, -2.65).
      {"y below -2.65", -1.5L, "  -1.25000", 200, 333},
      // (1, 2) to (-3, 4): both leave; y reaches 2.65 after 0.325 of the step, x only after 0.9125: (-0.3, 2.65).
      {"both leave, y first", 2, "  -3.00000", 230, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    int driver = platform::adapter_detect, mode = 0;
    platform::init_graph(driver, mode, "");
    platform::set_graph_mode(platform::vga_med);
    solver::DriverState& d = solver::driver_state();
    d = solver::DriverState{};
    d.method = 1;
    d.h = c.h;
    d.Tmax = c.h > 0 ? 500 : -500;
    d.values_missing = false;
    d.line_mode = false;  // by pixels until the cut
    solver::set_run_ended(false);
    solver::set_up_run();
    EXPECT_EQ(solver::step_loop(0), solver::LoopEnd::bound);
    EXPECT_EQ(platform::get_x(), c.col);
    EXPECT_EQ(platform::get_y(), c.row);
    EXPECT_EQ(solver::point_panel_text(1), c.x_text);
    EXPECT_TRUE(d.line_mode) << "a cut segment leaves line drawing on";
    const platform::LineSettings line = platform::get_line_settings();
    EXPECT_EQ(line.style, platform::dotted_line);
    EXPECT_EQ(line.thickness, platform::thick_width);
  }
}

}  // namespace
