// The comparison from the whole program: C in a run opens it, and the keys of its three views.
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

namespace {

using run_e2e::Picture;

const run_e2e::RunSetup short_run{'J', "", "", "", "1"};  // ten steps of explicit Euler
const run_e2e::RunSetup long_run{'J', "", "", "", "10"};  // a hundred

constexpr const char* view_titles[4] = {"", " PIEC METOD NA JEDNYM RYSUNKU ", " BLAD W ZALEZNOSCI OD CZASU t ",
                                        " BLAD W CHWILI N*h W ZALEZNOSCI OD KROKU h "};

// The view whose title stands on the picture, 0 when none does.
int view_shown(const Picture& p) {
  for (int v = 1; v <= 3; ++v)
    if (run_e2e::shows_label(p, 320, 12, view_titles[v], 15, 1, 15)) return v;
  return 0;
}

std::string text_of(const testsupport::Run& run, const std::string& name) {
  testsupport::Screen s;
  EXPECT_TRUE(testsupport::read_text_snap(run, name, s)) << testsupport::last_read_error();
  std::string all;
  for (int row = 1; row <= 25; ++row) all += testsupport::screen_row(s, row) + "\n";
  return all;
}

bool same_picture(const Picture& a, const Picture& b) { return a.pixels == b.pixels; }

// C (or c) while the run steps, while it is paused and after its end: the comparison, view 1, with the run's
// values; Esc from there goes back to the menu.
TEST(CompareKeys, COpensTheComparisonWithTheRunsValuesFromEveryStateOfTheRun) {
  struct Case {
    const char* name;
    const char* keys;
    bool paced;
  };
  for (const Case& c : {Case{"stepping", "wait:22 C", true}, Case{"paused", "wait:22 Space wait:150 c", true},
                        Case{"ended", "C", false}}) {
    SCOPED_TRACE(c.name);
    const std::string script = run_e2e::script_to_run(short_run) + c.keys + " wait:1000 snap:view Esc snap:menu Esc T";
    const testsupport::Run run =
        c.paced ? testsupport::run_kolventa(script, std::vector<std::string>{}) : run_e2e::run_program(script);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    const Picture view = run_e2e::picture(run, "view");
    EXPECT_EQ(view_shown(view), 1);
    EXPECT_TRUE(run_e2e::find_text(view, "Tmax=1.00000", 15)) << "the run's values";
    EXPECT_TRUE(run_e2e::find_text(view, "1.00000", 15)) << "every method's final t in the legend";
    EXPECT_NE(text_of(run, "menu").find("    Start"), std::string::npos) << "Esc: the menu";
  }
}

// From every view: 1, 2 and 3 switch views; Space changes nothing once view 1's race is over; D prints the
// view and leaves it as it was; F1 shows the comparison's help page over the text screen and Esc goes back
// to the same view; N opens the values form and comes back to the comparison's view 1; Esc goes to the menu.
TEST(CompareKeys, EveryKeyFromEveryView) {
  for (int from = 1; from <= 3; ++from) {
    SCOPED_TRACE("view " + std::to_string(from));
    testsupport::TempDir dir;
    const std::string printer = dir.write("lpt1.prn", "");
    const std::string view = std::to_string(from) + " ";
    const std::string script = run_e2e::script_to_run(short_run) + "C " + view +
                               "snap:from 1 snap:v1 2 snap:v2 3 snap:v3 " + view + "snap:again Space snap:space D " +
                               "snap:printed F1 snap:help Esc snap:back N snap:form Esc Enter snap:values " + view +
                               "snap:menu_from Esc snap:menu Esc T";
    const testsupport::Run run = run_e2e::run_program(script, {"--printer", printer});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    const Picture shown = run_e2e::picture(run, "from");
    EXPECT_EQ(view_shown(shown), from);
    EXPECT_EQ(view_shown(run_e2e::picture(run, "v1")), 1);
    EXPECT_EQ(view_shown(run_e2e::picture(run, "v2")), 2);
    EXPECT_EQ(view_shown(run_e2e::picture(run, "v3")), 3);
    EXPECT_TRUE(same_picture(run_e2e::picture(run, "again"), shown)) << "the view drawn again is the same picture";
    EXPECT_TRUE(same_picture(run_e2e::picture(run, "space"), shown)) << "Space";
    EXPECT_TRUE(same_picture(run_e2e::picture(run, "printed"), shown)) << "after D";
    std::string error;
    EXPECT_EQ(run_e2e::decode_prints(testsupport::read_file(printer), error).size(), 1u) << error;
    EXPECT_NE(text_of(run, "help").find("POROWNANIE METOD"), std::string::npos);
    EXPECT_TRUE(same_picture(run_e2e::picture(run, "back"), shown)) << "after the help";
    EXPECT_NE(text_of(run, "form").find(" WYBOR WARTOSCI PARAMETROW "), std::string::npos) << "N";
    EXPECT_EQ(view_shown(run_e2e::picture(run, "values")), 1) << "after the values form";
    EXPECT_TRUE(same_picture(run_e2e::picture(run, "menu_from"), shown)) << "the same values: the same view";
    EXPECT_NE(text_of(run, "menu").find("    Start"), std::string::npos);
  }
}

// View 2: the powers of ten from the smallest error's up to 10 labelled down the vertical scale, one every
// (height / decades) pixels, and every method's curve in its colour.
TEST(CompareKeys, View2LabelsThePowersOfTenAndDrawsEveryMethod) {
  const testsupport::Run run = run_e2e::run_program(run_e2e::script_to_run(long_run) + "C 2 snap:v2 Esc Esc T");
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const Picture v2 = run_e2e::picture(run, "v2");
  // The trapezoidal rule's first step misses by about 8E-5: the scale goes from 1E-05 to 1E+01 over the
  // 260 rows of the plot from row 65, and each label ends two "0" left of the scale's line at column 72.
  const std::vector<std::string> labels = {"1E-05", "1E-04", "1E-03", "1E-02", "1E-01", "1E+00", "1E+01"};
  for (size_t i = 0; i < labels.size(); ++i) {
    const int row = 325 - static_cast<int>(std::lrint(i * 260.0 / 6));
    EXPECT_TRUE(run_e2e::shows_text(v2, 72 - 16 - 40, row - 4, labels[i], 15, -1)) << labels[i];
  }
  EXPECT_FALSE(run_e2e::find_text(v2, "1E-06", 15));
  for (int colour : {12, 10, 13, 9, 6}) {
    int count = 0;
    for (int y = 65; y <= 325; ++y)
      for (int x = 72; x <= 432; ++x) count += v2.at(x, y) == colour;
    EXPECT_GT(count, 20) << "colour " << colour << " (the modification lies mostly under implicit Euler)";
  }
}

// The numbers under the scales of views 2 and 3 stay apart and tell their lines apart however small the
// values: more decimals for a short span, the short floating form where the fixed one would read the same
// or run into its neighbour; the usual values keep the fixed form.
TEST(CompareKeys, ScaleNumbersStayApartForTinyValues) {
  struct Case {
    run_e2e::RunSetup setup;
    std::vector<std::string> times, steps;  // the numbers under views 2 and 3
  };
  const std::vector<Case> cases{
      {{'T', "", "-1", "0.0001", "0.0002"},
       {"0.00000", "0.00004", "0.00008", "0.00012", "0.00016", "0.00020"},
       {"6.3E-6", "1.3E-5", "2.5E-5", "5.0E-5", "1.0E-4"}},
      {{'J', "", "0.000001", "1e-7", "1e-6"},
       {"0", "2.0E-7", "4.0E-7", "6.0E-7", "8.0E-7", "1.0E-6"},
       {"2.5E-8", "5.0E-8", "1.0E-7"}},  // the errors lie below the scale: slopes hide the smaller steps
      {{'J', "", "", "", "1"},
       {"0.00", "0.20", "0.40", "0.60", "0.80", "1.00"},
       {"0.00625", "0.01250", "0.02500", "0.05000", "0.10000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.h + " " + c.setup.Tmax);
    const testsupport::Run run =
        run_e2e::run_program(run_e2e::script_to_run(c.setup) + "C 2 snap:v2 3 snap:v3 Esc Esc T");
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Picture v2 = run_e2e::picture(run, "v2"), v3 = run_e2e::picture(run, "v3");
    for (const std::string& t : c.times) EXPECT_TRUE(run_e2e::find_text(v2, t, 15)) << "view 2: " << t;
    for (const std::string& h : c.steps) EXPECT_TRUE(run_e2e::find_text(v3, h, 15)) << "view 3: " << h;
  }
}

// With a step longer than Tmax every method stops after its first step: view 2 still shows each one's
// error, as a marked point.
TEST(CompareKeys, View2MarksTheErrorOfAMethodThatMadeOneStep) {
  const run_e2e::RunSetup one_step{'J', "", "", "2", "0.001"};
  const testsupport::Run run = run_e2e::run_program(run_e2e::script_to_run(one_step) + "C 2 snap:v2 Esc Esc T");
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Picture v2 = run_e2e::picture(run, "v2");
  for (int colour : {12, 10, 13, 9, 6}) {
    int count = 0;
    for (int y = 60; y <= 330; ++y)
      for (int x = 60; x <= 440; ++x) count += v2.at(x, y) == colour;
    EXPECT_GE(count, 8) << "colour " << colour;
  }
}

// Space pauses view 1's race and starts it again; on views 2 and 3 it changes nothing.
TEST(CompareKeys, SpacePausesTheRaceOfView1Only) {
  const std::string script = run_e2e::script_to_run(long_run) +
                             "C wait:100 Space snap:paused wait:400 x snap:still Space wait:1000 snap:done 2 snap:v2 "
                             "Space snap:v2space Esc Esc T";
  const testsupport::Run run = testsupport::run_kolventa(script, std::vector<std::string>{});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const Picture paused = run_e2e::picture(run, "paused"), still = run_e2e::picture(run, "still"),
                done = run_e2e::picture(run, "done");
  EXPECT_TRUE(same_picture(paused, still)) << "paused: nothing is drawn";
  EXPECT_FALSE(same_picture(paused, done)) << "Space: the race goes on";
  // The trapezoidal rule's final t in the legend: there only once the race has ended.
  EXPECT_FALSE(run_e2e::shows_text(paused, 547, 76 + 12 * 11, "  10.00000", 15, 0)) << "paused before the end";
  EXPECT_TRUE(run_e2e::shows_text(done, 547, 76 + 12 * 11, "  10.00000", 15, 0));
  EXPECT_TRUE(same_picture(run_e2e::picture(run, "v2"), run_e2e::picture(run, "v2space")));
}

// D prints the view as the run screen prints (one mode 0 print per D, the labels put back after it); N goes
// through the values form and back into the comparison with the new values.
TEST(CompareKeys, DPrintsEachViewAndNTakesNewValuesBackToTheComparison) {
  testsupport::TempDir dir;
  const std::string printer = dir.write("lpt1.prn", "");
  const std::string script = run_e2e::script_to_run(short_run) +
                             "C snap:v1 D snap:v1d 2 D 3 snap:v3 D snap:v3d N snap:form Ctrl+Backspace \"2\" Esc Enter "
                             "snap:again Esc Esc T";
  const testsupport::Run run = run_e2e::run_program(script, {"--printer", printer});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  std::string error;
  const auto prints = run_e2e::decode_prints(testsupport::read_file(printer), error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(prints.size(), 3u);
  const Picture v1 = run_e2e::picture(run, "v1"), v3 = run_e2e::picture(run, "v3");
  EXPECT_TRUE(same_picture(v1, run_e2e::picture(run, "v1d"))) << "the screen is put back after printing";
  EXPECT_TRUE(same_picture(v3, run_e2e::picture(run, "v3d")));
  // The plot area prints dot for dot.
  for (const auto& [print, screen] : {std::pair{&prints[0], &v1}, std::pair{&prints[2], &v3}})
    for (int y = 40; y < 350; ++y)
      for (int x = 0; x < 440; ++x)
        ASSERT_EQ((*print)[static_cast<size_t>(y) * 640 + x] != 0, screen->at(x, y) != 0) << x << "," << y;
  EXPECT_NE(text_of(run, "form").find(" WYBOR WARTOSCI PARAMETROW "), std::string::npos);
  const Picture again = run_e2e::picture(run, "again");
  EXPECT_EQ(view_shown(again), 1);
  EXPECT_TRUE(run_e2e::find_text(again, "Omega=2.00000", 15)) << "the new Omega";
}

// Views 2 and 3 with a step so small that their runs would never end (1e-4000): a signal still ends the program
// there, with 128 + its number, as at any wait; the view's work does not hold it.
TEST(CompareKeys, ASignalEndsTheProgramWhileView2Or3Computes) {
  for (const char* view : {"2", "3"}) {
    SCOPED_TRACE(std::string("view ") + view);
    const std::string script =
        run_e2e::script_to_run({'J', "", "", "1e-4000", "500"}) + "wait:100 C wait:100 snap:v1 " + view + " Esc Esc T";
    testsupport::RunOptions options;
    options.wall_seconds = 3;  // SIGALRM
    const testsupport::Run run = testsupport::run_kolventa(script, options);
    EXPECT_EQ(run.signal, 0) << "the program ended itself";
    EXPECT_EQ(run.status, 128 + SIGALRM) << run.stderr_text;
    EXPECT_TRUE(testsupport::snap_exists(run, "v1.png")) << "the comparison was open";
  }
}

}  // namespace
