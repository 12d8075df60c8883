// The window display on X11: the handler of a broken X connection, the watchdog of a silent X server, and the
// changed parts of the picture sent without a round trip.
//
// libX11 is loaded by SDL at run time; its functions used here are looked up in it (dlopen of the
// library already loaded), so the program links no X library.
#include "platform/window_x11.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/display.h"
#include "platform/sdl_calls.h"

// SDL's window-system details after every other header: on X11 they bring Xlib's names (None, Bool, Status).
#include <SDL2/SDL_syswm.h>

// libX11's connection type, by its own name: SDL_syswm.h brings it only where SDL was built for X11.
struct _XDisplay;

namespace platform {

namespace {

// What libX11 calls when the connection to the X server breaks.
using XConnectionLostHandler = int (*)(_XDisplay*);
using XSetConnectionLostHandler = XConnectionLostHandler (*)(XConnectionLostHandler);
// What libX11 calls when the X server refuses a request (the event is not looked into).
using XRefusalHandler = int (*)(_XDisplay*, void*);
using XSetRefusalHandler = XRefusalHandler (*)(XRefusalHandler);

// How often the watchdog looks.
constexpr int64_t look_ms = 250;
// How long the X server may keep the program inside the window system while a signal waits to end it,
// or while the window closes, before the connection is closed under it.
constexpr int64_t unanswered_ms = 3000;

struct {
  bool connection_lost = false;  // the X server went away: nothing may be sent to it any more
  void* x11 = nullptr;           // libX11 as SDL loaded it (X11 only), to put our handler in place
  XSetConnectionLostHandler set_lost_handler = nullptr;    // libX11's XSetIOErrorHandler
  XConnectionLostHandler previous_lost_handler = nullptr;  // the handler ours replaced, put back at the close
  XSetRefusalHandler set_refusal_handler = nullptr;        // libX11's XSetErrorHandler
  XRefusalHandler previous_refusal_handler = nullptr;      // the handler ours replaced, put back at the close
  std::jmp_buf close_jump;  // where a connection lost during the close goes back to (close_watched)
  // The watchdog thread (X11 only): it closes the X connection under the program when the X server keeps
  // it waiting too long at a time it must be quick (a signal to act on, the close).
  int x_socket = -1;                                // the X connection's socket
  _XDisplay* x_display = nullptr;                   // and its libX11 connection (X11 only)
  int (*events_queued)(_XDisplay*, int) = nullptr;  // libX11's XEventsQueued
  std::thread watchdog;
  int watchdog_pipe[2] = {-1, -1};         // a byte to [1] wakes the watchdog (its end, the close, a signal taken)
  std::atomic<bool> watchdog_stop{false};  // the watchdog is to end
  bool signal_told = false;                // the program told the watchdog of the signal pending now
  std::atomic<uint64_t> progress{0};       // counted up each time the program comes back to the display
  std::atomic<bool> closing{false};        // the window is being closed
  std::atomic<bool> cut{false};            // the watchdog closed the connection: the X server did not answer
  // Parts of the picture sent to the window straight from SDL's surface (x_put_rects): SDL's own update
  // waits for the X server's answer after each one, which puts the program to sleep once more a frame.
  bool put_tried = false;     // the window and libX11's calls were looked up
  bool put_possible = false;  // and the surface's pixels can go to the X server as they are
#if defined(SDL_VIDEO_DRIVER_X11)
  ::Display* put_display = nullptr;
  ::Window put_window = 0;
  ::Visual* put_visual = nullptr;
  int put_depth = 0;
  GC put_gc = nullptr;          // a graphics context of our own for the window, beside SDL's
  XImage* put_image = nullptr;  // an image over the surface's pixels (not owning them)
  GC (*create_gc)(::Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*free_gc)(::Display*, GC) = nullptr;
  XImage* (*create_image)(::Display*, ::Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int) = nullptr;
  int (*put_image_call)(::Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) = nullptr;
  int (*flush)(::Display*) = nullptr;
#endif
  const void* put_pixels = nullptr;         // the surface the image was made for: its pixels,
  int put_w = 0, put_h = 0, put_pitch = 0;  // size and row length
} state;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// libX11 calls this when the connection to the X server breaks (or the watchdog closed it). Its own
// handler would call exit() from inside the call that found the break, and the exit path would then try
// to close the window on the dead connection, spinning there for ever. This one says so on one line and
// ends the program through the one exit path, which no longer touches the connection: with the status
// of a signal that came meanwhile, else with 1. A break during the close goes back to close_watched, so
// that the program ends as it was ending. It never returns: libX11 would end the process if it did.
extern "C" int on_x_connection_lost(_XDisplay*) {
  state.connection_lost = true;
  const char* message = state.cut ? "kolventa: the window's display did not answer\n"
                                  : "kolventa: the window's display connection was lost\n";
  [[maybe_unused]] const ssize_t n = ::write(2, message, std::strlen(message));
  // Only C frames (SDL's, libX11's) lie between close_watched and here: nothing is left undestroyed.
  if (state.closing) std::longjmp(state.close_jump, 1);
  if (signal_pending()) check_signals();
  halt_at_once(1);
}

// libX11 calls this when the X server refuses a request of the window's (another program destroyed the
// window, say). Its own handler would call exit() from inside libX11, past the display's shutdown and
// with the watchdog still running, and the program would then hang in its error box on a window that is
// gone. This one says so on one line and ends the program with status 1 as on a lost connection, sending
// nothing more. A refusal while the window closes is let pass: the close goes on.
extern "C" int on_x_request_refused(_XDisplay*, void*) {
  if (state.closing || state.connection_lost) return 0;
  state.connection_lost = true;
  const char* message = "kolventa: the window's display refused a request of the window\n";
  [[maybe_unused]] const ssize_t n = ::write(2, message, std::strlen(message));
  if (signal_pending()) check_signals();
  halt_at_once(1);
}

// The watchdog thread. An X server that stops answering (stopped, or behind a network that went
// silent) keeps the program inside libX11 for as long as it likes, where no signal can reach the core.
// When a signal has waited that long with the program not back at the display, or the close takes that
// long, the watchdog closes the connection: libX11 then fails at once, and on_x_connection_lost ends
// the program. The signal flag is read here as a plain flag set once by a handler.
//
// With nothing to watch (no signal waiting, no close) the watchdog sleeps until something comes: a signal's
// byte in the signal pipe (which stays there while the program is held up and cannot take it), or a byte in
// its own pipe (the program took a signal, the close begins, the watchdog is to end). While it watches, it
// looks every quarter second.
void watchdog_main() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals go to the program's own thread, whose waits they wake
  uint64_t seen_progress = state.progress.load();
  int64_t stuck_since = -1;       // when the program was first seen held up, or -1
  bool signal_byte_seen = false;  // the signal pipe held a byte at the last sleep
  while (!state.watchdog_stop) {
    const bool watching = state.closing || signal_pending() || signal_wake_fd() < 0;
    // A byte the program has not taken yet (a signal that ends nothing) would wake every sleep at once:
    // until it is taken the watchdog sleeps a quarter second at a time.
    pollfd fds[2] = {{state.watchdog_pipe[0], POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const nfds_t count = watching || signal_byte_seen ? 1 : 2;
    ::poll(fds, count, watching || signal_byte_seen ? static_cast<int>(look_ms) : -1);
    signal_byte_seen = count == 2 && (fds[1].revents & POLLIN);
    if (fds[0].revents & POLLIN) {
      char drain[16];
      while (::read(state.watchdog_pipe[0], drain, sizeof drain) > 0) {}
    }
    if (state.watchdog_stop) break;
    if (!watching) {
      seen_progress = state.progress.load();
      stuck_since = -1;
      continue;  // it looks a quarter second after it woke, as it did before it slept
    }
    const uint64_t progress = state.progress.load();
    const bool held_up = state.closing || (signal_pending() && progress == seen_progress);
    seen_progress = progress;
    if (!held_up) {
      stuck_since = -1;
      continue;
    }
    const int64_t now = steady_ms();
    if (stuck_since < 0) stuck_since = now;
    if (now - stuck_since < unanswered_ms) continue;
    state.cut = true;
    ::shutdown(state.x_socket, SHUT_RDWR);
    break;
  }
}

void wake_watchdog() {
  if (state.watchdog_pipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(state.watchdog_pipe[1], &byte, 1);  // a full pipe wakes as well
}

void stop_watchdog() {
  if (!state.watchdog.joinable()) return;
  state.watchdog_stop = true;
  wake_watchdog();
  state.watchdog.join();
  for (int& fd : state.watchdog_pipe) {
    ::close(fd);
    fd = -1;
  }
  state.x_socket = -1;
  state.x_display = nullptr;
  state.events_queued = nullptr;
}

}  // namespace

// On X11, puts on_x_connection_lost in place of libX11's handler for a broken connection. libX11 is
// the one SDL has loaded already; without it (another window system) nothing is done.
void watch_x_connection() {
  state.connection_lost = false;
  state.cut = false;
  state.x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!state.x11) return;
  state.set_lost_handler = reinterpret_cast<XSetConnectionLostHandler>(dlsym(state.x11, "XSetIOErrorHandler"));
  if (state.set_lost_handler) state.previous_lost_handler = state.set_lost_handler(on_x_connection_lost);
  state.set_refusal_handler = reinterpret_cast<XSetRefusalHandler>(dlsym(state.x11, "XSetErrorHandler"));
  if (state.set_refusal_handler) state.previous_refusal_handler = state.set_refusal_handler(on_x_request_refused);
}

void start_x_watchdog(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !state.x11) return;
  const auto connection_number = reinterpret_cast<int (*)(::Display*)>(dlsym(state.x11, "XConnectionNumber"));
  if (!connection_number) return;
  if (::pipe2(state.watchdog_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    state.watchdog_pipe[0] = state.watchdog_pipe[1] = -1;
    return;
  }
  state.x_socket = connection_number(info.info.x11.display);
  state.x_display = info.info.x11.display;
  state.events_queued = reinterpret_cast<int (*)(_XDisplay*, int)>(dlsym(state.x11, "XEventsQueued"));
  state.watchdog_stop = false;
  state.signal_told = false;
  state.cut = false;
  state.watchdog = std::thread(watchdog_main);
#endif
}

bool x_window_size(SDL_Window* window, int& w, int& h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!state.x11 || state.connection_lost) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  using GetGeometry = int (*)(::Display*, ::Window, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  const auto get_geometry = reinterpret_cast<GetGeometry>(dlsym(state.x11, "XGetGeometry"));
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!get_geometry ||
      !get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth))
    return false;
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return w > 0 && h > 0;
#else
  (void)window, (void)w, (void)h;
  return false;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Lets go of the image made over a surface; the pixels are SDL's and stay.
void drop_put_image() {
  if (state.put_image) {
    state.put_image->data = nullptr;
    state.put_image->f.destroy_image(state.put_image);
    state.put_image = nullptr;
  }
  state.put_pixels = nullptr;
}

template <typename Function>
bool find_x(const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(state.x11, name));
  return slot != nullptr;
}

