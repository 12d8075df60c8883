// The browser display: the text and graphics screens on the page's canvas, keys, tones and time from the browser.
//
// Implements platform::Display for a web page (compiled to WebAssembly, page side in library.js and shell.html):
//  - presents the frames of the frame step (platform/frame.h: the cell block in 9-dot VGA cells with the
//    blinking cursor and attributes, or the framebuffer) as a picture at its own size; the page scales it
//    sharply into the largest 4:3 box and draws it at most once an animation frame;
//  - types the page's keys (mapped there from KeyboardEvent) into the keyboard buffer, after the page
//    address's key script (?keys=), which is typed as the headless display types it;
//  - sounds tones as square waves through Web Audio (the page starts it at the first key or click);
//  - keeps the clock from performance.now(); every wait gives the browser back its thread (Asyncify) and
//    sleeps until a key, the next frame or blink turn, or the deadline: nothing spins; a paced run's steps
//    wait for the next frame (defer_until), so that it wakes once a frame;
//  - offers each print (the printer channel is a file in the page's memory) as a PNG of its dots, and
//    downloads each screen Ctrl+S or F12 saves as the PNG kolventa-NNN.png;
//  - answers the page's test hook with the screen as the headless display's snapshots hold it.
#include "platform/browser/browser.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/escpdots.h"
#include "platform/frame.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/render.h"
#include "platform/screensave.h"
#include "platform/snapshot.h"
#include "platform/termpicture.h"

// The page's side (library.js).
extern "C" {
double kv_now();        // performance.now() since the page's start, ms
int kv_take_key();      // the next key the page typed, -1 when none (encoding below)
void kv_sleep(int ms);  // gives the thread back until a key comes or `ms` pass (-1: no limit)
void kv_present(const uint8_t* rgba, int width, int height, int first_row, int last_row);  // rows first..last
void kv_tone(int hz);
void kv_blocked(int blocked);  // for the test hook: the program waits for a key with nothing typed
char* kv_script_text();        // the ?keys= script (malloc'd UTF-8), or null
void kv_print(const uint8_t* dots, int width, int height);
// A saved screen offered as a download of that name: RGBA pixels and the pHYs figures of its shape.
void kv_save(const char* name, const uint8_t* rgba, int width, int height, uint32_t phys_x, uint32_t phys_y);
void kv_snap(const char* name, const char* json);
}

