// Rendering of the text cells and of the framebuffer into RGB pixels, as a VGA shows them.
#include "platform/render.h"

#include <cassert>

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
        unsigned dots = (bits << 1) | ((line_drawing || (colours.underline && line == underline_line)) ? (bits & 1) : 0);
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