// Looks up the window, its visual and libX11's calls (once a window); false where the pictures cannot go
// this way: the window's pixels must be 0xRRGGBB in 24 bits, as the surface holds them.
bool prepare_put(SDL_Window* window) {
  if (state.put_tried) return state.put_possible;
  state.put_tried = true;
  if (!state.x11) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl().GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Status (*get_attributes)(::Display*, ::Window, XWindowAttributes*) = nullptr;
  if (!find_x("XGetWindowAttributes", get_attributes) || !find_x("XCreateGC", state.create_gc) ||
      !find_x("XFreeGC", state.free_gc) || !find_x("XCreateImage", state.create_image) ||
      !find_x("XPutImage", state.put_image_call) || !find_x("XFlush", state.flush))
    return false;
  XWindowAttributes attributes{};
  if (!get_attributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
  const ::Visual* visual = attributes.visual;
  if (!visual || attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF)
    return false;
  state.put_gc = state.create_gc(info.info.x11.display, info.info.x11.window, 0, nullptr);
  if (!state.put_gc) return false;
  state.put_display = info.info.x11.display;
  state.put_window = info.info.x11.window;
  state.put_visual = attributes.visual;
  state.put_depth = attributes.depth;
  state.put_possible = true;
  return true;
}

}  // namespace
#endif

