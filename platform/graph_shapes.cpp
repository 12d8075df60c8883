// The graphics surface's shapes: lines in the line style, rectangles, bars, circles and single pixels.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "platform/graph.h"
#include "platform/graph_surface.h"

namespace platform {

using namespace graph_detail;

namespace {

// ceil(2^39 / s) for s = 1 .. max_width - 1, 0 for 0: what line_slope multiplies by in place of dividing by s.
constexpr std::array<uint64_t, max_width> slope_reciprocals = [] {
  std::array<uint64_t, max_width> r{};
  for (uint64_t s = 1; s < max_width; ++s) r[s] = ((uint64_t{1} << 39) + s - 1) / s;
  return r;
}();

// ceil(across 2^20 / steps) for 0 <= across <= steps < max_width, steps > 0, without a division: that is n div steps
// for n = across 2^20 + steps - 1, taken as n r >> 39 with r = ceil(2^39 / steps). Write r steps = 2^39 + e with
// 0 <= e < steps, and n = q steps + m with 0 <= m < steps: n r / 2^39 = q + (m + n e / 2^39) / steps, and
// n e < 2^30 * 640 < 2^39, so the fraction stays below (m + 1) / steps <= 1 and the top is q.
inline uint32_t line_slope(long long steps, long long across) {
  const uint64_t n = (static_cast<uint64_t>(across) << 20) + static_cast<uint64_t>(steps) - 1;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(n) * slope_reciprocals[static_cast<size_t>(steps)]) >>
                               39);
}

// A solid one-pixel line between two pixels of the clip rectangle (screen coordinates): the pixels of thin_line's
// unclipped walk, and for a line to a neighbouring pixel or to its own (most steps of a run at a small h) its two ends.
inline void solid_segment(int x1, int y1, int x2, int y2) {
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  before_writing(left, top, right, bottom);
  note_rows(top, bottom);
  const uint8_t colour = static_cast<uint8_t>(surface.colour);
  const int dx = right - left, dy = bottom - top;
  if (dx <= 1 && dy <= 1) {
    surface.pixels[y1][x1] = colour;
    surface.pixels[y2][x2] = colour;
    return;
  }
  const bool x_major = dx >= dy;
  const long long steps = x_major ? dx : dy;
  const long long step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? max_width : -max_width;
  const long long main_stride = x_major ? step_x : step_y, side_stride = x_major ? step_y : step_x;
  const uint32_t slope = line_slope(steps, x_major ? dy : dx);
  uint8_t* at = &surface.pixels[y1][x1];
  uint32_t offset = uint32_t{1} << 19;
  for (long long i = 0; i <= steps; ++i, at += main_stride, offset += slope)
    at[static_cast<long long>(offset >> 20) * side_stride] = colour;
}

