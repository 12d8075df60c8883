// The browser display: the text and graphics screens on the page's canvas, keys, tones and time from the browser.
//
// Implements platform::Display for a web page (compiled to WebAssembly, page side in library.js and shell.html):
//  - presents the core's cell block (9-dot VGA cells, blinking cursor and attributes) or its framebuffer as
//    a picture at its own size; the page scales it sharply into the largest 4:3 box and draws it at most
//    once an animation frame;
//  - types the page's keys (mapped there from KeyboardEvent) into the keyboard buffer, after the page
//    address's key script (?keys=), which is typed as the headless display types it;
//  - sounds tones as square waves through Web Audio (the page starts it at the first key or click);
//  - keeps the clock from performance.now(); every wait gives the browser back its thread (Asyncify) and
//    sleeps until a key, the next frame or blink turn, or the deadline: nothing spins;
//  - offers each print (the printer channel is a file in the page's memory) as a PNG of its dots;
//  - answers the page's test hook with the screen as the headless display's snapshots hold it.
#include "platform/browser/browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/escpdots.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/render.h"
#include "platform/snapshot.h"
#include "platform/termpicture.h"

// The page's side (library.js).
extern "C" {
double kv_now();                   // performance.now() since the page's start, ms
int kv_take_key();                 // the next key the page typed, -1 when none (encoding below)
void kv_sleep(int ms);             // gives the thread back until a key comes or `ms` pass (-1: no limit)
void kv_present(const uint8_t* rgba, int width, int height);
void kv_tone(int hz);
void kv_blocked(int blocked);      // for the test hook: the program waits for a key with nothing typed
char* kv_script_text();            // the ?keys= script (malloc'd UTF-8), or null
void kv_print(const uint8_t* dots, int width, int height);
void kv_snap(const char* name, const char* json);
}