bool x_put_rects(SDL_Window* window, const SDL_Surface* surface, const SDL_Rect* rects, int count) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (state.connection_lost || !prepare_put(window)) return false;
  const SDL_PixelFormat* format = surface->format;
  if (format->BytesPerPixel != 4 || format->Rmask != 0xFF0000 || format->Gmask != 0xFF00 || format->Bmask != 0xFF)
    return false;
  if (surface->pixels != state.put_pixels || surface->w != state.put_w || surface->h != state.put_h ||
      surface->pitch != state.put_pitch) {
    drop_put_image();
    state.put_image =
        state.create_image(state.put_display, state.put_visual, static_cast<unsigned>(state.put_depth), ZPixmap, 0,
                           static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
                           static_cast<unsigned>(surface->h), 32, surface->pitch);
    if (!state.put_image) return false;
    if (state.put_image->bits_per_pixel != 32) {
      drop_put_image();
      return false;
    }
    // The words as this machine holds them; libX11 turns them round for a server of the other order.
    state.put_image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
    state.put_pixels = surface->pixels;
    state.put_w = surface->w;
    state.put_h = surface->h;
    state.put_pitch = surface->pitch;
  }
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    state.put_image_call(state.put_display, state.put_window, state.put_gc, state.put_image, r.x, r.y, r.x, r.y,
                         static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  state.flush(state.put_display);  // sent now; nothing waits for the X server to take it
  return true;
#else
  (void)window, (void)surface, (void)rects, (void)count;
  return false;
#endif
}

