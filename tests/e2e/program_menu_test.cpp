// The program menu: its screen, its help pages behind F1, its remembered choice and the exit question.
#include <algorithm>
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

TEST(ProgramMenu, MenuOverTheDesktopWithItsHintLine) {
  const testsupport::Run r = run("Enter snap:menu Down Down snap:third Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, snap(r, "menu")));
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(3).screen, snap(r, "third")));
}

TEST(ProgramMenu, MonochromeMenu) {
  const testsupport::Run r = solver_e2e::run_mono("Enter Down snap:menu Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(2, true).screen, snap(r, "menu")));
}

// "Informacje": page 7 of the help file has three pages; PgDn and PgUp page through them and Esc gives
// back the menu exactly.
TEST(ProgramMenu, InformacjePagesThroughTheProgramsDescription) {
  const testsupport::Run r =
      run("Enter Enter snap:p1 PgDn snap:p2 PgDn snap:p3 PgDn snap:p3b PgUp snap:p2b Esc snap:menu Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  const auto topic = solver_e2e::help_topics().at(6);
  ASSERT_GT(topic.size(), 40u) << "page 7 is meant to fill three pages";
  const std::vector<std::pair<std::string, int>> pages = {{"p1", 1}, {"p2", 2}, {"p3", 3}, {"p3b", 3}, {"p2b", 2}};
  const char* keys[4] = {"", "Esc - powrot   PgDn - strona nastepna",
                         "Esc - powrot   PgDn/PgUp - strona nastepna/strona poprzednia",
                         "Esc - powrot   PgUp - strona poprzednia"};
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    const testsupport::Screen s = snap(r, name);
    const size_t first = static_cast<size_t>(page - 1) * 20;
    const int m = static_cast<int>(std::min<size_t>(20, topic.size() - first));
    const int top = 12 - (m + 1) / 2;
    EXPECT_EQ(testsupport::screen_row(s, top + 1).substr(10, topic[first].size()), topic[first]);
    EXPECT_EQ(testsupport::screen_row(s, top + m).substr(10, topic[first + m - 1].size()), topic[first + m - 1]);
    EXPECT_NE(testsupport::screen_row(s, 25).find(keys[page]), std::string::npos) << testsupport::screen_row(s, 25);
  }
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, snap(r, "menu")));
}

// F1 on entry i shows help page i + 1; Esc gives back the menu exactly.
TEST(ProgramMenu, HelpPagesTwoToSixBehindF1) {
  std::string script = "Enter ";
  for (int entry = 1; entry <= 5; ++entry) {
    const std::string n = std::to_string(entry);
    script += "snap:before" + n + " F1 snap:help" + n + " Esc snap:after" + n + " Down ";
  }
  script += "Esc T";
  const testsupport::Run r = run(script);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  for (int entry = 1; entry <= 5; ++entry) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    const std::string n = std::to_string(entry);
    EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(entry).screen, snap(r, "before" + n)));
    EXPECT_TRUE(solver_e2e::shows_help_page_one(snap(r, "help" + n), entry + 1));
    EXPECT_TRUE(testsupport::same_screen(snap(r, "before" + n), snap(r, "after" + n)));
  }
}

// The exit question over the menu: box columns 12..67, rows 18..20, "Nie" selected, hint "Enter - wybor".
testsupport::Screen exit_question(int highlighted, bool tak_selected) {
  Painter p = solver_e2e::menu_over(solver_e2e::desktop("Enter - wybor", 34, {{34, 5}}), highlighted);
  p.fill(12, 18, 67, 20, ' ', 0x4F).frame(12, 18, 67, 20, false);
  p.text(14, 19, " Czy koniec pracy programu KOLVENTA?     Tak    Nie  ");
  p.attr(13, 19, 54, 0x4F);
  if (tak_selected) {
    p.attr(54, 19, 5, 0x74).attr(61, 19, 5, 0x47).attr(62, 19, 1, 0x4F);
  } else {
    p.attr(61, 19, 5, 0x74).attr(55, 19, 1, 0x4F).attr(56, 19, 2, 0x47);
  }
  return p.screen;
}

TEST(ProgramMenu, EscAsksTheExitQuestionThatEscCannotClose) {
  const testsupport::Run r =
      run("Enter Down Down snap:q Esc snap:question Esc snap:still Left snap:tak Right N snap:back Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(exit_question(3, false), snap(r, "question")));
  EXPECT_TRUE(testsupport::same_screen(snap(r, "question"), snap(r, "still")));
  EXPECT_TRUE(testsupport::same_area(exit_question(3, true), snap(r, "tak"), 12, 18, 67, 20));
  // "Nie": the menu again, highlighted on its first entry.
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, snap(r, "back")));
}

struct EndCase {
  const char* keys;  // after the title
  int status;        // 0 when the program ended; 3 when it waited for one more key (it went on)
};

TEST(ProgramMenu, TakEndsTheProgramNieGoesOn) {
  const std::vector<EndCase> cases = {
      {"Esc T", 0}, {"Esc t", 0},    {"Esc Left Enter", 0}, {"Esc N", 3}, {"Esc Enter", 3}, {"Esc Left Right Enter", 3},
      {"K", 0},     {"Up Enter", 0}, {"Esc N Esc T", 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const testsupport::Run r = run(std::string("Enter ") + c.keys);
    EXPECT_EQ(r.status, c.status) << r.stderr_text;
  }
}

TEST(ProgramMenu, MenuRemembersTheLastChoice) {
  // Informacje (help page 7), then the menu stands on entry 1; wybor Metody + Esc: on entry 2.
  const testsupport::Run r = run("Enter Down Down Up Up Enter Esc snap:m1 Down Enter Esc snap:m2 Esc T");
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, snap(r, "m1")));
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(2).screen, snap(r, "m2")));
}

}  // namespace
