// The printer channel: a parallel or USB printer device, a named pipe or a file, opened once for raw output.
#include "platform/printer.h"

#include <fcntl.h>
#if __has_include(<linux/lp.h>)
#include <linux/lp.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/display.h"
#include "platform/escpdots.h"
#include "platform/keyboard.h"
#include "platform/pictures.h"
#include "platform/speaker.h"
#include "platform/spooler.h"

namespace platform {

namespace {

// What the printer is: a byte channel, or a page printer that lays the ESC/P stream down as a picture.
enum class Kind { channel, spooler, picture_files };

struct {
  Kind kind = Kind::channel;     // what open_printer was given
  std::string queue;             // the spooler's queue ("" the default one)
  bool queue_valid = true;       // the queue's name can be handed to lp
  std::string picture_base;      // picture files: the path without ".png"
  std::string page;              // a page printer: the bytes of the print in progress
  int fd = -1;                   // the open channel, -1 when closed or not opened
  std::string path;              // what open_printer was given
  bool fifo_waiting = false;     // a named pipe that had no reader: opened when the status is next asked
  bool is_stream = false;        // a regular file or a pipe: always ready
  bool termios_saved = false;    // the channel is a terminal put into raw mode
  termios saved_termios{};       // its settings before, put back by close_printer
  bool restore_at_exit = false;  // close_printer runs when the process ends
  bool stalled = false;          // a write was given up on a channel that took nothing: time-out until it takes bytes
} state;

// File error codes (as the program's run-time library numbers them; all below 200 and never 152).
constexpr int error_not_open = 103;      // file not open
constexpr int error_disk_write = 101;    // disk write error: the disk is full
constexpr int error_device_write = 160;  // device write fault: a closed pipe, a device gone or failing

// Firmware status bits.
constexpr uint8_t status_time_out = 0x01;
constexpr uint8_t status_io_error = 0x08;
constexpr uint8_t status_selected = 0x10;
constexpr uint8_t status_not_busy = 0x80;
constexpr uint8_t status_ready = status_not_busy | status_selected;  // 0x90

bool is_device_path(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

// Opens without waiting: a device whose printer is off line still opens, a pipe without a reader fails
// with ENXIO instead of hanging. The channel stays non-blocking: printer_write waits for it itself.
int open_channel(const std::string& path) {
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Only a plain file is ever made: a missing device is not created as a file in its place.
  if (!is_device_path(path)) flags |= O_CREAT;
  return ::open(path.c_str(), flags, 0666);
}

// True when the channel takes bytes now.
bool channel_writable() {
  pollfd p{state.fd, POLLOUT, 0};
  while (::poll(&p, 1, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

// The channel takes no bytes: waits until it does (true), or until it has taken nothing for
// printer_stall_ms or `give_up` answers true to a key typed meanwhile (false). The keyboard is
// waited on through the display, and the channel looked at again every printer_look_ms.
bool wait_for_channel(int64_t stopped_ms, bool (*give_up)()) {
  for (;;) {
    if (channel_writable()) return true;
    const int64_t now = clock_ms();
    const int64_t limit = stopped_ms + printer_stall_ms;
    if (now >= limit) return false;
    const int64_t next_look = now + printer_look_ms;
    const int64_t until = next_look < limit ? next_look : limit;
    if (!give_up) {
      delay_ms(static_cast<int>(until - now));  // keys typed meanwhile stay for the program
    } else if (wait_key_until(until) && give_up()) {
      return false;
    }
  }
}

void take_channel(int fd) {
  state.fd = fd;
  state.fifo_waiting = false;
  struct stat info {};
  state.is_stream = ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
  termios tio{};
  if (::isatty(fd) && ::tcgetattr(fd, &tio) == 0) {
    // A serial printer behind a terminal device: no translation of any byte.
    state.saved_termios = tio;
    state.termios_saved = true;
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    // A terminal keeps its settings after it is closed: put them back however the program ends.
    if (!state.restore_at_exit) state.restore_at_exit = std::atexit(close_printer) == 0;
  }
}

void try_open() {
  const int fd = open_channel(state.path);
  if (fd >= 0) {
    take_channel(fd);
    return;
  }
  struct stat info {};
  state.fifo_waiting = errno == ENXIO && ::stat(state.path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

int error_code(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_disk_write;
    default: return error_device_write;
  }
}

// One write with SIGPIPE held back, so that a pipe without a reader gives EPIPE and never the signal.
ssize_t write_without_sigpipe(const void* data, size_t size) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  const ssize_t n = ::write(state.fd, data, size);
  const int saved_errno = errno;
  if (n < 0 && saved_errno == EPIPE && !was_pending) {
    // Take the signal that this write raised, so that it never arrives once unblocked.
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {}
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved_errno;
  return n;
}

}  // namespace

constexpr uint32_t page_columns_per_inch = 60;  // density 0 of the bit image
constexpr uint32_t page_needles_per_inch = 72;
constexpr int last_picture_number = 9999;

bool ends_with_png(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0; }

std::string picture_name(const std::string& base, int n) {
  return n == 1 ? base + ".png" : base + "-" + std::to_string(n) + ".png";
}

// Picture files can be made when their directory is there and writable.
bool picture_directory_ready() {
  const size_t slash = state.picture_base.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : state.picture_base.substr(0, slash);
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void open_printer(const std::string& path) {
  close_printer();
  state.path = path;
  state.page.clear();
  if (path == "lp" || path.rfind("lp:", 0) == 0) {
    state.kind = Kind::spooler;
    state.queue = path.size() > 3 ? path.substr(3) : "";
    state.queue_valid = state.queue.empty() || valid_queue_name(state.queue);
  } else if (ends_with_png(path)) {
    state.kind = Kind::picture_files;
    state.picture_base = path.substr(0, path.size() - 4);
  } else {
    state.kind = Kind::channel;
    try_open();
  }
}

void printer_begin_page() { state.page.clear(); }

int printer_end_page(bool complete) {
  if (state.kind == Kind::channel) return 0;
  std::string stream;
  stream.swap(state.page);
  if (!complete) return 0;  // a cancelled or failed print leaves nothing behind
  const PrintedDots paper = escp_dots(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  std::string png, error;
  if (!png_of_paper(paper, per_metre(page_columns_per_inch), per_metre(page_needles_per_inch), png, error))
    return error_device_write;
  if (state.kind == Kind::spooler) return spooler_print(state.queue, png) ? 0 : error_device_write;
  return write_numbered_file(picture_name, state.picture_base, last_picture_number, png, error).empty()
             ? error_device_write
             : 0;
}

void close_printer() {
  if (state.fd >= 0) {
    if (state.termios_saved) ::tcsetattr(state.fd, TCSANOW, &state.saved_termios);
    ::close(state.fd);
  }
  state.fd = -1;
  state.fifo_waiting = false;
  state.is_stream = false;
  state.termios_saved = false;
  state.stalled = false;
}

// The error and acknowledge lines are active low and come inverted, the busy line already arrives
// inverted; bits 0..2 carry no line, and no time-out is ever seen here.
uint8_t printer_status_from_port(int port_status) { return static_cast<uint8_t>((port_status & 0xF8) ^ 0x48); }

bool printer_open() { return state.kind != Kind::channel || state.fd >= 0; }

uint8_t printer_status() {
  if (state.kind == Kind::spooler) return state.queue_valid && spooler_accepts(state.queue) ? status_ready : 0;
  if (state.kind == Kind::picture_files) return picture_directory_ready() ? status_ready : 0;
  if (state.fd < 0 && state.fifo_waiting) try_open();
  if (state.fd < 0) return 0;
  if (state.stalled) {
    if (!channel_writable()) return status_selected | status_time_out;
    state.stalled = false;
  }
  if (state.is_stream) return status_ready;
#if defined(LPGETSTATUS)
  int port_status = 0;
  if (::ioctl(state.fd, LPGETSTATUS, &port_status) == 0) return printer_status_from_port(port_status);
#else
  errno = ENOTTY;  // no parallel ports where the system has no such request (the browser build)
#endif
  switch (errno) {
    case ENOTTY:
    case EINVAL:
      // A device without a printer port's status (a serial line, /dev/null): ready.
      return status_ready;
    case ENODEV:
    case ENXIO: return 0;  // gone: off line
    default: return status_selected | status_io_error;
  }
}

int printer_write(const void* data, size_t size, bool (*give_up)()) {
  if (state.kind != Kind::channel) {
    state.page.append(static_cast<const char*>(data), size);
    return 0;
  }
  if (state.fd < 0) return error_not_open;
  const auto* bytes = static_cast<const unsigned char*>(data);
  int64_t stopped_ms = -1;  // the clock when the channel stopped taking bytes, -1 while it takes them
  while (size > 0) {
    const ssize_t n = write_without_sigpipe(bytes, size);
    if (n < 0) {
      if (errno == EINTR) {
        check_signals();  // a signal that ends the program ends it here
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A channel given up on fails at once until it takes bytes again (see printer_status).
        if (stopped_ms < 0) stopped_ms = clock_ms();
        if (!state.stalled && wait_for_channel(stopped_ms, give_up)) continue;
        state.stalled = true;
        return error_device_write;
      }
      const int err = errno;
      if (err == EPIPE) {
        // The queue's reader went away: the channel is off line until a reader opens the pipe again.
        const std::string path = state.path;
        close_printer();
        state.path = path;
        state.fifo_waiting = true;
      }
      return error_code(err);
    }
    if (n == 0) return error_device_write;
    state.stalled = false;
    stopped_ms = -1;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace platform
