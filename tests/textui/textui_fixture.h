// Shared helpers of the text toolkit's tests: a fresh toolkit on the headless display, expected screens.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "solver/startup.h"
#include "tests/support/headless_run.h"
#include "tests/support/painter.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/settings.h"

namespace textui_test {

// A headless display with `script`, and every module started as the program starts them.
class ToolkitTest : public testsupport::HeadlessTest {
 protected:
  void start_toolkit(std::string_view script = "", int mode = 3, std::vector<const char*> args = {}) {
    start(script, mode);
    args.insert(args.begin(), "kolventa");
    solver::start_modules(static_cast<int>(args.size()), args.data(), testsupport::no_printer);
  }
  // The exit handler as the program registers it (without the process-wide failure handlers).
  void register_exit_handler() { platform::set_exit_proc(textui::exit_handler); }
};

using testsupport::read_snap;

using testsupport::Painter;

// What the console shows when the process ends, written by an exit hook in a death test's child.
struct FinalState {
  testsupport::Screen screen;
  bool cursor_shown = false;
  uint8_t attr = 0;
  bool read = false;  // the child wrote it
};

// In a death test's child: when the process ends (after the exit handler and the display's shutdown),
// write the console's cells, cursor visibility and attribute to `path`.
inline void keep_final_state(const std::string& path) {
  static std::string target;
  target = path;
  std::atexit([] {
    if (std::FILE* f = std::fopen(target.c_str(), "wb")) {
      std::fwrite(platform::screen_block(), 1, platform::screen_bytes, f);
      const uint8_t tail[2] = {static_cast<uint8_t>(platform::cursor_shown()), platform::text_attr()};
      std::fwrite(tail, 1, 2, f);
      std::fclose(f);
    }
  });
}

inline FinalState read_final_state(const std::string& path) {
  FinalState state;
  const std::string bytes = testsupport::read_file(path);
  if (bytes.size() != platform::screen_bytes + 2) return state;
  std::copy(bytes.begin(), bytes.begin() + platform::screen_bytes, state.screen.cells.begin());
  state.cursor_shown = bytes[platform::screen_bytes] != 0;
  state.attr = static_cast<uint8_t>(bytes[platform::screen_bytes + 1]);
  state.read = true;
  return state;
}

inline testsupport::Screen blank_screen(uint8_t attr = 0x07) { return testsupport::screen_from_rows({}, attr); }

}  // namespace textui_test
