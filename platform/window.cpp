// The window display: the text and graphics screens in one resizable SDL window, keys from it, tones to the audio
// device.
//
// SDL is loaded when the window is asked for (platform/sdl_calls.h); the program links none of it.
//
// Implements platform::Display for a desktop:
//  - presents the core's cell block (9-dot VGA cells, blinking cursor and attributes) or its framebuffer,
//    at 4:3, letterboxed, scaled sharply (platform/render.h) on the window's surface, at most once per
//    display frame, sending only the part that changed;
//  - types the keys of the window into the keyboard buffer (platform/keymap.h), Alt+Enter toggles full screen;
//  - sounds tones as square waves from one audio device, or runs silent (platform/window_audio.h);
//  - keeps the real clock from its start; while the program waits it sleeps on the X connection and the signal
//    pipe together (elsewhere in SDL_WaitEventTimeout, a quarter second at a time);
//  - closing the window ends the program at once;
//  - a lost connection to the X server ends the program at once with status 1, without touching it again;
//    an X server that stops answering is let go of when a signal should end the program or the window
//    closes, so that neither waits on it for ever (platform/window_x11.h).
#include "platform/window.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <fstream>
#include <set>
#endif

#include "platform/console.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/keymap.h"
#include "platform/render.h"
#include "platform/sdl_calls.h"
#include "platform/window_audio.h"
#include "platform/window_x11.h"

