// The window display: the text and graphics screens in one resizable SDL window, keys from it, tones to the audio device.
//
// Implements platform::Display for a desktop:
//  - presents the core's cell block (9-dot VGA cells, blinking cursor and attributes) or its framebuffer,
//    at 4:3, letterboxed, scaled sharply (platform/render.h) on the window's surface, at most once per
//    display frame, sending only the part that changed;
//  - types the keys of the window into the keyboard buffer (platform/keymap.h), Alt+Enter toggles full screen;
//  - sounds tones as square waves (platform/tone.h) from one audio device fed by its callback, or runs silent;
//  - keeps the real clock from its start, and blocks in SDL_WaitEventTimeout while the program waits;
//  - closing the window ends the program at once;
//  - a lost connection to the X server ends the program at once with status 1, without touching it again;
//    an X server that stops answering is let go of when a signal should end the program or the window
//    closes, so that neither waits on it for ever.
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <fstream>
#include <set>
#endif

#include "platform/console.h"
#include "platform/frame.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/keymap.h"
#include "platform/render.h"
#include "platform/tone.h"

// SDL's window-system details after every other header: on X11 they bring Xlib's names (None, Bool, Status).
#include <SDL2/SDL_syswm.h>

// libX11's connection type, by its own name: SDL_syswm.h brings it only where SDL was built for X11.
struct _XDisplay;

namespace platform {

namespace {

// What libX11 calls when the connection to the X server breaks.
using XConnectionLostHandler = int (*)(_XDisplay*);
using XSetConnectionLostHandler = XConnectionLostHandler (*)(XConnectionLostHandler);

// Tone changes waiting for the audio callback, each with the time it was asked for.
struct ToneEvent {
  int64_t at_us;
  int hz;
};
constexpr int tone_queue_size = 64;

// The longest a wait sleeps before it looks at the signal flag again.
constexpr int64_t signal_check_ms = 250;
// How long the X server may keep the program inside the window system while a signal waits to end it,
// or while the window closes, before the connection is closed under it.
constexpr int64_t unanswered_ms = 3000;

// The display's state: one window, its pictures, the audio device and the pairing of keys.
struct WindowState {
  bool open = false;                // between a successful start and shutdown
  bool connection_lost = false;     // the X server went away: nothing may be sent to it any more
  void* x11 = nullptr;              // libX11 as SDL loaded it (X11 only), to put our handler in place
  XSetConnectionLostHandler set_lost_handler = nullptr;  // libX11's XSetIOErrorHandler
  XConnectionLostHandler previous_lost_handler = nullptr;  // the handler ours replaced, put back at the close
  std::jmp_buf close_jump;          // where a connection lost during the close goes back to (see close_window)
  // The watchdog thread (X11 only): it closes the X connection under the program when the X server keeps
  // it waiting too long at a time it must be quick (a signal to act on, the close).
  int x_socket = -1;                        // the X connection's socket
  std::thread watchdog;
  std::mutex watchdog_lock;                 // guards watchdog_stop, with watchdog_wake
  std::condition_variable watchdog_wake;
  bool watchdog_stop = false;               // the watchdog is to end
  std::atomic<uint64_t> progress{0};        // counted up each time the program comes back to the display
  std::atomic<bool> closing{false};         // the window is being closed
  std::atomic<bool> cut{false};             // the watchdog closed the connection: the X server did not answer
  SDL_Window* window = nullptr;
  bool surface_stale = true;        // the window's surface must be fetched anew (start, change of size)
  std::vector<uint32_t> picture;    // the screen at its own size (720x400 or 640 x rows), 0xRRGGBB
  std::vector<uint32_t> shown_picture;  // the picture the window shows now
  int picture_w = 0, picture_h = 0;     // the size of both
  std::vector<uint32_t> box_pixels;     // the picture scaled into the 4:3 box
  SDL_Rect box{};                       // the 4:3 box in the window
  Scaler scaler;                        // picture -> box
  uint64_t start_ticks = 0;               // SDL_GetTicks64 at the start: the clock's zero
  int64_t frame_ms = 16;                  // one display frame
  bool present_again = false;             // the window's size changed: present once more on the next frame
  uint32_t palette[16]{};                 // the PC colours
  KeymapState keymap;
  // Audio: the device (0 when silent), its generator and the queue of tone changes, both guarded
  // by the device's lock because the callback runs on the audio thread.
  SDL_AudioDeviceID audio = 0;
  ToneSynth synth;
  ToneEvent queue[tone_queue_size]{};
  int queue_head = 0, queue_count = 0;
  double stream_us = 0.0;       // the clock time that the next sample rendered stands for
  double latency_us = 0.0;      // how far behind the clock the samples are placed
} state;

int64_t clock_now_ms() { return static_cast<int64_t>(SDL_GetTicks64() - state.start_ticks); }

// The program is back at the display (for the watchdog: it is not held up inside the window system).
void note_progress() { state.progress.fetch_add(1, std::memory_order_relaxed); }

int64_t clock_now_us() {
  return static_cast<int64_t>(static_cast<long double>(SDL_GetPerformanceCounter()) * 1000000.0L /
                              static_cast<long double>(SDL_GetPerformanceFrequency()));
}

// ---- Sound ----

// The audio thread: places each waiting tone change at its sample, then renders the block.
void audio_callback(void*, Uint8* stream, int length) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(int16_t));
  const double now = static_cast<double>(clock_now_us());
  const double us_per_sample = 1000000.0 / state.synth.rate;
  // While quiet the samples follow the clock; a stream that fell far behind (a stalled device) catches up.
  if ((!tone_sounding(state.synth) && state.queue_count == 0) || state.stream_us < now - 4 * state.latency_us)
    state.stream_us = now - state.latency_us;
  ToneChange changes[tone_queue_size];
  int change_count = 0;
  while (state.queue_count > 0) {
    const ToneEvent& event = state.queue[state.queue_head];
    const double offset = (static_cast<double>(event.at_us) - state.stream_us) / us_per_sample;
    if (offset >= count) break;
    changes[change_count++] = ToneChange{offset < 0 ? 0 : static_cast<int>(offset), event.hz};
    state.queue_head = (state.queue_head + 1) % tone_queue_size;
    --state.queue_count;
  }
  tone_render(state.synth, out, count, changes, change_count);
  state.stream_us += count * us_per_sample;
}

