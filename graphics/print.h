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

// The answer to a printer that is not ready or did not take a print: " AWARIA DRUKARKI ? " until Esc.
void show_printer_trouble();

// Prints the screen when printer_ready is 1 (variant > 0: the bar "Esc - koniec drukowania" during the
// print and the bar of `variant` after it); otherwise show_printer_trouble. last_key is '.' afterwards.
// False when the print was made but the printer did not take it (a page printer: the spooler refused the
// job, or the picture could not be written): nothing is shown for it here, so that the caller answers with
// show_printer_trouble once its screen looks as before the print; the screen is left as it was, and D
// again prints it anew.
bool print_graphics(int variant);

}  // namespace graphics