namespace platform {

namespace {

// Rows that differ this few rows apart are sent as one part of the picture: a panel's lines of text are
// parts of their own, each as wide as its own change, rather than one rectangle as wide as the widest.
constexpr int part_gap = 2;
static_assert(max_width % 8 == 0, "framebuffer rows are compared 8 bytes at a time");

// The longest a wait in SDL's own wait sleeps before it looks at the signal flag again.
constexpr int64_t signal_check_ms = 250;

// The display's state: one window, its pictures and the pairing of keys.
struct WindowState {
  bool open = false;  // between a successful start and shutdown
  SDL_Window* window = nullptr;
  bool surface_stale = true;            // the window's surface must be fetched anew (start, change of size)
  std::vector<uint32_t> picture;        // the screen at its own size (720x400 or 640 x rows), 0xRRGGBB
  std::vector<uint32_t> shown_picture;  // the picture the window shows now
  bool shown_known = false;             // shown_picture holds what the window shows (a graphics frame's parts
                                        // found in its framebuffer leave it behind)
  int picture_w = 0, picture_h = 0;     // the size of both
  std::vector<PixelRect> parts;         // the parts of the picture a frame sends (kept for their room)
  std::vector<PixelRect> found_parts;   // a graphics frame's parts, found in its framebuffer
  std::vector<SDL_Rect> rects;          // and their places in the window
  std::vector<uint32_t> box_pixels;     // the picture scaled into the 4:3 box
  SDL_Rect box{};                       // the 4:3 box in the window
  Scaler scaler;                        // picture -> box
  uint64_t start_ticks = 0;             // SDL_GetTicks64 at the start: the clock's zero
  int64_t frame_ms = 34;                // the shortest time between two frames
  bool present_again = false;           // the window's size changed: present once more on the next frame
  int x_fd = -1;                        // the X connection a wait polls beside the signal pipe (-1: SDL's wait)
  uint32_t palette[16]{};               // the PC colours
  KeymapState keymap;
} state;

int64_t clock_now_ms() { return static_cast<int64_t>(sdl().GetTicks64() - state.start_ticks); }

// ---- Picture ----

// The largest 4:3 rectangle in the middle of a window of w x h pixels.
SDL_Rect letterbox(int w, int h) {
  SDL_Rect r{0, 0, w, h};
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) r.w = h * 4 / 3;
  else r.h = w * 3 / 4;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

// Copies a part of the box (box coordinates) onto the window's surface.
void copy_to_surface(SDL_Surface* surface, PixelRect part) {
  if (SDL_MUSTLOCK(surface) && sdl().LockSurface(surface) != 0) return;
  uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
  const int bpp = surface->format->BytesPerPixel;
  const uint32_t* src = state.box_pixels.data() + static_cast<size_t>(part.y0) * state.box.w + part.x0;
  uint8_t* dst = pixels + static_cast<size_t>(state.box.y + part.y0) * surface->pitch +
                 static_cast<size_t>(state.box.x + part.x0) * bpp;
  sdl().ConvertPixels(part.x1 - part.x0 + 1, part.y1 - part.y0 + 1, SDL_PIXELFORMAT_XRGB8888, src, state.box.w * 4,
                      surface->format->format, dst, surface->pitch);
  if (SDL_MUSTLOCK(surface)) sdl().UnlockSurface(surface);
}

// Shows `picture` in the window: scaled sharply into the 4:3 box, black around it. Only the part that
// differs from the picture shown before is scaled and sent, so a blinking cursor costs one cell. Rows
// outside first_row..last_row are known to be those shown. `found` gives the parts that differ where the
// caller knows them (null: they are looked for against the picture shown).
void present_picture(int w, int h, int first_row, int last_row, const std::vector<PixelRect>* found) {
  SDL_Surface* surface = sdl().GetWindowSurface(state.window);
  if (!surface || surface->w <= 0 || surface->h <= 0) {
    state.surface_stale = true;  // the rows not shown now are not known to be shown later: all of it then
    return;
  }
  const bool whole = state.surface_stale || w != state.picture_w || h != state.picture_h ||
                     state.shown_picture.size() != state.picture.size() || (!found && !state.shown_known);
  std::vector<PixelRect>& parts = state.parts;
  parts.clear();
  if (whole) {
    // The box fills the drawable area the window really has: SDL's surface may be larger when a change
    // of full screen did not happen (no window manager), and the window shows only its top left.
    int drawable_w = surface->w, drawable_h = surface->h, x_w = 0, x_h = 0;
    if (x_window_size(state.window, x_w, x_h)) {
      drawable_w = std::min(drawable_w, x_w);
      drawable_h = std::min(drawable_h, x_h);
    }
    state.box = letterbox(drawable_w, drawable_h);
    if (state.box.w <= 0 || state.box.h <= 0) return;
    state.surface_stale = false;
    scaler_setup(state.scaler, w, h, state.box.w, state.box.h);
    state.box_pixels.assign(static_cast<size_t>(state.box.w) * state.box.h, 0);
    sdl().FillRect(surface, nullptr, sdl().MapRGB(surface->format, 0, 0, 0));
    state.picture_w = w;
    state.picture_h = h;
    parts.push_back(PixelRect{0, 0, w - 1, h - 1});
  } else if (found) {
    parts = *found;
    if (parts.empty()) return;
  } else {
    // The parts that differ, a rectangle for each band of rows that differ less than part_gap rows apart
    // (a run's point and its panel are two small parts, not one large one).
    const size_t row = static_cast<size_t>(w);
    const auto same_row = [&](int y) {
      return std::memcmp(state.shown_picture.data() + y * row, state.picture.data() + y * row, row * 4) == 0;
    };
    for (int y = first_row; y <= last_row;) {
      if (same_row(y)) {
        ++y;
        continue;
      }
      int end = y;
      for (int k = y + 1; k <= last_row && k <= end + part_gap; ++k)
        if (!same_row(k)) end = k;
      PixelRect part =
          changed_rect(state.shown_picture.data() + y * row, state.picture.data() + y * row, w, end - y + 1);
      part.y0 += y;
      part.y1 += y;
      parts.push_back(part);
      y = end + 1;
    }
    if (parts.empty()) return;
  }
  std::vector<SDL_Rect>& rects = state.rects;
  rects.clear();
  for (const PixelRect& part : parts) {
    const PixelRect box_part =
        whole ? PixelRect{0, 0, state.box.w - 1, state.box.h - 1} : scaled_rect(state.scaler, part);
    if (box_part.x1 >= box_part.x0) {
      scale_rect(state.scaler, state.picture.data(), box_part, state.box_pixels.data());
      copy_to_surface(surface, box_part);
      rects.push_back(SDL_Rect{state.box.x + box_part.x0, state.box.y + box_part.y0, box_part.x1 - box_part.x0 + 1,
                               box_part.y1 - box_part.y0 + 1});
    }
    const std::ptrdiff_t row = w;
    if (!whole && !found)
      std::copy(state.picture.begin() + part.y0 * row, state.picture.begin() + (part.y1 + 1) * row,
                state.shown_picture.begin() + part.y0 * row);
  }
  if (found && !whole) state.shown_known = false;  // the rows sent were not kept
  if (whole) {
    state.shown_picture = state.picture;
    state.shown_known = true;
    sdl().UpdateWindowSurface(state.window);
  } else if (!rects.empty()) {
    // Small parts (a frame of a run) go to the X server at once, without waiting for its answer; a large
    // change goes through SDL's update, which hands the X server the surface's memory instead of its bytes.
    int64_t area = 0;
    for (const SDL_Rect& r : rects) area += static_cast<int64_t>(r.w) * r.h;
    const int count = static_cast<int>(rects.size());
    if (area * 4 > static_cast<int64_t>(state.box.w) * state.box.h ||
        !x_put_rects(state.window, surface, rects.data(), count))
      sdl().UpdateWindowSurfaceRects(state.window, rects.data(), count);
  }
}

// The first and last byte in which two rows of `n` bytes (a multiple of 8) differ; false when none does.
bool row_difference(const uint8_t* a, const uint8_t* b, int n, int& first, int& last) {
  const auto word = [](const uint8_t* p, int at) {
    uint64_t w;
    std::memcpy(&w, p + at, sizeof w);
    return w;
  };
  if (std::memcmp(a, b, static_cast<size_t>(n)) == 0) return false;
  int at = 0;
  while (word(a, at) == word(b, at)) at += 8;
  first = at;
  while (a[first] == b[first]) ++first;
  int end = n - 8;
  while (word(a, end) == word(b, end)) end -= 8;
  last = end + 7;
  while (a[last] == b[last]) --last;
  return true;
}

// The parts of a graphics frame that differ from the frame before, found in the framebuffers between the rows
// that changed (a run's point and its panel: a few short rows, far apart): a rectangle for each band of rows
// that differ less than part_gap rows apart. Only the pixels from the first to the last that differ in a row are
// rendered into the picture anew.
void find_graphics_parts(const FrameChange& change) {
  std::vector<PixelRect>& parts = state.found_parts;
  parts.clear();
  for (int y = change.changed.y0; y <= change.changed.y1; ++y) {
    const size_t at = static_cast<size_t>(y) * max_width;
    int x0 = 0, x1 = 0;
    if (!row_difference(change.before + at, change.pixels + at, max_width, x0, x1)) continue;
    render_framebuffer(change.pixels + at + x0, x1 - x0 + 1, 1, state.palette, state.picture.data() + at + x0);
    if (!parts.empty() && y - parts.back().y1 <= part_gap) {
      PixelRect& band = parts.back();
      band.x0 = std::min(band.x0, x0);
      band.x1 = std::max(band.x1, x1);
      band.y1 = y;
    } else {
      parts.push_back(PixelRect{x0, y, x1, y});
    }
  }
}

// Presents a frame of the frame step: the screen rendered at its own size (a graphics frame only in
// the pixel rows that changed, where the picture holds the frame before), then shown in the window.
void present(const FrameChange& change) {
  if (x_connection_lost()) return;
  if (change.graphics) {
    const size_t size = static_cast<size_t>(max_width) * change.height;
    if (change.before && state.picture.size() == size) {
      find_graphics_parts(change);
      present_picture(max_width, change.height, change.changed.y0, change.changed.y1, &state.found_parts);
    } else {
      state.picture.resize(size);
      render_framebuffer(change.pixels, max_width, change.height, state.palette, state.picture.data());
      present_picture(max_width, change.height, 0, change.height - 1, nullptr);
    }
  } else {
    state.picture.resize(static_cast<size_t>(text_pixel_width) * text_pixel_height);
    render_text(change.text, state.palette, state.picture.data());
    present_picture(text_pixel_width, text_pixel_height, 0, text_pixel_height - 1, nullptr);
  }
  if (state.present_again) {
    // The first picture after a change of size may be drawn before the window system has the new
    // size in place; one more a frame later settles it.
    state.present_again = false;
    state.surface_stale = true;
    frame_redraw();
  }
}

// ---- Events ----

void type_keys(const KeyAction& action) {
  for (const Key& key : action.keys) type_key(key);
  if (action.toggle_fullscreen) {
    const bool full = sdl().GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl().SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    frame_redraw();
    state.surface_stale = true;
  }
}

void handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: halt_at_once(0);  // closing the window ends the program; the exit path shuts the display down
    case SDL_KEYDOWN: type_keys(map_key_down(state.keymap, event.key.keysym.sym, event.key.keysym.mod)); break;
    case SDL_TEXTINPUT: type_keys(map_text_input(state.keymap, event.text.text)); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_RESTORED)
        frame_redraw();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        state.surface_stale = true;
        state.present_again = true;
      }
      break;
    default: break;
  }
}

