// The chain of method and parameter dialogs: the sign rule, the hint, positions, checks and messages.
#include "solver/selection.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "tests/solver/solver_fixture.h"

namespace {

using solver_test::message_on;
using solver_test::read_snap;
using solver_test::text_at;

// A step `h` going in, the limit `Tmax` whose sign it has to follow, and the step expected back.
struct StepCase {
  long double h, Tmax, expected;
};

// Only the sign of the step may change, never its size, so exact comparison of long doubles is fit
// here. The 1e-30 pairs pin that the test of Tmax is against exact zero: 2.5 with -1e-30 must
// become -2.5, with no tolerance band around zero.
TEST(SignedStep, StepTakesTheSignOfTmaxAndKeepsItsOwnAtZero) {
  const std::vector<StepCase> cases = {
      {0.1L, 500, 0.1L}, {-0.1L, 500, 0.1L}, {0.1L, -10, -0.1L},   {-0.1L, -10, -0.1L},
      {0.1L, 0, 0.1L},   {-0.1L, 0, -0.1L},  {2.5L, 1e-30L, 2.5L}, {2.5L, -1e-30L, -2.5L},
  };
  for (const StepCase& c : cases)
    EXPECT_EQ(solver::signed_step(c.h, c.Tmax), c.expected) << "h " << double(c.h) << " Tmax " << double(c.Tmax);
}

TEST(StabilityHint, BoundInEightCellsWithSixDecimalsAndOneBlank) {
  // The bounds agree with sqrt(2P - 1) / P at six decimals: P = 0.75 gives sqrt(0.5) / 0.75 =
  // 0.942809, and P = 0.5000005 gives about 0.001 / 0.5 = 0.002000. The root is zero at P = 0.5,
  // which is why the cases stay above it.
  const std::vector<std::pair<long double, const char*>> cases = {
      {1.0L, "1.000000"}, {0.75L, "0.942809"}, {2.0L, "0.866025"}, {0.5000005L, "0.002000"}, {10.0L, "0.435890"},
  };
  for (const auto& [P, bound] : cases)
    EXPECT_EQ(solver::stability_hint(P), std::string(" Metoda bedzie stabilna jesli  abs(Omega*h) <=") + bound + " ")
        << "P " << double(P);
}

struct PositionCase {
  solver::Opener from;
  int method;
  int form_column, form_row, question_column, question_row;
};

// The question stands 5 columns right of the form and 7 rows below it, or 8 for method 3: from a
// run, 35 + 5 = 40 and 10 + 8 = 18. Its position depends on the method but not on P, so method 3
// has the extra row even when no hint is shown.
TEST(FormPositions, ValuesFormAndDrawingQuestionByOriginAndMethod) {
  const std::vector<PositionCase> cases = {
      {solver::Opener::menu, 1, 40, 5, 45, 12}, {solver::Opener::menu, 3, 40, 5, 45, 13},
      {solver::Opener::menu, 5, 40, 5, 45, 12}, {solver::Opener::run, 2, 35, 10, 40, 17},
      {solver::Opener::run, 3, 35, 10, 40, 18},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.from == solver::Opener::run ? "from a run" : "from the menu") + " method " +
                 std::to_string(c.method));
    const solver::FormPosition form = solver::values_form_position(c.from);
    const solver::FormPosition question = solver::drawing_question_position(c.from, c.method);
    EXPECT_EQ(form.column, c.form_column);
    EXPECT_EQ(form.row, c.form_row);
    EXPECT_EQ(question.column, c.question_column);
    EXPECT_EQ(question.row, c.question_row);
  }
}

using Chain = solver_test::SolverTest;

// The values form ended at once, the drawing question answered: the help page that the form had, and
// the subtitle row of the form (with the hint only for method 3 with P > 0.5).
struct ValuesPageCase {
  int method;
  long double P;
  int help_page;
  bool hint;
};

