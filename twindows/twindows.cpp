// The text-window library: display check at start-up, console reset, key read with the Alt+G sound switch, tones,
// cursor, PATH search.
#include "twindows/twindows.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace twindows {

namespace {

struct {
  int start_mode = platform::mode_co80;  // the display mode found by init_TWindows
  uint8_t base_attr = 0x17;              // attribute of the plain console for that mode
  bool sound_on = true;                  // tw_beep sounds; Alt+G in tw_get_key flips it
  uint8_t last_key = 0;                  // last key of tw_get_key, a..z upper-cased, 0 for an extended key
  uint16_t key_code = 0;                 // scan code * 256 + last_key
  bool cursor_visible = false;           // the last value given to tw_set_cursor
} state;

constexpr int tone_hz[2] = {586, 782};
constexpr int tone_ms = 50;
constexpr int pause_ms = 30;
constexpr size_t max_name = 79;
constexpr size_t max_dir = 67;

void sound_tones(int count) {
  for (int n = count; n >= 1; --n) {
    platform::sound(tone_hz[n % 2]);
    platform::delay_ms(tone_ms);
    platform::nosound();
  }
  platform::delay_ms(pause_ms);
}

uint8_t upper(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 'a' + 'A') : ch; }

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void init_TWindows() {
  const int m = platform::current_mode();
  if (m == platform::mode_bw40 || m == platform::mode_co40) {
    // A 40-column screen cannot hold the program: back to 80-column colour text, three tones, end.
    platform::set_text_mode(platform::mode_co80);
    sound_tones(3);
    platform::halt(0);
  }
  if (m == platform::mode_bw80 || m == platform::mode_mono) {
    state.base_attr = 0x07;
  } else if (m == platform::mode_co80) {
    state.base_attr = 0x17;
  } else {
    state.base_attr = 0;
  }
  state.last_key = 0;
  state.key_code = 0;
  state.sound_on = true;
  state.start_mode = m;
  platform::set_text_mode(m);
  platform::set_text_attr(state.base_attr);
  platform::clear_window();
  // Ctrl+Break: this keyboard delivers no break check during key waits, so there is none to turn
  // off; a Ctrl+C from the terminal reaches the exit procedure as a signal.
}

void reset_text_screen() {
  if (platform::graphics_mode()) platform::close_graph();
  platform::set_text_mode(state.start_mode);
  platform::set_text_attr(state.base_attr);
  platform::clear_window();
  tw_set_cursor(true);
}

void tw_get_key() {
  do {
    const uint8_t ch = platform::read_key();
    uint8_t scan = 0;
    if (ch == 0) scan = platform::read_key();
    state.last_key = upper(ch);
    state.key_code = static_cast<uint16_t>(scan * 256 + state.last_key);
  } while (platform::key_pressed());
  if (state.key_code == alt_g_code) state.sound_on = !state.sound_on;
}

void tw_beep(uint8_t count) {
  if (!state.sound_on || count == 0) return;
  sound_tones(count);
}

void tw_set_cursor(bool visible) {
  if (!visible) {
    platform::set_cursor_shape(0x20, 0x00);
  } else if (state.start_mode == platform::mode_mono) {
    platform::set_cursor_shape(12, 13);
  } else {
    platform::set_cursor_shape(6, 7);
  }
  state.cursor_visible = visible;
}

std::string search_path(std::string_view file_name, std::string_view path) {
  const std::string name(file_name);
  if (name.empty()) return "";
  std::vector<std::string> candidates{name};
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string dir(path.substr(start, end - start));
    // An empty entry names the current directory, which was tried first.
    if (!dir.empty()) {
      if (dir.back() != '/') dir += '/';
      candidates.push_back(dir + name);
    }
    start = end + 1;
  }
  for (const std::string& candidate : candidates) {
    if (!is_regular_file(candidate)) continue;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(candidate, ec).lexically_normal();
    if (!ec) return full.string();
  }
  return "";
}

std::string directory_on_path(std::string_view file_name, std::string_view path) {
  const std::string full = search_path(file_name, path);
  return full.empty() ? "" : directory_part(full);
}

std::string find_on_path(std::string_view file_name) {
  const char* env = std::getenv("PATH");
  const std::string path = std::string(env ? env : "").substr(0, max_name);
  const std::string dir = directory_on_path(file_name.substr(0, max_name), path);
  // A longer directory cut to 67 characters would name another directory: count it as not found.
  return dir.size() > max_dir ? "" : dir;
}

std::string directory_part(std::string_view full_path) {
  const size_t slash = full_path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // Without its final '/' the root directory would be the empty string, which means "not found".
  if (slash == 0) return "/";
  return std::string(full_path.substr(0, slash));
}

uint8_t tw_last_key() { return state.last_key; }
uint16_t tw_key_code() { return state.key_code; }
bool tw_sound_on() { return state.sound_on; }
uint8_t base_attr() { return state.base_attr; }
int tw_start_mode() { return state.start_mode; }
bool tw_cursor_visible() { return state.cursor_visible; }

}  // namespace twindows
