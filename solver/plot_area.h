// The run screen's plot area: layout from the screen's measures, grid, scales, axes, unit circle, point to pixel.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace solver {

// What the layout is computed from, as the graphics surface reports it.
struct ScreenMeasures {
  int max_x, max_y;  // largest pixel column and row
  int xasp, yasp;    // a pixel's width over its height is xasp / yasp
  int th;            // text height of "0" in the default font at size 1
  int w0;            // text width of "0"
  int wl;            // text width of "-3.0": room for the numbers of the horizontal grid lines
};

// The layout of one run screen. All positions are pixels; sx and sy are pixels per unit of x and y.
struct PlotLayout {
  long double unit;  // value between grid lines: 0.5, or 0.25 for a run that stays in the unit disc
  int factor;        // grid lines per unit: 2 or 4
  int max_x, max_y;
  int th, w0, wl, hth;  // font measures; hth is th / 2 rounded
  int gy, gx;           // pixels between horizontal and between vertical grid lines
  long double sx, sy;   // factor * gx, factor * gy
  int Y0, X0;           // pixel row of y = 0 and column of x = 0
  int xl, xr;           // ends of the horizontal grid lines
  int yt, yb;           // ends of the vertical grid lines
  int pl, pr, tc;       // left and right edge and centre column of the panels
  int frame_colour;     // frame and scale numbers
  int axis_colour;      // axes, arrow heads, ticks, the bottom and left grid lines, axis names
  int grid_colour;      // the other grid lines
  int circle_colour;    // the unit circle
};

inline constexpr int grid_lines = 5;  // grid lines on each side of each axis

// A real rounded to the nearest integer, halves to even.
long run_round(long double v);

// The layout for the given measures, scale (fine when `stable`) and colour scheme; draws nothing.
PlotLayout compute_plot_layout(const ScreenMeasures& m, bool stable, bool mono);

// Measures the graphics screen, chooses the scale with run_is_stable, keeps the layout for the panels and
// the run, and draws frame, grid with numbers and ticks, the two thick axes with arrow heads and names, and
// the dotted unit circle.
void draw_plot_area(int method, long double Omega, long double h, long double P, bool mono);

// The layout of the last draw_plot_area (or of set_plot_layout).
const PlotLayout& plot_layout();
// Puts a layout in force without drawing (tests of the panels and the run).
void set_plot_layout(const PlotLayout& layout);

// The pixel of a point: column X0 + round(sx*x), row Y0 - round(sy*y), each rounding taken to 32 bits and
// its low 16 bits added to (or taken from) the origin in 16-bit arithmetic.
struct Pixel {
  int16_t x, y;
};
// Inline, for the step loops: a call would pass both reals through memory, which the x87 unit loads slowly.
inline Pixel point_pixel(long double x, long double y) {
  const PlotLayout& g = plot_layout();
  const auto low16 = [](long double v) {
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
    // llrint as the x87 unit does it (the C library's llrint is this instruction): rounded as the processor rounds
    // (to nearest, a tie to even), the integer indefinite beyond 64 bits and for NaN; no call, no range test.
    long long rounded;
    asm("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    return static_cast<uint16_t>(static_cast<int32_t>(rounded));
#else
    const int32_t r = static_cast<int32_t>(std::llrint(v));
    return static_cast<uint16_t>(r);
#endif
  };
  const uint16_t col = static_cast<uint16_t>(static_cast<uint16_t>(g.X0) + low16(g.sx * x));
  const uint16_t row = static_cast<uint16_t>(static_cast<uint16_t>(g.Y0) - low16(g.sy * y));
  return {static_cast<int16_t>(col), static_cast<int16_t>(row)};
}

}  // namespace solver
