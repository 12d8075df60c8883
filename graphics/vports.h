// VPorts: the viewport library on the graphics screen, its start and end, its messages, and printing the screen to a
// text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/real48.h"

namespace graphics {

// ---------------------------------------------------------------------------------------------------
// Start, end, messages

// Message codes 0..11 (texts in vports_message_text).
inline constexpr int msg_not_initialized = 0;
inline constexpr int msg_open_viewport = 1;
inline constexpr int msg_closed_viewport = 2;
inline constexpr int msg_scale = 3;
inline constexpr int msg_empty = 4;
inline constexpr int msg_load_viewport = 5;
inline constexpr int msg_init_twice = 6;
inline constexpr int msg_viewport_memory = 7;
inline constexpr int msg_temporary_open = 8;
inline constexpr int msg_memory = 9;
inline constexpr int msg_print_mode = 10;
inline constexpr int msg_page_number = 11;

// The text of message `code` (0..11); "" for any other code.
std::string_view vports_message_text(int code);

// The six colours of the library; defaults 1, 15, 15, 15, 12, 14.
struct VPortsColours {
  int16_t background;  // set when the screen is reset
  int16_t foreground;  // drawing colour set when the screen is reset
  int16_t frame;       // borders and rules of a viewport
  int16_t title;       // title text of a viewport
  int16_t footer;      // footer text of a viewport
  int16_t spare;       // read by nothing here
};
VPortsColours vports_colours();
void set_vports_colours(const VPortsColours& colours);
// The background field := colour; the other five stay.
void set_default_background(int colour);

// driver 0 detects the adapter; driver_dir (cut to 79 characters) is where the driver files lie,
// empty to have it searched for along PATH. On a detected VGA the screen runs in mode 1 (640x350).
// Message 6 when already ready; a failing surface ends the program with its own message.
void init_VPorts(int driver, int mode, std::string_view driver_dir);
// Closes every viewport and leaves graphics (message 0 when not ready).
void close_VPorts();

// Nothing when ok. Otherwise: graphics closed, the text screen reset, the message written through
// the console (code < 0: the surface's text; 0..11: the table's; 9 adds the memory figures),
// three tones, one key, and the program ends with code 1 through the exit procedure.
void vports_message(bool ok, int code);

// The allocation-failure hook: records the memory figures for a failed request of `size` bytes and
// returns 1 (the failed allocation yields a null pointer).
int vports_heap_error(uint32_t size);

// Figures shown by message 9.
struct MemoryFigures {
  uint32_t extra_needed;  // size of the failed request
  uint32_t mem_avail;     // free memory: the allocator's free blocks plus what the system can still give
  uint32_t max_avail;     // largest block that can be had: what the system can still give
  uint16_t open_count;    // viewports in the list
  uint32_t heap_used;     // bytes held by VPorts: records plus the image buffers they hold
};
MemoryFigures memory_figures();

// Every allocation of VPorts goes through this: null (after vports_heap_error) when the request
// cannot be met. `vports_heap_limit` caps the bytes VPorts may hold at once (0: no cap), so that a
// failure can be brought about; the program never sets it.
void* vports_alloc(size_t size);
void vports_free(void* block, size_t size);
void set_vports_heap_limit(uint32_t bytes);

// State after init_VPorts.
bool vports_ready();
int graph_driver();
int graph_mode();
int screen_max_x();
int screen_max_y();

// ---------------------------------------------------------------------------------------------------
// Viewports

struct ViewportRec {
  int16_t left, top, right, bottom;  // inner drawing area, screen coordinates
  int16_t width_less_1;              // outer width - 1
  int16_t height_less_1;             // outer height - 1
  int16_t split_row;                 // last row of the upper half, from the outer top
  int16_t outer_top, outer_bottom, outer_left, outer_right;
  int16_t cp_x, cp_y;         // saved current position, relative to the inner area
  int16_t bk_colour, colour;  // saved background and drawing colour
  int16_t text_settings[5];   // font, direction, size, horizontal and vertical justification
  int16_t line_settings[3];   // style, pattern, thickness
  int16_t fill_settings[2];   // pattern, colour
  bool contents_saved;        // the image buffers hold this viewport's own contents
  bool marked;                // work flag of mark_overlaps
  bool temporary;             // opened in stacking mode: its buffers hold what lies under it
  void* upper_image;
  uint16_t upper_size;
  void* lower_image;
  uint16_t lower_size;
  Real48 xmin, ymin, xmax, ymax;  // world coordinates of the inner area
  Real48 sx, ox;                  // x scale (pixels per unit) and offset
  Real48 sy, oy;                  // y scale (negative) and offset
  Real48 s;                       // one common scale
  Real48 world_x, world_y;        // world coordinates of the current point
  Real48 world_zero;              // 0, set by set_scale
  bool world_flag;                // true, set by set_scale
  ViewportRec* prev;
  ViewportRec* next;
};

// Opens a viewport with its outer top-left corner at (x, y); border 0..7 nested rectangles; title and
// footer cut to 72 characters. vp points to the new top viewport, world 0..100 on both axes.
void open_viewport(ViewportRec*& vp, int x, int y, int width, int height, int border, std::string_view title,
                   std::string_view footer);
// The whole screen; enters stacking mode.
void open_full_viewport(ViewportRec*& vp, int border, std::string_view title, std::string_view footer);
// Frees every viewport and resets the screen (message 0 when not ready).
void close_all_viewports();
// World coordinates of the top viewport (message 2 when none is open, 3 for empty ranges).
void set_scale(Real48 xmin, Real48 ymin, Real48 xmax, Real48 ymax);
void set_scale(long double xmin, long double ymin, long double xmax, long double ymax);
// The top viewport becomes the clipping viewport with its saved drawing state.
void activate_top();

// The list and its flags.
ViewportRec* first_viewport();
ViewportRec* top_viewport();
int viewport_count();
bool tiling_allowed();
bool stacking();
bool viewport_open();
// True when the viewport holds its two image buffers: its own contents, or (temporary, not the first)
// the screen under it.
bool holds_images(const ViewportRec& vp);

// ---------------------------------------------------------------------------------------------------
// Printing the screen

// A text file open for writing. Bytes collect in the buffer and go to `write` when it is full and at
// each flush; the first failure is kept in `result` (0: success) and later bytes are dropped.
using WriteProc = int (*)(void* context, const uint8_t* data, size_t size);  // 0 or an error code
struct TextFile {
  WriteProc write;
  void* context;
  uint8_t buffer[128];
  size_t used;
  int result;
};
TextFile make_text_file(WriteProc write, void* context);
void text_write(TextFile& f, const void* data, size_t size);
void text_write(TextFile& f, std::string_view text);
void text_flush(TextFile& f);
// Flushes and returns the result code, then clears it (as reading the I/O result does).
int text_result(TextFile& f);

// Print modes: 0..6 ESC/P bit image (0 turned), 0x81..0x84 PCL raster (0x81 turned), 0xFF the
// system's print-screen service (nothing is written).
bool valid_print_mode(uint8_t mode);

// Left margin in character columns: min(n, 32).
void set_print_margin(uint8_t n);
uint8_t print_margin();
std::string_view print_margin_text();

// The whole screen to f in `mode`; the top viewport's state is given back afterwards.
void hardcopy(TextFile& f, uint8_t mode);
// The screen rectangle (0, 0)-(w, h) to f in `mode` (message 10 for an invalid mode).
void print_region(TextFile& f, int w, int h, uint8_t mode);
// Set by Esc during the last print; the result code of its last output check.
bool print_cancelled();
int print_result();

}  // namespace graphics
