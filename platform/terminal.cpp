// The terminal display: the text screen cell for cell and the graphics screen as a picture, in a text terminal.
//
// Implements platform::Display for a terminal (xterm and its kin, tmux, the Linux console, over ssh):
//  - raw mode on the alternate screen, entered in one place together with the restore, which runs on
//    every way out (shutdown, the exit at any point, a crash signal) and is harmless twice;
//  - the cell block in code page 437 as UTF-8, the 16 PC colours as ANSI colours, the cursor placed,
//    shown or hidden and shaped; each frame built in one buffer with only the changed cells, written once;
//  - the graphics screen as sixel graphics where the terminal's device attributes name them, otherwise
//    in block characters with its texts as characters (platform/termpicture.h), at most 30 frames a second;
//  - a notice in place of the screen while the terminal is smaller than 80x25 (SIGWINCH is followed);
//    keys typed meanwhile are dropped with the bell;
//  - job control: on a stop (SIGTSTP, SIGTTIN, SIGTTOU) the terminal is put back as the shell expects
//    it before the process stops; on going on (SIGCONT, after SIGSTOP too) it is taken again and the
//    whole screen is drawn anew;
//  - keys decoded from the terminal's sequences (platform/termkeys.h), Esc told from a sequence's start
//    by a short wait; Ctrl+C is a key (no signals from the keyboard);
//  - tones as the terminal's bell, at most once between two keys typed;
//  - the real clock; every wait blocks in poll() on the terminal and the signal wake pipe.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/frame.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/render.h"
#include "platform/termkeys.h"
#include "platform/termpicture.h"

