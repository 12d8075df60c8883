// The program's print command over the printer channel, with the message box for a printer that is not ready.
#include "graphics/print.h"

#include <string>

#include "graphics/keybars.h"
#include "platform/printer.h"
#include "textui/hints.h"
#include "textui/keys.h"

namespace graphics {

namespace {

int write_to_printer(void*, const uint8_t* data, size_t size) { return platform::printer_write(data, size); }

struct {
  TextFile printer = make_text_file(write_to_printer, nullptr);  // the printer channel as a text file
} state;

}  // namespace

void init_printer(std::string_view path) {
  platform::open_printer(path.empty() ? std::string(platform::default_printer_path) : std::string(path));
  state.printer = make_text_file(write_to_printer, nullptr);
}

TextFile& printer_file() { return state.printer; }

void print_graphics(int variant) {
  if (textui::printer_ready() == textui::printer_is_ready) {
    if (variant > 0) graph_keys(7, false);
    hardcopy(state.printer, 0);
    if (variant > 0) graph_keys(variant, false);
  } else {
    graph_message(" AWARIA DRUKARKI ? ");
  }
  textui::set_last_key('.');
}

}  // namespace graphics
