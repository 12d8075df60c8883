// The command line: options, the choice of display, and the start of the program on it.
#pragma once

#include <string>

namespace solver {

struct Options {
  bool headless = false;
  bool window = false;
  std::string keys_path;       // --keys FILE
  std::string snap_dir = ".";  // --snap-dir DIR
  std::string printer_path;    // --printer PATH (empty: the first parallel printer)
  int pace = 200;              // --pace N: steps a run makes per second; 0 as fast as the machine goes
  std::string trace_path;      // --trace FILE: every run's points appended to FILE (empty: none)
};

// The options in force (read by the run loop and the printer channel's start-up).
const Options& options();

// Parses the command line, opens the display and runs the program; returns the exit status when the
// program ends before it starts (bad options, --help, --version, no display).
int program_main(int argc, char** argv);

}  // namespace solver
