// Tests of the framed box: fit_width's widening and shifts, heading rows, every frame style, headings.
#include "textui/box.h"

#include <gtest/gtest.h>

#include "tests/textui/textui_fixture.h"

namespace {

using textui_test::Painter;

struct FitCase {
  int16_t width, x1, x2, want_x1, want_x2;
};

TEST(FitWidth, WidensAndShiftsOntoTheScreen) {
  const FitCase cases[] = {
      {20, 35, 45, 29, 50},  // d = 11: left takes 6, right 5
      {20, 3, 10, 1, 22},    // x1 would be -4: shifted right
      {20, 70, 78, 59, 80},  // x2 would be 84: shifted left
      {9, 35, 45, 35, 45},   // fits exactly: inner width 9
      {10, 35, 45, 34, 45},  // d = 1: the left side takes it
      {5, 1, 80, 1, 80},     // d < 0
      {80, 1, 2, 1, 82},     // after the shift right no second shift, though x2 > 80
  };
  for (const FitCase& c : cases) {
    int16_t x1 = c.x1, x2 = c.x2;
    textui::fit_width(c.width, x1, x2);
    EXPECT_EQ(x1, c.want_x1) << "width " << c.width << " box " << c.x1 << ".." << c.x2;
    EXPECT_EQ(x2, c.want_x2) << "width " << c.width << " box " << c.x1 << ".." << c.x2;
  }
}

TEST(HeadingRows, CountsTheHeadingLines) {
  EXPECT_EQ(textui::heading_rows("", ""), 0);
  EXPECT_EQ(textui::heading_rows("a", ""), 2);
  EXPECT_EQ(textui::heading_rows("", "b"), 2);
  EXPECT_EQ(textui::heading_rows("a", "b"), 3);
}

class DrawBoxTest : public textui_test::ToolkitTest {};

// The frame bytes in the order top-left, top-right, bottom-left, bottom-right, right side, left side,
// top line, bottom line, separator right end, separator left end.
struct StyleCase {
  int field;  // the frame style field of the colour word
  uint8_t bytes[10];
};

// Paints a frame as expected: sides, separator ends, corners, then top, separator and bottom lines.
void paint_frame(Painter& p, int x1, int y1, int x2, int y2, int separator, const uint8_t* f) {
  auto put = [&](int x, int y, uint8_t ch) { p.screen.cells[Painter::at(x, y)] = ch; };
  for (int r = y1 + 1; r < y2; ++r) {
    put(x1, r, f[5]);
    put(x2, r, f[4]);
  }
  put(x1, separator, f[9]);
  put(x2, separator, f[8]);
  put(x1, y1, f[0]);
  put(x1, y2, f[2]);
  put(x2, y1, f[1]);
  put(x2, y2, f[3]);
  for (int c = x1 + 1; c < x2; ++c) {
    put(c, y1, f[6]);
    put(c, separator, f[6]);
    put(c, y2, f[7]);
  }
}

TEST_F(DrawBoxTest, EveryFrameStyleWithTitleSubtitleAndBody) {
  const StyleCase styles[] = {
      {0, {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xB3, 0xC4, 0xC4, 0xB4, 0xC3}},
      {1, {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xBA, 0xC4, 0xC4, 0xB6, 0xC7}},
      {2, {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xB3, 0xCD, 0xCD, 0xB5, 0xC6}},
      {3, {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xBA, 0xCD, 0xCD, 0xB9, 0xCC}},
      {4, {0xDE, 0xDD, 0xDE, 0xDD, 0xDD, 0xDE, 0xDF, 0xDC, 0xDD, 0xDE}},
      {5, {0xDC, 0xDC, 0xDF, 0xDF, 0xDB, 0xDB, 0xDC, 0xDF, 0xDB, 0xDB}},
      {6, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
      {9, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},  // larger than 6: blanks
  };
  for (const StyleCase& s : styles) {
    start_toolkit();
    platform::set_window(5, 5, 40, 20);  // draw_box leaves the whole screen as the window
    // Background field 12 counts as 4; frame 0xE, headings 0xA, body 0xB; fields 1, 4, 5 set to
    // colours that must not show.
    const textui::ColorWord colors = 0xC0000000u | (static_cast<uint32_t>(s.field) << 24) | 0x0099EA9Bu;
    const testsupport::Screen before = testsupport::snapshot_screen();
    textui::draw_box({.title = "ABC", .subtitle = "de", .colors = colors, .x1 = 10, .x2 = 30, .y1 = 5, .y2 = 12});
    Painter want(before);
    want.fill(10, 5, 30, 12, ' ', 0x4E).fill(11, 9, 29, 11, ' ', 0x4B).fill(11, 6, 29, 7, ' ', 0x4A);
    paint_frame(want, 10, 5, 30, 12, 8, s.bytes);
    want.text(19, 6, "ABC").text(20, 7, "de");
    EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen())) << "style field " << s.field;
    EXPECT_EQ(platform::where_x(), 11);
    EXPECT_EQ(platform::where_y(), 9);
    EXPECT_EQ(platform::text_attr(), 0x4B);
    platform::WindowCorners w = platform::window_corners();
    EXPECT_EQ(w.left + w.top, 0);
    EXPECT_EQ(w.right, 79);
    EXPECT_EQ(w.bottom, 24);
  }
}