namespace platform {

namespace {

// Keys from the page: a character byte (0..255), 256 + an extended code, or 4096 + a Unicode character
// that code page 437 maps to a byte.
constexpr int page_extended = 256;
constexpr int page_unicode = 4096;

// At most one picture a frame (the page draws the newest at its next animation frame), and a computation
// that only polls gives the browser its thread as often.
constexpr int64_t frame_ms = 16;
// The printer channel: a file in the page's memory, ready as every file is.
constexpr const char* print_file = "/kolventa.prn";

// The display's state: the picture, the key script and the print offered last.
struct BrowserState {
  bool open = false;
  std::vector<uint32_t> picture;  // the text screen at its own size, 0xRRGGBB
  std::vector<uint32_t> rgba;     // the screen as the canvas takes it: bytes R, G, B, A of each pixel
  uint32_t palette[16]{};         // the colours as 0xRRGGBB
  uint32_t rgba_palette[16]{};    // and as the canvas's words
  bool in_wait_key = false;       // the program waits for a key (the script's untimed keys come then)
  int64_t next_yield_ms = 0;      // when a computation that only polls next gives the browser its thread
  KeyScript script;               // the page address's key script
  size_t next_key = 0;            // its next key
  int64_t last_typed_ms = 0;      // when its last key was typed (0: the start)
  long printed = 0;               // bytes of the printer file already offered
  std::string answer;             // the test hook's last answer
} state;

int64_t clock_now_ms() { return static_cast<int64_t>(kv_now()); }

// ---- Keys ----

void take_page_keys() {
  for (int v = kv_take_key(); v >= 0; v = kv_take_key()) {
    if (v >= page_unicode) {
      const int code = unicode_to_cp437(static_cast<char32_t>(v - page_unicode));
      if (code > 0) type_key(Key{static_cast<uint8_t>(code), 0});
    } else if (v >= page_extended) {
      type_key(Key{0, static_cast<uint8_t>(v - page_extended)});
    } else {
      type_key(Key{static_cast<uint8_t>(v), 0});
    }
  }
}

std::string page_snapshot_json();

void take_snaps(const std::vector<std::string>& names) {
  for (const std::string& name : names) kv_snap(name.c_str(), page_snapshot_json().c_str());
}

// The script's keys as the headless display types them: an untimed key when the program waits for a
// key with nothing typed ahead, a timed one (wait:MS) MS ms after the later of the last read and the key
// before it. After its last key the keyboard alone types.
int64_t script_due() {
  if (state.next_key >= state.script.keys.size()) return -1;
  const ScriptKey& key = state.script.keys[state.next_key];
  return key.timed ? std::max<int64_t>(last_read_ms(), state.last_typed_ms) + key.wait_ms : -1;
}

void type_script_key() {
  const ScriptKey& key = state.script.keys[state.next_key++];
  take_snaps(key.snaps);
  type_key(key.key);
  state.last_typed_ms = clock_now_ms();
  if (state.next_key == state.script.keys.size()) take_snaps(state.script.end_snaps);
}

void type_due_script_keys() {
  for (int64_t at = script_due(); at >= 0 && at <= clock_now_ms(); at = script_due()) type_script_key();
}

bool script_key_untimed() {
  return state.next_key < state.script.keys.size() && !state.script.keys[state.next_key].timed;
}

// ---- Picture ----

// 0xRRGGBB as the canvas's word (WebAssembly is little-endian: the bytes R, G, B, A in memory).
uint32_t canvas_word(uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// The frame step's frame for the page's canvas, the screen at its own size. A graphics frame sends only the rows
// that changed since the last one (the page keeps the others), made straight in the canvas's colours; a text
// frame, whose cursor and blink need no changed cell, sends the whole screen.
void present(const FrameChange& change) {
  if (change.graphics) {
    const bool whole = change.before == nullptr || change.redraw;
    const int first = whole ? 0 : change.changed.y0, last = whole ? change.height - 1 : change.changed.y1;
    if (last < first) return;
    state.rgba.resize(static_cast<size_t>(max_width) * change.height);
    const size_t from = static_cast<size_t>(first) * max_width;
    render_framebuffer(change.pixels + from, max_width, last - first + 1, state.rgba_palette, state.rgba.data() + from);
    kv_present(reinterpret_cast<const uint8_t*>(state.rgba.data()), max_width, change.height, first, last);
  } else {
    const size_t count = static_cast<size_t>(text_pixel_width) * text_pixel_height;
    state.picture.resize(count);
    state.rgba.resize(count);
    render_text(change.text, state.palette, state.picture.data());
    for (size_t i = 0; i < count; ++i) state.rgba[i] = canvas_word(state.picture[i]);
    kv_present(reinterpret_cast<const uint8_t*>(state.rgba.data()), text_pixel_width, text_pixel_height, 0,
               text_pixel_height - 1);
  }
}

// ---- Printing ----

// A print that has come to the printer file since the last one is offered as its dots.
void offer_new_print() {
  struct stat info {};
  if (::stat(print_file, &info) != 0 || info.st_size <= state.printed) return;
  FILE* file = std::fopen(print_file, "rb");
  if (!file) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size - state.printed));
  std::fseek(file, state.printed, SEEK_SET);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  state.printed += static_cast<long>(got);
  const PrintedDots page = escp_dots(bytes.data(), got);
  if (page.width > 0 && page.height > 0) kv_print(page.dots.data(), page.width, page.height);
}

// ---- Saved screens ----

// Ctrl+S and F12: the page has no folder to save in, so the picture is offered as a download under the
// name it has in every display (the page encodes it as PNG).
bool offer_saved_screen(const SavedScreen& screen) {
  const size_t count = static_cast<size_t>(screen.width) * screen.height;
  std::vector<uint32_t> rgba(count);
  for (size_t i = 0; i < count; ++i) rgba[i] = canvas_word(screen.pixels[i]);
  kv_save(screen.name, reinterpret_cast<const uint8_t*>(rgba.data()), screen.width, screen.height, screen.phys_x,
          screen.phys_y);
  return true;
}

// ---- Input and sleep (the frame step's hooks) ----

// Takes in the page's keys and the script's, after sleeping at most `sleep_ms` (-1: until a key comes).
// Every sleep gives the browser its thread; a computation that only polls (sleep 0) gives it once a frame,
// so that the page shows it and takes keys.
void take_input(int64_t sleep_ms) {
  const int64_t now = clock_now_ms();
  if (state.in_wait_key && !key_waiting() && script_key_untimed()) {
    type_script_key();
    sleep_ms = 0;
  }
  const int64_t due = script_due();
  if (due >= 0 && sleep_ms != 0) {
    const int64_t left = std::max<int64_t>(0, due - now);
    sleep_ms = sleep_ms < 0 ? left : std::min(sleep_ms, left);
  }
  if (sleep_ms != 0) {
    offer_new_print();
    const bool blocked = state.in_wait_key && !key_waiting();
    if (blocked) kv_blocked(1);
    kv_sleep(static_cast<int>(std::min<int64_t>(sleep_ms, 1 << 30)));
    if (blocked) kv_blocked(0);
    state.next_yield_ms = clock_now_ms() + frame_ms;
  } else if (now >= state.next_yield_ms) {
    kv_sleep(0);
    state.next_yield_ms = clock_now_ms() + frame_ms;
  }
  take_page_keys();
  type_due_script_keys();
}

bool page_open() { return state.open; }

class BrowserDisplay final : public Display {
 public:
  ~BrowserDisplay() override { shutdown(); }

