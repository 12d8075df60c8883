// Expected text screens painted cell by cell, for comparison with what the program shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/support/headless_run.h"

namespace testsupport {

// An expected screen built cell by cell (code page 437 characters, attributes).
struct Painter {
  Screen screen;
  explicit Painter(uint8_t attr = 0x07) : screen(screen_from_rows({}, attr)) {}
  explicit Painter(const Screen& base) : screen(base) {}
  Painter& text(int column, int row, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) screen.cells[at(column, row) + 2 * i] = static_cast<uint8_t>(s[i]);
    return *this;
  }
  Painter& attr(int column, int row, int count, uint8_t a) {
    for (int i = 0; i < count; ++i) screen.cells[at(column, row) + 2 * i + 1] = a;
    return *this;
  }
  Painter& fill(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t a) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        screen.cells[at(x, y)] = ch;
        screen.cells[at(x, y) + 1] = a;
      }
    return *this;
  }
  // A frame of single (DA BF C0 D9 B3 C4) or double (C9 BB C8 BC BA CD) lines, characters only.
  Painter& frame(int x1, int y1, int x2, int y2, bool double_lines) {
    const uint8_t* c = double_lines ? double_chars : single_chars;
    for (int x = x1 + 1; x < x2; ++x) put(x, y1, c[5]).put(x, y2, c[5]);
    for (int y = y1 + 1; y < y2; ++y) put(x1, y, c[4]).put(x2, y, c[4]);
    return put(x1, y1, c[0]).put(x2, y1, c[1]).put(x1, y2, c[2]).put(x2, y2, c[3]);
  }
  // The separator row under the headings: its two ends and the line between them.
  Painter& separator(int x1, int x2, int y, bool double_lines) {
    const uint8_t* c = double_lines ? double_chars : single_chars;
    for (int x = x1 + 1; x < x2; ++x) put(x, y, c[5]);
    return put(x1, y, c[6]).put(x2, y, c[7]);
  }
  Painter& put(int column, int row, uint8_t ch) {
    screen.cells[at(column, row)] = ch;
    return *this;
  }
  static size_t at(int column, int row) { return static_cast<size_t>((row - 1) * 160 + (column - 1) * 2); }
  static constexpr uint8_t single_chars[8] = {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC3, 0xB4};
  static constexpr uint8_t double_chars[8] = {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCC, 0xB9};
};

}  // namespace testsupport
