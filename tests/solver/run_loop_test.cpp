// start_run's loop of runs: N in a run goes through the dialogs into the next run at the same call depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/driver.h"
#include "solver/selection.h"
#include "tests/solver/solver_fixture.h"

namespace {

using solver_test::read_snap;

// A stand-in for the graphics run: it records its frame and answers N (new values) the first
// `n_presses` times, either by returning with from_run set or by entering the dialogs itself.
struct FakeRuns {
  int n_presses = 0;
  bool enters_dialogs = false;
  int calls = 0;
  std::vector<void*> frames;
} fake;

void fake_run() {
  fake.frames.push_back(__builtin_frame_address(0));
  ++fake.calls;
  if (fake.calls > fake.n_presses) return;  // Esc: back to the menu
  solver::driver_state().from_run = true;
  if (fake.enters_dialogs) solver::method_chosen();
}

class RunLoop : public solver_test::SolverTest {
 protected:
  void TearDown() override { solver::set_run_entry(nullptr); }
  void start_runs(const std::string& script, int method, int n_presses, bool enters_dialogs) {
    start_solver(script);
    fake = FakeRuns{};
    fake.n_presses = n_presses;
    fake.enters_dialogs = enters_dialogs;
    solver::set_run_entry(fake_run);
    solver::DriverState& s = solver::driver_state();
    s.method = method;
    s.values_missing = false;
  }
};

TEST_F(RunLoop, ManyNewValuesInARowKeepTheCallDepth) {
  for (const bool enters_dialogs : {false, true}) {
    SCOPED_TRACE(enters_dialogs ? "the run enters the dialogs" : "the run returns with from_run");
    std::string script;
    for (int i = 0; i < 6; ++i) script += "Esc Enter ";  // values form, drawing question
    start_runs(script, 1, 6, enters_dialogs);
    solver::start_run();
    EXPECT_EQ(fake.calls, 7);
    for (size_t i = 1; i < fake.frames.size(); ++i) EXPECT_EQ(fake.frames[i], fake.frames[0]) << "run " << i + 1;
    EXPECT_FALSE(solver::driver_state().from_run);
    EXPECT_TRUE(solver::driver_state().line_mode);
  }
}

TEST_F(RunLoop, DialogsAfterARunStandLowerAndStartTheNextRun) {
  // Method 3: the form for P (Esc keeps 1), then the values form at column 35, row 10 under it, then the
  // question at column 40, row 18; Down Enter answers "Piksle".
  start_runs("Esc snap:values Esc snap:question Down Enter", 3, 1, false);
  solver::start_run();
  EXPECT_EQ(fake.calls, 2);
  EXPECT_FALSE(solver::driver_state().line_mode);
  const testsupport::Screen values = read_snap("values");
  EXPECT_NE(testsupport::screen_row(values, 5).find(" Warunkiem stabilnosci metody jest spelnienie warunku "),
            std::string::npos) << "the form for P stays above";
  EXPECT_NE(testsupport::screen_row(values, 11).find(" WYBOR WARTOSCI PARAMETROW "), std::string::npos);
  EXPECT_NE(testsupport::screen_row(values, 12).find(solver::stability_hint(1.0L)), std::string::npos);
  const testsupport::Screen question = read_snap("question");
  // Box columns 22..57 (centred on 40), title from column 23 on row 19.
  EXPECT_EQ(testsupport::screen_row(question, 19).find(" Rysowanie kreska, czy pikslami ? "), size_t{23 - 1});
}

TEST_F(RunLoop, NoRunWithoutAMethod) {
  start_runs("snap:msg Esc", 0, 0, false);
  solver::start_run();
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(solver_test::message_on(read_snap("msg"), " NIE WYBRALES METODY NUMERYCZNEJ "),
            " NIE WYBRALES METODY NUMERYCZNEJ ");
}

}  // namespace
