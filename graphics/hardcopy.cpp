// VPorts printing: the buffered text file, the print margin, and the screen as ESC/P bit images or PCL raster rows.
#include <cassert>
#include <cstring>
#include <string>

#include "graphics/vports.h"
#include "graphics/vports_internal.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "twindows/twindows.h"

namespace graphics {

namespace {

// The state lives in vports.cpp (detail::VPortsState: margin, cancel flag, result code).
detail::VPortsState& state = detail::vports_state();

constexpr uint8_t esc = 0x1B;
constexpr uint8_t bit_masks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t max_margin = 32;
constexpr const char* cancel_line = "*** Operation cancelled ***\r\n";

bool pixel_set(int x, int y) { return platform::get_pixel(x, y) != 0; }

// One output check: the file's result code (flushed first when `flush`); the first failure of the
// print is what print_result reports. True when the check passed.
bool check(TextFile& f, bool flush) {
  if (flush) text_flush(f);
  const int code = text_result(f);
  if (code != 0 && state.result == 0) state.result = code;
  return code == 0;
}

// A key waiting ends the line: the last key typed decides whether it was Esc.
void poll_cancel() {
  if (!platform::key_pressed()) return;
  twindows::tw_get_key();
  state.cancelled = twindows::tw_last_key() == 27;
}

// One ESC/P line of n columns; `column_byte(i)` gives the byte of column i. False when the print stops.
template <typename ColumnByte>
bool escp_line(TextFile& f, uint8_t mode, int n, ColumnByte column_byte) {
  const int blanks = state.margin > 1 ? state.margin : 1;
  for (int i = 0; i < blanks; ++i) text_write(f, " ");
  const int announced = mode == 3 ? 2 * n : n;
  const uint8_t start[5] = {esc, '*', mode, static_cast<uint8_t>(announced % 256),
                            static_cast<uint8_t>(announced / 256)};
  text_write(f, start, sizeof start);
  const int copies = mode == 3 ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    const uint8_t byte = column_byte(i);
    for (int c = 0; c < copies; ++c) {
      text_write(f, &byte, 1);
      if (!check(f, false)) return false;
    }
  }
  static constexpr uint8_t end[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0A};
  text_write(f, end, sizeof end);
  const bool ok = check(f, true);
  poll_cancel();
  return ok && !state.cancelled;
}

// Modes 1..6: bands of eight rows from the top, one byte per column, the band's top row in 0x80.
void escp_upright(TextFile& f, int w, int h, uint8_t mode) {
  for (int r = 0; r <= h; r += 8) {
    auto column_byte = [&](int x) {
      uint8_t byte = 0;
      for (int b = 0; b < 8 && r + b <= h; ++b)
        if (pixel_set(x, r + b)) byte |= bit_masks[b];
      return byte;
    };
    if (!escp_line(f, mode, w + 1, column_byte)) return;
  }
}

// Mode 0: bands of eight columns from the right edge, one byte per row, the band's right column in 0x80.
void escp_turned(TextFile& f, int w, int h) {
  for (int c = w; c >= 0; c -= 8) {
    auto row_byte = [&](int y) {
      uint8_t byte = 0;
      for (int b = 0; b < 8 && c - b >= 0; ++b)
        if (pixel_set(c - b, y)) byte |= bit_masks[b];
      return byte;
    };
    if (!escp_line(f, 0, h + 1, row_byte)) return;
  }
}

constexpr const char* pcl_resolution(uint8_t mode) {
  switch (mode & 7) {
    case 1: return "75";
    case 2: return "100";
    case 3: return "150";
    default: return "300";
  }
}

void pcl_print(TextFile& f, int w, int h, uint8_t mode) {
  const bool turned = mode == 0x81;
  const int nbytes = turned ? (h + 8) / 8 : (w + 8) / 8;
  assert(nbytes <= 255 && "print_region: a PCL raster row holds at most 255 bytes");
  const std::string nbytes_text = std::to_string(nbytes);

  text_write(f, "\x1B*t");
  text_write(f, pcl_resolution(mode));
  text_write(f, "R");
  if (state.margin != 0) {
    text_write(f, "\x1B&a");
    text_write(f, state.margin_text);
    text_write(f, "C");
  }
  text_write(f, "\x1B*r1A");
  if (!check(f, true)) return;

  uint8_t row[255];
  const int rows = turned ? w + 1 : h + 1;
  const int length = turned ? h + 1 : w + 1;
  for (int i = 0; i < rows; ++i) {
    std::memset(row, 0, sizeof row);
    for (int p = 0; p < length; ++p) {
      const bool set = turned ? pixel_set(w - i, p) : pixel_set(p, i);
      if (set) row[p / 8] |= bit_masks[p % 8];
    }
    text_write(f, "\x1B*b");
    text_write(f, nbytes_text);
    text_write(f, "W");
    text_write(f, row, static_cast<size_t>(nbytes));
    check(f, true);  // recorded; the rows go on
    poll_cancel();
    if (state.cancelled) break;
  }
  text_write(f, "\x1B*rB");
  check(f, true);
}

}  // namespace

TextFile make_text_file(WriteProc write, void* context) {
  TextFile f{};
  f.write = write;
  f.context = context;
  return f;
}

void text_flush(TextFile& f) {
  if (f.used == 0) return;
  if (f.result == 0) f.result = f.write(f.context, f.buffer, f.used);
  f.used = 0;
}

void text_write(TextFile& f, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (f.result != 0) return;  // after a failure nothing more goes out until the result is read
    const size_t room = sizeof f.buffer - f.used;
    const size_t part = size < room ? size : room;
    std::memcpy(f.buffer + f.used, bytes, part);
    f.used += part;
    bytes += part;
    size -= part;
    if (f.used == sizeof f.buffer) text_flush(f);
  }
}

void text_write(TextFile& f, std::string_view text) { text_write(f, text.data(), text.size()); }

int text_result(TextFile& f) {
  const int code = f.result;
  f.result = 0;
  return code;
}

bool valid_print_mode(uint8_t mode) { return mode <= 6 || (mode >= 0x81 && mode <= 0x84) || mode == 0xFF; }

void set_print_margin(uint8_t n) {
  state.margin = n < max_margin ? n : max_margin;
  state.margin_text = std::to_string(state.margin);
}

uint8_t print_margin() { return state.margin; }
std::string_view print_margin_text() { return state.margin_text; }

void hardcopy(TextFile& f, uint8_t mode) {
  vports_message(state.ready, msg_not_initialized);
  platform::set_viewport(0, 0, state.max_x, state.max_y, true);
  print_region(f, state.max_x, state.max_y, mode);
  activate_top();
}

void print_region(TextFile& f, int w, int h, uint8_t mode) {
  vports_message(valid_print_mode(mode), msg_print_mode);
  state.cancelled = false;
  state.result = 0;
  if (mode == 0xFF) {
    // No print-screen service of the system's own: nothing is written, and that succeeds.
    state.result = 0;
  } else if (mode <= 6) {
    static constexpr uint8_t line_spacing[3] = {esc, '3', 24};
    text_write(f, line_spacing, sizeof line_spacing);
    if (!check(f, true)) return;
    if (mode == 0) {
      escp_turned(f, w, h);
    } else {
      escp_upright(f, w, h, mode);
    }
  } else {
    pcl_print(f, w, h, mode);
  }
  if (state.cancelled) {
    text_write(f, cancel_line);
    check(f, true);
  }
}

bool print_cancelled() { return state.cancelled; }
int print_result() { return state.result; }

}  // namespace graphics