struct LayoutCase {
  const char* name;
  const char* title;
  const char* subtitle;
  int16_t x1, x2, y1, y2;
  int want_x1, want_x2;
  int separator;     // row of the separator line
  int title_column;  // 0: none
  int subtitle_column, subtitle_row;
  int heading_top, heading_bottom;  // heading area rows, 0 when none
  int body_top;                     // first body row (the cursor's row)
};

TEST_F(DrawBoxTest, HeadingsSeparatorAndWidening) {
  const LayoutCase cases[] = {
      // No headings: no separator of its own, the body from the row under the top edge.
      {"empty", "", "", 10, 20, 5, 8, 10, 20, 5, 0, 0, 0, 0, 0, 6},
      // Title only in rows 21..23: the separator is the bottom row, so the bottom edge shows there.
      {"title in three rows", "Hello", "", 10, 20, 21, 23, 10, 20, 23, 13, 0, 0, 22, 22, 24},
      // Title and subtitle in rows 2..5: title row 3, subtitle row 4, bottom edge row 5.
      {"error box", "Dzielenie przez zero.", "Poinformuj o tym bledzie autorow systemu.", 3, 78, 2, 5, 3, 78, 5, 31, 21,
       4, 3, 4, 6},
      // Subtitle only: on row y1+1, separator on y1+2.
      {"subtitle only", "", "sub", 10, 20, 5, 10, 10, 20, 7, 0, 14, 6, 6, 6, 8},
      // A title of 20 characters widens columns 35..45 to 29..50 and starts at column 30.
      {"widened", "ABCDEFGHIJKLMNOPQRST", "", 35, 45, 3, 8, 29, 50, 5, 30, 0, 0, 4, 4, 6},
      // Widened by the longer subtitle and shifted right onto the screen.
      {"shifted", "x", "ABCDEFGHIJKLMNOPQRST", 3, 10, 3, 9, 1, 22, 6, 12, 2, 5, 4, 5, 7},
  };
  const uint8_t single[10] = {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xB3, 0xC4, 0xC4, 0xB4, 0xC3};
  for (const LayoutCase& c : cases) {
    start_toolkit();
    const testsupport::Screen before = testsupport::snapshot_screen();
    textui::draw_box({.title = c.title,
                      .subtitle = c.subtitle,
                      .colors = 0x1000EA0B,
                      .x1 = c.x1,
                      .x2 = c.x2,
                      .y1 = c.y1,
                      .y2 = c.y2});
    Painter want(before);
    want.fill(c.want_x1, c.y1, c.want_x2, c.y2, ' ', 0x1E);
    if (c.y2 - 1 >= c.body_top) want.fill(c.want_x1 + 1, c.body_top, c.want_x2 - 1, c.y2 - 1, ' ', 0x1B);
    if (c.heading_top) want.fill(c.want_x1 + 1, c.heading_top, c.want_x2 - 1, c.heading_bottom, ' ', 0x1A);
    paint_frame(want, c.want_x1, c.y1, c.want_x2, c.y2, c.separator, single);
    if (c.title_column) want.text(c.title_column, c.y1 + 1, c.title);
    if (c.subtitle_column) want.text(c.subtitle_column, c.subtitle_row, c.subtitle);
    EXPECT_TRUE(testsupport::same_screen(want.screen, testsupport::snapshot_screen())) << c.name;
    EXPECT_EQ(platform::where_x(), c.want_x1 + 1) << c.name;
    EXPECT_EQ(platform::where_y(), c.body_top) << c.name;
  }
}

TEST_F(DrawBoxTest, OddTitleCentring) {
  start_toolkit();
  textui::draw_box({.title = "abcde", .subtitle = "", .colors = 0x1000EA0B, .x1 = 10, .x2 = 20, .y1 = 1, .y2 = 5});
  EXPECT_EQ(testsupport::screen_row(testsupport::snapshot_screen(), 2).substr(12, 5), "abcde");  // column 13
}

TEST_F(DrawBoxTest, TheLongestHeadingFillsTheInnerWidth) {
  start_toolkit();
  const std::string title(78, 'x');
  textui::draw_box({.title = title, .subtitle = "", .colors = 0x1000EA0B, .x1 = 1, .x2 = 80, .y1 = 1, .y2 = 4});
  EXPECT_EQ(testsupport::screen_row(testsupport::snapshot_screen(), 2), "\xB3" + title + "\xB3");
}

}  // namespace
