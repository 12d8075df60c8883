// Keys of a run: D prints (stepping, paused, ended) or reports the printer, Space pauses, N goes on to new values, Esc
// ends.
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

constexpr int tc = 532;

struct Box {
  int x1, y1, x2, y2;
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
// A label's box around its centre for a text of n characters.
Box label_box(int cx, int cy, int n) { return {cx - 4 - 4 * n, cy - 8, cx + 4 + 4 * n, cy + 8}; }

// What a print of `screen` (a method-1 run, or method 3 with its longer title, second title line and every
// panel one line lower) must hold: a dot for every pixel that is not black, but the title, the headers and
// the end labels white on black (dots only for their white text and frame), and the Esc line as
// " Esc - KONIEC DRUKU " in white on black with a white frame.
::testing::AssertionResult print_matches(const std::vector<uint8_t>& dots, const Picture& screen, bool ended,
                                         int method = 1) {
  const int extra = method == 3 ? 11 : 0;
  // The last box is "  KONIEC OBLICZEN   ", there only when the run has ended.
  std::vector<Box> white_on_black = {label_box(320, 12, method == 3 ? 55 : 25), label_box(tc, 56, 17),
                                     label_box(tc, 134 + extra, 17), label_box(tc, 234 + extra, 20)};
  if (method == 3) white_on_black.push_back(label_box(320, 28, 36));
  white_on_black.push_back(label_box(tc, 256 + extra, 20));
  const Box esc = label_box(tc, 322 + extra, 20);
  const std::string esc_text = " Esc - KONIEC DRUKU ";
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      bool want = screen.at(x, y) != 0;
      for (size_t b = 0; b < white_on_black.size(); ++b)
        if (white_on_black[b].contains(x, y) && (ended || b + 1 != white_on_black.size())) want = screen.at(x, y) == 15;
      if (esc.contains(x, y)) {
        const int left = tc - 80, top = 318 + extra;
        const bool glyph =
            x >= left && x < left + 160 && y >= top && y < top + 8 &&
            (platform::font8x8[static_cast<uint8_t>(esc_text[(x - left) / 8])][y - top] & (0x80 >> ((x - left) % 8)));
        want = glyph || x == esc.x1 || x == esc.x2 || y == esc.y1 || y == esc.y2;
      }
      if ((dots[static_cast<size_t>(y) * 640 + x] != 0) != want)
        return ::testing::AssertionFailure()
               << "printed dot (" << x << "," << y << ") is " << int(dots[static_cast<size_t>(y) * 640 + x])
               << ", expected " << want << " (screen colour " << int(screen.at(x, y)) << ")";
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_picture(const Picture& a, const Picture& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << "): " << int(a.at(x, y)) << " then " << int(b.at(x, y));
  return ::testing::AssertionSuccess();
}

std::vector<std::vector<uint8_t>> prints_of(const std::string& printer) {
  std::string error;
  auto prints = run_e2e::decode_prints(testsupport::read_file(printer), error);
  EXPECT_EQ(error, "");
  return prints;
}

const run_e2e::RunSetup short_run{'J', "", "", "", "1"};  // ten steps of explicit Euler

TEST(RunKeys, DAfterTheEndPrintsTheScreenWithWhiteOnBlackLabelsAndPutsItBack) {
  testsupport::TempDir dir;
  const std::string printer = dir.file("printer.out");
  const testsupport::Run r = run_e2e::run_program(
      run_e2e::script_to_run(short_run) + "snap:before D snap:after Esc Esc T", {"--printer", printer});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const auto prints = prints_of(printer);
  ASSERT_EQ(prints.size(), 1u);
  const Picture before = run_e2e::picture(r, "before"), after = run_e2e::picture(r, "after");
  EXPECT_TRUE(print_matches(prints[0], before, true));
  // Back as it was, but the Esc line reads in capitals after a print.
  EXPECT_TRUE(shows_label(after, tc, 322, " Esc - KONIEC OBL.  ", 0, 7, 7));
  Picture expected = after;
  const Box esc = label_box(tc, 322, 20);
  for (int y = esc.y1; y <= esc.y2; ++y)
    for (int x = esc.x1; x <= esc.x2; ++x) expected.pixels[static_cast<size_t>(y) * 640 + x] = before.at(x, y);
  EXPECT_TRUE(same_picture(before, expected));
}

TEST(RunKeys, DWhilePausedPrintsAndStaysPausedThenSpaceResumes) {
  testsupport::TempDir dir;
  const std::string printer = dir.file("printer.out");
  // 200 steps a second: Space after 22 ms pauses after four steps.
  const testsupport::Run r = testsupport::run_kolventa(
      run_e2e::script_to_run(short_run) + "wait:22 Space snap:paused D snap:printed Space snap:end Esc Esc T",
      {"--printer", printer});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const auto prints = prints_of(printer);
  ASSERT_EQ(prints.size(), 1u);
  const Picture paused = run_e2e::picture(r, "paused"), printed = run_e2e::picture(r, "printed");
  EXPECT_TRUE(print_matches(prints[0], paused, false));
  EXPECT_TRUE(shows_label(paused, tc, 234, "      KLAWISZE      ", 15, 1, 15)) << "not ended while paused";
  EXPECT_FALSE(shows_text(paused, tc - 8, 154, "   1.00000", 0, 7)) << "paused before the last step";
  // No step while printing and paused: only the Esc line changed.
  const Box esc = label_box(tc, 322, 20);
  Picture expected = printed;
  for (int y = esc.y1; y <= esc.y2; ++y)
    for (int x = esc.x1; x <= esc.x2; ++x) expected.pixels[static_cast<size_t>(y) * 640 + x] = paused.at(x, y);
  EXPECT_TRUE(same_picture(paused, expected));
  // Resumed: the run ends with every step made.
  const Picture end = run_e2e::picture(r, "end");
  const auto texts = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 1), 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(shows_text(end, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7));
}

TEST(RunKeys, DWhileSteppingPrintsAndSteppingGoesOn) {
  testsupport::TempDir dir;
  const std::string printer = dir.file("printer.out");
  for (const char* key : {"D", "d"}) {
    SCOPED_TRACE(key);
    std::remove(printer.c_str());
    const testsupport::Run r = testsupport::run_kolventa(
        run_e2e::script_to_run(short_run) + "wait:22 snap:before " + key + " snap:end Esc Esc T",
        {"--printer", printer});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const auto prints = prints_of(printer);
    ASSERT_EQ(prints.size(), 1u);
    // The print is the screen as it stood when the key came, with the labels white on black.
    EXPECT_TRUE(print_matches(prints[0], run_e2e::picture(r, "before"), false));
    const Picture end = run_e2e::picture(r, "end");
    EXPECT_TRUE(shows_label(end, tc, 234, "     t >= Tmax      ", 15, 1, 15));
    const auto texts = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 1), 1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(shows_text(end, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7));
    // The print was taken in the middle of the run: its third header still read "KLAWISZE".
    const int left = tc - 80, top = 230;
    const std::string header = "      KLAWISZE      ";
    bool header_printed = true;
    for (int y = top; y < top + 8; ++y)
      for (int x = left; x < left + 160; ++x) {
        const bool glyph =
            platform::font8x8[static_cast<uint8_t>(header[(x - left) / 8])][y - top] & (0x80 >> ((x - left) % 8));
        header_printed = header_printed && (prints[0][static_cast<size_t>(y) * 640 + x] != 0) == glyph;
      }
    EXPECT_TRUE(header_printed);
  }
}

