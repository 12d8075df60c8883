// The program's print command: the graphics screen to the printer channel in mode 0, or a message when the printer is
// not ready.
#pragma once

#include <string_view>

#include "graphics/vports.h"

namespace graphics {

// The printer channel's start-up: opens `path` (empty: /dev/lp0) once for raw output. When it cannot
// be opened the program still runs and the printer reads "off line".
void init_printer(std::string_view path);

// The printer channel as a text file: every byte passes unchanged, failures come back as result codes.
TextFile& printer_file();

// Prints the screen when printer_ready is 1 (variant > 0: the bar "Esc - koniec drukowania" during the
// print and the bar of `variant` after it); otherwise the message " AWARIA DRUKARKI ? " until Esc.
// last_key is '.' afterwards.
void print_graphics(int variant);

}  // namespace graphics
