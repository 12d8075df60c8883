// Framed boxes: the colour word, the seven frame styles, draw_box and its layout helpers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace textui {

// Eight 4-bit fields; field k is bits 4k..4k+3.
//   0 body foreground (left current after draw_box)   1 list choice's own use
//   2 heading foreground                               3 frame foreground
//   4, 5 the list choice's and field editor's own use  6 frame style 0..6 (larger: 6)
//   7 background of the whole box (low three bits count)
using ColorWord = uint32_t;

// Field k (0..7) of a colour word.
constexpr int color_field(ColorWord colors, int k) { return static_cast<int>((colors >> (4 * k)) & 0xFu); }

// One frame style, code page 437: top-left, top-right, bottom-left, bottom-right corner, right side,
// left side, top line (also the separator), bottom line, right end and left end of the separator.
using FrameStyle = std::array<uint8_t, 10>;
inline constexpr std::array<FrameStyle, 7> frame_styles{{
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xB3, 0xC4, 0xC4, 0xB4, 0xC3},  // 0 single
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xBA, 0xC4, 0xC4, 0xB6, 0xC7},  // 1 double sides
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xB3, 0xCD, 0xCD, 0xB5, 0xC6},  // 2 double top and bottom
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xBA, 0xCD, 0xCD, 0xB9, 0xCC},  // 3 double
    {0xDE, 0xDD, 0xDE, 0xDD, 0xDD, 0xDE, 0xDF, 0xDC, 0xDD, 0xDE},  // 4 half blocks inside
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDB, 0xDB, 0xDC, 0xDF, 0xDB, 0xDB},  // 5 blocks
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 6 blanks
}};

// The layout of a box that draw_box draws: its headings, colours and corners; coordinates are inclusive
// absolute cells (column 1..80, row 1..25).
struct BoxLayout {
  std::string title;     // first heading line, cut to 80 characters
  std::string subtitle;  // second heading line, cut to 80 characters
  ColorWord colors = 0;
  int16_t x1 = 1, x2 = 80, y1 = 1, y2 = 25;
};

// Clears the box in its colours, draws the frame, the centred headings and the separator under them,
// widening the box with fit_width when a heading does not fit (the caller's BoxLayout is not changed).
// Afterwards the window is the whole screen, the cursor at column x1+1 of the first body row, and the
// current attribute background field 7 with foreground field 0.
void draw_box(const BoxLayout& box);

// 0 when both texts are empty, 2 when exactly one is not, 3 when both are not.
uint8_t heading_rows(std::string_view title, std::string_view subtitle);

// Widens x1..x2 so that a text of `width` characters fits between the sides (left side takes the larger
// half), then shifts the box back onto the screen: right when x1 < 1, otherwise left when x2 > 80.
void fit_width(int16_t width, int16_t& x1, int16_t& x2);

}  // namespace textui
