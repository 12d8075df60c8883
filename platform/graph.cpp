// The graphics surface: a 640-wide indexed framebuffer, its start, its drawing state and the viewport.
#include "platform/graph.h"

#include <cassert>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/graph_surface.h"

namespace platform {

using namespace graph_detail;

namespace graph_detail {
// The one surface that every drawing, query and image function works on; its coordinates are the
// screen's, and callers' viewport-relative ones are shifted by view.left and view.top.
Surface surface;
}  // namespace graph_detail

namespace {

// Any mode other than vga_lo and vga_med gives 480, so callers check the range first.
constexpr int mode_height(int mode) { return mode == vga_lo ? 200 : mode == vga_med ? 350 : 480; }

}  // namespace

// --- Start and stop ---

void detect_graph(int& driver, int& mode) {
  driver = adapter_vga;
  mode = vga_hi;
}

// A refused driver or mode only sets the result code; the running screen, if there is one, stays
// as it was.
void init_graph(int& driver, int& mode, std::string_view /*driver_dir*/) {
  if (driver == adapter_detect) {
    detect_graph(driver, mode);
  } else if (driver != adapter_vga) {
    set_result(gr_not_detected);
    return;
  } else if (mode < vga_lo || mode > vga_hi) {
    set_result(gr_invalid_mode);
    return;
  }
  // Starting again without close_graph keeps the text mode recorded at the first start.
  if (!surface.started) surface.text_mode_before = current_mode();
  // Must be set before set_graph_mode, which refuses to work on a surface that is not started.
  surface.started = true;
  set_graph_mode(mode);
}

int graph_result() {
  const int code = surface.result;
  surface.result = gr_ok;
  return code;
}

std::string grapherror_msg(int code) {
  switch (code) {
    case gr_ok: return "No error";
    case gr_no_init_graph: return "Graphics not started";
    case gr_not_detected: return "Graphics hardware not found";
    case gr_file_not_found: return "Driver file not found";
    case gr_invalid_driver: return "Invalid driver file";
    case gr_no_load_mem: return "Not enough memory to load the driver";
    case gr_invalid_mode: return "Invalid graphics mode for this driver";
    case gr_error: return "Graphics error";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void set_graph_mode(int mode) {
  if (!surface.started) {
    set_result(gr_no_init_graph);
    return;
  }
  if (mode < vga_lo || mode > vga_hi) {
    set_result(gr_invalid_mode);
    return;
  }
  surface.mode = mode;
  // The height comes before graph_defaults, which takes the viewport's bottom from it: 349 for
  // vga_med.
  surface.height = mode_height(mode);
  // Held lines are dropped without settling them, as the pixels they lie on are cleared next.
  drop_held_lines();
  std::memset(surface.pixels, 0, sizeof surface.pixels);
  note_all_rows();
  graph_defaults();
  // Success also replaces an older error that graph_result has not yet read.
  set_result(gr_ok);
}

void graph_defaults() {
  surface.view = {0, 0, max_width - 1, surface.height - 1, true};
  surface.x = surface.y = 0;
  surface.colour = 15;
  surface.bk_colour = 0;
  surface.line = {solid_line, 0xFFFF, norm_width};
  surface.fill = {solid_fill, 15};
  surface.text = {default_font, horiz_dir, 1, left_text, top_text};
}

void close_graph() {
  if (!surface.started) return;
  surface.started = false;
  // Settling comes before dropping, so that text changes still pending reach the pixels.
  settle_held_lines();
  drop_held_lines();
  set_text_mode(surface.text_mode_before);
}

bool graphics_mode() { return surface.started; }

// --- Queries ---

int get_max_x() { return max_width - 1; }
int get_max_y() { return surface.height - 1; }

void get_aspect_ratio(int& xasp, int& yasp) {
  // Every mode is shown on a 4:3 screen: a pixel is (4/640) wide and (3/height) high.
  yasp = 10000;
  // The ratio is 4 * height / (3 * 640), scaled by 10000 and rounded by adding half the divisor.
  // At height 350 that is (14000000 + 960) / 1920 = 7292, so circle gives a radius of 100 a
  // vertical radius of 73; at height 480 it is exactly 10000.
  xasp = (surface.height * 4 * 10000 + (max_width * 3) / 2) / (max_width * 3);
}

int get_x() { return surface.x; }
int get_y() { return surface.y; }
int get_color() { return surface.colour; }
int get_bk_color() { return surface.bk_colour; }

int get_pixel(int x, int y) {
  // The sums are made in 64 bits, so coordinates near the limits of int cannot overflow.
  const long long sx = static_cast<long long>(x) + surface.view.left, sy = static_cast<long long>(y) + surface.view.top;
  // The test is against the screen, not the viewport: a pixel outside the viewport can still be
  // read, and get_image stores 0 for those off the screen.
  if (sx < 0 || sx >= max_width || sy < 0 || sy >= surface.height) return 0;
  settle_pixels();
  return surface.pixels[sy][sx];
}

int text_width(std::string_view text) { return static_cast<int>(text.size()) * 8 * surface.text.char_size; }
int text_height(std::string_view /*text*/) { return 8 * surface.text.char_size; }

LineSettings get_line_settings() { return surface.line; }
TextSettings get_text_settings() { return surface.text; }
FillSettings get_fill_settings() { return surface.fill; }
ViewportSettings get_view_settings() { return surface.view; }

void clear_device() {
  drop_held_lines();
  std::memset(surface.pixels, surface.bk_colour, sizeof surface.pixels);
  note_all_rows();
  // The clip flag survives the reset; only the rectangle returns to the whole screen.
  surface.view = {0, 0, max_width - 1, surface.height - 1, surface.view.clip};
  move_to(0, 0);
}

void clear_viewport() {
  const ViewportSettings& v = surface.view;
  // The viewport's corners are already screen coordinates within the screen, so the whole screen
  // serves as the clip rectangle.
  const Clip whole = {0, 0, max_width - 1, surface.height - 1};
  fill_screen_rect(v.left, v.top, v.right, v.bottom, surface.bk_colour, whole);
  move_to(0, 0);
}

void set_viewport(int x1, int y1, int x2, int y2, bool clip) {
  // Corners are inclusive screen coordinates, checked against the current mode's height; a refused
  // call leaves viewport and position unchanged.
  if (x1 < 0 || y1 < 0 || x2 >= max_width || y2 >= surface.height || x1 > x2 || y1 > y2) {
    set_result(gr_error);
    return;
  }
  surface.view = {x1, y1, x2, y2, clip};
  // Done after the new view is stored, so that held lines are measured against the new clip
  // rectangle.
  if (surface.held_right >= 0) let_go_held_lines_outside(clip_rect());
  move_to(0, 0);
}

// --- State ---

void set_color(int colour) {
  assert(valid_colour(colour) && "set_color: colours are 0..15");
  // Where asserts are compiled out, the mask still keeps the number in 0..15: 17 becomes 1.
  surface.colour = colour & 15;
}

void set_bk_color(int colour) {
  assert(valid_colour(colour) && "set_bk_color: colours are 0..15");
  surface.bk_colour = colour & 15;
}

void set_line_style(int style, unsigned pattern, int thickness) {
  if (style < solid_line || style > userbit_line || (thickness != norm_width && thickness != thick_width)) {
    set_result(gr_error);
    return;
  }
  // The pattern is stored for every style, but line_pattern reads it only for userbit_line.
  surface.line = {style, static_cast<int>(pattern & 0xFFFF), thickness};
}

void set_fill_style(int pattern, int colour) {
  assert(valid_colour(colour) && "set_fill_style: colours are 0..15");
  if (pattern != empty_fill && pattern != solid_fill) {
    set_result(gr_error);
    return;
  }
  surface.fill = {pattern, colour & 15};
}

void set_text_style(int font, int direction, int char_size) {
  // Everything is checked before anything is stored, so a refused call never leaves half a style.
  if (font != default_font || direction != horiz_dir || char_size < 1 || char_size > 2) {
    set_result(gr_error);
    return;
  }
  surface.text.font = font;
  surface.text.direction = direction;
  surface.text.char_size = char_size;
}

void set_text_justify(int horiz, int vert) {
  if (horiz < left_text || horiz > right_text || vert < bottom_text || vert > top_text) {
    set_result(gr_error);
    return;
  }
  surface.text.horiz = horiz;
  surface.text.vert = vert;
}

const uint8_t* framebuffer() {
  // Text changed on a held line after this call is not in the pixels until something settles it,
  // so a display asks again for each frame.
  settle_pixels();
  return &surface.pixels[0][0];
}

WrittenRows take_written_rows() {
  // Settling may itself write rows, so it comes before the row set is copied and cleared.
  settle_pixels();
  WrittenRows rows{surface.written_first, surface.written_last, {}};
  std::memcpy(rows.rows, surface.written_rows, sizeof rows.rows);
  std::memset(surface.written_rows, 0, sizeof surface.written_rows);
  // First 480 and last -1 make an empty range, which callers read as no rows written.
  surface.written_first = max_height;
  surface.written_last = -1;
  return rows;
}

uint32_t palette_rgb(int colour) {
  static constexpr uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  assert(valid_colour(colour) && "palette_rgb: colours are 0..15");
  return palette[colour & 15];
}

}  // namespace platform
