// Leaving graphics, the final clean-up and the exit handler.
#include "textui/exits.h"

#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "textui/box.h"
#include "textui/failures.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace textui {

namespace {

// Whether a graphics run is on screen, and how it is closed.
struct {
  bool graphics_active = false;        // set by the graphics start-up, cleared by leave_graphics
  void (*graphics_close)() = nullptr;  // registered by the graphics toolkit's start-up
} exits;

constexpr const char* report_line = "Poinformuj o tym bledzie autorow systemu.";

void close_graphics() {
  if (exits.graphics_close) exits.graphics_close();
}

}  // namespace

bool graphics_active() { return exits.graphics_active; }
void set_graphics_active(bool active) { exits.graphics_active = active; }
void set_graphics_close(void (*close)()) { exits.graphics_close = close; }

void leave_graphics() {
  if (exits.graphics_active) close_graphics();
  // The base screen is on the stack whenever a run is; an empty stack has nothing to show again.
  if (saved_screens() > 0) refresh_screen();
  exits.graphics_active = false;
}

void final_cleanup() {
  if (exits.graphics_active) {
    close_graphics();
    exits.graphics_active = false;
  }
  platform::set_text_mode(video_mode());
  if (saved_screens() > 0) pop_all_screens();
  set_cursor(true);
  platform::clear_window();
}

const char* exit_message(int code) {
  switch (code) {
    case 0: return nullptr;
    case 152: return " stacja? ";
    case 200: return "Dzielenie przez zero.";
    case 202: return "Wyczerpano pojemnosc stosu programu.";
    case 203: return "Brak pamieci.";
    case 205: return "Nadmiar zmiennopozycyjny.";
    case 207: return "Niewlasciwa wartosc argumentu funkcji.";
    case 255: return "Bezwarunkowe przerwanie pracy programu - uzyto Ctrl_Break";
    default: break;
  }
  if (code == 201 || code == 204 || code == 206 || (code >= 208 && code <= 254)) return "Blad fatalny!";
  return "Blad operacji na pliku.";
}

void exit_handler(int code) {
  if (code == 0) return;
  if (code == 152) {
    message_box(exit_message(152));
    return;  // the status stays 152 and the screen as it is
  }
  const std::string message = exit_message(code);
  if (exits.graphics_active) {
    leave_graphics();
    if (saved_screens() > 0) pop_screen();
    set_cursor(false);
  }
  if (code == 255) {
    draw_box({.title = message, .subtitle = "", .colors = alert_colors(), .x1 = 10, .x2 = 70, .y1 = 21, .y2 = 23});
  } else {
    draw_box(
        {.title = message, .subtitle = report_line, .colors = alert_colors(), .x1 = 3, .x2 = 78, .y1 = 2, .y2 = 5});
  }
  if (platform::has_display()) platform::display().error_box_shown(exit_message(code), code == 255 ? "" : report_line);
  show_keys(13);
  get_key();
  pop_all_screens();
  platform::restore_startup_attr();
  platform::clear_window();
  set_cursor(true);
  platform::set_exit_status(0);
}

void init_exits() {
  platform::set_exit_proc(exit_handler);
  install_failure_handlers();
}

void reset_exits() {
  exits.graphics_active = false;
  compute_fallback_dir();
}

}  // namespace textui