// False when this machine plainly has no way to sound (no sound device, no sound server, no driver
// asked for): trying then only fills the terminal with the sound library's complaints.
bool audio_worth_trying() {
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
  if (access("/dev/snd", F_OK) == 0) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  const std::string dir = runtime;
  return access((dir + "/pulse/native").c_str(), F_OK) == 0 || access((dir + "/pipewire-0").c_str(), F_OK) == 0;
}

void open_audio() {
  if (!audio_worth_trying()) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no audio: the program runs silent
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;  // about 21 ms a block: few wake-ups while quiet, little delay before a tone
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  state.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                    SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (state.audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  state.synth = ToneSynth{};
  state.synth.rate = have.freq;
  // Two blocks behind the clock: a change asked for since the last callback still finds its sample.
  state.latency_us = 2.0 * have.samples * 1000000.0 / have.freq;
  state.queue_head = state.queue_count = 0;
  SDL_PauseAudioDevice(state.audio, 0);
}

void queue_tone(int hz) {
  if (state.audio == 0) return;
  SDL_LockAudioDevice(state.audio);
  const ToneEvent event{clock_now_us(), hz > 0 ? hz : 0};
  if (state.queue_count == tone_queue_size) {
    // A full queue keeps its earlier changes; the newest one takes the last place.
    state.queue[(state.queue_head + state.queue_count - 1) % tone_queue_size] = event;
  } else {
    state.queue[(state.queue_head + state.queue_count) % tone_queue_size] = event;
    ++state.queue_count;
  }
  SDL_UnlockAudioDevice(state.audio);
}

// ---- Picture ----

// The largest 4:3 rectangle in the middle of a window of w x h pixels.
SDL_Rect letterbox(int w, int h) {
  SDL_Rect r{0, 0, w, h};
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4)
    r.w = h * 4 / 3;
  else
    r.h = w * 3 / 4;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

// Copies a part of the box (box coordinates) onto the window's surface.
void copy_to_surface(SDL_Surface* surface, PixelRect part) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
  const int bpp = surface->format->BytesPerPixel;
  const uint32_t* src = state.box_pixels.data() + static_cast<size_t>(part.y0) * state.box.w + part.x0;
  uint8_t* dst = pixels + static_cast<size_t>(state.box.y + part.y0) * surface->pitch +
                 static_cast<size_t>(state.box.x + part.x0) * bpp;
  SDL_ConvertPixels(part.x1 - part.x0 + 1, part.y1 - part.y0 + 1, SDL_PIXELFORMAT_XRGB8888, src,
                    state.box.w * 4, surface->format->format, dst, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// Shows `picture` in the window: scaled sharply into the 4:3 box, black around it. Only the part that
// differs from the picture shown before is scaled and sent, so a blinking cursor costs one cell.
void present_picture(int w, int h) {
  SDL_Surface* surface = SDL_GetWindowSurface(state.window);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  const bool whole = state.surface_stale || w != state.picture_w || h != state.picture_h ||
                     state.shown_picture.size() != state.picture.size();
  PixelRect part{0, 0, w - 1, h - 1};
  if (whole) {
    state.surface_stale = false;
    state.box = letterbox(surface->w, surface->h);
    if (state.box.w <= 0 || state.box.h <= 0) return;
    scaler_setup(state.scaler, w, h, state.box.w, state.box.h);
    state.box_pixels.assign(static_cast<size_t>(state.box.w) * state.box.h, 0);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    state.picture_w = w;
    state.picture_h = h;
  } else {
    part = changed_rect(state.shown_picture.data(), state.picture.data(), w, h);
    if (part.x1 < part.x0) return;
  }
  const PixelRect box_part = whole ? PixelRect{0, 0, state.box.w - 1, state.box.h - 1} : scaled_rect(state.scaler, part);
  if (box_part.x1 >= box_part.x0) {
    scale_rect(state.scaler, state.picture.data(), box_part, state.box_pixels.data());
    copy_to_surface(surface, box_part);
  }
  state.shown_picture = state.picture;
  if (whole) {
    SDL_UpdateWindowSurface(state.window);
  } else if (box_part.x1 >= box_part.x0) {
    const SDL_Rect rect{state.box.x + box_part.x0, state.box.y + box_part.y0, box_part.x1 - box_part.x0 + 1,
                        box_part.y1 - box_part.y0 + 1};
    SDL_UpdateWindowSurfaceRects(state.window, &rect, 1);
  }
}

// Presents a frame of the frame step: the screen rendered at its own size (a graphics frame only in
// the pixel rows that changed, where the picture holds the frame before), then shown in the window.
void present(const FrameChange& change) {
  if (state.connection_lost) return;
  if (change.graphics) {
    const size_t size = static_cast<size_t>(max_width) * change.height;
    if (change.before && state.picture.size() == size) {
      const FrameRegion& rows = change.changed;
      if (rows.y1 >= rows.y0)
        render_framebuffer(change.pixels + static_cast<size_t>(rows.y0) * max_width, max_width,
                           rows.y1 - rows.y0 + 1, state.palette,
                           state.picture.data() + static_cast<size_t>(rows.y0) * max_width);
    } else {
      state.picture.resize(size);
      render_framebuffer(change.pixels, max_width, change.height, state.palette, state.picture.data());
    }
    present_picture(max_width, change.height);
  } else {
    state.picture.resize(static_cast<size_t>(text_pixel_width) * text_pixel_height);
    render_text(change.text, state.palette, state.picture.data());
    present_picture(text_pixel_width, text_pixel_height);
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
    const bool full = SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    frame_redraw();
    state.surface_stale = true;
  }
}

void handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      halt_at_once(0);  // closing the window ends the program; the exit path shuts the display down
    case SDL_KEYDOWN:
      type_keys(map_key_down(state.keymap, event.key.keysym.sym, event.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      type_keys(map_text_input(state.keymap, event.text.text));
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_RESTORED)
        frame_redraw();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        state.surface_stale = true;
        state.present_again = true;
      }
      break;
    default:
      break;
  }
}

