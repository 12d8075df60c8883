// Edge cases of a run: Tmax 0, a negative Tmax, explicit Euler stopped on a coordinate, the clipped last segment.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

using run_e2e::Picture;
using run_e2e::shows_label;
using run_e2e::shows_text;

// Pixel column shared by the panel checks: labels are looked for at tc itself, value texts at tc -
// 8 = 524.
constexpr int tc = 532;

// The current-point panel of a method-1..5 run (not method 3) shows these five texts.
::testing::AssertionResult point_panel_shows(const Picture& p, const std::vector<std::string>& texts) {
  // The lines stand 11 pixel rows apart, from y = 154 to y = 198. The first mismatch ends the
  // check, and texts must hold at least five entries because the indexing is unchecked.
  for (int i = 0; i < 5; ++i) {
    auto shown = shows_text(p, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7);
    if (!shown) return shown << " (line " << i << ")";
  }
  return ::testing::AssertionSuccess();
}

struct EndCase {
  const char* name;
  run_e2e::RunSetup setup;
  // These must agree with the texts in setup, since the expected panels are computed from them and
  // not from what was typed. A negative Tmax goes with a negative h, as in -1 with -0.1.
  long double Omega, h, Tmax;  // what the setup gives (h with the sign the values form gives it)
  const char* reason;
  // A lower bound, so one extra step from rounding still passes: Tmax -1 with h -0.1 needs at
  // least 10 steps, -2 with -0.25 at least 8.
  long min_steps;
};

TEST(RunEdges, StopsAtTmaxOrOnACoordinateWithThePointOfTheLastStep) {
  const std::vector<EndCase> cases = {
      {"Tmax 0: no step, the start point", {'J', "", "", "", "0"}, 1, 0.1L, 0, "     t >= Tmax      ", 0},
      {"negative Tmax: t runs down", {'T', "", "", "", "-1"}, 1, -0.1L, -1, "     t >= Tmax      ", 10},
      {"negative Tmax, negative h typed", {'N', "", "", "-0.25", "-2"}, 1, -0.25L, -2, "     t >= Tmax      ", 8},
      {"explicit Euler leaves the square", {'J', "", "", "", ""}, 1, 0.1L, 500, "   R(x,y) >= 2.5    ", 100},
      {"Euler-Cauchy leaves the square", {'E', "", "3", "0.5", ""}, 3, 0.5L, 500, "   R(x,y) >= 2.5    ", 3},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // After the snapshot the first Esc returns to the menu, the second raises the exit question
    // and T answers it, which gives status 0.
    const testsupport::Run r = run_e2e::run_program(run_e2e::script_to_run(c.setup) + "snap:end Esc Esc T");
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const Picture p = run_e2e::picture(r, "end");
    // Every key other than J, E and N counts as method 5; among these cases that is only T.
    const int method = c.setup.method_key == 'J'   ? 1
                       : c.setup.method_key == 'E' ? 2
                       : c.setup.method_key == 'N' ? 4
                                                   : 5;
    // The expected point comes from repeating the integration inside the test, so the panel is
    // compared with an independent calculation.
    const run_e2e::RunResult last = run_e2e::recompute_run(method, c.Omega, c.h, 0.5L, c.Tmax);
    EXPECT_GE(last.steps, c.min_steps);
    EXPECT_TRUE(point_panel_shows(p, run_e2e::point_texts(last, c.Omega)));
    // The parameter panel starts at y = 76 with the same 11-pixel spacing, which puts h at 87 and
    // Tmax at 98.
    EXPECT_TRUE(shows_text(p, tc - 8, 76 + 11, run_e2e::panel_text(c.h), 0, 7)) << "h in the parameter panel";
    EXPECT_TRUE(shows_text(p, tc - 8, 76 + 22, run_e2e::panel_text(c.Tmax), 0, 7)) << "Tmax in the parameter panel";
    EXPECT_TRUE(shows_label(p, tc, 234, c.reason, 15, 1, 15));
    EXPECT_TRUE(shows_label(p, tc, 256, "  KONIEC OBLICZEN   ", 15, 1, 15));
  }
}

TEST(RunEdges, TmaxZeroShowsTheStartPointAlone) {
  const testsupport::Run r =
      run_e2e::run_program(run_e2e::script_to_run({'J', "", "", "", "0"}) + "snap:end Esc Esc T");
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture p = run_e2e::picture(r, "end");
  // Written out by hand, so unlike the table above this check does not lean on recompute_run.
  EXPECT_TRUE(point_panel_shows(p, {"   0.00000", "   1.00000", "   0.00000", "   1.00000", "   0.00000"}));
  EXPECT_EQ(p.at(324, 195), 15) << "the start point (1, 0) in white over the axis";
}