namespace platform {

namespace {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int64_t esc_wait_ms = 50;
// The shortest time between two frames: at most 30 a second.
constexpr int64_t frame_ms = 34;
// The sixel picture is at most twice the screen's own size, so that a frame stays small.
constexpr int sixel_most_width = 1280;

// The program's screen needs this much.
constexpr int need_cols = 80;
constexpr int need_rows = 25;

// Asked for at the start where the terminal has them: modified keys reported (xterm's modifyOtherKeys,
// the kitty keyboard's first level) and Alt as an ESC before the key (not as the eighth bit), so that
// Ctrl+Enter, Ctrl+Backspace and Alt+G are told apart.
constexpr char keys_sequence[] = "\x1b[>4;1m\x1b[>1u\x1b[?1036h";
// Put back on every way out: synchronized output ended, attributes, cursor, its shape, line wrap, the
// keys as they were, main screen.
constexpr char restore_sequence[] =
    "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[>4m\x1b[<u\x1b[?1036l\x1b[?1049l";
constexpr char restore_sequence_linux[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// The PC colours as ANSI colour numbers (the PC has blue at 1 and red at 4, ANSI the other way round).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the terminal shows now.
enum class Shown { nothing, cells, sixel };

struct TerminalState {
  bool open = false;                 // between a successful start and shutdown
  int in_fd = 0, out_fd = 1;
  struct termios saved {};           // the terminal's mode as found
  volatile std::sig_atomic_t raw = 0;  // raw mode and the alternate screen are in force (read by the crash hook)
  bool away = false;                 // the terminal was given back for a stop and is not yet taken again
  bool linux_console = false;        // TERM=linux: no quadrant glyphs, no cursor-shape sequence
  timespec start {};                 // the clock's zero
  // Input.
  TermKeyOptions keys;
  std::string input;                 // bytes read and not yet decoded
  int64_t incomplete_since = -1;     // when the front of `input` became an unfinished sequence
  bool bell_allowed = true;          // no bell yet since the last key typed
  // The terminal.
  int cols = 80, rows = 25;
  int area_w = 0, area_h = 0;        // the text area in pixels, when the terminal tells it
  bool sixel = false;                // the device attributes name sixel graphics
  // What the terminal shows, to send only what changed.
  Shown shown = Shown::nothing;
  TermGrid grid;                     // the cells shown (Shown::cells)
  TermCell pen;                      // the attributes in force on the terminal
  bool pen_known = false;
  int at_col = -1, at_row = -1;      // where the terminal's cursor stands, -1: not known
  bool cursor_on = false;            // the cursor is shown
  int cursor_shape = -1;             // the shape sent last (1 block, 3 underline)
  int sixel_at[6] = {-1};            // the sixel picture shown: width, height, column, row, cell width, height
  bool full_redraw = true;           // clear and send everything at the next frame
  uint32_t palette[16]{};
  BlockPicture blocks;               // the graphics screen in block characters, made again where it changed
  TermGrid next;                     // the frame being composed
  std::string out;                   // the frame being written
} state;

int64_t clock_now_ms() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - state.start.tv_sec) * 1000 + (now.tv_nsec - state.start.tv_nsec) / 1000000;
}

// ---- Output ----

// Writes all of `data`; a terminal that is gone takes nothing more (the program goes on until it ends).
void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The crash hook: only async-signal-safe calls.
void restore_in_signal() {
  if (!state.raw) return;
  state.raw = 0;
  const char* seq = state.linux_console ? restore_sequence_linux : restore_sequence;
  const size_t len = state.linux_console ? sizeof restore_sequence_linux - 1 : sizeof restore_sequence - 1;
  [[maybe_unused]] const ssize_t n = ::write(state.out_fd, seq, len);
  tcsetattr(state.in_fd, TCSAFLUSH, &state.saved);
}

void restore_terminal() {
  if (!state.raw) return;
  state.raw = 0;
  set_crash_restore(nullptr);
  if (state.linux_console) write_all(state.out_fd, restore_sequence_linux, sizeof restore_sequence_linux - 1);
  else write_all(state.out_fd, restore_sequence, sizeof restore_sequence - 1);
  tcsetattr(state.in_fd, TCSAFLUSH, &state.saved);
}

extern "C" void restore_at_exit() {
  catch_stops(false);
  restore_terminal();
}

// The mode the program works in: bytes as they come, no echo, no signals from keys.
struct termios raw_mode_of(const struct termios& found) {
  struct termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);  // Ctrl+C, Ctrl+Z, Ctrl+\ arrive as keys
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Raw mode on the alternate screen (with the queries at the first start: the device attributes, sixel
// or not, and the text area's size in pixels); the crash hook is in place whenever raw mode is.
bool take_terminal(bool first, std::string& error) {
  const struct termios raw = raw_mode_of(state.saved);
  if (tcsetattr(state.in_fd, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot put the terminal into raw mode: ") + std::strerror(errno);
    return false;
  }
  state.raw = 1;
  set_crash_restore(restore_in_signal);
  // The alternate screen, no line wrap (the last column is written without scrolling), no cursor yet.
  const char start[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J\x1b[c\x1b[14t";
  const size_t queries = 8;  // the last two sequences
  write_all(state.out_fd, start, sizeof start - 1 - (first ? 0 : queries));
  if (!state.linux_console) write_all(state.out_fd, keys_sequence, sizeof keys_sequence - 1);
  // What the terminal shows and where its cursor stands are no longer known.
  state.pen_known = false;
  state.at_col = state.at_row = -1;
  state.cursor_on = false;
  state.cursor_shape = -1;
  state.full_redraw = true;
  return true;
}

// Raw mode, and at the same place every way back: the display's shutdown (the program's exit path),
// the process's exit from anywhere else, the crash signals, and a stop (job control).
bool enter_raw_mode(std::string& error) {
  if (tcgetattr(state.in_fd, &state.saved) != 0) {
    error = std::string("cannot read the terminal's mode: ") + std::strerror(errno);
    return false;
  }
  if (!take_terminal(true, error)) return false;
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(restore_at_exit) == 0;
  catch_stops(true);
  return true;
}

// True when the program's process group is the terminal's foreground group (or the terminal does not
// say: it is no controlling terminal).
bool in_foreground() {
  const pid_t group = tcgetpgrp(state.in_fd);
  return group < 0 || group == getpgrp();
}

// A stop asked for (Ctrl+Z in the shell's sense, `kill -TSTP`, a read or mode change from the
// background): the terminal goes back to the shell as it was found, then the process stops. Going on
// after any stop (SIGSTOP too, which the program cannot see coming): the terminal is taken again
// and drawn anew, once the program is in the foreground; in the background it stops again as a read
// from there would stop it.
void follow_job_control() {
  if (const int sig = take_stop_request()) {
    restore_terminal();
    state.away = true;
    stop_process(sig);
  }
  if (!take_continued() && !state.away) return;
  while (!in_foreground()) {
    stop_process(SIGTTOU);
    if (!take_continued()) return;  // no shell to go on from a stop: tried again at the next SIGCONT
  }
  state.away = false;
  std::string ignored;
  take_terminal(false, ignored);
  frame_redraw();
}

// The terminal's size in cells, and in pixels where the terminal keeps it with the size; otherwise the
// size in pixels is asked for again (the answer of an earlier size no longer holds).
void read_size(bool ask) {
  winsize ws {};
  if (ioctl(state.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    state.cols = ws.ws_col;
    state.rows = ws.ws_row;
    state.area_w = ws.ws_xpixel;
    state.area_h = ws.ws_ypixel;
    if ((ws.ws_xpixel == 0 || ws.ws_ypixel == 0) && ask) write_all(state.out_fd, "\x1b[14t", 5);
  }
}

void move_to(int col, int row) {
  if (state.at_col == col && state.at_row == row) return;
  state.out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  state.at_col = col;
  state.at_row = row;
}

void set_pen(const TermCell& cell) {
  if (state.pen_known && state.pen.plain == cell.plain && state.pen.fg == cell.fg && state.pen.bg == cell.bg &&
      state.pen.blink == cell.blink && state.pen.underline == cell.underline)
    return;
  state.out += "\x1b[0";
  if (!cell.plain) {
    if (cell.blink) state.out += ";5";
    if (cell.underline) state.out += ";4";
    const int fg = ansi_of_pc[cell.fg & 7] + ((cell.fg & 8) ? 90 : 30);
    const int bg = ansi_of_pc[cell.bg & 7] + ((cell.bg & 8) ? 100 : 40);
    state.out += ";" + std::to_string(fg) + ";" + std::to_string(bg);
  }
  state.out += "m";
  state.pen = cell;
  state.pen_known = true;
}

void put_utf8(char32_t c) {
  if (c < 0x80) {
    state.out += static_cast<char>(c);
  } else if (c < 0x800) {
    state.out += static_cast<char>(0xC0 | (c >> 6));
    state.out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    state.out += static_cast<char>(0xE0 | (c >> 12));
    state.out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    state.out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The changed cells of `state.next` against the cells shown (all of them after a full redraw).
void send_cells(bool all) {
  const TermGrid& next = state.next;
  for (int row = 0; row < next.rows; ++row) {
    for (int col = 0; col < next.cols; ++col) {
      const TermCell& cell = next.at(col, row);
      if (!all && state.grid.at(col, row) == cell) continue;
      move_to(col, row);
      set_pen(cell);
      put_utf8(cell.ch);
      // Without line wrap the cursor stays in the last column.
      state.at_col = col + 1 < next.cols ? col + 1 : -1;
      if (state.at_col < 0) state.at_row = -1;
    }
  }
  state.grid = next;
}

void show_cursor(bool on) {
  if (on == state.cursor_on) return;
  state.out += on ? "\x1b[?25h" : "\x1b[?25l";
  state.cursor_on = on;
}

// ---- Composing ----

// True while the terminal is too small for the program's screen (the notice stands in its place).
bool too_small() { return state.cols < need_cols || state.rows < need_rows; }

void compose_notice() {
  clear_grid(state.next, state.cols, state.rows);
  const std::string lines[] = {
      "Terminal jest za maly: " + std::to_string(state.cols) + " x " + std::to_string(state.rows) + " znakow.",
      "Potrzeba co najmniej 80 x 25.",
      "Powieksz okno terminala - program pracuje dalej.",
      "Klawisze nacisniete teraz sa pomijane.",
  };
  // Each line cut into pieces as wide as the terminal, the whole in the middle.
  std::vector<std::string> pieces;
  for (const std::string& line : lines)
    for (size_t at = 0; at < line.size(); at += static_cast<size_t>(state.cols))
      pieces.push_back(line.substr(at, static_cast<size_t>(state.cols)));
  const int top = std::max(0, (state.rows - static_cast<int>(pieces.size())) / 2);
  for (size_t i = 0; i < pieces.size() && top + static_cast<int>(i) < state.rows; ++i) {
    const int left = std::max(0, (state.cols - static_cast<int>(pieces[i].size())) / 2);
    for (size_t c = 0; c < pieces[i].size(); ++c) state.next.at(left + static_cast<int>(c), top + static_cast<int>(i)).ch =
        static_cast<unsigned char>(pieces[i][c]);
  }
}

// The cell colours of an attribute, in colour or as the monochrome adapter shows it.
TermCell text_cell(uint8_t ch, uint8_t attr, bool mono) {
  TermCell cell;
  cell.ch = cp437_to_unicode(ch);
  cell.blink = (attr & 0x80) != 0;
  if (!mono) {
    cell.fg = attr & 0x0F;
    cell.bg = (attr >> 4) & 0x07;
    return cell;
  }
  const int low = attr & 0x77;
  if (low == 0x00) cell.fg = cell.bg = 0;
  else if (low == 0x70) cell.fg = 0, cell.bg = 7;
  else cell.fg = (attr & 0x08) ? 15 : 7, cell.bg = 0, cell.underline = (attr & 0x07) == 0x01;
  return cell;
}

// The text screen in the middle of the terminal; the cursor's place on the terminal in `cursor_col/row`.
void compose_text(int& cursor_col, int& cursor_row) {
  clear_grid(state.next, state.cols, state.rows);
  const int columns = screen_columns();
  const int left = (state.cols - columns) / 2, top = (state.rows - text_rows) / 2;
  const uint8_t* cells = screen_block();
  const bool mono = current_mode() == mode_mono;
  for (int row = 0; row < text_rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const uint8_t* c = cells + row * text_cols * 2 + col * 2;
      state.next.at(left + col, top + row) = text_cell(c[0], c[1], mono);
    }
  const WindowCorners corners = window_corners();
  cursor_col = left + corners.left + where_x() - 1;
  cursor_row = top + corners.top + where_y() - 1;
}

// ---- Frames ----

// The cell size in pixels, when the terminal has told its size in pixels.
bool cell_pixels(int& w, int& h) {
  if (state.area_w <= 0 || state.area_h <= 0) return false;
  w = state.area_w / state.cols;
  h = state.area_h / state.rows;
  return w > 0 && h > 0;
}

void begin_frame(bool clear) {
  state.out.clear();
  state.out += "\x1b[?2026h";  // synchronized output, where the terminal has it
  if (clear) {
    state.out += "\x1b[0m\x1b[2J";
    state.pen_known = false;
    state.at_col = state.at_row = -1;
  }
}

void end_frame() {
  state.out += "\x1b[?2026l";
  write_all(state.out_fd, state.out.data(), state.out.size());
  state.out.clear();
}

void text_frame() {
  const bool clear = state.full_redraw || state.shown != Shown::cells;
  begin_frame(clear);
  int cursor_col = 0, cursor_row = 0;
  const bool fits = !too_small();
  if (fits) compose_text(cursor_col, cursor_row);
  else compose_notice();
  if (clear) clear_grid(state.grid, state.cols, state.rows);
  send_cells(clear);
  const CursorLines lines = cursor_scan_lines(cursor_start_line(), cursor_end_line());
  const bool cursor = fits && cursor_shown() && lines.visible && cursor_col >= 0 && cursor_col < state.cols &&
                      cursor_row >= 0 && cursor_row < state.rows;
  if (cursor) {
    const int shape = lines.first <= cell_lines / 2 ? 1 : 3;  // blinking block or blinking underline
    if (shape != state.cursor_shape && !state.linux_console) {
      state.out += "\x1b[" + std::to_string(shape) + " q";
      state.cursor_shape = shape;
    }
    state.at_col = state.at_row = -1;
    move_to(cursor_col, cursor_row);
  }
  show_cursor(cursor);
  end_frame();
  state.shown = Shown::cells;
}

// `before`: the framebuffer of the frame before, where it has the same size (a sixel frame then sends
// only the cells that changed), else null.
void graphics_frame(const uint8_t* pixels, int height, const uint8_t* before) {
  int cw = 0, ch = 0;
  const bool fits = !too_small();
  if (fits && state.sixel && cell_pixels(cw, ch) && state.rows >= 2) {
    // The picture at 4:3, as large as the terminal allows, one row kept free below it (no scrolling).
    const int room_w = state.cols * cw, room_h = (state.rows - 1) * ch;
    int w = std::min(room_w, room_h * 4 / 3);
    w = std::min(w, sixel_most_width);
    const int h = w * 3 / 4;
    const int col = std::max(0, (state.cols - (w + cw - 1) / cw) / 2);
    const int row = std::max(0, (state.rows - 1 - (h + ch - 1) / ch) / 2);
    // The same place and size as the picture shown: only the cells that changed are sent again.
    const int at[6] = {w, h, col, row, cw, ch};
    const bool again = !state.full_redraw && state.shown == Shown::sixel &&
                       std::memcmp(at, state.sixel_at, sizeof at) == 0 && before;
    begin_frame(!again);
    show_cursor(false);
    if (again) {
      for (const SixelPart& part : changed_cells(before, pixels, max_width, height, w, h, cw, ch)) {
        state.at_col = state.at_row = -1;
        move_to(col + part.x0 / cw, row + part.y0 / ch);
        append_sixel(state.out, pixels, max_width, height, w, h, part, state.palette);
      }
    } else {
      state.at_col = state.at_row = -1;
      move_to(col, row);
      append_sixel(state.out, pixels, max_width, height, w, h, state.palette);
    }
    state.at_col = state.at_row = -1;
    end_frame();
    std::memcpy(state.sixel_at, at, sizeof at);
    state.shown = Shown::sixel;
    return;
  }
  const bool clear = state.full_redraw || state.shown != Shown::cells;
  begin_frame(clear);
  if (fits) {
    clear_grid(state.next, state.cols, state.rows);
    // The cells' shape: the terminal's own when it tells it, else the usual one of twice as high as wide.
    if (!cell_pixels(cw, ch)) cw = 1, ch = 2;
    const CellBox box = fit_box(state.cols, state.rows, cw, ch);
    for (int y = 0; y < state.rows; ++y)
      for (int x = 0; x < state.cols; ++x) {
        TermCell& cell = state.next.at(x, y);
        cell.plain = false;
        cell.fg = 7;
        cell.bg = 0;
      }
    update_block_picture(state.blocks, pixels, max_width, height, box, !state.linux_console, state.next);
  } else {
    compose_notice();
  }
  if (clear) clear_grid(state.grid, state.cols, state.rows);
  send_cells(clear);
  show_cursor(false);
  end_frame();
  state.shown = Shown::cells;
}

// Sends the frame step's frame.
void present(const FrameChange& change) {
  if (state.away) return;  // the shell has the terminal: the whole screen is drawn once it is back
  if (change.graphics) graphics_frame(change.pixels, change.height, change.before);
  else text_frame();
  state.full_redraw = false;
}

// The whole screen is sent anew at the next frame, the terminal cleared first.
void redraw_all() {
  state.full_redraw = true;
  frame_redraw();
}

// ---- Input ----

void decode_input(bool at_end) {
  size_t at = 0;
  while (at < state.input.size()) {
    const TermInput in = decode_term_input(std::string_view(state.input).substr(at), at_end, state.keys);
    if (in.used == 0) break;
    at += in.used;
    if (in.has_key && too_small()) {
      // The screen is hidden behind the notice: the key is not acted on blind, and the bell says so.
      write_all(state.out_fd, "\a", 1);
    } else if (in.has_key) {
      type_key(in.key);  // into a full buffer the key is lost, as on a PC
      state.bell_allowed = true;
    }
    if (in.attributes && in.sixel != state.sixel) {
      state.sixel = in.sixel;
      redraw_all();
    }
    if (in.area_width > 0 && in.area_height > 0) {
      state.area_w = in.area_width;
      state.area_h = in.area_height;
      redraw_all();
    }
  }
  state.input.erase(0, at);
  if (state.input.empty()) state.incomplete_since = -1;
  else if (state.incomplete_since < 0) state.incomplete_since = clock_now_ms();
}

[[noreturn]] void input_ended() {
  std::fputs("kolventa: the terminal's input ended\n", stderr);
  halt_at_once(128 + SIGHUP);
}

// Reads what the terminal has sent (waiting at most `timeout_ms`, -1 without a limit), the signal
// pipe too, and decodes it; a front that waits for its rest past the Esc wait is decoded as it stands.
void take_input(int timeout_ms) {
  follow_job_control();
  if (state.incomplete_since >= 0) {
    const int64_t left = state.incomplete_since + esc_wait_ms - clock_now_ms();
    if (left <= 0) {
      decode_input(true);
      timeout_ms = 0;
    } else if (timeout_ms < 0 || timeout_ms > left) {
      timeout_ms = static_cast<int>(left);
    }
  }
  pollfd fds[2] = {{state.in_fd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
  const int count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
  follow_job_control();
  if (ready <= 0) return;  // the time is up, or a signal came: the caller looks at the flags
  if (count == 2 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(fds[1].fd, drain, sizeof drain) > 0) {
    }
  }
  if (take_window_resized()) {
    read_size(true);
    redraw_all();
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[4096];
    const ssize_t n = ::read(state.in_fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) input_ended();
    if (n > 0) {
      state.input.append(buffer, static_cast<size_t>(n));
      decode_input(false);
    }
  }
}

// The frame step's hooks.
int64_t frame_clock_ms() { return clock_now_ms(); }
void take_input_for(int64_t sleep_ms) {
  take_input(static_cast<int>(std::clamp<int64_t>(sleep_ms, -1, 1 << 30)));
}
bool terminal_open() { return state.open; }

class TerminalDisplay final : public Display {
 public:
  ~TerminalDisplay() override { shutdown(); }

  int64_t now_ms() override { return clock_now_ms(); }

  void wait_key() override { frame_wait_key(); }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }

  void poll() override { frame_poll(); }

  void tone(int hz) override {
    if (hz <= 0 || !state.bell_allowed || !state.open || state.away) return;
    state.bell_allowed = false;
    write_all(state.out_fd, "\a", 1);
  }

  void shutdown() override {
    if (!state.open) return;
    state.open = false;
    catch_stops(false);
    restore_terminal();
  }
};

}  // namespace

bool terminal_available() { return isatty(0) && isatty(1); }

bool is_program_terminal(const std::string& path) {
  struct stat named {};
  if (path.empty() || ::stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode)) return false;
  if (named.st_rdev == makedev(5, 0)) return true;  // /dev/tty: the controlling terminal, whichever it is
  for (const int fd : {0, 1, 2}) {
    struct stat own {};
    if (isatty(fd) && ::fstat(fd, &own) == 0 && own.st_rdev == named.st_rdev) return true;
  }
  return false;
}

std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string& error) {
  if (state.open) {
    error = "a terminal display is open already";
    return nullptr;
  }
  if (!isatty(options.in_fd) || !isatty(options.out_fd)) {
    error = "standard input and output are not a terminal";
    return nullptr;
  }
  state = TerminalState{};
  state.in_fd = options.in_fd;
  state.out_fd = options.out_fd;
  const char* term = std::getenv("TERM");
  state.linux_console = term && std::strncmp(term, "linux", 5) == 0;
  if (!enter_raw_mode(error)) return nullptr;
  state.keys.erase = state.saved.c_cc[VERASE] == 8 ? 8 : 127;
  clock_gettime(CLOCK_MONOTONIC, &state.start);
  for (int c = 0; c < 16; ++c) state.palette[c] = palette_rgb(c);
  read_size(false);  // the start has asked already
  FrameOptions frames;
  frames.frame_ms = frame_ms;
  frame_start(FrameHost{frame_clock_ms, take_input_for, present, terminal_open}, frames);
  state.open = true;
  init_console(mode_co80);
  return std::make_unique<TerminalDisplay>();
}

}  // namespace platform