// P = 0.5 is the edge case: it must still give page 15 without the hint. Methods 1, 4 and 5 run
// with P = 1 to show that a large P alone brings up neither the hint nor page 16.
TEST_F(Chain, ValuesFormHelpPageAndHintFollowMethodAndP) {
  const std::vector<ValuesPageCase> cases = {
      {1, 1.0L, 17, false}, {2, 0.5L, 17, false}, {3, 0.5L, 15, false}, {3, 0.3L, 15, false},
      {3, 0.75L, 16, true}, {3, 1.0L, 16, true},  {4, 1.0L, 17, false}, {5, 1.0L, 17, false},
  };
  for (const ValuesPageCase& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " P " + std::to_string(double(c.P)));
    // F1 in the form, then on both lines of the drawing question.
    start_solver("snap:form F1 snap:form_help Esc Esc F1 snap:line1_help Esc Down F1 snap:line2_help Esc Up Enter");
    // A reference to the shared state, so the checks below read what the call wrote. The fields
    // are set after start_solver, so that nothing done at start-up can replace the values of the
    // case.
    solver::DriverState& s = solver::driver_state();
    s.method = c.method;
    s.P = c.P;
    EXPECT_EQ(solver::enter_parameters(solver::Opener::menu), solver::Outcome::to_menu);
    // The result is 0 when no topic matches the screen, so a help page that failed to open fails
    // here as well.
    EXPECT_EQ(solver_test::help_topic_shown(read_snap("form_help")), c.help_page);
    EXPECT_EQ(solver_test::help_topic_shown(read_snap("line1_help")), 14);
    EXPECT_EQ(solver_test::help_topic_shown(read_snap("line2_help")), 14);
    // The script goes down to the second line for its help, then back up before Enter, so the
    // first line is the one chosen.
    EXPECT_TRUE(s.line_mode);
    EXPECT_FALSE(s.values_missing);
    const testsupport::Screen form = read_snap("form");
    // The title on row 6 in both cases; the hint on row 7 under it, or the separator line there.
    EXPECT_NE(testsupport::screen_row(form, 6).find(" WYBOR WARTOSCI PARAMETROW "), std::string::npos);
    const std::string row7 = testsupport::screen_row(form, 7);
    if (c.hint) {
      EXPECT_NE(row7.find(solver::stability_hint(c.P)), std::string::npos) << row7;
    } else {
      // One word of the hint is enough to look for, as it would reveal the hint whatever bound
      // stood after it.
      EXPECT_EQ(row7.find("stabilna"), std::string::npos) << row7;
    }
  }
}

struct SignCase {
  const char* tmax_keys;  // keys typed in the Tmax field (its cursor starts on the 5 of 500.00000)
  long double h_before;
  long double Tmax, h_after;
};

// Typed keys replace the characters under the cursor: "-10" over 500.00000 leaves -10.00000, and
// "2" leaves 200.00000. Ctrl+Backspace leaves a field that counts as 0, where the step must keep
// the sign it had.
TEST_F(Chain, StepGetsTheSignOfTheTmaxTyped) {
  const std::vector<SignCase> cases = {
      {"\"-10\"", 0.1L, -10, -0.1L},
      {"Ctrl+Backspace", -0.1L, 0, -0.1L},
      {"Ctrl+Backspace", 0.1L, 0, 0.1L},
      {"\"2\"", -0.1L, 200, 0.1L},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.tmax_keys);
    // Two Downs pass Omega and h to reach Tmax, Esc ends the form and Enter answers the drawing
    // question. Each case needs its own start, since the keys are typed over a Tmax of 500.
    start_solver(std::string("Down Down ") + c.tmax_keys + " Esc Enter");
    solver::DriverState& s = solver::driver_state();
    s.method = 1;
    s.h = c.h_before;
    solver::enter_parameters(solver::Opener::menu);
    EXPECT_EQ(s.Tmax, c.Tmax);
    EXPECT_EQ(s.h, c.h_after);
  }
}

// The first Esc of each script ends the values form; the rest goes to the question. In the last
// case two more Escs must have no effect, so that Down Enter still picks the second line.
TEST_F(Chain, DrawingQuestionCannotBeLeftWithEscAndSetsLineMode) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"Enter", true}, {"Down Enter", false}, {"P", false}, {"k", true}, {"Esc Esc Down Enter", false},
  };
  for (const auto& [keys, line_mode] : cases) {
    SCOPED_TRACE(keys);
    start_solver(std::string("Esc ") + keys);
    solver::DriverState& s = solver::driver_state();
    s.method = 4;
    // Preset to the opposite of the expected answer, so a call that never writes the field fails.
    s.line_mode = !line_mode;
    solver::enter_parameters(solver::Opener::menu);
    EXPECT_EQ(s.line_mode, line_mode);
  }
}