// One pixel wide line from (x1,y1) to (x2,y2) with both ends drawn; the pattern's bit 15 goes with the first
// pixel and the pattern repeats every 16 pixels along the line. Step i along the main direction puts the
// pixel at i across times the slope, rounded; only the steps whose main coordinate lies within the clip
// rectangle are walked, so an end point far off the screen costs nothing.
void thin_line(long long x1, long long y1, long long x2, long long y2, unsigned pattern, const Clip& c) {
  const long long l = c.left - surface.view.left, r = c.right - surface.view.left;
  const long long t = c.top - surface.view.top, b = c.bottom - surface.view.top;
  const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool x_major = dx >= dy;
  const long long steps = x_major ? dx : dy, across = x_major ? dy : dx;
  if (x1 >= l && x1 <= r && x2 >= l && x2 <= r && y1 >= t && y1 <= b && y2 >= t && y2 <= b) {
    // Both ends inside (a run's segment): every pixel is, so they are stored by their index in the pixel rows
    // without a test each. The side offset of step i, (2 i across + steps) div (2 steps), is the top of
    // 2^19 + i * slope >> 20 with slope = ceil(across 2^20 / steps): that exceeds the exact quotient by less than
    // i / 2^20 <= steps / 2^20, less than 1 / (2 steps) (the least distance from a quotient that is not whole to
    // the next whole number) while 2 steps^2 < 2^20; a line inside the screen has fewer than 640 steps. So a
    // pixel's place hangs on the last one's only through one sum, with no branch and no carried comparison.
    assert(steps < max_width && "thin_line: both ends inside lie on one screen");
    uint8_t* const pixels = &surface.pixels[0][0];
    before_writing(std::min(x1, x2) + surface.view.left, std::min(y1, y2) + surface.view.top,
                   std::max(x1, x2) + surface.view.left, std::max(y1, y2) + surface.view.top);
    note_rows(std::min(y1, y2) + surface.view.top, std::max(y1, y2) + surface.view.top);
    const uint8_t colour = static_cast<uint8_t>(surface.colour);
    const long long main_stride = x_major ? sx : sy * max_width;
    const long long side_stride = x_major ? sy * max_width : sx;
    const uint32_t slope = steps == 0 ? 0 : line_slope(steps, across);
    long long at = (y1 + surface.view.top) * max_width + (x1 + surface.view.left);
    // A solid line (a run's) stores every pixel without looking at the pattern.
    const auto walk = [&](auto solid) {
      uint32_t offset = uint32_t{1} << 19;
      for (long long i = 0; i <= steps; ++i, at += main_stride, offset += slope)
        if (decltype(solid)::value || (pattern & (0x8000u >> (i & 15))))
          pixels[at + static_cast<long long>(offset >> 20) * side_stride] = colour;
    };
    if (pattern == 0xFFFF) walk(std::true_type{});
    else walk(std::false_type{});
    return;
  }
  if ((x1 < l && x2 < l) || (x1 > r && x2 > r) || (y1 < t && y2 < t) || (y1 > b && y2 > b)) return;
  const long long start = x_major ? x1 : y1, side = x_major ? y1 : x1;
  const int step_sign = x_major ? sx : sy, side_sign = x_major ? sy : sx;
  const long long low = x_major ? l : t, high = x_major ? r : b;
  long long first = step_sign > 0 ? low - start : start - high;
  long long last = step_sign > 0 ? high - start : start - low;
  first = std::max(first, 0LL);
  last = std::min(last, steps);
  if (first > last) return;
  // The side offset of step i is (2 i across + steps) div (2 steps), kept as quotient and remainder.
  const long long denominator = 2 * std::max(steps, 1LL);
  // From the first step (every line that starts inside) that is 0 and `steps`, without the 128-bit division.
  long long offset = 0, remainder = steps;
  if (first > 0) {
    const __int128 numerator = static_cast<__int128>(2 * first) * across + steps;  // up to 2^65
    offset = static_cast<long long>(numerator / denominator);
    remainder = static_cast<long long>(numerator % denominator);
  }
  for (long long i = first; i <= last; ++i) {
    if (pattern & (0x8000u >> (i & 15))) {
      const long long main = start + step_sign * i, cross = side + side_sign * offset;
      if (x_major) plot(main, cross, surface.colour, c);
      else plot(cross, main, surface.colour, c);
    }
    remainder += 2 * across;
    while (remainder >= denominator) {
      remainder -= denominator;
      ++offset;
    }
  }
}

unsigned line_pattern() {
  switch (surface.line.style) {
    case dotted_line: return 0xCCCC;
    case center_line: return 0xFC78;
    case dashed_line: return 0xF8F8;
    case userbit_line: return static_cast<unsigned>(surface.line.pattern) & 0xFFFF;
    default: return 0xFFFF;
  }
}

