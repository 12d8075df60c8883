// The method list with its hot keys, and the form for P of the modified method, cell by cell.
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

const char* const method_lines[5] = {
    "  metoda Jawna Eulera                                  (1/1) ",
    "  metoda Eulera-Cauchy'ego                             (2/2) ",
    "  metoda Stabilna dla rownania rozniczkowego okregu    (1/2) ",
    "  metoda Niejawna Eulera                               (1/1) ",
    "  wzor Trapezow                                        (2/2) ",
};

// The method list over the desktop: box columns 9..71, rows 3..12, title on row 4, subtitle on row 5,
// the five lines on rows 7..11 from column 10, hot keys J, E, S, N (column 19) and T (column 17).
testsupport::Screen method_list(int highlighted) {
  Painter p =
      solver_e2e::desktop("Esc - rezygnacja     Enter - wybor     F1 - informacja ", 14, {{14, 3}, {35, 5}, {53, 2}});
  p.fill(9, 3, 71, 12, ' ', 0x71).fill(10, 7, 70, 11, ' ', 0x70);
  p.frame(9, 3, 71, 12, true).separator(9, 71, 6, true);
  p.text(34, 4, " WYBOR METODY ").text(19, 5, " Podane sa:  (rzad metody / liczba etapow) ");
  const int hot_column[5] = {19, 19, 19, 19, 17};
  for (int i = 0; i < 5; ++i) p.text(10, 7 + i, method_lines[i]).attr(hot_column[i], 7 + i, 1, 0x74);
  p.attr(10, 6 + highlighted, 61, 0x1F);
  return p.screen;
}

TEST(MethodChoice, ListWithItsHotKeysAndHighlightOnTheMethodChosenBefore) {
  // Each hot key chooses its method; the list opened again highlights that method.
  const testsupport::Run r =
      run("Enter Down Enter snap:list J Enter snap:l1 e Enter snap:l2 S Esc Enter snap:l3 n Enter snap:l4 "
          "t Enter snap:l5 Esc Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(method_list(1), snap(r, "list")));
  for (int method = 1; method <= 5; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    EXPECT_TRUE(testsupport::same_screen(method_list(method), snap(r, "l" + std::to_string(method))));
  }
}

// The form for P: frame columns 12..67 and rows 4..9, the label from column 13 on row 8, the field in
// columns 48..62 in the editing colours, the cursor on the 1 of 1.0000000000.
testsupport::Screen p_form(const char* field) {
  Painter p = solver_e2e::desktop("Esc, Enter - zatwierdzenie       F1 - informacja", 17, {{17, 10}, {50, 2}});
  p.fill(12, 4, 67, 9, ' ', 0x71).fill(13, 8, 66, 8, ' ', 0x70);
  p.frame(12, 4, 67, 9, true).separator(12, 67, 7, true);
  p.text(13, 5, " Warunkiem stabilnosci metody jest spelnienie warunku ");
  p.text(27, 6, " (Omega*h)\xFD <= (2*P-1)/P\xFD ");
  p.text(13, 8, " Podaj wartosc parametru  P=a*v : ");
  p.text(48, 8, field).attr(48, 8, 15, 0x1F);
  return p.screen;
}

TEST(MethodChoice, FormForPOfTheModifiedMethod) {
  const testsupport::Run r = run("Enter Down Enter S snap:pform \"0.75\" snap:typed Esc Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(p_form("   1.0000000000"), snap(r, "pform")));
  EXPECT_TRUE(testsupport::same_screen(p_form("   0.7500000000"), snap(r, "typed")));
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(r, "pform", info)) << testsupport::last_read_error();
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.column, 51);
  EXPECT_EQ(info.row, 8);
}

TEST(MethodChoice, EulerCauchyOffersHalfInTheFormForP) {
  const testsupport::Run r = run("Enter Down Enter E Enter S snap:pform Esc Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(p_form("   0.5000000000"), snap(r, "pform")));
}

TEST(MethodChoice, ZeroPIsRefusedWithItsMessage) {
  // 0 typed over the 1: the message; after it the form again, where 1 is accepted.
  const testsupport::Run r = run("Enter Down Enter S \"0\" Esc snap:msg Esc snap:again \"1\" Esc Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  Painter expected = solver_e2e::desktop("Esc - powrot", 35, {{35, 3}});
  expected.fill(25, 21, 55, 23, ' ', 0x4F).frame(25, 21, 55, 23, false).text(26, 22, " musi byc  abs(P) >= 1.0E-10 ");
  EXPECT_TRUE(testsupport::same_area(expected.screen, snap(r, "msg"), 1, 21, 80, 25));
  EXPECT_TRUE(testsupport::same_screen(p_form("   0.0000000000"), snap(r, "again")));
}

}  // namespace
