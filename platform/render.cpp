// Pictures of the screens in RGB pixels, as a VGA shows them, and their sharp scaling into a window's box.
#include "platform/render.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/fonts.h"

namespace platform {

// This module keeps no state: every picture is made from its arguments alone.

namespace {

// The line of the cell on which the monochrome adapter draws its underline attribute.
constexpr int underline_line = cell_lines - 2;

struct CellColours {
  uint32_t fg, bg;
  bool underline;
};

CellColours cell_colours(uint8_t attr, bool mono, const uint32_t palette[16]) {
  if (!mono) return {palette[attr & 0x0F], palette[(attr >> 4) & 0x07], false};
  // The monochrome adapter knows only black, normal, bright, reverse video and underline.
  const int low = attr & 0x77;
  if (low == 0x00) return {mono_black, mono_black, false};
  if (low == 0x70) return {mono_black, mono_normal, false};
  return {(attr & 0x08) ? mono_bright : mono_normal, mono_black, (attr & 0x07) == 0x01};
}

}  // namespace

CursorLines cursor_scan_lines(uint8_t start_line, uint8_t end_line) {
  if (start_line & 0x20) return {0, 0, false};
  int first = start_line & 0x1F;
  int last = end_line & 0x1F;
  const int bottom = cell_lines - 1;
  if (first > last) return {0, 0, false};  // a VGA shows no cursor when it would wrap
  if (last > bottom) last = bottom;
  // Lines near the top, and lines already given for the tall cell, are taken as they are.
  if (last <= 3 || last >= cell_lines - 2) return {first, last, true};
  if (first + 2 < last) {
    // A tall cursor: from the top (or near it) it becomes the full block, from lower down the lower half.
    if (first > 2) first = cell_lines / 2;
    return {first, bottom, true};
  }
  // A short cursor (one to three lines) keeps its height and sits on the lines above the cell's last.
  const int height = last - first;
  return {bottom - 1 - height, bottom - 1, true};
}

void render_text(const TextView& view, const uint32_t palette[16], uint32_t* out) {
  assert(view.cells != nullptr && out != nullptr && "render_text needs cells and an output picture");
  assert((view.columns == 80 || view.columns == 40) && "render_text draws 80 or 40 columns");
  assert(view.row_bytes >= view.columns * 2 && "render_text: a row holds its cells");
  const int dot_width = text_pixel_width / (view.columns * cell_dots);
  const int cell_width = cell_dots * dot_width;
  const CursorLines cursor = cursor_scan_lines(view.cursor_start, view.cursor_end);
  const bool cursor_on = view.cursor_visible && cursor.visible && view.cursor_column >= 0 &&
                         view.cursor_column < view.columns && view.cursor_row >= 0 && view.cursor_row < 25;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < view.columns; ++col) {
      const uint8_t ch = view.cells[row * view.row_bytes + col * 2];
      const uint8_t attr = view.cells[row * view.row_bytes + col * 2 + 1];
      const CellColours colours = cell_colours(attr, view.mono, palette);
      const bool hidden = (attr & 0x80) && !view.blink_visible;
      const bool line_drawing = ch >= 0xC0 && ch <= 0xDF;
      const bool has_cursor = cursor_on && row == view.cursor_row && col == view.cursor_column;
      for (int line = 0; line < cell_lines; ++line) {
        unsigned bits = font8x16[ch][line];
        if (colours.underline && line == underline_line) bits = 0xFF;
        // Nine dots: the glyph's eight, then the ninth (bit 0 repeated for the line-drawing codes).
        unsigned dots =
            (bits << 1) | ((line_drawing || (colours.underline && line == underline_line)) ? (bits & 1) : 0);
        if (hidden) dots = 0;
        if (has_cursor && line >= cursor.first && line <= cursor.last) dots = 0x1FF;
        uint32_t* pixel = out + (row * cell_lines + line) * text_pixel_width + col * cell_width;
        for (int dot = 0; dot < cell_dots; ++dot) {
          const uint32_t colour = (dots & (0x100u >> dot)) ? colours.fg : colours.bg;
          for (int rep = 0; rep < dot_width; ++rep) *pixel++ = colour;
        }
      }
    }
  }
}

void render_framebuffer(const uint8_t* pixels, int width, int height, const uint32_t palette[16], uint32_t* out) {
  assert(pixels != nullptr && out != nullptr && width > 0 && height > 0 && "render_framebuffer needs a picture");
  const int count = width * height;
  for (int i = 0; i < count; ++i) out[i] = palette[pixels[i] & 0x0F];
}

}  // namespace platform