TEST(RunKeys, PrinterNotReadyIsReportedAndTheScreenComesBack) {
  const testsupport::Run r =
      run_e2e::run_program(run_e2e::script_to_run(short_run) + "snap:before D snap:message Esc snap:after Esc Esc T",
                           {"--printer", "/nonexistent-directory/printer"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture before = run_e2e::picture(r, "before"), message = run_e2e::picture(r, "message"),
                after = run_e2e::picture(r, "after");
  EXPECT_TRUE(run_e2e::find_text(message, " AWARIA DRUKARKI ? ", 15));
  EXPECT_FALSE(run_e2e::find_text(before, " AWARIA DRUKARKI ? ", 15));
  EXPECT_TRUE(same_picture(before, after));
  EXPECT_TRUE(shows_label(after, tc, 322, " Esc - koniec obl.  ", 0, 7, 7)) << "nothing printed, nothing relabelled";
}

TEST(RunKeys, OtherKeysAreDroppedWhileSteppingAndIgnoredAfterTheEnd) {
  // x, Enter and F1 while stepping, then x and F1 after the end: the run ends as if untouched, the screen stays.
  const testsupport::Run r = testsupport::run_kolventa(
      run_e2e::script_to_run(short_run) + "wait:12 x wait:12 Enter wait:12 F1 snap:end x F1 snap:still Esc Esc T");
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture end = run_e2e::picture(r, "end");
  const auto texts = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 1), 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(shows_text(end, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7));
  EXPECT_TRUE(same_picture(end, run_e2e::picture(r, "still")));
}

TEST(RunKeys, EscEndsTheRunAtOnceAndTheMenuStandsOnStart) {
  for (const char* keys : {"wait:22 Esc", "wait:22 Space wait:150 Esc", "Esc"}) {
    SCOPED_TRACE(keys);
    const testsupport::Run r = testsupport::run_kolventa(run_e2e::script_to_run(short_run) + keys + " snap:menu Esc T");
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, solver_e2e::snap(r, "menu")));
  }
}

