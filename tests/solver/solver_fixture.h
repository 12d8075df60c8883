// Shared set-up of the solver's in-process tests: the modules started as the program starts them, on the headless
// display.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/help.h"
#include "solver/driver.h"
#include "solver/startup.h"
#include "solver/title_menu.h"
#include "tests/support/headless_run.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace solver_test {

// A headless display with `script`; every module started as the program starts them; the shaded desktop saved as the
// base screen, as after the title screen.
class SolverTest : public testsupport::HeadlessTest {
 protected:
  void start_solver(std::string_view script, std::vector<const char*> args = {}) {
    start(script);
    args.insert(args.begin(), "kolventa");
    solver::start_modules(static_cast<int>(args.size()), args.data(), testsupport::no_printer);
    dialogs::set_help_file_name(KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP");
    solver::fill_background();
    textui::push_screen();
  }
};

using testsupport::read_snap;

// `length` characters of a row from `column` (1-based).
inline std::string text_at(const testsupport::Screen& s, int column, int row, size_t length) {
  return testsupport::screen_row(s, row).substr(static_cast<size_t>(column - 1), length);
}

// The text of a message box (rows 21..23, centred on column 40) as it stands on row 22.
inline std::string message_on(const testsupport::Screen& s, std::string_view message) {
  const int length = static_cast<int>(message.size());
  int x1 = 40 - (length + 1) / 2;
  const int x2 = 40 + (length + 1) / 2;
  if (x2 - x1 - 1 < length) x1 -= 1;  // an even length widens the box by one column on the left
  const int column = (x1 + x2 - length + 2) / 2;
  return text_at(s, column, 22, message.size());
}

// The topic of data/KOLVENTA.HLP whose first page the help viewer shows on `s`, 0 when none does.
inline int help_topic_shown(const testsupport::Screen& s) {
  const std::string file = testsupport::read_file(KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP");
  for (int topic = 1; topic <= 18; ++topic) {
    const std::vector<std::string> lines = dialogs::read_help_topic(file, topic).lines;
    const int m = std::min<int>(dialogs::help_page_lines, static_cast<int>(lines.size()));
    if (m == 0) continue;
    const int top = 12 - (m + 1) / 2;  // the page's lines stand from column 11 on rows top + 1 ..
    bool all = true;
    for (int i = 1; i <= m && all; ++i) {
      const std::string& line = lines[static_cast<size_t>(i - 1)];
      all = text_at(s, 11, top + i, line.size()) == line;
    }
    if (all) return topic;
  }
  return 0;
}

}  // namespace solver_test
