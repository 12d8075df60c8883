// The run screen's plot area: layout arithmetic, grid, scales, axes and unit circle, and the pixel of a point.
#include "solver/plot_area.h"

#include <cmath>

#include "platform/graph.h"
#include "solver/methods.h"
#include "textui/numtext.h"

namespace solver {

namespace {

// The layout of the run screen in force.
struct {
  PlotLayout layout{};  // computed by the last draw_plot_area
} state;

void solid_thin() { platform::set_line_style(platform::solid_line, 0xFFFF, platform::norm_width); }
void dotted_thin() { platform::set_line_style(platform::dotted_line, 0xFFFF, platform::norm_width); }
void solid_thick() { platform::set_line_style(platform::solid_line, 0xFFFF, platform::thick_width); }

// Grid line i (from -grid_lines): the first, on the frame's edge, solid in the axis colour; the others
// dotted in the grid colour.
void grid_line_style(const PlotLayout& g, int i) {
  if (i == -grid_lines) {
    solid_thin();
    platform::set_color(g.axis_colour);
  } else {
    dotted_thin();
    platform::set_color(g.grid_colour);
  }
}

// Horizontal grid lines from the bottom one up, each with its tick and its number on the left.
void draw_horizontal_grid(const PlotLayout& g) {
  platform::set_text_justify(platform::right_text, platform::center_text);
  for (int i = -grid_lines; i <= grid_lines; ++i) {
    const int r = g.Y0 - i * g.gy;
    grid_line_style(g, i);
    platform::line(g.xl, r, g.xr, r);
    solid_thin();
    platform::set_color(g.axis_colour);
    platform::line(g.xl, r, g.xl + g.w0, r);
    platform::set_color(g.frame_colour);
    platform::out_text_xy(g.xl - 2 * g.w0, r, textui::fixed_text(i * g.unit, 5, 2));
  }
}

// Vertical grid lines from the left one to the right; every second one has a tick and a number below.
void draw_vertical_grid(const PlotLayout& g) {
  for (int i = -grid_lines; i <= grid_lines; ++i) {
    const int c = g.X0 + i * g.gx;
    grid_line_style(g, i);
    platform::line(c, g.yt, c, g.yb);
    if (i % 2 != 0) continue;
    solid_thin();
    platform::set_color(g.axis_colour);
    platform::line(c, g.yb - g.hth, c, g.yb);
    platform::set_color(g.frame_colour);
    platform::out_text_xy(c, g.Y0 + grid_lines * g.gy + g.th, textui::fixed_text(i * g.unit, i >= 0 ? 4 : 5, 2));
  }
}

}  // namespace

long run_round(long double v) { return std::lrint(v); }

PlotLayout compute_plot_layout(const ScreenMeasures& m, bool stable, bool mono) {
  PlotLayout g{};
  g.unit = stable ? 0.25L : 0.5L;
  g.factor = stable ? 4 : 2;
  g.max_x = m.max_x;
  g.max_y = m.max_y;
  g.frame_colour = 15;
  g.axis_colour = mono ? 15 : 14;
  g.grid_colour = mono ? 15 : 2;
  g.circle_colour = mono ? 15 : 11;
  g.gy = static_cast<int>(run_round(m.max_y * 0.75L * 0.5L / grid_lines));
  g.gx = static_cast<int>(run_round(static_cast<long double>(m.yasp) / m.xasp * g.gy));
  g.sy = static_cast<long double>(g.factor) * g.gy;
  g.sx = static_cast<long double>(g.factor) * g.gx;
  g.th = m.th;
  g.w0 = m.w0;
  g.wl = m.wl;
  g.hth = static_cast<int>(run_round(m.th * 0.5L));
  g.Y0 = m.max_y - grid_lines * g.gy - 3 * g.th;
  g.X0 = grid_lines * g.gx + g.w0 + 2 * g.wl;
  g.xl = g.X0 - grid_lines * g.gx - g.w0;
  g.xr = g.X0 + grid_lines * g.gx;
  g.yt = g.Y0 - grid_lines * g.gy;
  g.yb = g.Y0 + grid_lines * g.gy + g.hth;
  g.pl = g.xr + 3 * g.w0;
  g.pr = m.max_x - g.wl;
  g.tc = static_cast<int>(run_round((g.pl + g.pr) * 0.5L));
  return g;
}

void draw_plot_area(int method, long double Omega, long double h, long double P, bool mono) {
  const bool stable = run_is_stable(method, Omega, h, P);
  ScreenMeasures m{};
  m.max_x = platform::get_max_x();
  m.max_y = platform::get_max_y();
  solid_thin();
  platform::set_color(15);
  platform::rectangle(0, 0, m.max_x, m.max_y);
  platform::get_aspect_ratio(m.xasp, m.yasp);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  m.th = platform::text_height("0");
  m.w0 = platform::text_width("0");
  m.wl = platform::text_width("-3.0");
  state.layout = compute_plot_layout(m, stable, mono);
  const PlotLayout& g = state.layout;

  draw_horizontal_grid(g);

  solid_thick();
  platform::set_color(g.axis_colour);
  platform::line(g.xl - g.w0, g.Y0, g.xr + g.w0, g.Y0);
  platform::line(g.xr + g.w0, g.Y0, g.xr - g.w0, g.Y0 - g.hth);
  platform::line(g.xr + g.w0, g.Y0, g.xr - g.w0, g.Y0 + g.hth);
  platform::set_text_justify(platform::left_text, platform::top_text);
  platform::out_text_xy(g.xr - 3 * g.w0, g.Y0 + 2 * g.hth, "x(t)");

  draw_vertical_grid(g);

  solid_thick();
  platform::set_color(g.axis_colour);
  platform::line(g.X0, g.yt - g.hth, g.X0, g.yb);
  platform::line(g.X0 + g.w0, g.yt + g.th, g.X0, g.yt - g.hth);
  platform::line(g.X0 - g.w0, g.yt + g.th, g.X0, g.yt - g.hth);
  platform::set_text_justify(platform::left_text, platform::bottom_text);
  platform::out_text_xy(g.X0 + 2 * g.w0, g.yt + 2 * g.hth, "y(t)");

  // The exact solution, radius 1: the surface corrects the vertical radius for the pixels' shape.
  dotted_thin();
  platform::set_color(g.circle_colour);
  platform::circle(g.X0, g.Y0, g.factor * g.gx);
}

const PlotLayout& plot_layout() { return state.layout; }
void set_plot_layout(const PlotLayout& layout) { state.layout = layout; }

}  // namespace solver
