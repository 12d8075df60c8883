// The whole program at the title-screen wait: Enter shows the shaded desktop under the menu, Esc ends
// with status 0.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

// The shaded desktop: rows 1..24 of 0xB1 in black on light grey, row 25 blank in 0x70.
testsupport::Screen shaded_desktop() {
  testsupport::Screen s = testsupport::screen_from_rows({}, 0x70);
  for (int i = 0; i < 80 * 24; ++i) s.cells[static_cast<size_t>(2 * i)] = 0xB1;
  return s;
}

testsupport::Screen read_snap(const testsupport::Run& run, const std::string& name) {
  testsupport::Screen s;
  EXPECT_TRUE(testsupport::read_text_snap(run, name, s)) << testsupport::last_read_error();
  return s;
}

// The menu box stands in columns 20..59 of rows 5..13 and the key hints on row 25; every other cell of
// rows 1..24 is the desktop's, and row 25 keeps the desktop's light grey wherever no key name is painted.
void expect_desktop_around_menu(const testsupport::Screen& got, const char* what) {
  const testsupport::Screen desk = shaded_desktop();
  EXPECT_TRUE(testsupport::same_area(desk, got, 1, 1, 80, 4)) << what;
  EXPECT_TRUE(testsupport::same_area(desk, got, 1, 14, 80, 24)) << what;
  EXPECT_TRUE(testsupport::same_area(desk, got, 1, 5, 19, 13)) << what;
  EXPECT_TRUE(testsupport::same_area(desk, got, 60, 5, 80, 13)) << what;
  int grey = 0;
  for (int column = 1; column <= 80; ++column) grey += testsupport::cell_attr(got, column, 25) == 0x70;
  EXPECT_GT(grey, 60) << what << ": row 25 is the light grey bar";
}

TEST(Desktop, EnterAtTheTitleShowsTheShadedDesktop) {
  const testsupport::Run run =
      testsupport::run_kolventa("snap:title Enter snap:menu Esc T", std::vector<std::string>{});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const testsupport::Screen title = read_snap(run, "title");
  EXPECT_NE(testsupport::cell_char(title, 1, 1), 0xB1) << "the title screen is no desktop";
  expect_desktop_around_menu(read_snap(run, "menu"), "colour");
}

TEST(Desktop, TheDesktopIsTheSameInTheMonochromeScheme) {
  testsupport::RunOptions options;
  options.standard_args = false;
  options.args = {"-m", "--headless", "--keys", "-", "--snap-dir", "snaps"};
  options.stdin_text = "Enter snap:menu Esc T";
  const testsupport::Run run = testsupport::run_kolventa("", options);
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  expect_desktop_around_menu(read_snap(run, "menu"), "monochrome");
}

TEST(Desktop, OtherKeysAtTheTitleAreIgnoredEachWithItsTone) {
  const testsupport::Run run = testsupport::run_kolventa("x F1 Space Esc", std::vector<std::string>{});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  int tones = 0;
  for (const auto& e : testsupport::read_sound_log(run)) tones += e.hz == 782;
  EXPECT_GE(tones, 4) << "one tone for each of the four waits at the title";
}

TEST(Desktop, EscAtTheTitleEndsWithStatusZero) {
  const testsupport::Run run = testsupport::run_kolventa("Esc snap:after", std::vector<std::string>{});
  // The program ends at Esc: it never waits again, so the directive after the last key is not reached.
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(run.stderr_text.find("key script ended"), std::string::npos) << run.stderr_text;
  EXPECT_FALSE(testsupport::snap_exists(run, "after.txt"));
}

}  // namespace