TEST_F(Chain, ZeroOmegaAndZeroStepGiveBothMessagesThenTheFormAgain) {
  // Omega 0 and h 0.0 typed over 1 and 0.1; Esc; both messages; then Omega 2 and h 0.5.
  start_solver("\"0\" Enter \"0.0\" Esc snap:omega Esc snap:h Esc snap:again \"2\" Enter \"0.5\" Esc Enter");
  solver::DriverState& s = solver::driver_state();
  s.method = 1;
  solver::enter_parameters(solver::Opener::menu);
  // message_on reads from where a centred box puts its text, so a shifted box fails too. This
  // message has 23 characters: the box runs from column 28 to 52 and the text is read from column
  // 29.
  EXPECT_EQ(message_on(read_snap("omega"), " NALEZY PODAC Omega<>0 "), " NALEZY PODAC Omega<>0 ");
  EXPECT_EQ(message_on(read_snap("h"), " NALEZY PODAC h<>0 "), " NALEZY PODAC h<>0 ");
  // The form again with the values as they were left.
  const testsupport::Screen again = read_snap("again");
  // Labels from column 25 (the box spans 24..55), one blank, then the fields from column 44, rows 8 and 9.
  EXPECT_EQ(text_at(again, 25, 8, 29), std::string("       0<>Omega : ") + " " + "   0.00000");
  // The 29 characters are 18 of label, one blank and 10 of field.
  EXPECT_EQ(text_at(again, 25, 9, 29), std::string("           0<>h : ") + " " + "   0.00000");
  EXPECT_EQ(s.Omega, 2.0L);
  EXPECT_EQ(s.h, 0.5L);
}

// The form opens again with the cursor on its first field, hence the second Down before the new
// step is typed.
TEST_F(Chain, OnlyZeroStepGivesOnlyItsMessage) {
  start_solver("Down \"0.0\" Esc snap:h Esc Down \"0.2\" Esc Enter");
  solver::DriverState& s = solver::driver_state();
  s.method = 2;
  solver::enter_parameters(solver::Opener::menu);
  EXPECT_EQ(message_on(read_snap("h"), " NALEZY PODAC h<>0 "), " NALEZY PODAC h<>0 ");
  // Exact equality asks for the typed text to be converted in extended precision; where long
  // double is wider than double, a detour through double would give another value.
  EXPECT_EQ(s.h, 0.2L);
}

TEST_F(Chain, ParameterZeroIsRefusedAndTinyParameterAccepted) {
  // P 0 typed over 1: the message, the form again; then 1e-15, which is above the machine epsilon.
  start_solver("\"0\" Esc snap:msg Esc Ctrl+Backspace \"1e-15\" F1 snap:help Esc Esc");
  solver::DriverState& s = solver::driver_state();
  s.method = 3;
  EXPECT_EQ(solver::method_chosen(solver::Opener::menu), solver::Outcome::to_menu);
  EXPECT_EQ(message_on(read_snap("msg"), " musi byc  abs(P) >= 1.0E-10 "), " musi byc  abs(P) >= 1.0E-10 ");
  EXPECT_EQ(s.P, 1e-15L);
  EXPECT_EQ(solver_test::help_topic_shown(read_snap("help")), 13);
  EXPECT_TRUE(dialogs::restore_flag());
}

// The script is empty, so no key is there to answer a form. P starts at 3 to prove that the call
// itself writes 0.5.
TEST_F(Chain, EulerCauchySetsHalfWithoutAForm) {
  start_solver("");
  solver::DriverState& s = solver::driver_state();
  s.method = 2;
  s.P = 3;
  EXPECT_EQ(solver::method_chosen(solver::Opener::menu), solver::Outcome::to_menu);
  EXPECT_EQ(s.P, 0.5L);
}

