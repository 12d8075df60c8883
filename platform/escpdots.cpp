// The dots of an ESC/P byte stream, as a dot-matrix printer puts them on paper.
#include "platform/escpdots.h"

#include <algorithm>

namespace platform {

namespace {

constexpr uint8_t esc = 0x1B;
constexpr int dots_per_inch = 60;   // across: single density
constexpr int rows_per_inch = 72;   // down: one needle
constexpr int spacing_units = 216;  // ESC 3 counts line spacing in 1/216 inch
constexpr int char_advance = 6;     // a character at 10 an inch, in dots

// Dots an inch across for each bit image density ESC * m.
int density(uint8_t mode) {
  switch (mode) {
    case 1:
    case 2: return 120;
    case 3: return 240;
    case 4: return 80;
    case 5: return 72;
    case 6: return 90;
    default: return dots_per_inch;
  }
}

// The paper grows as the head moves: columns of eight needles at (x, band top in 1/216 inch).
struct Column {
  int x;
  int y216;
  uint8_t needles;
};

}  // namespace

PrintedDots escp_dots(const uint8_t* stream, size_t size) {
  std::vector<Column> columns;
  int x = 0, y216 = 0, spacing = spacing_units / 6, right = 0;
  size_t i = 0;
  auto byte_at = [&](size_t k) -> int { return k < size ? stream[k] : -1; };
  while (i < size) {
    const uint8_t b = stream[i++];
    if (b == esc) {
      const int command = byte_at(i++);
      if (command == '*') {
        const int mode = byte_at(i), lo = byte_at(i + 1), hi = byte_at(i + 2);
        if (mode < 0 || lo < 0 || hi < 0) break;
        i += 3;
        const int count = lo + 256 * hi, dpi = density(static_cast<uint8_t>(mode));
        for (int c = 0; c < count && i < size; ++c, ++i) {
          // Column c of the image stands c/dpi inch to the right of where the image began, in the sixtieth it falls in.
          const int at = x + c * dots_per_inch / dpi;
          if (stream[i]) columns.push_back(Column{at, y216, stream[i]});
        }
        x += count * dots_per_inch / dpi;
      } else if (command == '3') {
        if (i < size) spacing = stream[i++];
      } else if (command == '@') {
        spacing = spacing_units / 6;
      } else if (command < 0) {
        break;
      }
      // Any other command is taken as two bytes and leaves no dots.
    } else if (b == '\r') {
      x = 0;
    } else if (b == '\n') {
      y216 += spacing;
    } else if (b == '\f') {
      y216 += 11 * spacing_units;  // the next sheet of an 11-inch paper
      x = 0;
    } else if (b >= 0x20 && b < 0x7F) {
      x += char_advance;
    }
    right = std::max(right, x);
  }
  PrintedDots out;
  int bottom = (y216 * rows_per_inch + spacing_units - 1) / spacing_units;
  for (const Column& c : columns) {
    right = std::max(right, c.x + 1);
    bottom = std::max(bottom, c.y216 * rows_per_inch / spacing_units + 8);
  }
  out.width = right;
  out.height = bottom;
  out.dots.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (const Column& c : columns) {
    const int top = c.y216 * rows_per_inch / spacing_units;
    for (int n = 0; n < 8; ++n)
      if (c.needles & (0x80 >> n)) out.dots[static_cast<size_t>(top + n) * out.width + c.x] = 1;
  }
  return out;
}

}  // namespace platform