namespace platform {

namespace {

// Keys from the page: a character byte (0..255), 256 + an extended code, or 4096 + a Unicode character
// that code page 437 maps to a byte.
constexpr int page_extended = 256;
constexpr int page_unicode = 4096;

// Cursor and attribute blink, as a VGA's: the cursor turns every quarter second, bit 7 every half second.
constexpr int64_t cursor_half_ms = 250;
constexpr int64_t attr_blink_half_ms = 500;
// At most one picture a frame (the page draws the newest at its next animation frame).
constexpr int64_t frame_ms = 16;
// The printer channel: a file in the page's memory, ready as every file is.
constexpr const char* print_file = "/kolventa.prn";

// What the page last showed, to tell whether a new picture is needed.
struct Shown {
  bool valid = false;             // false: draw anew at the next chance
  bool graphics = false;          // the graphics screen
  int height = 0;                 // framebuffer rows (graphics)
  std::vector<uint8_t> pixels;    // framebuffer copy (graphics)
  uint8_t cells[screen_bytes]{};  // cell block copy (text)
  TextView view{};                // cursor, mode and blink phases the text was drawn with (cells excepted)
};

// The display's state: the picture, the frame timing, the key script and the print offered last.
struct BrowserState {
  bool open = false;
  std::vector<uint32_t> picture;  // the screen at its own size, 0xRRGGBB
  std::vector<uint8_t> rgba;      // the same as the canvas takes it
  uint32_t palette[16]{};
  Shown shown;
  int64_t next_frame_ms = 0;      // the earliest clock for the next picture
  bool frame_pending = false;     // the screen changed while it was too early to show it
  int64_t next_poll_yield_ms = 0; // when a computation that only polls next gives the browser its thread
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

void take_input() {
  take_page_keys();
  type_due_script_keys();
}

// ---- Picture ----

// The text screen as the core holds it now, with the blink phases of the clock `now`.
TextView current_text_view(int64_t now) {
  TextView view{};
  view.cells = screen_block();
  view.row_bytes = text_cols * 2;
  view.columns = screen_columns();
  view.mono = current_mode() == mode_mono;
  view.blink_visible = (now / attr_blink_half_ms) % 2 == 0;
  const WindowCorners corners = window_corners();
  view.cursor_column = corners.left + where_x() - 1;
  view.cursor_row = corners.top + where_y() - 1;
  view.cursor_start = cursor_start_line();
  view.cursor_end = cursor_end_line();
  view.cursor_visible = cursor_shown() && (now / cursor_half_ms) % 2 == 0;
  return view;
}

bool any_blinking_cell(const uint8_t* cells) {
  for (int i = 1; i < screen_bytes; i += 2)
    if (cells[i] & 0x80) return true;
  return false;
}

bool text_changed(const TextView& view) {
  const Shown& s = state.shown;
  if (!s.valid || s.graphics) return true;
  if (std::memcmp(s.cells, view.cells, screen_bytes) != 0) return true;
  const TextView& old = s.view;
  if (old.columns != view.columns || old.mono != view.mono || old.cursor_visible != view.cursor_visible)
    return true;
  if (view.cursor_visible &&
      (old.cursor_column != view.cursor_column || old.cursor_row != view.cursor_row ||
       old.cursor_start != view.cursor_start || old.cursor_end != view.cursor_end))
    return true;
  return old.blink_visible != view.blink_visible && any_blinking_cell(view.cells);
}

bool graphics_changed(const uint8_t* pixels, int height) {
  const Shown& s = state.shown;
  if (!s.valid || !s.graphics || s.height != height) return true;
  return std::memcmp(s.pixels.data(), pixels, static_cast<size_t>(max_width) * height) != 0;
}

void send_picture(int width, int height) {
  state.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < state.picture.size(); ++i) {
    const uint32_t c = state.picture[i];
    state.rgba[i * 4] = static_cast<uint8_t>(c >> 16);
    state.rgba[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
    state.rgba[i * 4 + 2] = static_cast<uint8_t>(c);
    state.rgba[i * 4 + 3] = 255;
  }
  kv_present(state.rgba.data(), width, height);
}

// Shows the core's screen if it changed since it was last shown, at most once a frame; a change that
// comes too early is remembered and shown when the frame is due.
void refresh() {
  const int64_t now = clock_now_ms();
  const bool changed = graphics_mode() ? graphics_changed(framebuffer(), get_max_y() + 1)
                                       : text_changed(current_text_view(now));
  if (!changed) {
    state.frame_pending = false;
    return;
  }
  if (now < state.next_frame_ms) {
    state.frame_pending = true;
    return;
  }
  state.frame_pending = false;
  state.next_frame_ms = now + frame_ms;
  Shown& s = state.shown;
  if (graphics_mode()) {
    const int height = std::clamp(get_max_y() + 1, 1, max_height);
    const uint8_t* pixels = framebuffer();
    s.pixels.assign(pixels, pixels + static_cast<size_t>(max_width) * height);
    s.graphics = true;
    s.height = height;
    state.picture.resize(static_cast<size_t>(max_width) * height);
    render_framebuffer(pixels, max_width, height, state.palette, state.picture.data());
    send_picture(max_width, height);
  } else {
    const TextView view = current_text_view(now);
    std::memcpy(s.cells, view.cells, screen_bytes);
    s.view = view;
    s.graphics = false;
    state.picture.resize(static_cast<size_t>(text_pixel_width) * text_pixel_height);
    render_text(view, state.palette, state.picture.data());
    send_picture(text_pixel_width, text_pixel_height);
  }
  s.valid = true;
}

// How long a wait may sleep before the picture needs a look (the pending frame, the next blink turn);
// -1 when nothing on the screen changes by itself.
int64_t picture_wait_ms() {
  const int64_t now = clock_now_ms();
  int64_t until = -1;
  auto sooner = [&](int64_t at) { until = until < 0 ? at : std::min(until, at); };
  if (state.frame_pending) sooner(state.next_frame_ms);
  if (!graphics_mode()) {
    if (cursor_shown()) sooner((now / cursor_half_ms + 1) * cursor_half_ms);
    if (any_blinking_cell(screen_block())) sooner((now / attr_blink_half_ms + 1) * attr_blink_half_ms);
  }
  return until < 0 ? -1 : std::max<int64_t>(0, until - now);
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

// ---- Waits ----

// Sleeps until the clock reaches `deadline` (-1: no limit), a key comes, or the picture needs a look.
void sleep_until(int64_t deadline) {
  int64_t ms = picture_wait_ms();
  const int64_t due = script_due();
  if (due >= 0) deadline = deadline < 0 ? due : std::min(deadline, due);
  if (deadline >= 0) {
    const int64_t left = std::max<int64_t>(0, deadline - clock_now_ms());
    ms = ms < 0 ? left : std::min(ms, left);
  }
  kv_sleep(static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
  state.next_poll_yield_ms = clock_now_ms() + frame_ms;
}

class BrowserDisplay final : public Display {
 public:
  ~BrowserDisplay() override { shutdown(); }

  int64_t now_ms() override { return clock_now_ms(); }

  void wait_key() override {
    take_input();
    offer_new_print();
    while (!key_waiting()) {
      if (script_key_untimed()) {
        type_script_key();
        break;
      }
      refresh();
      kv_blocked(1);
      sleep_until(-1);
      kv_blocked(0);
      take_input();
    }
    refresh();
  }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override {
    take_input();
    offer_new_print();
    for (;;) {
      if (stop_on_key && key_waiting()) break;
      refresh();
      if (clock_now_ms() >= deadline_ms) break;
      sleep_until(deadline_ms);
      take_input();
    }
    refresh();
  }

  // A computation that only polls (an unpaced run) gives the browser its thread once a frame, so that the
  // page shows it and takes keys.
  void poll() override {
    const int64_t now = clock_now_ms();
    if (now >= state.next_poll_yield_ms) {
      refresh();
      kv_sleep(0);
      state.next_poll_yield_ms = clock_now_ms() + frame_ms;
    }
    take_input();
  }

  void tone(int hz) override { kv_tone(hz > 0 ? hz : 0); }

  void shutdown() override {
    if (!state.open) return;
    state.open = false;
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
  for (int c = 0; c < 16; ++c) state.palette[c] = palette_rgb(c);
  state.open = true;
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
