// Every topic of data/KOLVENTA.HLP shown by the help viewer page by page, and the screen left as it was.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/help.h"
#include "solver/startup.h"
#include "solver/title_menu.h"
#include "tests/support/headless_run.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/settings.h"

namespace {

constexpr const char* help_path = KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP";

using testsupport::read_snap;

std::string row_text(const testsupport::Screen& s, int column, int row, size_t length) {
  return testsupport::screen_row(s, row).substr(static_cast<size_t>(column - 1), length);
}

// The key line of page `page` of `pages`.
std::string key_line(int page, int pages) {
  if (pages == 1) return "Esc - powrot";
  if (page == 1) return "Esc - powrot   PgDn - strona nastepna";
  if (page == pages) return "Esc - powrot   PgUp - strona poprzednia";
  return "Esc - powrot   PgDn/PgUp - strona nastepna/strona poprzednia";
}

// Checks one page on the screen: its lines at column 11 inside the box (blank to column 71), rows
// centred around 12 and 13, the box's body attribute, and the page's key line on row 25.
void expect_page(const testsupport::Screen& s, const std::vector<std::string>& lines, int page, int pages) {
  SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(pages));
  const int first = (page - 1) * dialogs::help_page_lines;
  const int m = std::min<int>(dialogs::help_page_lines, static_cast<int>(lines.size()) - first);
  const int top = 12 - (m + 1) / 2;
  for (int i = 1; i <= m; ++i) {
    std::string expected = " " + lines[static_cast<size_t>(first + i - 1)];
    expected.resize(62, ' ');  // columns 10..71: a blank, the line, blanks
    EXPECT_EQ(row_text(s, 10, top + i, 62), expected) << "row " << top + i;
    EXPECT_EQ(testsupport::cell_attr(s, 11, top + i), 0x17) << "row " << top + i;
  }
  // The frame rows just outside the lines: the rows above and below belong to the box, not the page text.
  EXPECT_EQ(testsupport::cell_attr(s, 9, top), 0x17);
  EXPECT_EQ(testsupport::cell_attr(s, 9, 13 + m / 2), 0x17);
  const std::string keys = key_line(page, pages);
  const int c = static_cast<int>(80 - keys.size()) / 2 + 1;
  std::string row25(80, ' ');
  row25.replace(static_cast<size_t>(c - 1), keys.size(), keys);
  EXPECT_EQ(testsupport::screen_row(s, 25), row25);
  EXPECT_EQ(testsupport::cell_attr(s, c, 25), 0x74);      // "Esc"
  EXPECT_EQ(testsupport::cell_attr(s, c + 3, 25), 0x70);  // the blank after it
  if (pages > 1) {
    EXPECT_EQ(testsupport::cell_attr(s, c + 15, 25), 0x74);  // PgDn or PgUp
  }
}

class HelpPages : public testsupport::HeadlessTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelpPages, TopicWalksDownAndUpItsPagesAndLeavesTheScreenAsItWas) {
  const int topic = GetParam();
  const std::string file = testsupport::read_file(help_path);
  const std::vector<std::string> lines = dialogs::read_help_topic(file, topic).lines;
  ASSERT_FALSE(lines.empty());
  const int pages = static_cast<int>((lines.size() + dialogs::help_page_lines - 1) / dialogs::help_page_lines);

  // Down through every page (PgDn on the last changes nothing), then up again (PgUp on page 1 neither).
  std::string script;
  for (int p = 1; p <= pages; ++p) script += "snap:down" + std::to_string(p) + " PgDn ";
  for (int p = pages; p >= 1; --p) script += "snap:up" + std::to_string(p) + " PgUp ";
  script += "snap:last Esc";
  start(script);
  const char* argv[] = {"kolventa"};
  solver::start_modules(1, argv, testsupport::no_printer);
  dialogs::set_help_file_name(help_path);

  solver::fill_background();
  textui::show_keys(3);
  textui::set_cursor(true);
  const testsupport::Screen before = testsupport::snapshot_screen();
  dialogs::show_help(topic);
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
  EXPECT_TRUE(textui::cursor_visible());

  for (int p = 1; p <= pages; ++p) expect_page(read_snap("down" + std::to_string(p)), lines, p, pages);
  for (int p = pages; p >= 1; --p) expect_page(read_snap("up" + std::to_string(p)), lines, p, pages);
  expect_page(read_snap("last"), lines, 1, pages);
}

INSTANTIATE_TEST_SUITE_P(AllTopics, HelpPages, ::testing::Range(1, 18), [](const ::testing::TestParamInfo<int>& info) {
  return "topic" + std::to_string(info.param);
});

}  // namespace