// Takes in every event waiting; true when there was one.
bool drain_events() {
  SDL_Event event;
  bool any = false;
  while (state.open && !x_connection_lost() && sdl().PollEvent(&event)) {
    handle_event(event);
    any = true;
  }
  return any;
}

// On X11: sleeps on the X connection and the signal pipe together until an event or a signal comes or `ms`
// pass (-1: without limit), then takes in every waiting event. With SDL's queue and libX11's empty and what
// was drawn sent, whatever comes later wakes the poll; a signal wakes it however late it comes.
void sleep_on_x(int64_t ms) {
  if (drain_events()) return;
  if (x_events_queued()) {  // read off the socket after SDL looked (in a flush, say): no poll would see them
    drain_events();
    return;
  }
  pollfd fds[2] = {{state.x_fd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
  const int timeout = ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, INT_MAX));
  if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(fds[1].fd, drain, sizeof drain) > 0) {}
  }
  drain_events();
}

// Elsewhere: sleeps in SDL's wait until an event comes or `ms` pass (at most a quarter second: that
// wait hears no signal), then takes in every waiting event.
void sleep_for_events(int64_t ms) {
  SDL_Event event;
  const int timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, signal_check_ms));
  if (x_connection_lost()) {
    sdl().Delay(static_cast<Uint32>(timeout));  // no events can come any more
    return;
  }
  if (sdl().WaitEventTimeout(&event, timeout)) handle_event(event);
  drain_events();
}