void x_put_end() {
#if defined(SDL_VIDEO_DRIVER_X11)
  drop_put_image();
  if (state.put_gc && !state.connection_lost) state.free_gc(state.put_display, state.put_gc);
  state.put_gc = nullptr;
  state.put_display = nullptr;
#endif
  state.put_tried = state.put_possible = false;
}

int x_connection_fd() { return state.connection_lost || !state.events_queued ? -1 : state.x_socket; }

bool x_events_queued() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (state.connection_lost || !state.events_queued || !state.x_display) return false;
  return state.events_queued(state.x_display, QueuedAfterFlush) > 0;
#else
  return false;
#endif
}

void note_progress() {
  state.progress.fetch_add(1, std::memory_order_relaxed);
  // A signal the program has seen (its byte perhaps taken from the signal pipe): the watchdog watches from now.
  const bool pending = signal_pending();
  if (pending == state.signal_told) return;
  state.signal_told = pending;
  if (pending) wake_watchdog();
}

bool x_connection_lost() { return state.connection_lost; }

bool close_watched(void (*close)()) {
  if (state.connection_lost) return false;
  state.closing = true;
  wake_watchdog();
  if (setjmp(state.close_jump) == 0) close();
  state.closing = false;
  return !state.connection_lost;
}

void forget_x_connection() {
  stop_watchdog();
  if (state.connection_lost) return;
  if (state.set_lost_handler) state.set_lost_handler(state.previous_lost_handler);
  state.set_lost_handler = nullptr;
  state.previous_lost_handler = nullptr;
  if (state.set_refusal_handler) state.set_refusal_handler(state.previous_refusal_handler);
  state.set_refusal_handler = nullptr;
  state.previous_refusal_handler = nullptr;
  if (state.x11) dlclose(state.x11);
  state.x11 = nullptr;
}

}  // namespace platform
