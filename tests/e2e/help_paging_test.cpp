// Help topics of more than 20 lines opened by F1 inside a dialog: paging, and the dialog found again as it was.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

using solver_e2e::snap;

struct PagingCase {
  const char* dialog;
  const char* reach;  // after the title, into the dialog (and to a cursor place of its own)
  const char* leave;  // from the dialog back to the menu
  int topic;          // the page F1 opens there
  bool cursor_shown;  // the dialog shows the text cursor
};

testsupport::SnapInfo info_of(const testsupport::Run& r, const std::string& name) {
  testsupport::SnapInfo info;
  EXPECT_TRUE(testsupport::read_snap_info(r, name, info)) << name << ": " << testsupport::last_read_error();
  return info;
}

// Key line of a page: the text centred on row 25 in 0x70, the key names in the hint attribute 0x74.
void expect_key_line(const testsupport::Screen& s, const std::string& text, const std::vector<int>& key_offsets,
                     const std::vector<int>& key_lengths) {
  const int c = (80 - static_cast<int>(text.size())) / 2 + 1;
  EXPECT_EQ(testsupport::screen_row(s, 25),
            std::string(static_cast<size_t>(c - 1), ' ') + text +
                std::string(static_cast<size_t>(81 - c - static_cast<int>(text.size())), ' '));
  std::vector<uint8_t> expected(81, 0x70);
  for (size_t k = 0; k < key_offsets.size(); ++k)
    for (int i = 0; i < key_lengths[k]; ++i) expected[static_cast<size_t>(c + key_offsets[k] + i)] = 0x74;
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(testsupport::cell_attr(s, column, 25), expected[static_cast<size_t>(column)]) << "column " << column;
  }
}

TEST(HelpPaging, PagesOfADialogsHelpAndTheDialogAsItWas) {
  const std::vector<PagingCase> cases = {
      {"method list", "Down Enter Down", "Esc", 9, false},
      {"form for P", "Down Enter S Right Right", "Enter", 13, true},
      {"values form", "Down Enter J Down Enter Down End", "Esc Enter", 17, true},
  };
  const auto topics = solver_e2e::help_topics();
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.dialog);
    ASSERT_LE(static_cast<size_t>(c.topic), topics.size());
    const auto& lines = topics[static_cast<size_t>(c.topic - 1)];
    ASSERT_GT(lines.size(), 20u) << "the case needs a topic of two pages";
    ASSERT_LE(lines.size(), 40u) << "the case needs a topic of two pages";
    const testsupport::Run r = testsupport::run_kolventa(
        std::string("Enter ") + c.reach +
            " snap:before F1 snap:p1 PgUp snap:p1_again PgDn snap:p2 PgDn snap:p2_again PgUp snap:p1_back Esc "
            "snap:after " +
            c.leave + " Esc T",
        std::vector<std::string>{});
    EXPECT_EQ(r.status, 0) << r.stderr_text;

    // Page 1: 20 lines in frame rows 2..23; PgUp there changes nothing.
    const testsupport::Screen p1 = snap(r, "p1");
    EXPECT_TRUE(solver_e2e::shows_help_page_one(p1, c.topic));
    expect_key_line(p1, "Esc - powrot   PgDn - strona nastepna", {0, 15}, {3, 4});
    EXPECT_TRUE(testsupport::same_screen(p1, snap(r, "p1_again")));
    EXPECT_TRUE(testsupport::same_screen(p1, snap(r, "p1_back")));
    EXPECT_FALSE(info_of(r, "p1").visible);

    // Page 2: the remaining lines centred around rows 12 and 13; PgDn there changes nothing.
    const testsupport::Screen p2 = snap(r, "p2");
    const int m = static_cast<int>(lines.size()) - 20;
    const int top = 12 - (m + 1) / 2;
    for (int i = 1; i <= m; ++i) {
      const std::string& line = lines[static_cast<size_t>(19 + i)];
      EXPECT_EQ(testsupport::screen_row(p2, top + i).substr(10, line.size()), line) << "page 2 line " << i;
    }
    EXPECT_EQ(testsupport::cell_char(p2, 9, top), 0xDA);
    EXPECT_EQ(testsupport::cell_char(p2, 72, 13 + m / 2), 0xD9);
    expect_key_line(p2, "Esc - powrot   PgUp - strona poprzednia", {0, 15}, {3, 4});
    EXPECT_TRUE(testsupport::same_screen(p2, snap(r, "p2_again")));

    // Esc: the dialog's screen, row 25 and cursor exactly as before F1.
    EXPECT_TRUE(testsupport::same_screen(snap(r, "before"), snap(r, "after")));
    const testsupport::SnapInfo before = info_of(r, "before");
    const testsupport::SnapInfo after = info_of(r, "after");
    EXPECT_EQ(before.visible, c.cursor_shown);
    EXPECT_EQ(after.visible, before.visible);
    EXPECT_EQ(after.column, before.column);
    EXPECT_EQ(after.row, before.row);
  }
}

}  // namespace