void drain_events() {
  SDL_Event event;
  while (state.open && !state.connection_lost && SDL_PollEvent(&event)) handle_event(event);
}

// Sleeps until an event comes or `ms` pass, then takes in every waiting event.
void sleep_for_events(int64_t ms) {
  SDL_Event event;
  const int timeout = static_cast<int>(std::clamp<int64_t>(ms, 0, signal_check_ms));
  if (state.connection_lost) {
    SDL_Delay(static_cast<Uint32>(timeout));  // no events can come any more
    return;
  }
  if (SDL_WaitEventTimeout(&event, timeout)) handle_event(event);
  drain_events();
}

// The frame step's hooks.
int64_t frame_clock_ms() { return clock_now_ms(); }
void take_events(int64_t sleep_ms) {
  note_progress();
  if (sleep_ms == 0) drain_events();
  else sleep_for_events(sleep_ms < 0 ? signal_check_ms : sleep_ms);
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

// ---- The X connection's failures ----

// libX11 calls this when the connection to the X server breaks (or the watchdog closed it). Its own
// handler would call exit() from inside the call that found the break, and the exit path would then try
// to close the window on the dead connection, spinning there for ever. This one says so on one line and
// ends the program through the one exit path, which no longer touches the connection: with the status
// of a signal that came meanwhile, else with 1. A break during the close goes back to close_window, so
// that the program ends as it was ending. It never returns: libX11 would end the process if it did.
extern "C" int on_x_connection_lost(_XDisplay*) {
  state.connection_lost = true;
  const char* message = state.cut ? "kolventa: the window's display did not answer\n"
                                  : "kolventa: the window's display connection was lost\n";
  [[maybe_unused]] const ssize_t n = ::write(2, message, std::strlen(message));
  // Only C frames (SDL's, libX11's) lie between close_window and here: nothing is left undestroyed.
  if (state.closing) std::longjmp(state.close_jump, 1);
  if (signal_pending()) check_signals();
  halt_at_once(1);
}

// On X11, puts on_x_connection_lost in place of libX11's handler for a broken connection. libX11 is
// the one SDL has loaded already; without it (another window system) nothing is done.
void watch_x_connection() {
  state.x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!state.x11) return;
  state.set_lost_handler = reinterpret_cast<XSetConnectionLostHandler>(dlsym(state.x11, "XSetIOErrorHandler"));
  if (state.set_lost_handler) state.previous_lost_handler = state.set_lost_handler(on_x_connection_lost);
}