// The frame step's hooks.
int64_t frame_clock_ms() { return clock_now_ms(); }
void take_events(int64_t sleep_ms) {
  note_progress();
  if (sleep_ms == 0) drain_events();
  else if (state.x_fd >= 0 && !x_connection_lost()) sleep_on_x(sleep_ms);
  else sleep_for_events(sleep_ms < 0 ? signal_check_ms : sleep_ms);
  note_progress();  // a signal that came meanwhile is watched from now (platform/window_x11.h)
}
bool window_open() { return state.open; }

// ---- Start and stop ----

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: the libraries that SDL and the graphics driver loaded stay mapped until the
// process ends, so that what they keep at exit is reported under their names (and suppressed by
// scripts/lsan.supp) rather than as an unknown module after SDL_Quit unloaded them.
void keep_libraries_loaded() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> seen;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (seen.insert(path).second) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}
#endif

void destroy_window_and_sdl() {
  x_put_end();
  if (state.window) sdl().DestroyWindow(state.window);
  sdl().Quit();
}

// Closes the audio device and the window. After the X server went away only the audio device is
// closed: destroying the window or quitting SDL would talk to the dead connection, and libX11 then
// waits for replies that never come. What SDL holds is given back with the process. The close itself
// is watched: a connection that breaks in it (or that the watchdog closes) ends the watch at once.
void close_window() {
  state.open = false;
  state.x_fd = -1;
  close_window_audio();
  const bool closed = close_watched(destroy_window_and_sdl);
  forget_x_connection();
  if (closed) state.window = nullptr;
}

// The window's first size: twice 640x480 where the desktop has room, else the largest that fits.
void initial_size(int& w, int& h) {
  SDL_Rect usable{0, 0, 1280, 1024};
  sdl().GetDisplayUsableBounds(0, &usable);
  const int sizes[][2] = {{1280, 960}, {960, 720}, {800, 600}, {640, 480}};
  for (const auto& size : sizes) {
    w = size[0];
    h = size[1];
    if (w <= usable.w && h + 40 <= usable.h) return;  // room for the title bar too
  }
}

// The window systems SDL may try: those the environment names (X11 first, as SDL's own order has it).
// Left to itself SDL tries every one it knows, and their client libraries complain on standard error
// (Wayland's about XDG_RUNTIME_DIR) where no such system runs. Empty when none can be reached.
std::string named_window_systems() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string list;
  if (x11 && *x11) list = "x11";
  // A Wayland display named relative to XDG_RUNTIME_DIR cannot be reached without it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (wayland && *wayland && (wayland[0] == '/' || (runtime && *runtime)))
    list += list.empty() ? "wayland" : ",wayland";
  return list;
}

