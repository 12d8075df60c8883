// The terminal display: the whole program in a text terminal (over ssh too), the graphics screen as a picture.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace platform {

struct TerminalOptions {
  int in_fd = 0;   // where the keys come from (a terminal)
  int out_fd = 1;  // where the screens go (the same terminal)
};

// True when standard input and standard output are both a terminal.
bool terminal_available();

// True when `path` names the terminal the program runs in: /dev/tty, or the device of its standard
// input, output or error. Such a printer channel would mix printer bytes into the screens and change
// the terminal's settings under the display.
bool is_program_terminal(const std::string& path);

// Puts the terminal into raw mode on its alternate screen, the console in mode 3. On failure returns
// null and puts a one-line message in `error`. One terminal display at a time.
std::unique_ptr<Display> make_terminal_display(const TerminalOptions& options, std::string& error);

}  // namespace platform
