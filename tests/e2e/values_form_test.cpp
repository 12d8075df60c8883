// The values form with its stability hint and its two messages, and the drawing question that Esc cannot leave.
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

constexpr const char* values_hint = "Esc - koniec edycji     F1 - informacja";

struct Fields {
  const char* omega = "   1.00000";
  const char* h = "   0.10000";
  const char* tmax = " 500.00000";
  int editing = 1;  // the field in the editing colours, 0 for none
};

// The values form centred on column 40 from row 5. Without a hint: columns 24..55, rows 5..11, fields on
// rows 8..10 from column 44. With the stability hint as its second heading: columns 12..68, rows 5..12,
// fields on rows 9..11 from column 32.
Painter values_form(Painter p, const std::string& hint, const Fields& f) {
  const bool with_hint = !hint.empty();
  const int x1 = with_hint ? 12 : 24;
  const int x2 = with_hint ? 68 : 55;
  const int first = with_hint ? 9 : 8;
  p.fill(x1, 5, x2, first + 3, ' ', 0x71).fill(x1 + 1, first, x2 - 1, first + 2, ' ', 0x70);
  p.frame(x1, 5, x2, first + 3, true).separator(x1, x2, first - 1, true);
  p.text((x1 + x2 - 27 + 2) / 2, 6, " WYBOR WARTOSCI PARAMETROW ");
  if (with_hint) p.text(13, 7, hint);
  const char* labels[3] = {"       0<>Omega : ", "           0<>h : ", "           Tmax : "};
  const char* values[3] = {f.omega, f.h, f.tmax};
  for (int i = 0; i < 3; ++i) {
    p.text(x1 + 1, first + i, labels[i]).text(x1 + 20, first + i, values[i]);
    if (f.editing == i + 1) p.attr(x1 + 20, first + i, 10, 0x1F);
  }
  return p;
}

Painter values_screen(const std::string& hint, const Fields& f = {}) {
  return values_form(solver_e2e::desktop(values_hint, 21, {{21, 3}, {45, 2}}), hint, f);
}

TEST(ValuesForm, WithoutHintForTheExplicitEulerMethod) {
  const testsupport::Run r = run("Enter Down Enter J Down Enter snap:form Esc Enter Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(values_screen("").screen, snap(r, "form")));
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(r, "form", info)) << testsupport::last_read_error();
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.column, 47);  // on the 1 of 1.00000
  EXPECT_EQ(info.row, 8);
}

struct HintCase {
  const char* p_keys;  // typed over the 1 of P = 1.0000000000
  const char* bound;
};

TEST(ValuesForm, StabilityHintForTheModifiedMethod) {
  const std::vector<HintCase> cases = {{"", "1.000000"}, {"\"0.75\"", "0.942809"}};
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.bound);
    const testsupport::Run r =
        run(std::string("Enter Down Enter S ") + c.p_keys + " Esc Down Enter snap:form Esc Enter Esc T");
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    const std::string hint = std::string(" Metoda bedzie stabilna jesli  abs(Omega*h) <=") + c.bound + " ";
    EXPECT_TRUE(testsupport::same_screen(values_screen(hint).screen, snap(r, "form")));
  }
}

TEST(ValuesForm, NoHintWhenPIsHalf) {
  const testsupport::Run r = run("Enter Down Enter S \"0.5\" Esc Down Enter snap:form Esc Enter Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(values_screen("").screen, snap(r, "form")));
}

// A message box on the desktop's rows 21..25: the message centred in rows 21..23, "Esc - powrot" below.
testsupport::Screen message_rows(int x1, int x2, int column, const char* message) {
  Painter p = solver_e2e::desktop("Esc - powrot", 35, {{35, 3}});
  p.fill(x1, 21, x2, 23, ' ', 0x4F).frame(x1, 21, x2, 23, false).text(column, 22, message);
  return p.screen;
}

TEST(ValuesForm, ZeroOmegaAndZeroStepGiveBothMessagesInTurn) {
  // Omega 0 and h 0.0 typed over 1 and 0.1, Esc: first the Omega message, then the h message, then the
  // form again with the values as they were left; 2 and 0.5 then pass to the drawing question.
  const testsupport::Run r =
      run("Enter Down Enter J Down Enter \"0\" Enter \"0.0\" Esc snap:omega Esc snap:h Esc snap:again "
          "\"2\" Enter \"0.5\" Esc snap:question Enter Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(
      testsupport::same_area(message_rows(28, 52, 29, " NALEZY PODAC Omega<>0 "), snap(r, "omega"), 1, 21, 80, 25));
  EXPECT_TRUE(testsupport::same_area(message_rows(30, 50, 31, " NALEZY PODAC h<>0 "), snap(r, "h"), 1, 21, 80, 25));
  Fields zeros;
  zeros.omega = "   0.00000";
  zeros.h = "   0.00000";
  EXPECT_TRUE(testsupport::same_screen(values_screen("", zeros).screen, snap(r, "again")));
  // The form stays under the drawing question, its fields no longer being edited.
  Fields passed;
  passed.omega = "   2.00000";
  passed.h = "   0.50000";
  passed.editing = 0;
  EXPECT_TRUE(testsupport::same_area(values_screen("", passed).screen, snap(r, "question"), 1, 5, 80, 11));
}

// The drawing question under a values form without hint: box columns 27..62, rows 12..17, title on row
// 13, "Kreska" (highlighted) and "Piksle" on rows 15 and 16 from column 42.
testsupport::Screen drawing_question() {
  Fields f;
  f.editing = 0;
  Painter p = values_form(solver_e2e::desktop("Enter - wybor     F1 - informacja    ", 23, {{23, 5}, {41, 2}}), "", f);
  p.fill(27, 12, 62, 17, ' ', 0x71).fill(28, 15, 61, 16, ' ', 0x70);
  p.frame(27, 12, 62, 17, true).separator(27, 62, 14, true);
  p.text(28, 13, " Rysowanie kreska, czy pikslami ? ");
  p.text(42, 15, "Kreska").attr(42, 15, 6, 0x1F);
  p.text(42, 16, "Piksle").attr(42, 16, 1, 0x74);
  return p.screen;
}

TEST(ValuesForm, DrawingQuestionCannotBeLeftWithEsc) {
  const testsupport::Run r =
      run("Enter Down Enter J Down Enter Esc snap:question Esc snap:esc1 Esc snap:esc2 Enter snap:menu Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(drawing_question(), snap(r, "question")));
  EXPECT_TRUE(testsupport::same_screen(drawing_question(), snap(r, "esc1")));
  EXPECT_TRUE(testsupport::same_screen(drawing_question(), snap(r, "esc2")));
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(r, "question", info)) << testsupport::last_read_error();
  EXPECT_FALSE(info.visible);
  // Answered: form and question are gone, the menu stands on its third entry.
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(3).screen, snap(r, "menu")));
}

TEST(ValuesForm, NeedsAMethodFirst) {
  const testsupport::Run r = run("Enter Down Down Enter snap:msg Esc snap:menu Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  Painter expected = solver_e2e::menu_over(solver_e2e::desktop("Esc - powrot", 35, {{35, 3}}), 3);
  expected.fill(23, 21, 57, 23, ' ', 0x4F)
      .frame(23, 21, 57, 23, false)
      .text(24, 22, " NIE WYBRALES METODY NUMERYCZNEJ ");
  EXPECT_TRUE(testsupport::same_screen(expected.screen, snap(r, "msg")));
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(3).screen, snap(r, "menu")));
}

}  // namespace