namespace platform {

namespace {

void axis_setup(ScaleAxis& axis, int src, int dst) {
  const int factor = std::max(1, (dst + src - 1) / src);  // whole factor: the repeated picture reaches the box
  const double big = static_cast<double>(src) * factor;   // size of the repeated picture
  axis.first.resize(dst);
  axis.second.resize(dst);
  axis.weight.resize(dst);
  for (int i = 0; i < dst; ++i) {
    // The middle of box pixel i in the repeated picture, and the two repeated pixels around it.
    double u = (i + 0.5) * big / dst - 0.5;
    if (u < 0) u = 0;
    int left = static_cast<int>(u);
    if (left > static_cast<int>(big) - 1) left = static_cast<int>(big) - 1;
    const int right = std::min(left + 1, static_cast<int>(big) - 1);
    const double frac = u - left;
    const int a = left / factor, b = right / factor;  // back to source pixels
    axis.first[i] = a;
    axis.second[i] = b;
    axis.weight[i] =
        a == b ? 0
               : static_cast<uint16_t>(frac * 256.0 + 0.5);  // NOLINT(bugprone-incorrect-roundings): frac is in [0, 1)
  }
}

inline uint32_t blend(uint32_t p, uint32_t q, unsigned w) {  // q's share w/256
  if (w == 0 || p == q) return p;
  const unsigned v = 256 - w;
  const uint32_t r = (((p >> 16) & 0xFF) * v + ((q >> 16) & 0xFF) * w + 128) >> 8;
  const uint32_t g = (((p >> 8) & 0xFF) * v + ((q >> 8) & 0xFF) * w + 128) >> 8;
  const uint32_t b = ((p & 0xFF) * v + (q & 0xFF) * w + 128) >> 8;
  return (r << 16) | (g << 8) | b;
}

// The first and last box pixels along an axis that show a source pixel in lo..hi. Both source pixels of a box
// pixel grow with it, so each end is found by halving.
void axis_span(const ScaleAxis& axis, int lo, int hi, int& first, int& last) {
  const int n = static_cast<int>(axis.first.size());
  int a = 0, b = n;  // the first box pixel whose later source pixel reaches lo
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (std::max(axis.first[m], axis.second[m]) < lo) a = m + 1;
    else b = m;
  }
  first = a;
  a = 0, b = n;  // the first box pixel whose earlier source pixel lies past hi
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (std::min(axis.first[m], axis.second[m]) > hi) b = m;
    else a = m + 1;
  }
  last = a - 1;
}

}  // namespace

void scaler_setup(Scaler& scaler, int src_w, int src_h, int dst_w, int dst_h) {
  assert(src_w > 0 && src_h > 0 && dst_w > 0 && dst_h > 0 && "scaler_setup: sizes are at least 1");
  scaler.src_w = src_w;
  scaler.src_h = src_h;
  scaler.dst_w = dst_w;
  scaler.dst_h = dst_h;
  axis_setup(scaler.x, src_w, dst_w);
  axis_setup(scaler.y, src_h, dst_h);
}

PixelRect scaled_rect(const Scaler& scaler, PixelRect source) {
  if (source.x1 < source.x0 || source.y1 < source.y0) return {0, 0, -1, -1};
  PixelRect out{};
  axis_span(scaler.x, source.x0, source.x1, out.x0, out.x1);
  axis_span(scaler.y, source.y0, source.y1, out.y0, out.y1);
  if (out.x1 < out.x0 || out.y1 < out.y0) return {0, 0, -1, -1};
  return out;
}

void scale_rect(const Scaler& scaler, const uint32_t* src, PixelRect part, uint32_t* dst) {
  assert(part.x0 >= 0 && part.y0 >= 0 && part.x1 < scaler.dst_w && part.y1 < scaler.dst_h &&
         "scale_rect: the part lies in the box");
  for (int y = part.y0; y <= part.y1; ++y) {
    const uint32_t* row_a = src + static_cast<size_t>(scaler.y.first[y]) * scaler.src_w;
    const uint32_t* row_b = src + static_cast<size_t>(scaler.y.second[y]) * scaler.src_w;
    const unsigned wy = scaler.y.weight[y];
    uint32_t* out = dst + static_cast<size_t>(y) * scaler.dst_w;
    for (int x = part.x0; x <= part.x1; ++x) {
      const int a = scaler.x.first[x], b = scaler.x.second[x];
      const unsigned wx = scaler.x.weight[x];
      out[x] = blend(blend(row_a[a], row_a[b], wx), blend(row_b[a], row_b[b], wx), wy);
    }
  }
}

PixelRect changed_rect(const uint32_t* before, const uint32_t* after, int width, int height) {
  PixelRect r{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    const uint32_t* p = before + static_cast<size_t>(y) * width;
    const uint32_t* q = after + static_cast<size_t>(y) * width;
    if (std::memcmp(p, q, sizeof(uint32_t) * width) == 0) continue;
    int x0 = 0, x1 = width - 1;
    while (p[x0] == q[x0]) ++x0;
    while (p[x1] == q[x1]) --x1;
    r.x0 = std::min(r.x0, x0);
    r.x1 = std::max(r.x1, x1);
    r.y0 = std::min(r.y0, y);
    r.y1 = y;
  }
  if (r.x1 < 0) return {0, 0, -1, -1};
  return r;
}

}  // namespace platform
