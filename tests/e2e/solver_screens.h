// Helpers of the solver's end-to-end tests: expected screens painted cell by cell, the help file's topics, mono runs.
#pragma once

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/painter.h"

namespace solver_e2e {

using testsupport::Painter;

// The shaded desktop of the menus: rows 1..24 of 0xB1 in black on light grey, row 25 the key-hint bar
// with `hint` from `column` and the key names (column, count) in red on light grey (white on black
// in the monochrome scheme).
inline Painter desktop(std::string_view hint, int column, std::vector<std::pair<int, int>> keys, bool mono = false) {
  Painter p(0x70);
  p.fill(1, 1, 80, 24, 0xB1, 0x70);
  p.text(column, 25, hint);
  for (const auto& [from, count] : keys) p.attr(from, 25, count, mono ? 0x0F : 0x74);
  return p;
}

// The five entries of the program menu, and the menu over the desktop with entry `highlighted` in the
// highlight bar, the hot keys I, M, P, S, K marked. Colour: frame and title blue on light grey, entries
// black, hot keys red, the bar white on blue. Monochrome: frame white, title and entries light grey on
// black, hot keys white, the bar black on light grey.
inline const std::vector<std::string>& menu_entries() {
  static const std::vector<std::string> entries = {
      "    Informacje                        ", "    wybor Metody                      ",
      "    wybor wartosci Parametrow         ", "    Start                             ",
      "    Koniec                            "};
  return entries;
}

inline Painter menu_over(Painter p, int highlighted, bool mono = false) {
  const uint8_t frame = mono ? 0x0F : 0x71;
  const uint8_t heading = mono ? 0x07 : 0x71;
  const uint8_t body = mono ? 0x07 : 0x70;
  const uint8_t hot = mono ? 0x0F : 0x74;
  const uint8_t bar = mono ? 0x70 : 0x1F;
  // Box columns 20..59, rows 5..13: title on row 6, separator on row 7, entries on rows 8..12 from column 21.
  p.fill(20, 5, 59, 13, ' ', frame).fill(21, 6, 58, 6, ' ', heading).fill(21, 8, 58, 12, ' ', body);
  p.frame(20, 5, 59, 13, true).separator(20, 59, 7, true);
  p.text(28, 6, "Oferta programu KOLVENTA");
  const int hot_column[5] = {25, 31, 40, 25, 25};
  for (int i = 0; i < 5; ++i) {
    p.text(21, 8 + i, menu_entries()[static_cast<size_t>(i)]);
    p.attr(hot_column[i], 8 + i, 1, hot);
  }
  p.attr(21, 7 + highlighted, 38, bar);
  return p;
}

inline Painter menu_screen(int highlighted, bool mono = false) {
  return menu_over(desktop("Esc - powrot     Enter - wybor     F1 - informacja", 15, {{15, 3}, {32, 5}, {50, 2}}, mono),
                   highlighted, mono);
}

// The topics of data/KOLVENTA.HLP: topic k is topics[k - 1] (the file's lines end with CR LF).
inline std::vector<std::vector<std::string>> help_topics() {
  const std::string file = testsupport::read_file(KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = file.find("\r\n"); end != std::string::npos; end = file.find("\r\n", start)) {
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  std::vector<std::vector<std::string>> topics;
  if (lines.empty()) return topics;
  std::istringstream header(lines[0]);
  size_t next = 1;
  for (int count = 0; header >> count;) {
    std::vector<std::string> topic;
    for (int i = 0; i < count && next < lines.size(); ++i) topic.push_back(lines[next++]);
    topics.push_back(topic);
  }
  return topics;
}

// The first page of help topic `topic` on the screen: its lines (at most 20) at column 11, centred
// around rows 12 and 13, in the help box's body colour (0x17).
inline ::testing::AssertionResult shows_help_page_one(const testsupport::Screen& s, int topic) {
  const auto topics = help_topics();
  if (topic < 1 || topic > static_cast<int>(topics.size()))
    return ::testing::AssertionFailure() << "no topic " << topic << " in the help file";
  const std::vector<std::string>& lines = topics[static_cast<size_t>(topic - 1)];
  const int m = lines.size() < 20 ? static_cast<int>(lines.size()) : 20;
  const int top = 12 - (m + 1) / 2;
  for (int i = 1; i <= m; ++i) {
    const std::string& line = lines[static_cast<size_t>(i - 1)];
    const std::string shown = testsupport::screen_row(s, top + i).substr(10, line.size());
    if (shown != line || testsupport::cell_attr(s, 11, top + i) != 0x17)
      return ::testing::AssertionFailure() << "topic " << topic << " line " << i << " on row " << top + i
                                           << ": expected \"" << line << "\", shown \"" << shown << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Runs the program with "-m" as its first argument (the monochrome switch counts only there).
inline testsupport::Run run_mono(std::string_view script) {
  testsupport::RunOptions options;
  options.standard_args = false;
  options.args = {"-m", "--headless", "--keys", "-", "--snap-dir", "snaps"};
  options.stdin_text = std::string(script);
  return testsupport::run_kolventa("", options);
}

// A snapshot of a run, failing the test when it is missing.
inline testsupport::Screen snap(const testsupport::Run& run, const std::string& name) {
  testsupport::Screen screen;
  EXPECT_TRUE(testsupport::read_text_snap(run, name, screen)) << name << ": " << testsupport::last_read_error();
  return screen;
}

}  // namespace solver_e2e
