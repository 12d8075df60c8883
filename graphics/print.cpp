// The program's print command over the printer channel, with the message box for a printer that is not ready.
#include "graphics/print.h"

#include <string>

#include "graphics/keybars.h"
#include "platform/printer.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "twindows/twindows.h"

namespace graphics {

namespace {

// A key typed while the channel takes nothing: the keys waiting are read, and Esc ends the print.
bool esc_ends_print() {
  twindows::tw_get_key();
  return twindows::tw_last_key() == 27;
}

int write_to_printer(void*, const uint8_t* data, size_t size) {
  return platform::printer_write(data, size, esc_ends_print);
}

struct {
  TextFile printer = make_text_file(write_to_printer, nullptr);  // the printer channel as a text file
} state;

}  // namespace

void init_printer(std::string_view path) {
  platform::open_printer(path.empty() ? std::string(platform::default_printer_path) : std::string(path));
  state.printer = make_text_file(write_to_printer, nullptr);
}

TextFile& printer_file() { return state.printer; }

void show_printer_trouble() { graph_message(" AWARIA DRUKARKI ? "); }

bool print_graphics(int variant) {
  bool taken = true;
  if (textui::printer_ready() == textui::printer_is_ready) {
    if (variant > 0) graph_keys(7, false);
    platform::printer_begin_page();
    hardcopy(state.printer, 0);
    taken = platform::printer_end_page(!print_cancelled() && print_result() == 0) == 0;
    if (variant > 0) graph_keys(variant, false);
  } else {
    show_printer_trouble();
  }
  textui::set_last_key('.');
  return taken;
}

}  // namespace graphics