TEST(RunKeys, NGoesThroughTheDialogsIntoTheNextRunWithoutTheMenu) {
  for (const char* keys : {"wait:22 N", "wait:22 Space wait:150 N", "N", "wait:22 n", "wait:22 Space wait:150 n"}) {
    SCOPED_TRACE(keys);
    // The values form comes up at column 35, row 10; Tmax 2, then "Kreska", and the next run goes to t = 2.
    const testsupport::Run r = testsupport::run_kolventa(
        run_e2e::script_to_run(short_run) + keys +
        " snap:form Enter Enter Ctrl+Backspace \"2\" Esc Enter snap:second Esc snap:menu Esc T");
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const testsupport::Screen form = solver_e2e::snap(r, "form");
    EXPECT_NE(testsupport::screen_row(form, 11).find("WYBOR WARTOSCI PARAMETROW"), std::string::npos);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(testsupport::screen_row(form, row).find("Oferta programu"), std::string::npos) << "no menu";
    const Picture second = run_e2e::picture(r, "second");
    EXPECT_TRUE(shows_text(second, tc - 8, 76 + 22, "   2.00000", 0, 7)) << "the new Tmax";
    const auto texts = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 2), 1);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(shows_text(second, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7));
    EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, solver_e2e::snap(r, "menu")));
  }
}

}  // namespace

namespace {

// Paced runs on the virtual clock: the first step at once, then one every 1000/pace ms; Space 22 ms into the
// run pauses it after the steps made by then.
TEST(RunKeys, PaceSetsTheStepsPerSecond) {
  struct Case {
    const char* pace;
    const char* t;
  };
  for (const Case& c :
       {Case{"200", "   0.50000"}, Case{"100", "   0.30000"}, Case{"50", "   0.20000"}, Case{"30", "   0.10000"}}) {
    SCOPED_TRACE(c.pace);
    const testsupport::Run r = testsupport::run_kolventa(
        run_e2e::script_to_run(short_run) + "wait:22 Space snap:paused Esc Esc T", {"--pace", c.pace});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_TRUE(shows_text(run_e2e::picture(r, "paused"), tc - 8, 154, c.t, 0, 7));
  }
}

}  // namespace

namespace {

// Method 3: N asks for P again (its form stays on the screen above the values form at column 35, row 10),
// and the next run uses the new P.
TEST(RunKeys, NForMethodThreeAsksForPFirst) {
  const run_e2e::RunSetup setup{'S', "1", "", "", "1"};
  const testsupport::Run r = run_e2e::run_program(
      run_e2e::script_to_run(setup) +
      "N snap:p_form Ctrl+Backspace \"0.75\" Esc snap:values Esc Enter snap:second Esc snap:menu Esc T");
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const testsupport::Screen p_form = solver_e2e::snap(r, "p_form"), values = solver_e2e::snap(r, "values");
  bool p_label = false, values_title = false;
  for (int row = 1; row <= 25; ++row) {
    p_label = p_label || testsupport::screen_row(p_form, row).find("Podaj wartosc parametru") != std::string::npos;
    values_title = values_title || testsupport::screen_row(values, row).find("WYBOR WARTOSCI") != std::string::npos;
  }
  EXPECT_TRUE(p_label);
  EXPECT_TRUE(values_title);
  EXPECT_NE(testsupport::screen_row(values, 11).find("WYBOR WARTOSCI PARAMETROW"), std::string::npos);
  const Picture second = run_e2e::picture(r, "second");
  EXPECT_TRUE(shows_text(second, tc - 8, 76, "   0.75000", 0, 7)) << "the new P";
  const auto texts = run_e2e::point_texts(run_e2e::recompute_run(3, 1, 0.1L, 0.75L, 1), 1);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(shows_text(second, tc - 8, 165 + 11 * i, texts[static_cast<size_t>(i)], 0, 7)) << "line " << i;
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, solver_e2e::snap(r, "menu")));
}

}  // namespace