// Esc has to clear the earlier choice of 4, not keep it; 0 is the value that checked_run answers
// with the message about a missing method.
TEST_F(Chain, EscInTheMethodListLeavesNoMethodChosen) {
  start_solver("Esc");
  solver::DriverState& s = solver::driver_state();
  s.method = 4;
  EXPECT_EQ(solver::choose_method(), solver::Outcome::to_menu);
  EXPECT_EQ(s.method, 0);
}

// A hot key chooses at once, without Enter. Method 3 needs one more Esc because its parameter form
// follows the choice. Up from the first line wraps round to the fifth.
TEST_F(Chain, MethodListHotKeysChooseTheirMethod) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"J", 1}, {"e", 2}, {"S Esc", 3}, {"n", 4}, {"T", 5}, {"Down Down Down Enter", 4}, {"Up Enter", 5},
  };
  for (const auto& [keys, method] : cases) {
    SCOPED_TRACE(keys);
    start_solver(keys);
    EXPECT_EQ(solver::choose_method(), solver::Outcome::to_menu);
    EXPECT_EQ(solver::driver_state().method, method);
  }
}

// Line n of the list shows topic 7 + n. The snaps can be read only after choose_method has played
// the whole script.
TEST_F(Chain, MethodListLinesShowPagesEightToTwelve) {
  std::string script;
  for (int line = 1; line <= 5; ++line) script += "F1 snap:line" + std::to_string(line) + " Esc Down ";
  start_solver(script + "Esc");
  solver::choose_method();
  for (int line = 1; line <= 5; ++line)
    EXPECT_EQ(solver_test::help_topic_shown(read_snap("line" + std::to_string(line))), 7 + line) << "line " << line;
}

// With both the method and the values missing, only the message about the method is expected, so
// that check has to come first.
TEST_F(Chain, StartWithoutMethodOrValuesShowsItsMessage) {
  struct StartCase {
    int method;
    bool values_missing;
    const char* message;
  };
  const std::vector<StartCase> cases = {
      {0, true, " NIE WYBRALES METODY NUMERYCZNEJ "},
      {0, false, " NIE WYBRALES METODY NUMERYCZNEJ "},
      {3, true, " NIE NADALES WARTOSCI PARAMETROM OBLICZEN "},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.message);
    start_solver("snap:msg Esc");
    solver::DriverState& s = solver::driver_state();
    s.method = c.method;
    s.values_missing = c.values_missing;
    EXPECT_EQ(solver::checked_run(), solver::Outcome::to_menu);
    EXPECT_EQ(message_on(read_snap("msg"), c.message), c.message);
  }
}

// Uses no fixture: the display and settings are started by hand, so the values checked come from
// set_driver_defaults and not from the start of the other modules.
TEST(DriverDefaults, ValuesOfANewSessionByScheme) {
  for (const bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    std::string error;
    ASSERT_TRUE(testsupport::start_headless("", 3, error)) << error;
    std::vector<const char*> argv = {"kolventa"};
    if (mono) argv.push_back("-m");
    // Must come before set_driver_defaults, because the default label_fill depends on the colour
    // scheme read from the arguments.
    textui::init_settings(static_cast<int>(argv.size()), argv.data());
    // The numbers 3, 7 and 9 are not defaults of any field, so a numeric field that
    // set_driver_defaults forgets shows up below.
    solver::driver_state() = solver::DriverState{3, 7, 7, 7, 7, false, true, 9};
    solver::set_driver_defaults();
    const solver::DriverState& s = solver::driver_state();
    EXPECT_EQ(s.method, 0);
    EXPECT_EQ(s.P, 1.0L);
    EXPECT_EQ(s.Omega, 1.0L);
    EXPECT_EQ(s.h, 0.1L);  // the extended value nearest to 0.1, not the double one
    // Holds only where long double has more precision than double.
    EXPECT_NE(s.h, static_cast<long double>(0.1));
    EXPECT_EQ(s.Tmax, 500.0L);
    EXPECT_TRUE(s.values_missing);
    EXPECT_FALSE(s.line_mode);
    EXPECT_EQ(s.label_fill, mono ? 0 : 1);
  }
}

}  // namespace