// A line in the current style that solid_segment does not draw: a thick line is three thin ones side by side,
// across its major direction. The ends are widened to 64 bits: differences and the side lines of ends at the limits
// of int stay exact.
[[gnu::noinline]] void general_line(int x1_in, int y1_in, int x2_in, int y2_in) {
  const long long x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
  const Clip c = clip_rect();
  const unsigned pattern = line_pattern();
  if (surface.line.thickness != thick_width && std::llabs(x2 - x1) <= 1 && std::llabs(y2 - y1) <= 1) {
    // A line to a neighbouring pixel or to its own (a run's step at a small h): its first end with the pattern's
    // bit 15, the other with bit 14.
    const long long sx1 = x1 + surface.view.left, sy1 = y1 + surface.view.top;
    const long long sx2 = x2 + surface.view.left, sy2 = y2 + surface.view.top;
    if (sx1 >= c.left && sx1 <= c.right && sy1 >= c.top && sy1 <= c.bottom && sx2 >= c.left && sx2 <= c.right &&
        sy2 >= c.top && sy2 <= c.bottom) {
      const uint8_t colour = static_cast<uint8_t>(surface.colour);
      before_writing(std::min(sx1, sx2), std::min(sy1, sy2), std::max(sx1, sx2), std::max(sy1, sy2));
      note_rows(std::min(sy1, sy2), std::max(sy1, sy2));
      if (pattern & 0x8000u) surface.pixels[sy1][sx1] = colour;
      if ((pattern & 0x4000u) && (sx1 != sx2 || sy1 != sy2)) surface.pixels[sy2][sx2] = colour;
      return;
    }
  }
  thin_line(x1, y1, x2, y2, pattern, c);
  if (surface.line.thickness != thick_width) return;
  if (std::llabs(x2 - x1) >= std::llabs(y2 - y1)) {
    thin_line(x1, y1 - 1, x2, y2 - 1, pattern, c);
    thin_line(x1, y1 + 1, x2, y2 + 1, pattern, c);
  } else {
    thin_line(x1 - 1, y1, x2 - 1, y2, pattern, c);
    thin_line(x1 + 1, y1, x2 + 1, y2, pattern, c);
  }
}

// A line in the current style. A solid thin line with both ends inside the clip rectangle (a run's step) goes
// straight to solid_segment, everything else to general_line.
inline void styled_line(int x1, int y1, int x2, int y2) {
  if (surface.line.style == solid_line && surface.line.thickness != thick_width) {
    const Clip c = clip_rect();
    // The ends in screen coordinates, in 64 bits (an end at the limits of int lies far outside).
    const long long sx1 = 0LL + x1 + surface.view.left, sy1 = 0LL + y1 + surface.view.top;
    const long long sx2 = 0LL + x2 + surface.view.left, sy2 = 0LL + y2 + surface.view.top;
    if (sx1 >= c.left && sx1 <= c.right && sy1 >= c.top && sy1 <= c.bottom && sx2 >= c.left && sx2 <= c.right &&
        sy2 >= c.top && sy2 <= c.bottom) {
      solid_segment(static_cast<int>(sx1), static_cast<int>(sy1), static_cast<int>(sx2), static_cast<int>(sy2));
      return;
    }
  }
  general_line(x1, y1, x2, y2);
}

// The outline of the ellipse with half-axes a and b round viewport point (cx, cy), one pixel wide.
void thin_ellipse(int cx, int cy, long long a, long long b, const Clip& c) {
  if (a == 0 || b == 0) {  // a flat ellipse is a line through the centre
    for (long long i = -a; i <= a; ++i) plot(cx + i, cy, surface.colour, c);
    for (long long i = -b; i <= b; ++i) plot(cx, cy + i, surface.colour, c);
    return;
  }
  auto put4 = [&](long long px, long long py) {
    plot(cx + px, cy + py, surface.colour, c);
    plot(cx - px, cy + py, surface.colour, c);
    plot(cx + px, cy - py, surface.colour, c);
    plot(cx - px, cy - py, surface.colour, c);
  };
  // Midpoint ellipse: region 1 steps in x from the top while the slope is under 1.
  const long long a2 = a * a, b2 = b * b;
  long long px = 0, py = b;
  long long p = 4 * b2 - 4 * a2 * b + a2;  // 4 * (b^2 - a^2 b + a^2/4)
  while (b2 * px <= a2 * py) {
    put4(px, py);
    if (p < 0) {
      p += 4 * b2 * (2 * px + 3);
    } else {
      p += 4 * b2 * (2 * px + 3) - 8 * a2 * (py - 1);
      --py;
    }
    ++px;
  }
  // Region 2 from the other end (x = a, y = 0) so that the points on the x axis are exact.
  long long qx = a, qy = 0;
  long long q = 4 * a2 - 4 * b2 * a + b2;
  while (a2 * qy < b2 * qx) {
    put4(qx, qy);
    if (q < 0) {
      q += 4 * a2 * (2 * qy + 3);
    } else {
      q += 4 * a2 * (2 * qy + 3) - 8 * b2 * (qx - 1);
      --qx;
    }
    ++qy;
  }
}

