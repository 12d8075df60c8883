// Framed boxes: draw_box and its layout helpers.
#include "textui/box.h"

#include <algorithm>

#include "platform/console.h"
#include "textui/screens.h"

namespace textui {

namespace {

// No module state: a box is drawn from its BoxLayout and left in the console's cells and state.

constexpr size_t max_text = 80;

std::string_view cut(std::string_view text) { return text.substr(0, std::min(text.size(), max_text)); }

void put_char(int column, int row, uint8_t ch) {
  char c = static_cast<char>(ch);
  put_text(static_cast<int16_t>(column), static_cast<int16_t>(row), std::string_view(&c, 1));
}

// Column from which a heading of `length` characters stands centred between x1 and x2.
int16_t heading_column(int x1, int x2, size_t length) {
  // With x1 = 1, x2 = 80 and length 10 this gives 73 / 2 = 36, so the text covers 36..45 with 35
  // columns on either side.
  return static_cast<int16_t>((x1 + x2 - static_cast<int>(length) + 2) / 2);
}

}  // namespace

uint8_t heading_rows(std::string_view title, std::string_view subtitle) {
  if (title.empty() && subtitle.empty()) return 0;
  // The count includes the separator row: one heading and its separator make 2.
  if (title.empty() || subtitle.empty()) return 2;
  return 3;
}

void fit_width(int16_t width, int16_t& x1, int16_t& x2) {
  // The sides take a column each, so d is the text width minus the inner width. For 10..20 and
  // width 14 it is 14 - 9 = 5, split 3 left and 2 right, giving 7..22.
  int d = width + 1 - (x2 - x1);
  if (d <= 0) return;
  int half = d / 2;
  int rest = d - half;
  int left = x1 - rest;
  int right = x2 + half;
  if (left < 1) {
    right += 1 - left;
    left = 1;
  } else if (right > 80) {
    left -= right - 80;
    right = 80;
  }
  x1 = static_cast<int16_t>(left);
  x2 = static_cast<int16_t>(right);
}

void draw_box(const BoxLayout& box) {
  std::string_view title = cut(box.title);
  std::string_view subtitle = cut(box.subtitle);
  const ColorWord colors = box.colors;
  platform::text_background(color_field(colors, 7));
  const FrameStyle& frame = frame_styles[std::min(color_field(colors, 6), 6)];
  // Offset of the first body row from y1: 1 without headings, 3 with one, 4 with two. The
  // separator stands one row above it.
  const int n = heading_rows(title, subtitle) + 1;
  int16_t x1 = box.x1, x2 = box.x2;
  const int y1 = box.y1, y2 = box.y2;
  fit_width(static_cast<int16_t>(std::max(title.size(), subtitle.size())), x1, x2);

  // Later clears overlay earlier ones: the whole box in the frame's colour first, then body and
  // headings inside it.
  platform::text_color(color_field(colors, 3));
  platform::set_window(x1, y1, x2, y2);
  platform::clear_window();
  // Skipped when no row is left between separator and bottom line.
  if (y2 - y1 > n) {
    platform::text_color(color_field(colors, 0));
    platform::set_window(x1 + 1, y1 + n, x2 - 1, y2 - 1);
    platform::clear_window();
  }
  if (n > 1) {
    platform::text_color(color_field(colors, 2));
    platform::set_window(x1 + 1, y1 + 1, x2 - 1, y1 + n - 2);
    platform::clear_window();
  }
  // The drawing below uses absolute screen coordinates, so the window must be the full screen
  // again.
  platform::set_window(1, 1, 80, 25);

  enum {
    top_left,
    top_right,
    bottom_left,
    bottom_right,
    right_side,
    left_side,
    top_line,
    bottom_line,
    separator_right,
    separator_left
  };
  for (int r = y1 + 1; r <= y2 - 1; ++r) {
    put_char(x1, r, frame[left_side]);
    put_char(x2, r, frame[right_side]);
  }
  // Without headings the separator falls on row y1, so the corners must be drawn after its ends to
  // replace them.
  put_char(x1, y1 + n - 1, frame[separator_left]);
  put_char(x2, y1 + n - 1, frame[separator_right]);
  put_char(x1, y1, frame[top_left]);
  put_char(x1, y2, frame[bottom_left]);
  put_char(x2, y1, frame[top_right]);
  put_char(x2, y2, frame[bottom_right]);
  for (int c = x1 + 1; c <= x2 - 1; ++c) {
    put_char(c, y1, frame[top_line]);
    put_char(c, y1 + n - 1, frame[top_line]);
    put_char(c, y2, frame[bottom_line]);
  }
  if (!title.empty()) put_text(heading_column(x1, x2, title.size()), static_cast<int16_t>(y1 + 1), title);
  // A subtitle alone has n = 3 and lands on y1 + 1, the title's row.
  if (!subtitle.empty()) put_text(heading_column(x1, x2, subtitle.size()), static_cast<int16_t>(y1 + n - 2), subtitle);
  platform::goto_xy(x1 + 1, y1 + n);
  platform::text_color(color_field(colors, 0));
}

}  // namespace textui
