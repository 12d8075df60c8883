// The start-up order of the program's modules, opened once by the program and by every test fixture.
#pragma once

#include <string_view>

namespace solver {

// Every module of the program back to its start state, each after those it reads: the toolkit's
// settings (the monochrome switch comes from argv), its keys, hints and exit state, the text windows
// (display check, console reset), the printer channel (`printer_path`, empty: /dev/lp0), the graphics
// start-up (which registers the exit path's close), the dialogs, the title and menu, the run's panel and
// the driver state. The display must be open. The process-wide exit hooks are not part of it: the
// program installs them with textui::init_exits after this.
void start_modules(int argc, const char* const* argv, std::string_view printer_path = "");

}  // namespace solver
