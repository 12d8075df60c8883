// The set-up of the benches of the step loop on the headless display: the display with an empty key script (no key
// ever comes, the clock stands still) and graphics at 640x350, and the values of an unpaced run that only the number
// of steps ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/graph.h"
#include "platform/headless.h"
#include "solver/driver.h"

namespace bench {

// The headless display in a fresh directory made from `dir_template` (ending in XXXXXX), graphics open. Returns the
// directory, or "" (after saying why on standard error, after `who`) when the display cannot be made.
inline std::string open_headless(std::string dir_template, const char* who) {
  if (!mkdtemp(dir_template.data())) return "";
  const std::string dir = dir_template;
  const std::string keys = dir + "/keys.txt";
  if (FILE* f = std::fopen(keys.c_str(), "w")) std::fclose(f);
  platform::HeadlessOptions options;
  options.keys_path = keys;
  options.snap_dir = dir;
  std::string error;
  auto display = platform::make_headless_display(options, error);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", who, error.c_str());
    return "";
  }
  platform::set_display(std::move(display));
  int driver = platform::adapter_detect, mode = 0;
  platform::init_graph(driver, mode, "");
  platform::set_graph_mode(platform::vga_med);
  return dir;
}

// Graphics closed and the display's directory removed.
inline void close_headless(const std::string& dir) {
  platform::close_graph();
  std::remove((dir + "/keys.txt").c_str());
  std::remove((dir + "/sound.log").c_str());
  rmdir(dir.c_str());
}

// The driver's values for an unpaced run of `method` with step `h`, drawn in lines, that only the number of steps
// ends (Tmax far beyond them).
inline void endless_run_values(int method, long double h) {
  solver::DriverState& d = solver::driver_state();
  d = solver::DriverState{};
  d.method = method;
  d.Omega = 1;
  d.h = h;
  d.Tmax = 1e12L;
  d.values_missing = false;
  d.line_mode = true;
}

}  // namespace bench
