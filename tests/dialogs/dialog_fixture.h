// Shared set-up of the dialogs' tests: a fresh headless display, the toolkit started, the dialogs reset.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialogs.h"
#include "platform/console.h"
#include "solver/startup.h"
#include "tests/support/headless_run.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace dialogtest {

class DialogTest : public testsupport::HeadlessTest {
 protected:
  // A display with `script`, the toolkit in the colour scheme (or the monochrome one with mono),
  // every module at its start state, the blank screen saved as the base screen the dialogs return to.
  void begin(std::string_view script, bool mono = false) {
    start(script, 3);
    const char* argv[] = {"kolventa", mono ? "/m" : "/c"};
    solver::start_modules(2, argv, testsupport::no_printer);
    // The dialogs are drawn over a blank screen in 0x07, not the text windows' start screen.
    platform::set_text_attr(0x07);
    platform::clear_window();
    textui::push_screen();
  }

  // A snapshot the key script took while the program waited.
  static testsupport::Screen snap(const std::string& name) { return testsupport::read_snap(name); }
  testsupport::SnapInfo snap_info(const std::string& name) {
    testsupport::SnapInfo info;
    std::string error;
    if (!testsupport::read_snap_info_file(testsupport::headless_dir() + "/" + name + ".json", info, error)) {
      ADD_FAILURE() << "snapshot " << name << ": " << error;
    }
    return info;
  }

  // The frequencies of the tones sounded so far, in order.
  static std::vector<int> tones() {
    std::vector<int> started;
    for (const testsupport::SoundEvent& event : testsupport::sound_events()) {
      if (event.hz > 0) started.push_back(event.hz);
    }
    return started;
  }
};

// The text of `length` cells of a row, from a 1-based column.
inline std::string cells_text(const testsupport::Screen& screen, int column, int row, int length) {
  return testsupport::screen_row(screen, row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}

// True when every one of `length` cells from (column, row) has attribute `attr`.
inline ::testing::AssertionResult cells_attr(const testsupport::Screen& screen, int column, int row, int length,
                                             uint8_t attr) {
  for (int c = column; c < column + length; ++c) {
    uint8_t actual = testsupport::cell_attr(screen, c, row);
    if (actual != attr) {
      return ::testing::AssertionFailure() << "cell (" << c << ", " << row << ") has attribute 0x" << std::hex
                                           << int(actual) << ", expected 0x" << int(attr);
    }
  }
  return ::testing::AssertionSuccess();
}

inline constexpr int bell_hz = platform::bell_hz;
inline const std::vector<int> five_tones = {782, 586, 782, 586, 782};

}  // namespace dialogtest
