// The terminal display: the text screen cell for cell and the graphics screen as a picture, in a text terminal.
//
// Implements platform::Display for a terminal (xterm and its kin, tmux, the Linux console, over ssh):
//  - raw mode on the alternate screen, entered in one place together with the restore, which runs on
//    every way out (shutdown, the exit at any point, a crash signal) and is harmless twice;
//  - the frame step's frames (at most 30 a second), composed by platform/termframe.h (the cells in code
//    page 437 as UTF-8 and ANSI colours, the cursor, the graphics screen as sixel graphics where the
//    terminal's device attributes name them, otherwise in block characters), each written at once;
//  - a notice in place of the screen while the terminal is smaller than 80x25 (SIGWINCH is followed);
//    keys typed meanwhile are dropped with the bell;
//  - job control: on a stop (SIGTSTP, SIGTTIN, SIGTTOU) the terminal is put back as the shell expects
//    it before the process stops; on going on (SIGCONT, after SIGSTOP too) it is taken again and the
//    whole screen is drawn anew;
//  - keys decoded from the terminal's sequences (platform/termkeys.h), Esc told from a sequence's start
//    by a short wait; Ctrl+C is a key (no signals from the keyboard);
//  - tones as the terminal's bell, at most once between two keys typed;
//  - the real clock; every wait blocks in poll_until_signal() on the terminal and the signal wake pipe, the only
//    place where the ending signals come in (held back everywhere else while the display is open).
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>
#include <vector>

#include "platform/console.h"
#include "platform/frame.h"
#include "platform/keyboard.h"
#include "platform/termframe.h"
#include "platform/termkeys.h"

