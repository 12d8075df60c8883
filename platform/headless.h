// The headless display: keys from a script, a virtual clock, screens written on request.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace platform {

struct HeadlessOptions {
  std::string keys_path;       // the key script; "-" reads standard input
  std::string snap_dir = ".";  // where snapshots and sound.log are written
  int start_mode = 3;          // text mode the console starts in (tests use 7, 0 and 1 too)
};

// Reads and checks the script and the snapshot directory. On failure returns null and puts a
// one-line message in `error` (the program then ends with status 2 before anything starts).
std::unique_ptr<Display> make_headless_display(const HeadlessOptions& options, std::string& error);

}  // namespace platform
