// The graphics surface: an indexed framebuffer of PC colours 0..15 with the classic PC graphics operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Adapters reported by detection, and the modes of the one adapter this surface provides.
inline constexpr int adapter_detect = 0;
inline constexpr int adapter_vga = 9;
inline constexpr int vga_lo = 0;   // 640x200
inline constexpr int vga_med = 1;  // 640x350, the mode the program runs in
inline constexpr int vga_hi = 2;   // 640x480, chosen by detection

inline constexpr int max_width = 640;
inline constexpr int max_height = 480;

// Result codes.
inline constexpr int gr_ok = 0;
inline constexpr int gr_no_init_graph = -1;
inline constexpr int gr_not_detected = -2;
inline constexpr int gr_file_not_found = -3;
inline constexpr int gr_invalid_driver = -4;
inline constexpr int gr_no_load_mem = -5;
inline constexpr int gr_invalid_mode = -10;
inline constexpr int gr_error = -11;

// Line styles and thicknesses.
inline constexpr int solid_line = 0;
inline constexpr int dotted_line = 1;  // two pixels on, two off along the line
inline constexpr int center_line = 2;
inline constexpr int dashed_line = 3;
inline constexpr int userbit_line = 4;
inline constexpr int norm_width = 1;
inline constexpr int thick_width = 3;

// Fill patterns: empty fills with the background colour, solid with the fill colour.
inline constexpr int empty_fill = 0;
inline constexpr int solid_fill = 1;

// Text: font 0 is the 8x8 bitmap font; direction 0 horizontal; justification.
inline constexpr int default_font = 0;
inline constexpr int horiz_dir = 0;
inline constexpr int left_text = 0, center_text = 1, right_text = 2;
inline constexpr int bottom_text = 0, top_text = 2;  // vertical: 0 bottom, 1 centre, 2 top

struct LineSettings {
  int style, pattern, thickness;
};
struct TextSettings {
  int font, direction, char_size, horiz, vert;
};
struct FillSettings {
  int pattern, colour;
};
struct ViewportSettings {
  int left, top, right, bottom;
  bool clip;
};

// Start and stop.
void detect_graph(int& driver, int& mode);
// driver 0 detects; the directory names where driver files lie and is not needed by this surface.
// On success the graphics screen is in force (cleared, defaults set); driver and mode say what started.
void init_graph(int& driver, int& mode, std::string_view driver_dir);
int graph_result();  // the last result code; reading it resets it to gr_ok
std::string grapherror_msg(int code);
void set_graph_mode(int mode);  // clears the screen and sets the defaults
void graph_defaults();
void close_graph();    // back to the text mode in force before init_graph
bool graphics_mode();  // the graphics screen is shown (not the text screen)

// Queries.
int get_max_x();
int get_max_y();
void get_aspect_ratio(int& xasp, int& yasp);
int get_x();
int get_y();
int get_color();
int get_bk_color();
int get_pixel(int x, int y);  // viewport-relative; 0 outside the screen
int text_width(std::string_view text);
int text_height(std::string_view text);
LineSettings get_line_settings();
TextSettings get_text_settings();
FillSettings get_fill_settings();
ViewportSettings get_view_settings();

// Drawing; coordinates are relative to the viewport and clipped to it when clipping is on.
void move_to(int x, int y);
void line_to(int x, int y);
void line(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void bar(int x1, int y1, int x2, int y2);  // filled with the fill style, no border
void circle(int x, int y, int radius);     // radius in x; y radius corrected by the aspect ratio
void put_pixel(int x, int y, int colour);
void out_text_xy(int x, int y, std::string_view text);  // only the characters' pixels, in the drawing colour
// The same as out_text_xy of old_text in old_colour and then of new_text in the drawing colour, in one pass.
void replace_text_xy(int x, int y, std::string_view old_text, int old_colour, std::string_view new_text);
// Held text lines: a line of 8x8 text at size 1 whose cells the surface has checked to show exactly `text` in
// `colour` on `background` (every pixel of every cell one or the other), its top-left corner at viewport point
// (x, y), wholly inside the clip rectangle. While a line is held, change_held_text gives it a new text without
// touching the pixels: its changed cells are drawn whole, opaquely, the next time anything reads the pixels or
// draws where they lie (which also lets the line go), and then look exactly as the replacements would have left
// them. Lines 0 .. held_text_lines - 1, each at most held_text_room characters; holding a line again moves it.
// False, the line let go, where the cells do not show the text so or do not lie inside the clip rectangle.
inline constexpr int held_text_lines = 8;
inline constexpr size_t held_text_room = 32;
bool hold_text_line(int line, int x, int y, std::string_view text, int colour, int background);
// The same as replace_text_xy of the line's text in its background and then of `text`, of the same length, in its
// colour, at size 1 where the line was held, when the line is held (a viewport that would cut it lets it go); the
// line then holds `text`. Otherwise false, and nothing is drawn.
bool change_held_text(int line, std::string_view text);
void clear_device();    // whole screen to the background colour, viewport reset, position (0, 0)
void clear_viewport();  // viewport to the background colour, position (0, 0)
void set_viewport(int x1, int y1, int x2, int y2, bool clip);

// State.
void set_color(int colour);
void set_bk_color(int colour);
void set_line_style(int style, unsigned pattern, int thickness);
void set_fill_style(int pattern, int colour);
void set_text_style(int font, int direction, int char_size);
void set_text_justify(int horiz, int vert);

// Images: ((width + 7) / 8) bytes a row and plane, 4 planes, times the height, plus 6; 0 when over 65535.
unsigned image_size(int x1, int y1, int x2, int y2);
// Both are viewport-relative; put_image copies the image whole where it lies on the screen: the clipping
// viewport does not cut it. get_image of a rectangle whose image_size is 0 sets gr_error and writes nothing.
void get_image(int x1, int y1, int x2, int y2, void* buffer);  // buffer of image_size bytes
void put_image(int x, int y, const void* buffer);              // copy

// The framebuffer as the displays read it: get_max_y()+1 rows of max_width colour numbers.
const uint8_t* framebuffer();
// The framebuffer's rows written since the last call, for a display that keeps a copy of the framebuffer: every
// other row holds what it held then. The first and last (inclusive; first > last when none), and each of them
// (bit y % 64 of rows[y / 64]; rows written far apart leave those between out). The call starts anew.
inline constexpr int row_set_words = (max_height + 63) / 64;
struct WrittenRows {
  int first, last;
  uint64_t rows[row_set_words];
};
WrittenRows take_written_rows();
// The PC palette as 0xRRGGBB.
uint32_t palette_rgb(int colour);

}  // namespace platform