// The ring between the ellipses one pixel inside and one outside (a, b), filled row by row and column by
// column: three pixels deep wherever it runs, without the holes that three separate outlines leave.
void thick_ellipse(int cx, int cy, long long a, long long b, const Clip& c) {
  const long long ao = a + 1, bo = b + 1, ai = a - 1, bi = b - 1;
  auto half_width = [](long long axis_x, long long axis_y, long long dy) {
    if (axis_y <= 0) return dy == 0 ? axis_x : -1LL;
    const long double t = 1.0L - static_cast<long double>(dy * dy) / static_cast<long double>(axis_y * axis_y);
    return t < 0 ? -1LL : static_cast<long long>(std::llround(axis_x * std::sqrt(t)));
  };
  for (long long dy = -bo; dy <= bo; ++dy) {
    const long long outer = half_width(ao, bo, dy);
    const long long inner = ai < 0 ? -1 : half_width(ai, bi, dy);
    for (long long dx = -outer; dx <= outer; ++dx)
      if (inner < 0 || dx >= inner || dx <= -inner) plot(cx + dx, cy + dy, surface.colour, c);
  }
  // The same by columns, so that the flat parts are three deep as well as the steep ones.
  for (long long dx = -ao; dx <= ao; ++dx) {
    const long long outer = half_width(bo, ao, dx);
    const long long inner = bi < 0 ? -1 : half_width(bi, ai, dx);
    for (long long dy = -outer; dy <= outer; ++dy)
      if (inner < 0 || dy >= inner || dy <= -inner) plot(cx + dx, cy + dy, surface.colour, c);
  }
}

}  // namespace

// --- Drawing ---

void move_to(int x, int y) {
  surface.x = x;
  surface.y = y;
}

void line_to(int x, int y) {
  styled_line(surface.x, surface.y, x, y);
  move_to(x, y);
}

void line(int x1, int y1, int x2, int y2) { styled_line(x1, y1, x2, y2); }

void rectangle(int x1, int y1, int x2, int y2) {
  styled_line(x1, y1, x2, y1);
  styled_line(x2, y1, x2, y2);
  styled_line(x2, y2, x1, y2);
  styled_line(x1, y2, x1, y1);
}

void bar(int x1, int y1, int x2, int y2) {
  const int colour = surface.fill.pattern == empty_fill ? surface.bk_colour : surface.fill.colour;
  const long long l = surface.view.left, t = surface.view.top;  // 64 bits: corners at the limits of int stay exact
  fill_screen_rect(x1 + l, y1 + t, x2 + l, y2 + t, colour, clip_rect());
}

void circle(int cx, int cy, int radius) {
  if (radius < 0) return;
  int xasp = 0, yasp = 0;
  get_aspect_ratio(xasp, yasp);
  const long long ry_scaled = static_cast<long long>(radius) * xasp;
  const long long ry = (ry_scaled + yasp / 2) / yasp;
  const long long rx = radius;
  const Clip c = clip_rect();
  const bool thick = surface.line.thickness == thick_width;
  const int half = thick ? 1 : 0;
  // A circle wholly beside the clip rectangle draws nothing.
  const long long scx = static_cast<long long>(cx) + surface.view.left;
  const long long scy = static_cast<long long>(cy) + surface.view.top;
  if (scx + rx + half < c.left || scx - rx - half > c.right || scy + ry + half < c.top || scy - ry - half > c.bottom)
    return;
  if (thick) thick_ellipse(cx, cy, rx, ry, c);
  else thin_ellipse(cx, cy, rx, ry, c);
}

void put_pixel(int x, int y, int colour) {
  assert(valid_colour(colour) && "put_pixel: colours are 0..15");
  plot(x, y, colour & 15, clip_rect());
}

}  // namespace platform
