// The driver's loop of runs: N in a run goes through the dialogs into the next run at the same call depth.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "solver/driver.h"
#include "solver/selection.h"
#include "tests/solver/solver_fixture.h"

namespace {

using solver_test::read_snap;

// A stand-in for the graphics run: it records its frame and answers N (new values) the first
// `n_presses` times.
struct FakeRuns {
  int n_presses = 0;
  int calls = 0;
  std::vector<void*> frames;
} fake;

solver::Outcome fake_run() {
  fake.frames.push_back(__builtin_frame_address(0));
  ++fake.calls;
  if (fake.calls > fake.n_presses) return solver::Outcome::to_menu;  // Esc
  return solver::Outcome::new_values;
}

class RunLoop : public solver_test::SolverTest {
 protected:
  void TearDown() override { solver::set_run_entry(nullptr); }
  void start_runs(const std::string& script, int method, int n_presses) {
    start_solver(script);
    fake = FakeRuns{};
    fake.n_presses = n_presses;
    solver::set_run_entry(fake_run);
    solver::DriverState& s = solver::driver_state();
    s.method = method;
    s.values_missing = false;
  }
};

TEST_F(RunLoop, ManyNewValuesInARowKeepTheCallDepth) {
  std::string script;
  for (int i = 0; i < 6; ++i) script += "Esc Enter ";  // values form, drawing question
  start_runs(script, 1, 6);
  solver::start_run();
  EXPECT_EQ(fake.calls, 7);
  for (size_t i = 1; i < fake.frames.size(); ++i) EXPECT_EQ(fake.frames[i], fake.frames[0]) << "run " << i + 1;
  EXPECT_TRUE(solver::driver_state().line_mode);
}

// The dialogs opened from a run end in a run; opened from the menu, back in the menu.
TEST_F(RunLoop, TheChainEndsWhereItWasOpenedFrom) {
  EXPECT_EQ(solver::chain_end(solver::Opener::run), solver::Outcome::run);
  EXPECT_EQ(solver::chain_end(solver::Opener::menu), solver::Outcome::to_menu);
  EXPECT_EQ(solver::chain_end(solver::Opener::compare), solver::Outcome::compare);
  start_runs("Esc Enter", 1, 0);
  EXPECT_EQ(solver::method_chosen(solver::Opener::run), solver::Outcome::run);
  EXPECT_EQ(fake.calls, 0) << "the chain itself starts no run";
}

TEST_F(RunLoop, DialogsAfterARunStandLowerAndStartTheNextRun) {
  // Method 3: the form for P (Esc keeps 1), then the values form at column 35, row 10 under it, then the
  // question at column 40, row 18; Down Enter answers "Piksle".
  start_runs("Esc snap:values Esc snap:question Down Enter", 3, 1);
  solver::start_run();
  EXPECT_EQ(fake.calls, 2);
  EXPECT_FALSE(solver::driver_state().line_mode);
  const testsupport::Screen values = read_snap("values");
  EXPECT_NE(testsupport::screen_row(values, 5).find(" Warunkiem stabilnosci metody jest spelnienie warunku "),
            std::string::npos)
      << "the form for P stays above";
  EXPECT_NE(testsupport::screen_row(values, 11).find(" WYBOR WARTOSCI PARAMETROW "), std::string::npos);
  EXPECT_NE(testsupport::screen_row(values, 12).find(solver::stability_hint(1.0L)), std::string::npos);
  const testsupport::Screen question = read_snap("question");
  // Box columns 22..57 (centred on 40), title from column 23 on row 19.
  EXPECT_EQ(testsupport::screen_row(question, 19).find(" Rysowanie kreska, czy pikslami ? "), size_t{23 - 1});
}

TEST_F(RunLoop, NoRunWithoutAMethod) {
  start_runs("snap:msg Esc", 0, 0);
  solver::start_run();
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(solver_test::message_on(read_snap("msg"), " NIE WYBRALES METODY NUMERYCZNEJ "),
            " NIE WYBRALES METODY NUMERYCZNEJ ");
}

}  // namespace