// The watchdog thread. An X server that stops answering (stopped, or behind a network that went
// silent) keeps the program inside libX11 for as long as it likes, where no signal can reach the core.
// When a signal has waited that long with the program not back at the display, or the close takes that
// long, the watchdog closes the connection: libX11 then fails at once, and on_x_connection_lost ends
// the program. The signal flag is read here as a plain flag set once by a handler; it is only looked
// at again a quarter second later.
void watchdog_main() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals go to the program's own thread, whose waits they wake
  uint64_t seen_progress = state.progress.load();
  int64_t stuck_since = -1;  // when the program was first seen held up, or -1
  std::unique_lock<std::mutex> lock(state.watchdog_lock);
  while (!state.watchdog_stop) {
    state.watchdog_wake.wait_for(lock, std::chrono::milliseconds(signal_check_ms));
    if (state.watchdog_stop) break;
    const uint64_t progress = state.progress.load();
    const bool held_up = state.closing || (signal_pending() && progress == seen_progress);
    seen_progress = progress;
    if (!held_up) {
      stuck_since = -1;
      continue;
    }
    const int64_t now = clock_now_ms();
    if (stuck_since < 0) stuck_since = now;
    if (now - stuck_since < unanswered_ms) continue;
    state.cut = true;
    ::shutdown(state.x_socket, SHUT_RDWR);
    break;
  }
}

void start_watchdog() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(state.window, &info) || info.subsystem != SDL_SYSWM_X11 || !state.x11) return;
  const auto connection_number = reinterpret_cast<int (*)(::Display*)>(dlsym(state.x11, "XConnectionNumber"));
  if (!connection_number) return;
  state.x_socket = connection_number(info.info.x11.display);
  state.watchdog_stop = false;
  state.cut = false;
  state.watchdog = std::thread(watchdog_main);