bool open_window(std::string& error) {
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the core handles SIGINT, SIGTERM and SIGHUP
  // Only the window systems the environment names are tried, unless SDL_VIDEODRIVER names others.
  const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
  const bool driver_asked = asked_driver && *asked_driver;
  const std::string systems = named_window_systems();
  const char* no_answer = "no window system answers (DISPLAY or WAYLAND_DISPLAY names none that can be reached)";
  if (!driver_asked) {
    if (systems.empty()) {
      error = window_available() ? no_answer
                                 : "no desktop to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    sdl().SetHint(SDL_HINT_VIDEODRIVER, systems.c_str());
  }
  if (sdl().Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = driver_asked ? std::string("cannot start the window system: ") + sdl().GetError() : no_answer;
    return false;
  }
  // On X11, the window system's own surface rather than a texture behind a 3D renderer: the pictures
  // are made here, and a changed cell goes to the X server as a small rectangle. Other window systems
  // have no such surface in SDL and get SDL's choice.
  const char* driver = sdl().GetCurrentVideoDriver();
  // When no window system answers, SDL falls back to a driver that shows nothing. Unless the user asked
  // for it by name, that is no window: say so, so that the terminal can be taken instead.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = "no window system answers (DISPLAY or WAYLAND_DISPLAY names none that can be reached)";
    sdl().Quit();
    return false;
  }
  if (driver && std::strcmp(driver, "x11") == 0) {
    sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    watch_x_connection();
  }
  int w = 0, h = 0;
  initial_size(w, h);
  state.window = sdl().CreateWindow("KOLVENTA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (state.window) sdl().SetWindowMinimumSize(state.window, 320, 240);
  // The window's own surface: the pictures are scaled here, so that a change of a few cells sends
  // only those to the window system.
  if (!state.window || !sdl().GetWindowSurface(state.window)) {
    error = std::string("cannot open a window: ") + sdl().GetError();
    close_window();
    return false;
  }
  // At most 30 frames a second, as in the terminal, or the display's own rate where it is slower: a
  // paced run's picture grows by a few points a frame either way, and every frame costs two trips to
  // the window system.
  SDL_DisplayMode mode{};
  if (sdl().GetWindowDisplayMode(state.window, &mode) == 0 && mode.refresh_rate > 0)
    state.frame_ms = std::max<int64_t>(34, 1000 / mode.refresh_rate);
  for (int c = 0; c < 16; ++c) state.palette[c] = palette_rgb(c);
  sdl().StartTextInput();
  state.start_ticks = sdl().GetTicks64();
  start_x_watchdog(state.window);
  state.x_fd = signal_wake_fd() >= 0 ? x_connection_fd() : -1;
  FrameOptions frames;
  frames.frame_ms = state.frame_ms;
  frames.draws_blink = true;
  // SDL's own wait hears no signal; the wait on the X connection does.
  frames.longest_sleep_ms = state.x_fd >= 0 ? -1 : signal_check_ms;
  frame_start(FrameHost{frame_clock_ms, take_events, present, window_open}, frames);
  state.surface_stale = true;
  state.picture_w = state.picture_h = 0;
  state.shown_picture.clear();
  state.shown_known = false;
  state.keymap = KeymapState{};
  state.open = true;
  open_window_audio();
#if defined(__SANITIZE_ADDRESS__)
  keep_libraries_loaded();
#endif
  return true;
}

class WindowDisplay final : public Display {
 public:
  ~WindowDisplay() override { shutdown(); }

  int64_t now_ms() override {
    note_progress();
    return clock_now_ms();
  }

  void wait_key() override {
    // Without the X server no key can come (this wait is the exit procedure's, after a signal).
    if (x_connection_lost()) halt_at_once(1);
    frame_wait_key();
  }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }

  int64_t defer_until(int64_t due_ms) override { return frame_defer_ms(due_ms); }

  void poll() override { frame_poll(); }

  void tone(int hz) override { window_tone(hz); }

  void shutdown() override {
    if (state.open) close_window();
  }
};

}  // namespace

bool window_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<Display> make_window_display(std::string& error) {
  if (state.open) {
    error = "a window is open already";
    return nullptr;
  }
  if (!load_sdl(error) || !open_window(error)) return nullptr;
  init_console(mode_co80);
  return std::make_unique<WindowDisplay>();
}

}  // namespace platform