namespace platform {

namespace {

// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int64_t esc_wait_ms = 50;
// The shortest time between two frames: at most 30 a second.
constexpr int64_t frame_ms = 34;
// Asked for at the start where the terminal has them: modified keys reported (xterm's modifyOtherKeys,
// the kitty keyboard's first level) and Alt as an ESC before the key (not as the eighth bit), so that
// Ctrl+Enter, Ctrl+Backspace and Alt+G are told apart.
constexpr char keys_sequence[] = "\x1b[>4;1m\x1b[>1u\x1b[?1036h";
// Put back on every way out: synchronized output ended, attributes, cursor, its shape, line wrap, the
// keys as they were, main screen.
constexpr char restore_sequence[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[>4m\x1b[<u\x1b[?1036l\x1b[?1049l";
constexpr char restore_sequence_linux[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

struct TerminalState {
  bool open = false;  // between a successful start and shutdown
  int in_fd = 0, out_fd = 1;
  struct termios saved {};             // the terminal's mode as found
  volatile std::sig_atomic_t raw = 0;  // raw mode and the alternate screen are in force (read by the crash hook)
  bool away = false;                   // the terminal was given back for a stop and is not yet taken again
  timespec start{};                    // the clock's zero
  // Input.
  TermKeyOptions keys;
  std::string input;              // bytes read and not yet decoded
  int64_t incomplete_since = -1;  // when the front of `input` became an unfinished sequence
  bool bell_allowed = true;       // no bell yet since the last key typed
  // The terminal.
  TermGeometry term;  // its size, its size in pixels, sixel graphics or not, the Linux console
} state;

int64_t clock_now_ms() {
  timespec now{};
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

// True when the program's process group is the terminal's foreground group (or the terminal does not
// say: it is no controlling terminal).
bool in_foreground() {
  const pid_t group = tcgetpgrp(state.in_fd);
  return group < 0 || group == getpgrp();
}

// The crash hook: only async-signal-safe calls. A program that ends in the background (stopped by
// SIGSTOP, then ended) leaves the terminal to the shell that has it: a write or a change of mode from
// there would stop the process again.
void restore_in_signal() {
  if (!state.raw) return;
  state.raw = 0;
  if (!in_foreground()) return;
  const char* seq = state.term.linux_console ? restore_sequence_linux : restore_sequence;
  const size_t len = state.term.linux_console ? sizeof restore_sequence_linux - 1 : sizeof restore_sequence - 1;
  [[maybe_unused]] const ssize_t n = ::write(state.out_fd, seq, len);
  tcsetattr(state.in_fd, TCSAFLUSH, &state.saved);
}

void restore_terminal() {
  if (!state.raw) return;
  state.raw = 0;
  set_crash_restore(nullptr);
  if (!in_foreground()) return;
  if (state.term.linux_console) write_all(state.out_fd, restore_sequence_linux, sizeof restore_sequence_linux - 1);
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
  if (!state.term.linux_console) write_all(state.out_fd, keys_sequence, sizeof keys_sequence - 1);
  term_frames_forget();  // what the terminal shows and where its cursor stands are no longer known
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
    // Gone on in the background to take a signal that ends the program (`kill` of a stopped job): the
    // program ends at its next wait, without the terminal.
    if (signal_pending()) return;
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
// A size past any screen's (65535 x 65535 from a broken terminal) is taken as this, so that a frame stays a
// few megabytes instead of asking for tens of gigabytes.
constexpr int most_cols = 1024, most_rows = 512;

void read_size(bool ask) {
  winsize ws{};
  if (ioctl(state.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    state.term.cols = std::min<int>(ws.ws_col, most_cols);
    state.term.rows = std::min<int>(ws.ws_row, most_rows);
    state.term.area_w = ws.ws_xpixel * state.term.cols / ws.ws_col;  // the pixels of the cells taken
    state.term.area_h = ws.ws_ypixel * state.term.rows / ws.ws_row;
    if ((ws.ws_xpixel == 0 || ws.ws_ypixel == 0) && ask) write_all(state.out_fd, "\x1b[14t", 5);
  }
}

// Sends the frame step's frame.
void present(const FrameChange& change) {
  if (state.away) {
    term_frames_redraw();  // the shell has the terminal: the whole screen is drawn once it is back
    return;
  }
  const std::string& out = change.graphics
                               ? term_graphics_frame(state.term, change.pixels, change.height, change.before,
                                                     change.changed.y0, change.changed.y1, change.rows)
                               : term_text_frame(state.term);
  write_all(state.out_fd, out.data(), out.size());
}

// The whole screen is sent anew at the next frame, the terminal cleared first.
void redraw_all() {
  term_frames_redraw();
  frame_redraw();
}

// ---- Input ----

void decode_input(bool at_end) {
  size_t at = 0;
  while (at < state.input.size()) {
    const TermInput in = decode_term_input(std::string_view(state.input).substr(at), at_end, state.keys);
    if (in.used == 0) break;
    at += in.used;
    if (in.has_key && term_too_small(state.term)) {
      // The screen is hidden behind the notice: the key is not acted on blind, and the bell says so.
      write_all(state.out_fd, "\a", 1);
    } else if (in.has_key) {
      type_key(in.key);  // into a full buffer the key is lost, as on a PC
      state.bell_allowed = true;
    }
    if (in.attributes && in.sixel != state.term.sixel) {
      state.term.sixel = in.sixel;
      redraw_all();
    }
    if (in.area_width > 0 && in.area_height > 0) {
      state.term.area_w = in.area_width;
      state.term.area_h = in.area_height;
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
  const int ready = poll_until_signal(fds, static_cast<nfds_t>(count), timeout_ms);
  follow_job_control();
  if (ready <= 0) return;  // the time is up, or a signal came: the caller looks at the flags
  if (count == 2 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(fds[1].fd, drain, sizeof drain) > 0) {}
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
void take_input_for(int64_t sleep_ms) { take_input(static_cast<int>(std::clamp<int64_t>(sleep_ms, -1, 1 << 30))); }
bool terminal_open() { return state.open; }

class TerminalDisplay final : public Display {
 public:
  ~TerminalDisplay() override { shutdown(); }

  int64_t now_ms() override { return clock_now_ms(); }

  void wait_key() override { frame_wait_key(); }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }

  int64_t defer_until(int64_t due_ms) override { return frame_defer_ms(due_ms); }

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
    hold_signals_for_polls(false);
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
  term_frames_start();
  state.in_fd = options.in_fd;
  state.out_fd = options.out_fd;
  const char* term = std::getenv("TERM");
  state.term.linux_console = term && std::strncmp(term, "linux", 5) == 0;
  hold_signals_for_polls(true);  // every wait here is poll_until_signal
  if (!enter_raw_mode(error)) {
    hold_signals_for_polls(false);
    return nullptr;
  }
  state.keys.erase = state.saved.c_cc[VERASE] == 8 ? 8 : 127;
  clock_gettime(CLOCK_MONOTONIC, &state.start);
  read_size(false);  // the start has asked already
  FrameOptions frames;
  frames.frame_ms = frame_ms;
  frame_start(FrameHost{frame_clock_ms, take_input_for, present, terminal_open}, frames);
  state.open = true;
  init_console(mode_co80);
  return std::make_unique<TerminalDisplay>();
}

}  // namespace platform