#endif
}

void stop_watchdog() {
  if (!state.watchdog.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(state.watchdog_lock);
    state.watchdog_stop = true;
  }
  state.watchdog_wake.notify_all();
  state.watchdog.join();
  state.x_socket = -1;
}

// Closes the audio device and the window. After the X server went away only the audio device is
// closed: destroying the window or quitting SDL would talk to the dead connection, and libX11 then
// waits for replies that never come. What SDL holds is given back with the process. The close itself
// is watched: a connection that breaks in it (or that the watchdog closes) comes back here through
// on_x_connection_lost.
void close_window() {
  state.open = false;
  if (state.audio) {
    SDL_CloseAudioDevice(state.audio);
    state.audio = 0;
  }
  if (!state.connection_lost) {
    state.closing = true;
    if (setjmp(state.close_jump) == 0) {
      if (state.window) SDL_DestroyWindow(state.window);
      SDL_Quit();
    }
    state.closing = false;
  }
  stop_watchdog();
  if (state.connection_lost) return;
  state.window = nullptr;
  if (state.set_lost_handler) state.set_lost_handler(state.previous_lost_handler);
  state.set_lost_handler = nullptr;
  state.previous_lost_handler = nullptr;
  if (state.x11) dlclose(state.x11);
  state.x11 = nullptr;
}

// The window's first size: twice 640x480 where the desktop has room, else the largest that fits.
void initial_size(int& w, int& h) {
  SDL_Rect usable{0, 0, 1280, 1024};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int sizes[][2] = {{1280, 960}, {960, 720}, {800, 600}, {640, 480}};
  for (const auto& size : sizes) {
    w = size[0];
    h = size[1];
    if (w <= usable.w && h + 40 <= usable.h) return;  // room for the title bar too
  }
}

bool open_window(std::string& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the core handles SIGINT, SIGTERM and SIGHUP
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start the window system: ") + SDL_GetError();
    return false;
  }
  // On X11, the window system's own surface rather than a texture behind a 3D renderer: the pictures
  // are made here, and a changed cell goes to the X server as a small rectangle. Other window systems
  // have no such surface in SDL and get SDL's choice.
  state.connection_lost = false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // When no window system answers, SDL falls back to a driver that shows nothing. Unless the user asked
  // for it by name, that is no window: say so, so that the terminal can be taken instead.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = "no window system answers (DISPLAY or WAYLAND_DISPLAY names none that can be reached)";
    SDL_Quit();
    return false;
  }
  if (driver && std::strcmp(driver, "x11") == 0) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    watch_x_connection();
  }
  int w = 0, h = 0;
  initial_size(w, h);
  state.window = SDL_CreateWindow("KOLVENTA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (state.window) SDL_SetWindowMinimumSize(state.window, 320, 240);
  // The window's own surface: the pictures are scaled here, so that a change of a few cells sends
  // only those to the window system.
  if (!state.window || !SDL_GetWindowSurface(state.window)) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    close_window();
    return false;
  }
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(state.window, &mode) == 0 && mode.refresh_rate > 0)
    state.frame_ms = std::max(1, 1000 / mode.refresh_rate);
  for (int c = 0; c < 16; ++c) state.palette[c] = palette_rgb(c);
  SDL_StartTextInput();
  state.start_ticks = SDL_GetTicks64();
  FrameOptions frames;
  frames.frame_ms = state.frame_ms;
  frames.draws_blink = true;
  frames.longest_sleep_ms = signal_check_ms;  // SDL's wait hears no signal
  frame_start(FrameHost{frame_clock_ms, take_events, present, window_open}, frames);
  state.surface_stale = true;
  state.picture_w = state.picture_h = 0;
  state.shown_picture.clear();
  state.keymap = KeymapState{};
  state.open = true;
  start_watchdog();
  open_audio();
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
    if (state.connection_lost) halt_at_once(1);
    frame_wait_key();
  }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }

  void poll() override { frame_poll(); }

  void tone(int hz) override { queue_tone(hz); }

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
  if (!open_window(error)) return nullptr;
  init_console(mode_co80);
  return std::make_unique<WindowDisplay>();
}

}  // namespace platform
