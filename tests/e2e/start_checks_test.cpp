// "Start" without a method or without values, and the help file found beside the program from any directory.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

using solver_e2e::Painter;
using solver_e2e::snap;

testsupport::Run run(const std::string& script) {
  return testsupport::run_kolventa(script, std::vector<std::string>{});
}

// The menu with "Start" highlighted and a message box over it (rows 21..23), "Esc - powrot" below.
testsupport::Screen start_message(int x1, int x2, int column, const char* message) {
  Painter p = solver_e2e::menu_over(solver_e2e::desktop("Esc - powrot", 35, {{35, 3}}), 4);
  p.fill(x1, 21, x2, 23, ' ', 0x4F).frame(x1, 21, x2, 23, false).text(column, 22, message);
  return p.screen;
}

struct StartCase {
  const char* keys;  // after the title, ending on "Start" in the menu
  bool method_missing;
};

TEST(StartChecks, StartNeedsAMethodAndTheValuesForm) {
  const std::vector<StartCase> cases = {
      {"Down Down Down Enter", true},                    // right after the title
      {"Down Enter J Down Down Enter", false},           // a method, the values form never opened
      {"Down Enter J Enter Esc Down Down Enter", true},  // Esc in the list drops the method chosen before
      {"Down Enter E Enter S Esc Down Down Enter", false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const testsupport::Run r = run(std::string("Enter ") + c.keys + " snap:msg Esc snap:menu Esc T");
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    if (c.method_missing) {
      EXPECT_TRUE(
          testsupport::same_screen(start_message(23, 57, 24, " NIE WYBRALES METODY NUMERYCZNEJ "), snap(r, "msg")));
    } else {
      EXPECT_TRUE(testsupport::same_screen(start_message(18, 61, 19, " NIE NADALES WARTOSCI PARAMETROM OBLICZEN "),
                                           snap(r, "msg")));
    }
    EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, snap(r, "menu")));
  }
}

TEST(StartChecks, HelpFileIsFoundBesideTheProgramFromAnotherDirectory) {
  testsupport::TempDir elsewhere;
  testsupport::RunOptions options;
  options.cwd = elsewhere.path();
  // "Informacje": help page 7, the program as a whole.
  const testsupport::Run r = testsupport::run_kolventa("Enter Enter snap:info Esc Esc T", options);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  const testsupport::Screen info = snap(r, "info");
  EXPECT_EQ(testsupport::screen_row(info, 22).find("Brak pliku"), std::string::npos);
  EXPECT_TRUE(solver_e2e::shows_help_page_one(info, 7));
  EXPECT_NE(testsupport::screen_row(info, 25).find("Esc - powrot   PgDn - strona nastepna"), std::string::npos);
}

}  // namespace
