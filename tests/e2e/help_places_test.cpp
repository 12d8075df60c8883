// The help page that F1 opens in each dialog of the program: menu "Informacje", method list, forms, drawing question.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

struct PlaceCase {
  const char* keys;  // after the title, ending where the help page is open
  int topic;
};

TEST(HelpPlaces, EachDialogOpensItsOwnPage) {
  const std::vector<PlaceCase> cases = {
      {"Enter", 7},          // "Informacje"
      {"Down Enter F1", 8},  // method list, line 1
      {"Down Enter Down F1", 9},
      {"Down Enter Down Down F1", 10},
      {"Down Enter Down Down Down F1", 11},
      {"Down Enter Up F1", 12},
      {"Down Enter S F1", 13},                         // the form for P
      {"Down Enter J Down Enter Esc F1", 14},          // the drawing question, line 1
      {"Down Enter J Down Enter Esc Down F1", 14},     // and line 2
      {"Down Enter E Enter S Esc Down Enter F1", 15},  // values form, method 3 with P = 0.5
      {"Down Enter S Esc Down Enter F1", 16},          // values form, method 3 with P = 1
      {"Down Enter J Down Enter F1", 17},              // values form, other methods
      {"Down Enter T Down Enter Down Down F1", 17},    // in its Tmax field too
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const testsupport::Run r =
        testsupport::run_kolventa(std::string("Enter ") + c.keys + " snap:help", std::vector<std::string>{});
    EXPECT_EQ(r.status, 3) << "the script ends while the help page waits: " << r.stderr_text;
    EXPECT_TRUE(solver_e2e::shows_help_page_one(solver_e2e::snap(r, "help"), c.topic));
  }
}

}  // namespace