// Explicit Euler with h = 1 goes (1,0), (1,1), (0,2), (-2,2), then to (-4,0): that last step is cut where it
// crosses x = -2.65, at (-2.65, 1.35), and drawn dotted and thick from pixel (108,91) to pixel (61,125).
::testing::AssertionResult clipped_segment_drawn(const Picture& p) {
  for (int i = 0; i <= 47; ++i) {
    // Adding 47 before dividing by 94 rounds i * 34 / 47 to the nearest row: i = 1 gives 115 / 94
    // = 1, so y = 92, and i = 47 gives 3243 / 94 = 34, so y = 125.
    const int x = 108 - i, y = 91 + (2 * i * 34 + 47) / 94;  // the surface's line: nearest row, halves down
    // Two columns lit, then two black, counted from the right end: i = 0 and 1 are white, 2 and 3
    // black.
    const int want = i % 4 < 2 ? 15 : 0;
    // Thick means three rows, so the row above and the row below must follow the same dot pattern.
    for (int d = -1; d <= 1; ++d)
      if (p.at(x, y + d) != want)
        return ::testing::AssertionFailure() << "segment pixel " << i << " (" << x << "," << y + d << ") is "
                                             << int(p.at(x, y + d)) << ", expected " << want;
  }
  // An uncut line would go on with i = 48 and 49, both in the lit half of the pattern, and its
  // thickness would cover these two pixels.
  if (p.at(60, 125) != 0 || p.at(59, 126) != 0) return ::testing::AssertionFailure() << "drawn beyond the edge";
  return ::testing::AssertionSuccess();
}

TEST(RunEdges, ClippedLastSegmentIsDottedAndThickAndLeavesLineDrawingOn) {
  const run_e2e::RunSetup setup{'J', "", "", "1", "", true};  // by pixels
  // First run by pixels; Esc to the menu, which stands on "Start"; the second run is drawn by line.
  const testsupport::Run r =
      run_e2e::run_program(run_e2e::script_to_run(setup) +
                           "snap:first Esc snap:menu Enter snap:second Esc "
                           // The values form again from the menu, "Piksle", "Start": by pixels until the cut.
                           "Up Enter Esc Down Enter Down Enter snap:third Esc Esc T");
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture first = run_e2e::picture(r, "first");
  EXPECT_TRUE(clipped_segment_drawn(first));
  // One unit is 72 pixels across and 52 down, with the origin at (252, 195), so (1,0), (1,1) and
  // (0,2) fall on these three pixels.
  EXPECT_EQ(first.at(324, 195), 15);
  EXPECT_EQ(first.at(324, 143), 15);
  EXPECT_EQ(first.at(252, 91), 15);
  EXPECT_EQ(first.at(324, 170), 2) << "pixels only: the grid line shows between the first two points";
  // The stop looks at single coordinates and not at the radius: (-2,2) is already 2.83 from the
  // origin, yet the run takes a fourth step to (-4,0).
  const run_e2e::RunResult last = run_e2e::recompute_run(1, 1, 1, 0.5L, 500);
  EXPECT_EQ(last.steps, 4);
  EXPECT_TRUE(point_panel_shows(first, run_e2e::point_texts(last, 1)));
  EXPECT_TRUE(shows_label(first, tc, 234, "   R(x,y) >= 2.5    ", 15, 1, 15));
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, solver_e2e::snap(r, "menu")));

  const Picture second = run_e2e::picture(r, "second");
  // Both probes lie between computed points, where only a joining line can turn them white; (288,
  // 117) is the exact middle of (324, 143) and (252, 91).
  EXPECT_EQ(second.at(324, 170), 15) << "by line: the segment from (1,0) to (1,1)";
  EXPECT_EQ(second.at(288, 117), 15) << "by line: the segment from (1,1) to (0,2)";
  EXPECT_TRUE(clipped_segment_drawn(second));

  const Picture third = run_e2e::picture(r, "third");
  EXPECT_EQ(third.at(324, 170), 2) << "\"Piksle\" again: the grid line shows between the first two points";
  EXPECT_EQ(third.at(324, 143), 15);
  EXPECT_TRUE(clipped_segment_drawn(third));
}

TEST(RunEdges, MonochromeRunIsWhiteWithBlackLabels) {
  testsupport::RunOptions options;
  // With the standard arguments off, the list below has to give the whole headless command line
  // itself, and the keys come through standard input.
  options.standard_args = false;
  options.args = {"-m", "--headless", "--keys", "-", "--snap-dir", "snaps", "--pace", "0"};
  options.stdin_text = run_e2e::script_to_run({'J', "", "", "", "1"}) + "snap:end Esc Esc T";
  const testsupport::Run r = testsupport::run_kolventa("", options);
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture p = run_e2e::picture(r, "end");
  EXPECT_EQ(p.at(80, 325), 15) << "bottom grid line";
  // Two pixels two columns apart on the same row tell a dotted line from a solid one.
  EXPECT_EQ(p.at(80, 299), 15) << "a dotted grid line, on";
  EXPECT_EQ(p.at(82, 299), 0) << "a dotted grid line, off";
  EXPECT_EQ(p.at(80, 195), 15) << "x axis";
  EXPECT_EQ(p.at(180, 193), 15) << "unit circle";
  EXPECT_TRUE(shows_label(p, 320, 12, "METODA JAWNA EULERA (1/1)", 15, 0, 15));
  // The colour runs check this same label with 1 as the middle colour value; in monochrome it is
  // 0.
  EXPECT_TRUE(shows_label(p, tc, 234, "     t >= Tmax      ", 15, 0, 15));
  EXPECT_TRUE(shows_label(p, tc, 300, "   N - n. wart. par.", 0, 7, 7));
}

}  // namespace
