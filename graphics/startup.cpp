// The graphics start-up of a run: the adapter's driver file found, VPorts started, the full-screen viewport opened.
#include "graphics/startup.h"

#include <cstdlib>

#include "graphics/keybars.h"
#include "platform/graph.h"
#include "textui/exits.h"
#include "textui/settings.h"
#include "twindows/twindows.h"

namespace graphics {

namespace {

struct {
  bool first_start = true;               // the next start_graphics is the first: it fills in the key-bar settings
  int background_setting = 0;            // background handed to VPorts on every start: black
  ViewportRec* main_viewport = nullptr;  // the full-screen viewport of the last start
} state;

constexpr size_t max_dir = 67;

// How the exit path closes a run's graphics. VPorts reports a close without a start as misuse and ends
// the program, which inside the exit handler would end it at once: a run whose VPorts has already gone
// (its own message routine closed it) needs no closing.
void close_for_exit() {
  if (vports_ready()) close_VPorts();
}

}  // namespace

void init_graphics_startup() {
  state.first_start = true;
  state.main_viewport = nullptr;
  textui::set_graphics_close(close_for_exit);
}

std::string_view driver_file(int adapter) {
  switch (adapter) {
    case 1:
    case 2: return "CGA.BGI";
    case 3:
    case 4:
    case 5:
    case 9: return "EGAVGA.BGI";
    case 7: return "HERC.BGI";
    case 8: return "ATT.BGI";
    case 10: return "PC3270.BGI";
    default: return "";
  }
}

std::string driver_search(std::string_view file_name) {
  const char* env = std::getenv("PATH");
  std::string dir = twindows::directory_on_path(file_name, env ? env : "");
  if (dir.empty()) return "";
  // With its final '/' ("/" for the root directory stays as it is).
  if (dir != "/") dir += '/';
  // Cut to 67 characters the directory would be another one: count it as not found.
  return dir.size() > max_dir ? "" : dir;
}

void start_graphics() {
  int driver = 0, mode = 0;
  platform::detect_graph(driver, mode);
  std::string dir = driver_search(driver_file(driver));
  if (dir.empty()) dir = textui::fallback_dir();
  init_VPorts(platform::adapter_detect, 0, dir);
  set_default_background(state.background_setting);
  open_full_viewport(state.main_viewport, 0, "", "");
  textui::set_graphics_active(true);
  if (state.first_start) {
    const int max_x = platform::get_max_x(), max_y = platform::get_max_y();
    platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
    init_graph_keys(max_x, max_y, textui::mono_display(), graph_mode());
    state.first_start = false;
  }
}

ViewportRec* main_viewport() { return state.main_viewport; }
int background_setting() { return state.background_setting; }
bool first_start() { return state.first_start; }

}  // namespace graphics