namespace {

// The printer not ready in the middle of a run: the message until Esc, then the run goes on (stepping, or
// paused until Space) and ends with the very picture of a run that nobody touched: the message left no trace
// and the pen, colour and line style the curve is drawn with are as before.
TEST(RunKeys, PrinterNotReadyWhileSteppingOrPausedLeavesTheRunAsItWas) {
  const std::vector<std::string> printer = {"--printer", "/nonexistent-directory/printer"};
  const testsupport::Run untouched = run_e2e::run_program(run_e2e::script_to_run(short_run) + "snap:end Esc Esc T");
  ASSERT_EQ(untouched.status, 0) << untouched.stderr_text;
  const Picture want = run_e2e::picture(untouched, "end");
  struct Case {
    const char* name;
    const char* keys;
    bool paused;
  };
  for (const Case& c : {Case{"stepping", "wait:22 D snap:message Esc snap:after", false},
                        Case{"paused", "wait:22 Space snap:paused D snap:message Esc snap:after Space", true}}) {
    SCOPED_TRACE(c.name);
    const testsupport::Run r =
        testsupport::run_kolventa(run_e2e::script_to_run(short_run) + c.keys + " snap:end Esc Esc T", printer);
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const Picture message = run_e2e::picture(r, "message");
    EXPECT_TRUE(run_e2e::find_text(message, " AWARIA DRUKARKI ? ", 15));
    const std::string last_t = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 1), 1)[0];
    EXPECT_FALSE(shows_text(message, tc - 8, 154, last_t, 0, 7)) << "the message came before the last step";
    if (c.paused) {
      EXPECT_TRUE(same_picture(run_e2e::picture(r, "paused"), run_e2e::picture(r, "after")))
          << "still paused after the message";
    }
    EXPECT_TRUE(same_picture(want, run_e2e::picture(r, "end")));
  }
}

// While paused only Space, D, N and Esc count: other keys (letters, Enter, an extended key) change nothing,
// and Space still resumes the run to its end.
TEST(RunKeys, OtherKeysAreIgnoredWhilePaused) {
  const testsupport::Run r = testsupport::run_kolventa(
      run_e2e::script_to_run(short_run) +
      "wait:22 Space snap:paused x wait:50 Enter wait:50 F1 wait:50 p snap:still Space snap:end Esc Esc T");
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(same_picture(run_e2e::picture(r, "paused"), run_e2e::picture(r, "still")));
  const Picture end = run_e2e::picture(r, "end");
  EXPECT_TRUE(shows_label(end, tc, 234, "     t >= Tmax      ", 15, 1, 15));
  const auto texts = run_e2e::point_texts(run_e2e::recompute_run(1, 1, 0.1L, 0.5L, 1), 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(shows_text(end, tc - 8, 154 + 11 * i, texts[static_cast<size_t>(i)], 0, 7));
}

// Method 3 printed after its end: the longer title and the second title line print white on black too, and
// " Esc - KONIEC DRUKU " stands on the Esc line one panel line lower.
TEST(RunKeys, DPrintsAMethodThreeRunWithBothTitleLinesWhiteOnBlack) {
  testsupport::TempDir dir;
  const std::string printer = dir.file("printer.out");
  const run_e2e::RunSetup setup{'S', "1", "", "", "1"};
  const testsupport::Run r = run_e2e::run_program(run_e2e::script_to_run(setup) + "snap:before D snap:after Esc Esc T",
                                                  {"--printer", printer});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const auto prints = prints_of(printer);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_TRUE(print_matches(prints[0], run_e2e::picture(r, "before"), true, 3));
  EXPECT_TRUE(shows_label(run_e2e::picture(r, "after"), 320, 28, "MODYFIKACJA METODY EULERA-CAUCHY'EGO", 15, 1, 15))
      << "the second title line back in the label colours";
}

}  // namespace

namespace {

// A key while stepping is read after its tone, together with every key typed during the tone, the last of
// them counting: a second Space 50 ms after the first comes within that tone and the two make one pause,
// the run stays paused; a Space 150 ms after the first comes while the pause waits and resumes the run,
// which goes on to its end.
TEST(RunKeys, SpacesWithinTheToneMakeOnePauseALaterSpaceResumes) {
  struct Case {
    const char* wait;
    bool resumed;
  };
  for (const Case& c : {Case{"wait:50", false}, Case{"wait:150", true}}) {
    SCOPED_TRACE(c.wait);
    const testsupport::Run r = testsupport::run_kolventa(run_e2e::script_to_run(short_run) + "wait:22 Space " + c.wait +
                                                         " Space snap:next Esc Esc T");
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const Picture next = run_e2e::picture(r, "next");
    EXPECT_EQ(shows_label(next, tc, 234, "     t >= Tmax      ", 15, 1, 15), c.resumed);
    EXPECT_EQ(shows_label(next, tc, 234, "      KLAWISZE      ", 15, 1, 15), !c.resumed);
  }
}

}  // namespace