  int64_t now_ms() override { return clock_now_ms(); }

  void wait_key() override {
    state.in_wait_key = true;
    frame_wait_key();
    state.in_wait_key = false;
  }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }

  void poll() override { frame_poll(); }

  // A paced run's steps wait for the next picture: the page wakes once a frame, not once a step.
  int64_t defer_until(int64_t due_ms) override { return frame_defer_ms(due_ms); }

  void tone(int hz) override { kv_tone(hz > 0 ? hz : 0); }

  void shutdown() override {
    if (!state.open) return;
    state.open = false;
    set_screen_save_sink(nullptr);
    kv_tone(0);
  }
};

// ---- The test hook ----

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Lines of a snapshot file as a JSON array of strings.
void append_lines(std::string& out, const std::string& lines) {
  out += '[';
  size_t start = 0;
  for (size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
    if (start) out += ',';
    append_quoted(out, std::string_view(lines).substr(start, end - start));
    start = end + 1;
  }
  out += ']';
}

// The screen as the headless display's snapshot files hold it: NAME.json's fields, and the lines of
// NAME.txt and NAME.attr or the colour numbers of NAME.png.
std::string page_snapshot_json() {
  const bool graphics = graphics_mode();
  const WindowCorners w = window_corners();
  std::string out = platform::snapshot_json(graphics, w.left + where_x(), w.top + where_y(),
                                            !graphics && cursor_shown(), clock_now_ms());
  while (!out.empty() && (out.back() == '\n' || out.back() == '}')) out.pop_back();
  if (graphics) {
    const int width = get_max_x() + 1, height = get_max_y() + 1;
    out += ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + ",\"pixels\":[";
    const uint8_t* pixels = framebuffer();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (x || y) out += ',';
        out += std::to_string(pixels[static_cast<size_t>(y) * max_width + x] & 15);
      }
    out += ']';
  } else {
    out += ",\"text\":";
    append_lines(out, screen_text_utf8(screen_block()));
    out += ",\"attr\":";
    append_lines(out, screen_attr_hex(screen_block()));
  }
  out += '}';
  return out;
}

}  // namespace

std::unique_ptr<Display> make_browser_display(std::string& error) {
  if (state.open) {
    error = "the page shows the program already";
    return nullptr;
  }
  state = BrowserState{};
  if (char* text = kv_script_text()) {
    const std::string script(text);
    std::free(text);
    if (!parse_key_script(script, state.script, error)) {
      error = "the key script of the page's address (?keys=): " + error;
      return nullptr;
    }
  }
  for (int c = 0; c < 16; ++c) {
    state.palette[c] = palette_rgb(c);
    state.rgba_palette[c] = canvas_word(state.palette[c]);
  }
  state.open = true;
  FrameOptions frames;
  frames.frame_ms = frame_ms;
  frames.draws_blink = true;  // no signals in a page: a sleep needs no limit
  frame_start(FrameHost{clock_now_ms, take_input, present, page_open}, frames);
  set_screen_save_sink(offer_saved_screen);
  init_console(mode_co80);
  return std::make_unique<BrowserDisplay>();
}

}  // namespace platform

// Calls the browser's C library lacks, failing here as on a system without them: no signals (so no stack
// for their handlers), no processes to start (the print spooler) and no memory files to hand them.
extern "C" int sigaltstack(const stack_t*, stack_t*) {
  errno = ENOSYS;
  return -1;
}
extern "C" int memfd_create(const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}

// The page's test hook: the screen now, as JSON (valid until the next call).
extern "C" const char* kolventa_snapshot() {
  platform::state.answer = platform::page_snapshot_json();
  return platform::state.answer.c_str();
}

// The texts of the 8x8 font found on the graphics screen, one line of JSON strings a text row
// (for the page's tests of a run: the panel's figures as shown).
extern "C" const char* kolventa_texts() {
  using namespace platform;
  std::string out = "[";
  if (graphics_mode()) {
    const std::vector<FoundGlyph> glyphs = find_glyphs(framebuffer(), max_width, get_max_y() + 1);
    std::string run;
    int run_y = -1, next_x = -1;
    auto flush = [&]() {
      if (run.empty()) return;
      if (out.size() > 1) out += ',';
      append_quoted(out, run);
      run.clear();
    };
    for (const FoundGlyph& g : glyphs) {
      if (g.y != run_y || g.x > next_x + 8) flush();
      else if (g.x > next_x) run += ' ';
      run += static_cast<char>(g.code);
      run_y = g.y;
      next_x = g.x + 8;
    }
    flush();
  }
  out += ']';
  platform::state.answer = out;
  return platform::state.answer.c_str();
}
