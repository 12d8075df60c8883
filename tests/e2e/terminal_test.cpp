// Tests of the program on the terminal display, driven in tmux: the screens cell for cell against the headless run, the
// run's picture, every way out.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/headless_run.h"

namespace {

using testsupport::command_output;
using testsupport::have_program;
bool have_tmux() { return have_program("tmux"); }

// From the title: the explicit Euler method, the values form left as it is, lines drawn, Start.
// The run ends when |x| reaches 2.5 (t = 18.8) and waits for its keys; Esc goes back to the menu.
struct Step {
  const char* snap;  // the screen before the key
  const char* key;   // the key as the key script names it
  const char* tmux;  // and as tmux sends it
};
const std::vector<Step> walk = {
    {"title", "Enter", "Enter"}, {"menu", "Down", "Down"},     {"menu2", "Enter", "Enter"}, {"methods", "J", "J"},
    {"chosen", "Down", "Down"},  {"values", "Enter", "Enter"}, {"form", "Esc", "Escape"},   {"lines", "Enter", "Enter"},
    {"set", "Down", "Down"},     {"start", "Enter", "Enter"},  {"run", "Esc", "Escape"},    {"back", "Esc", "Escape"},
    {"question", "T", "T"},
};

std::string walk_script() {
  std::string script;
  for (const Step& s : walk) script += std::string("snap:") + s.snap + " " + s.key + " ";
  return script;
}

// A tmux server of the test's own, with one pane of `cols` x `rows` running the program through a
// shell that reports, once the program has ended, its status and the terminal's modes.
class TmuxPane {
 public:
  // `args` are the program's arguments; `setting` a shell line run before it (the desktop's variables).
  TmuxPane(const testsupport::TempDir& dir, int cols, int rows, const std::string& args,
           const std::string& setting = "unset DISPLAY WAYLAND_DISPLAY")
      : dir_(dir.path()) {
    static int count = 0;
    socket_ = "kolventa-term-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    const std::string script = dir.write("pane.sh",
                                         "export LANG=C.UTF-8\n"
                                         "unset DISPLAY WAYLAND_DISPLAY\n" +
                                             setting +
                                             "\n"
                                             "cd '" +
                                             dir_ +
                                             "'\n"
                                             "stty -a > stty-before\n"
                                             "sh -c 'echo $$ > pid; exec \"$0\" " +
                                             args +
                                             " 2> err' '" KOLVENTA_BIN
                                             "'\n"
                                             "echo \"status=$?\"\n"
                                             "stty -a > stty-after\n"
                                             "echo \"modes=$(stty -a | tr ' ;' '\\n\\n' | grep -E "
                                             "'^-?(icanon|echo|isig|icrnl|opost)$' | tr '\\n' ' ')\"\n"
                                             "exec sleep 600\n");
    started_ = tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -s main 'sh " +
                    script + "'") == 0;
  }
  // The program is ended first with SIGTERM if it still runs: a terminal torn down under it would send
  // SIGHUP and then SIGCONT, and the SIGCONT can cancel the stop that the leak checker's tracer waits
  // for at the exit of a sanitized build, which then never ends.
  ~TmuxPane() {
    if (started_ && capture().find("modes=") == std::string::npos) {
      const int pid = program_pid();
      if (pid > 0) kill(pid, SIGTERM);
      std::string last;
      until([](const std::string& c) { return c.find("modes=") != std::string::npos; }, last);
    }
    tmux("kill-server");
  }
  bool started() const { return started_; }

  int tmux(const std::string& args) const {
    return std::system(("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args + " >/dev/null 2>&1").c_str());
  }
  std::string tmux_output(const std::string& args) const {
    return command_output("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  std::string capture(bool escapes = false) const {
    return tmux_output(std::string("capture-pane -p -N ") + (escapes ? "-e " : "") + "-t main");
  }
  std::string format(const std::string& f) const {
    std::string out = tmux_output("display-message -p -t main '" + f + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  void send(const std::string& key) const { tmux("send-keys -t main " + key); }
  int program_pid() const { return std::atoi(testsupport::read_file(dir_ + "/pid").c_str()); }
  std::string program_stderr() const { return testsupport::read_file(dir_ + "/err"); }
  // `stty -a` in the pane before the program started and after it ended.
  std::string stty_before() const { return testsupport::read_file(dir_ + "/stty-before"); }
  std::string stty_after() const { return testsupport::read_file(dir_ + "/stty-after"); }

  // Captures until `done` holds for the capture (for up to a minute on a busy machine).
  template <typename Done>
  bool until(Done done, std::string& last, bool escapes = false) const {
    return testsupport::eventually([&] {
      last = capture(escapes);
      return done(last);
    });
  }

 private:
  std::string dir_, socket_;
  bool started_ = false;
};

// The pane's text as a screen of code page 437 cells; with escapes (capture -e) the colours too,
// as PC attributes (ANSI colours back to the PC's order, bright foregrounds, blink as bit 7).
testsupport::Screen screen_of_capture(const std::string& text, int cols = 80, int rows = 25,
                                      std::vector<std::vector<std::pair<uint8_t, uint8_t>>>* colours = nullptr) {
  static const uint8_t pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  testsupport::Screen s = testsupport::screen_from_rows({}, 0x07);
  if (colours)
    colours->assign(static_cast<size_t>(rows),
                    std::vector<std::pair<uint8_t, uint8_t>>(static_cast<size_t>(cols), {7, 0}));
  int row = 0, col = 0, fg = 7, bg = 0;
  bool blink = false;
  size_t i = 0;
  while (i < text.size() && row < rows) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++row, col = 0, ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        std::string num;
        for (size_t k = i + 2; k <= end; ++k) {
          if (text[k] == ';' || text[k] == 'm') {
            params.push_back(num.empty() ? 0 : std::atoi(num.c_str()));
            num.clear();
          } else {
            num += text[k];
          }
        }
        for (size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0) fg = 7, bg = 0, blink = false;
          else if (p == 5) blink = true;
          else if (p == 25) blink = false;
          else if (p >= 30 && p <= 37) fg = pc_of_ansi[p - 30];
          else if (p >= 90 && p <= 97) fg = pc_of_ansi[p - 90] + 8;
          else if (p >= 40 && p <= 47) bg = pc_of_ansi[p - 40];
          else if (p >= 100 && p <= 107) bg = pc_of_ansi[p - 100] + 8;
          else if (p == 39) fg = 7;
          else if (p == 49) bg = 0;
          else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            const int n = params[k + 2];
            const int pc = n < 8 ? pc_of_ansi[n] : n < 16 ? pc_of_ansi[n - 8] + 8 : 7;
            (p == 38 ? fg : bg) = pc;
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    char32_t u = 0;
    size_t len = platform::decode_utf8(text, i, u);
    if (len == 0) len = 1, u = U'?';
    i += len;
    if (col < cols) {
      if (row < 25 && col < 80) {
        const int cp = platform::unicode_to_cp437(u);
        s.cells[static_cast<size_t>(row * 80 + col) * 2] = static_cast<uint8_t>(cp < 0 ? '?' : cp);
        s.cells[static_cast<size_t>(row * 80 + col) * 2 + 1] =
            static_cast<uint8_t>((blink ? 0x80 : 0) | (bg & 7) << 4 | fg);
      }
      if (colours)
        (*colours)[static_cast<size_t>(row)][static_cast<size_t>(col)] = {static_cast<uint8_t>(fg),
                                                                          static_cast<uint8_t>(bg)};
    }
    ++col;
  }
  return s;
}

// The terminal's modes line the pane's shell writes after the program: "icanon echo isig ..." when sane.
std::string modes_line(const std::string& capture) {
  const size_t at = capture.find("modes=");
  if (at == std::string::npos) return "";
  return capture.substr(at + 6, capture.find('\n', at) - at - 6);
}

struct TerminalRun : ::testing::Test {
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "needs tmux";
  }
};

// The whole walk, from the title through the menu, the method list, the values form and a run to its
// end back to the menu: every text screen is the headless run's, character, colour and cursor.
TEST_F(TerminalRun, EveryScreenOfTheWalkIsTheHeadlessOneCellForCell) {
  const testsupport::Run headless = testsupport::run_kolventa(walk_script(), std::vector<std::string>{"--pace", "0"});
  ASSERT_EQ(headless.status, 0) << headless.stderr_text;
  testsupport::TempDir dir;
  TmuxPane pane(dir, 80, 25, "--terminal --pace 0");
  ASSERT_TRUE(pane.started());
  for (const Step& step : walk) {
    testsupport::Screen expected;
    testsupport::SnapInfo info;
    ASSERT_TRUE(testsupport::read_snap_info(headless, step.snap, info)) << testsupport::last_read_error();
    std::string last;
    if (info.mode == "graphics") {
      // The run's end shows in the picture's texts; the picture itself is the next test's.
      ASSERT_TRUE(pane.until([](const std::string& c) { return c.find("KONIEC OBLICZEN") != std::string::npos; }, last))
          << step.snap << ":\n"
          << last << pane.program_stderr();
    } else {
      ASSERT_TRUE(testsupport::read_text_snap(headless, step.snap, expected)) << testsupport::last_read_error();
      const bool same = pane.until(
          [&](const std::string& c) { return testsupport::same_screen(expected, screen_of_capture(c)); }, last, true);
      EXPECT_TRUE(same) << step.snap << ": " << testsupport::same_screen(expected, screen_of_capture(last)).message();
      if (!same) return;
      // The cursor: shown or hidden as in the headless run, and where it is when shown.
      EXPECT_EQ(pane.format("#{cursor_flag}"), info.visible ? "1" : "0") << step.snap;
      if (info.visible) {
        EXPECT_EQ(pane.format("#{cursor_x},#{cursor_y}"),
                  std::to_string(info.column - 1) + "," + std::to_string(info.row - 1))
            << step.snap;
      }
    }
    pane.send(step.tmux);
  }
  std::string last;
  ASSERT_TRUE(pane.until([](const std::string& c) { return c.find("status=") != std::string::npos; }, last))
      << last << pane.program_stderr();
  EXPECT_NE(last.find("status=0"), std::string::npos) << last;
}

// The picture of a finished run in block characters, on a pane of 120 x 40 (the 4:3 box is 107 x 40
// from column 6, the cells twice as high as wide): the unit circle in light cyan where the framebuffer
// has it, and the panels' texts as text.
TEST_F(TerminalRun, TheBlockPictureOfAFinishedRunShowsTheCircleAndThePanelTexts) {
  const std::string to_run = "Enter Down Enter J Down Enter Esc Enter Down Enter snap:run Esc Esc T";
  const testsupport::Run headless = testsupport::run_kolventa(to_run, std::vector<std::string>{"--pace", "0"});
  testsupport::Picture picture;
  ASSERT_TRUE(testsupport::read_png_snap(headless, "run", picture)) << testsupport::last_read_error();
  ASSERT_EQ(picture.height, 350);
  testsupport::TempDir dir;
  TmuxPane pane(dir, 120, 40, "--terminal --pace 0");
  ASSERT_TRUE(pane.started());
  const char* keys[] = {"Enter", "Down", "Enter", "J", "Down", "Enter", "Escape", "Enter", "Down", "Enter"};
  const char* waits[] = {"Esc - koniec", "Oferta",         "Oferta",    "WYBOR METODY", "Oferta",
                         "Oferta",       "WYBOR WARTOSCI", "Rysowanie", "Oferta",       "Oferta"};
  std::string last;
  for (size_t k = 0; k < std::size(keys); ++k) {
    ASSERT_TRUE(pane.until([&](const std::string& c) { return c.find(waits[k]) != std::string::npos; }, last))
        << waits[k] << "\n"
        << last;
    // The menu is there before and after a move of its bar: wait until the bar has moved.
    const std::string before = pane.capture(true);
    pane.send(keys[k]);
    if (std::string(keys[k]) == "Down") {
      std::string moved;
      ASSERT_TRUE(pane.until([&](const std::string& c) { return c != before; }, moved, true));
    }
  }
  ASSERT_TRUE(pane.until([](const std::string& c) { return c.find("KONIEC OBLICZEN") != std::string::npos; }, last))
      << last;
  std::vector<std::vector<std::pair<uint8_t, uint8_t>>> colours;
  // The picture may still be on its way: take it once it holds the texts of both ends.
  ASSERT_TRUE(pane.until([](const std::string& c) { return c.find(">= 2.5") != std::string::npos; }, last, true));
  screen_of_capture(last, 120, 40, &colours);
  std::vector<std::string> rows;
  {
    std::string plain = pane.capture();
    size_t start = 0;
    while (start < plain.size()) {
      size_t end = plain.find('\n', start);
      if (end == std::string::npos) end = plain.size();
      rows.push_back(plain.substr(start, end - start));
      start = end + 1;
    }
  }
  ASSERT_GE(rows.size(), 40u);

  // The panels' texts, top to bottom, each in the right half of the picture.
  const std::vector<std::string> texts = {
      "METODA JAWNA EULERA", "PARAMETRY",        "Omega =", "1.00000",  "h =",  "0.10000",       "Tmax =",
      "500.00000",           "PUNKT BIEZACY",    "x(t) =",  "R(x,y) =", "Blad", "R(x,y) >= 2.5", "KONIEC OBLICZEN",
      "D - druk ekranu",     "Esc - koniec obl."};
  int last_row = -1;
  for (const std::string& text : texts) {
    int found_row = -1;
    for (int r = std::max(last_row, 0); r < 40 && found_row < 0; ++r)
      if (rows[static_cast<size_t>(r)].find(text) != std::string::npos) found_row = r;
    EXPECT_GE(found_row, 0) << "\"" << text << "\" not below the texts before it\n" << pane.capture();
    if (found_row >= 0) last_row = found_row;
  }

  // The circle: every cell whose pixels hold light cyan (11) and no other bright colour shows light
  // cyan; cells without it show none.
  constexpr int box_left = 6, box_cols = 107, box_rows = 40;
  int expected_cells = 0, shown = 0, stray = 0;
  for (int row = 0; row < box_rows; ++row)
    for (int col = 0; col < box_cols; ++col) {
      const int x0 = col * 640 / box_cols, x1 = (col + 1) * 640 / box_cols;
      const int y0 = row * 350 / box_rows, y1 = (row + 1) * 350 / box_rows;
      bool cyan = false, other_bright = false;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const int c = picture.at(x, y);
          cyan = cyan || c == 11;
          other_bright = other_bright || (c >= 8 && c != 11);
        }
      const auto [fg, bg] = colours[static_cast<size_t>(row)][static_cast<size_t>(box_left + col)];
      const bool shows = fg == 11 || bg == 11;
      if (cyan && !other_bright) {
        ++expected_cells;
        shown += shows;
      }
      if (!cyan) stray += shows;
    }
  EXPECT_GT(expected_cells, 40) << "the circle crosses many cells";
  EXPECT_EQ(shown, expected_cells) << "cells of the circle not shown in light cyan";
  EXPECT_EQ(stray, 0) << "cells in light cyan where the circle is not";
  pane.send("Escape");
}

// The words of `text` in one line of `rows`, in order, with one or more blanks and nothing else between
// them (no block character inside the text).
bool whole_in_a_row(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return testsupport::holds_words(r, text); });
}

// On the smallest terminals (80 x 25, and 100 x 29 where the rows are as few for the width) every
// panel text, key label and scale number of a finished run comes out whole.
TEST_F(TerminalRun, OnSmallTerminalsEveryTextOfTheRunComesOutWhole) {
  struct Size {
    int cols, rows;
  };
  for (const Size size : {Size{80, 25}, Size{100, 29}}) {
    const std::string where = std::to_string(size.cols) + "x" + std::to_string(size.rows);
    testsupport::TempDir dir;
    TmuxPane pane(dir, size.cols, size.rows, "--terminal --pace 0");
    ASSERT_TRUE(pane.started());
    const char* keys[] = {"Enter", "Down", "Enter", "J", "Down", "Enter", "Escape", "Enter", "Down", "Enter"};
    const char* waits[] = {"Esc - koniec", "Oferta",         "Oferta",    "WYBOR METODY", "Oferta",
                           "Oferta",       "WYBOR WARTOSCI", "Rysowanie", "Oferta",       "Oferta"};
    std::string last;
    for (size_t k = 0; k < std::size(keys); ++k) {
      ASSERT_TRUE(pane.until([&](const std::string& c) { return c.find(waits[k]) != std::string::npos; }, last))
          << where << ": " << waits[k] << "\n"
          << last;
      const std::string before = pane.capture(true);
      pane.send(keys[k]);
      if (std::string(keys[k]) == "Down") {
        std::string moved;
        ASSERT_TRUE(pane.until([&](const std::string& c) { return c != before; }, moved, true));
      }
    }
    const char* texts[] = {"METODA JAWNA EULERA (1/1)",
                           "PARAMETRY",
                           "Omega = 1.00000",
                           "h = 0.10000",
                           "Tmax = 500.00000",
                           "PUNKT BIEZACY",
                           "t = 18.80000",
                           "x(t) = 2.53214",
                           "y(t) = -0.28440",
                           "R(x,y) = 2.54806",
                           "Blad = 1.55125",
                           "R(x,y) >= 2.5",
                           "KONIEC OBLICZEN",
                           "D - druk ekranu",
                           "N - n. wart. par.",
                           "Esc - koniec obl.",
                           "2.50",
                           "-0.50",
                           "-2.50",
                           "-2.00",
                           "2.00",
                           "y(t)",
                           "x(t)"};
    const auto rows_of = [](const std::string& capture) {
      std::vector<std::string> rows;
      for (size_t start = 0; start < capture.size();) {
        const size_t end = std::min(capture.find('\n', start), capture.size());
        rows.push_back(capture.substr(start, end - start));
        start = end + 1;
      }
      return rows;
    };
    // The end of the run may still be on its way (a frame is read in parts): once every text is there.
    pane.until(
        [&](const std::string& c) {
          const std::vector<std::string> rows = rows_of(c);
          return std::all_of(std::begin(texts), std::end(texts),
                             [&](const char* t) { return whole_in_a_row(rows, t); });
        },
        last);
    const std::vector<std::string> rows = rows_of(last);
    for (const char* text : texts) EXPECT_TRUE(whole_in_a_row(rows, text)) << where << ": \"" << text << "\"\n" << last;
    pane.send("Escape");
  }
}

// Ways out while the program runs in the pane: afterwards the pane is back on its main screen with the
// cursor shown, and the terminal in its normal modes again (canonical input, echo, signals from keys).
#ifdef __SANITIZE_ADDRESS__
constexpr const char* crash_status = "status=1";
#else
constexpr const char* crash_status = "status=139";
#endif
// ThreadSanitizer holds back a signal that comes while a handler runs until that handler returns, and
// the error box waits inside the fault's handler: a second fault cannot arrive there in such a build.
#if defined(__SANITIZE_THREAD__)
constexpr bool nested_signals = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool nested_signals = false;
#else
constexpr bool nested_signals = true;
#endif
#else
constexpr bool nested_signals = true;
#endif

struct WayOut {
  const char* name;
  std::vector<const char*> keys;  // tmux keys before the end, each once the screen shows `wait`
  std::vector<const char*> waits;
  int signal;             // 0: the keys end the program
  bool error_box;         // the signal shows the exit handler's box, which a key ends
  const char* status;     // "status=N"
  int second_signal = 0;  // sent while the error box waits, in place of its key
};

TEST_F(TerminalRun, EveryWayOutLeavesThePaneInItsNormalState) {
  const std::vector<WayOut> cases = {
      {"SIGTERM in the middle of a run",
       {"Enter", "Down", "Enter", "J", "Down", "Enter", "Escape", "Enter", "Down", "Enter"},
       {"Esc - koniec", "Oferta", "Oferta", "WYBOR METODY", "Oferta", "Oferta", "WYBOR WARTOSCI", "Rysowanie", "Oferta",
        "Oferta"},
       SIGTERM,
       false,
       "status=143"},
      {"SIGHUP at the menu", {"Enter"}, {"Esc - koniec"}, SIGHUP, false, "status=129"},
      {"a crash signal (SIGSEGV) at the title: the error box", {}, {}, SIGSEGV, true, "status=0"},
      {"an assert's abort (SIGABRT) at the menu: the error box",
       {"Enter"},
       {"Esc - koniec"},
       SIGABRT,
       true,
       "status=0"},
      {"a break (SIGINT) in the method list: the error box",
       {"Enter", "Down", "Enter"},
       {"Esc - koniec", "Oferta", "Oferta"},
       SIGINT,
       true,
       "status=0"},
      // The second fault ends the process as that signal does (the sanitizer's handler reports it and ends
      // with 1 in a sanitized build), after the terminal has been put back.
      {"a second crash (SIGSEGV) while the error box waits", {}, {}, SIGSEGV, true, crash_status, SIGSEGV},
      // Every other signal whose default action ends the process: 128 + the signal.
      {"SIGQUIT at the menu", {"Enter"}, {"Esc - koniec"}, SIGQUIT, false, "status=131"},
      {"SIGUSR1 at the title", {}, {}, SIGUSR1, false, "status=138"},
      {"SIGUSR2 at the title", {}, {}, SIGUSR2, false, "status=140"},
      {"SIGALRM at the title", {}, {}, SIGALRM, false, "status=142"},
      {"SIGPIPE at the title", {}, {}, SIGPIPE, false, "status=141"},
      {"SIGXCPU at the title", {}, {}, SIGXCPU, false, "status=152"},
      {"SIGXFSZ at the title", {}, {}, SIGXFSZ, false, "status=153"},
      {"SIGVTALRM at the title", {}, {}, SIGVTALRM, false, "status=154"},
      {"SIGPROF at the title", {}, {}, SIGPROF, false, "status=155"},
      {"Esc at the title: the normal end", {"Escape"}, {"Esc - koniec"}, 0, false, "status=0"},
      {"the exit question answered",
       {"Enter", "Escape", "T"},
       {"Esc - koniec", "Oferta", "Czy koniec"},
       0,
       false,
       "status=0"},
  };
  for (const WayOut& c : cases) {
    if (c.second_signal != 0 && !nested_signals) continue;
    testsupport::TempDir dir;
    // A slow run (20 steps a second, 9 seconds in all) is still going when the signal comes.
    TmuxPane pane(dir, 80, 25, "--terminal --pace 20");
    ASSERT_TRUE(pane.started()) << c.name;
    std::string last;
    ASSERT_TRUE(pane.until([](const std::string& s) { return s.find("Esc - koniec") != std::string::npos; }, last))
        << c.name << "\n"
        << last;
    EXPECT_EQ(pane.format("#{alternate_on}"), "1") << c.name << ": the program runs on the alternate screen";
    for (size_t k = 0; k < c.keys.size(); ++k) {
      ASSERT_TRUE(pane.until([&](const std::string& s) { return s.find(c.waits[k]) != std::string::npos; }, last))
          << c.name << ": " << c.waits[k] << "\n"
          << last;
      const std::string before = pane.capture(true);
      pane.send(c.keys[k]);
      std::string changed;
      ASSERT_TRUE(pane.until([&](const std::string& s) { return s != before; }, changed, true)) << c.name;
    }
    if (c.signal == SIGTERM) {
      // Into the run: its panel is on the screen.
      ASSERT_TRUE(pane.until([](const std::string& s) { return s.find("PUNKT BIEZACY") != std::string::npos; }, last))
          << c.name << "\n"
          << last;
      EXPECT_EQ(last.find("KONIEC OBLICZEN"), std::string::npos) << c.name << ": the run ended too soon";
    }
    if (c.signal != 0) { ASSERT_EQ(kill(pane.program_pid(), c.signal), 0) << c.name; }
    if (c.error_box) {
      ASSERT_TRUE(pane.until(
          [](const std::string& s) { return s.find("nacisnij dowolny klawisz") != std::string::npos; }, last))
          << c.name << "\n"
          << last;
      if (c.second_signal != 0) {
        ASSERT_EQ(kill(pane.program_pid(), c.second_signal), 0) << c.name;
      } else {
        pane.send("Enter");
      }
    }
    ASSERT_TRUE(pane.until([](const std::string& s) { return s.find("modes=") != std::string::npos; }, last))
        << c.name << "\n"
        << last << pane.program_stderr();
    EXPECT_NE(last.find(std::string(c.status) + "\n"), std::string::npos) << c.name << "\n" << last;
    EXPECT_EQ(pane.format("#{alternate_on}"), "0") << c.name << ": back on the main screen";
    EXPECT_EQ(pane.format("#{cursor_flag}"), "1") << c.name << ": the cursor shown";
    EXPECT_EQ(modes_line(last), "icrnl opost isig icanon echo ") << c.name;
    EXPECT_FALSE(pane.stty_before().empty()) << c.name;
    EXPECT_EQ(pane.stty_after(), pane.stty_before()) << c.name << ": every setting of the terminal as it was";
    // Nothing of the program's screen is left on the main screen: only the shell's two lines.
    EXPECT_EQ(last.find("KOLVENTA"), std::string::npos) << c.name << "\n" << last;
  }
}

// The terminal the program runs in is no printer channel and no trace: named as /dev/tty, /dev/stdout or
// as its own device, it is refused with one line before the terminal is touched.
TEST_F(TerminalRun, TheProgramsOwnTerminalIsRefusedAsPrinter) {
  for (const char* printer :
       {"--printer /dev/tty", "--printer \"$(tty)\"", "--trace /dev/tty", "--trace /dev/stdout"}) {
    testsupport::TempDir dir;
    TmuxPane pane(dir, 80, 25, std::string("--terminal ") + printer);
    ASSERT_TRUE(pane.started()) << printer;
    std::string last;
    ASSERT_TRUE(pane.until([](const std::string& s) { return s.find("modes=") != std::string::npos; }, last))
        << printer << "\n"
        << last;
    EXPECT_NE(last.find("status=2\n"), std::string::npos) << printer << "\n" << last;
    const std::string err = pane.program_stderr();
    EXPECT_NE(err.find("is the terminal the program runs in"), std::string::npos) << printer << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << printer << ": one line\n" << err;
    EXPECT_EQ(pane.stty_after(), pane.stty_before()) << printer;
  }
}

// Job control under an interactive shell: a stop (kill -TSTP) gives the terminal back to the shell as it
// was, main screen and cursor; `fg` brings the program back drawn anew and its keys reach it again; after
// a SIGSTOP, which the program cannot see coming, `fg` likewise. The end leaves the terminal as it was.
TEST_F(TerminalRun, AStoppedProgramGivesTheTerminalBackAndTakesItAgainOnFg) {
  if (!have_program("bash")) GTEST_SKIP() << "needs bash";
  testsupport::TempDir dir;
  const std::string rc =
      dir.write("rc", "PS1='$ '\nexport LANG=C.UTF-8\nunset DISPLAY WAYLAND_DISPLAY\ncd '" + dir.path() + "'\n");
  TmuxPane pane(dir, 80, 25, "", "exec bash --noprofile --rcfile '" + rc + "' -i");
  ASSERT_TRUE(pane.started());
  std::string last;
  const auto shown = [&](const std::string& text) {
    return pane.until([&](const std::string& c) { return c.find(text) != std::string::npos; }, last);
  };
  // A command line for the shell; `done` is what its output shows at the end (never the line itself).
  const auto command = [&](const std::string& line, const std::string& done) {
    pane.send("'" + line + "' Enter");
    return shown(done);
  };
  ASSERT_TRUE(command("stty -a > before; echo start$((1+1))", "start2")) << last;
  dir.write("job.sh", "echo $$ > pid\nexec '" KOLVENTA_BIN "' --terminal --pace 0 2> err\n");
  ASSERT_TRUE(command("sh job.sh", "Esc - koniec")) << last;
  const int pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  // Stopped at the title, brought back and on into the menu; stopped there, brought back and ended.
  struct Stop {
    int sig;
    const char* name;
    const char* screen;  // a text of the screen the program stopped on
    const char* key;     // the key that shows it is heard again
    const char* answer;  // and what the key shows
  };
  const Stop stops[] = {{SIGTSTP, "SIGTSTP", "Esc - koniec", "Enter", "Oferta"},
                        {SIGSTOP, "SIGSTOP", "Oferta", "Escape", "Czy koniec"}};
  for (const Stop& stop : stops) {
    ASSERT_EQ(kill(pid, stop.sig), 0);
    ASSERT_TRUE(shown("Stopped")) << stop.name << "\n" << last;
    if (stop.sig == SIGTSTP) {
      EXPECT_EQ(pane.format("#{alternate_on}"), "0") << "the main screen during the stop";
      EXPECT_EQ(pane.format("#{cursor_flag}"), "1") << "the cursor shown during the stop";
      ASSERT_TRUE(command("stty -a > stopped; echo look$((1+1))", "look2")) << last;
      EXPECT_EQ(testsupport::read_file(dir.file("stopped")), testsupport::read_file(dir.file("before")))
          << "the terminal as the shell had it, during the stop";
    }
    pane.send("fg Enter");
    const std::string screen = stop.screen;
    ASSERT_TRUE(pane.until(
        [&](const std::string& c) { return c.find(screen) != std::string::npos && c.find("$ ") == std::string::npos; },
        last))
        << stop.name << ": not drawn anew after fg\n"
        << last;
    EXPECT_EQ(pane.format("#{alternate_on}"), "1") << stop.name;
    pane.send(stop.key);
    ASSERT_TRUE(shown(stop.answer)) << stop.name << ": the key did not reach the program\n" << last;
  }
  pane.send("T");
  ASSERT_TRUE(command("stty -a > after; echo end$((1+1))", "end2")) << last;
  EXPECT_EQ(testsupport::read_file(dir.file("after")), testsupport::read_file(dir.file("before")));

  // Stopped and then ended from the shell (which goes on the job in the background to take the
  // signal): it ends with 128 + SIGTERM, leaving the terminal to the shell, instead of stopping again
  // on the change of mode it may no longer make.
  // (Without the leak checker: its tracer stops the threads at the exit, which the shell would report.)
  dir.write("job2.sh",
            "echo $$ > pid\nASAN_OPTIONS=detect_leaks=0 exec '" KOLVENTA_BIN "' --terminal --pace 0 2> err\n");
  ASSERT_TRUE(command("sh job2.sh", "Esc - koniec")) << last;
  const int again = pane.program_pid();
  ASSERT_GT(again, 0);
  ASSERT_NE(again, pid);
  ASSERT_EQ(kill(again, SIGSTOP), 0);
  ASSERT_TRUE(shown("Stopped")) << last;
  // The shell reports the job's end with its status at the next prompt.
  pane.send("'kill -TERM %1' Enter");
  testsupport::eventually(
      [&] {
        pane.send("Enter");  // the shell tells of a job's change at its next prompt
        last = pane.capture();
        for (const char* report : {"Exit ", "Terminated", "Killed", "Done", "Stopped (tty"})
          if (last.find(report) != std::string::npos) return true;
        return false;
      },
      60000, 100);
  EXPECT_NE(last.find("Exit 143"), std::string::npos) << last;
  EXPECT_EQ(last.find("Stopped (tty"), std::string::npos) << "the program stopped again on its way out\n" << last;
  ASSERT_TRUE(command("stty -a > after2; echo end$((2+1))", "end3")) << last;
  EXPECT_EQ(testsupport::read_file(dir.file("after2")), testsupport::read_file(dir.file("before")));
  command("echo modes=done", "modes=done");
}

// Without --terminal the program comes up in the terminal when there is no desktop to open a window on.
TEST_F(TerminalRun, WithoutAWindowTheTerminalIsTheDefault) {
  struct Case {
    const char* name;
    const char* setting;
  };
  const Case cases[] = {
      {"no desktop", "true"},
      {"desktop variables set empty", "export DISPLAY= WAYLAND_DISPLAY="},
      // SDL would fall back to a driver that shows nothing: that is no window either.
      {"a desktop variable naming no server", "export DISPLAY=:4711 WAYLAND_DISPLAY="},
      // Wayland's client library, when tried, complains about this on standard error.
      {"no server and no XDG_RUNTIME_DIR", "export DISPLAY=:4711 WAYLAND_DISPLAY=; unset XDG_RUNTIME_DIR"}};
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    // The leak checker's list of the suppressions it used is no line a user of a release build sees.
    TmuxPane pane(dir, 80, 25, "",
                  std::string("export LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\"; ") + c.setting);
    ASSERT_TRUE(pane.started()) << c.name;
    std::string last;
    EXPECT_TRUE(pane.until([](const std::string& s) { return s.find("Enter - start") != std::string::npos; }, last))
        << c.name << "\n"
        << last << pane.program_stderr();
    EXPECT_EQ(pane.format("#{alternate_on}"), "1") << c.name;
    pane.send("Escape");
    ASSERT_TRUE(pane.until([](const std::string& s) { return s.find("modes=") != std::string::npos; }, last)) << c.name;
    EXPECT_NE(last.find("status=0\n"), std::string::npos) << c.name << "\n" << last;
    // What the libraries tried on the way say nothing: only the program's own lines may stand there.
    const std::string err = pane.program_stderr();
    size_t at = 0;
    while (at < err.size()) {
      const size_t end = std::min(err.find('\n', at), err.size());
      const std::string line = err.substr(at, end - at);
      EXPECT_TRUE(line.empty() || line.rfind("kolventa: ", 0) == 0) << c.name << ": a line not the program's: " << line;
      at = end + 1;
    }
  }
}

// ---- xterm under Xvfb, with sixel graphics ----

// A child with standard output and error in `log`, input from /dev/null, `keep_fd` as its descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::string& log, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) dup2(out, 1), dup2(out, 2);
  const int null_in = open("/dev/null", O_RDONLY);
  if (null_in >= 0) dup2(null_in, 0);
  if (keep_fd >= 0) dup2(keep_fd, 3);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The whole X screen as 0xRRGGBB, read from xwd's dump (ZPixmap, 24 or 32 bits).
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool take_shot(const std::string& display, Shot& shot) {
  const std::string data = command_output("xwd -root -silent -display " + display);
  if (data.size() < 100) return false;
  const auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
  };
  const uint32_t header = be32(0), width = be32(16), height = be32(20), byte_order = be32(28), bits = be32(44),
                 line = be32(48), colours = be32(76);
  if (be32(8) != 2 || (bits != 24 && bits != 32)) return false;
  const size_t offset = header + static_cast<size_t>(colours) * 12, bytes = bits / 8;
  if (data.size() < offset + static_cast<size_t>(line) * height) return false;
  shot.width = static_cast<int>(width), shot.height = static_cast<int>(height);
  shot.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + offset + y * line + x * bytes;
      uint32_t v = 0;
      for (size_t i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * (byte_order == 0 ? i : bytes - 1 - i));
      shot.pixels[static_cast<size_t>(y) * width + x] = v & 0xFFFFFF;
    }
  return true;
}

// A child ended with the test, however the test ends.
struct Child {
  pid_t pid;
  // True once the child has ended by itself (looked at for up to a minute).
  bool ended() {
    return testsupport::eventually([&] {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
      return pid <= 0;
    });
  }
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

bool near_colour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -4 || d > 4) return false;
  }
  return true;
}

// Where the picture lies on the screen: the box of the run screen's white frame (its outermost pixels).
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};
Box white_box(const Shot& shot) {
  Box b{shot.width, shot.height, -1, -1};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.at(x, y) == 0xFFFFFF)
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  return b;
}

// The share of the framebuffer's pixels (those whose neighbours have their colour, so that scaling
// cannot blur them) that the screen shows in their colour inside `box`.
double matching_share(const Shot& shot, const Box& box, const testsupport::Picture& picture, int& checked) {
  int good = 0;
  checked = 0;
  for (int y = 1; y + 1 < picture.height; y += 3)
    for (int x = 1; x + 1 < picture.width; x += 3) {
      const int c = picture.at(x, y);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy)
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = picture.at(x + dx, y + dy) == c;
      if (!uniform) continue;
      ++checked;
      const int sx = box.x0 + static_cast<int>((x + 0.5) * box.w() / picture.width);
      const int sy = box.y0 + static_cast<int>((y + 0.5) * box.h() / picture.height);
      good += near_colour(shot.at(sx, sy), picture.palette[static_cast<size_t>(c)]);
    }
  return checked ? static_cast<double>(good) / checked : 0.0;
}

// xterm as a VT340 answers the device attributes with sixel graphics: the finished run is shown as a
// picture at 4:3 whose pixels are the framebuffer's.
TEST(TerminalXterm, ASixelTerminalShowsTheRunAsThePictureItself) {
  for (const char* program : {"xterm", "Xvfb", "xwd", "xdotool"})
    if (!have_program(program)) GTEST_SKIP() << "needs xterm, Xvfb, xwd and xdotool";
  const std::string to_run = "Enter Down Enter J Down Enter Esc Enter Down Enter snap:run Esc Esc T";
  const testsupport::Run headless = testsupport::run_kolventa(to_run, std::vector<std::string>{"--pace", "0"});
  testsupport::Picture picture;
  ASSERT_TRUE(testsupport::read_png_snap(headless, "run", picture)) << testsupport::last_read_error();

  testsupport::TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child xvfb{spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, dir.file("xvfb.log"),
                   fds[1])};
  close(fds[1]);
  std::string number;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << testsupport::read_file(dir.file("xvfb.log"));
  const std::string display = ":" + number;
  // A paced run (about half a second) draws many frames, each sending only what changed.
  const std::string script =
      dir.write("run.sh", "export LANG=C.UTF-8\nunset DISPLAY\nexec '" KOLVENTA_BIN "' --terminal --pace 400 2> '" +
                              dir.file("err") + "'\n");
  setenv("DISPLAY", display.c_str(), 1);
  Child xterm{
      spawn({"xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256",
             "-bg", "black", "-fg", "grey", "-geometry", "100x40+0+0", "-e", "sh", script},
            dir.file("xterm.log"))};
  unsetenv("DISPLAY");
  const auto xdotool = [&](const std::string& args) {
    return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
  };
  ASSERT_EQ(xdotool("search --sync --class xterm windowfocus --sync"), 0);
  // Each key once the screen has changed after the one before (the first: once the title is there).
  Shot shot, before;
  const auto changed = [&](const Shot& from) {
    return testsupport::eventually([&] { return take_shot(display, shot) && shot.pixels != from.pixels; });
  };
  // The title's brown background is xterm's yellow3 (the PC's colour 6 is ANSI colour 3).
  const auto title_shown = [&]() {
    int brown = 0;
    for (const uint32_t p : shot.pixels) brown += p == 0xCDCD00;
    return brown > 20000;
  };
  ASSERT_TRUE(testsupport::eventually([&] { return take_shot(display, shot) && title_shown(); }))
      << "the title never showed\n"
      << testsupport::read_file(dir.file("err"));
  for (const char* key : {"Return", "Down", "Return", "j", "Down", "Return", "Escape", "Return", "Down", "Return"}) {
    before = shot;
    xdotool(std::string("key ") + key);
    ASSERT_TRUE(changed(before)) << "nothing changed after " << key << "\n" << testsupport::read_file(dir.file("err"));
  }
  // The run draws until it ends; its last picture is the headless run's framebuffer.
  double share = 0;
  int checked = 0;
  Box box;
  testsupport::eventually([&] {
    if (!take_shot(display, shot)) return false;
    box = white_box(shot);
    if (box.w() < 320) return false;
    share = matching_share(shot, box, picture, checked);
    return share >= 0.995;
  });
  EXPECT_GE(share, 0.995) << checked << " pixels looked at, box " << box.x0 << "," << box.y0 << " " << box.w() << "x"
                          << box.h() << "\n"
                          << testsupport::read_file(dir.file("err"));
  EXPECT_GT(checked, 5000);
  EXPECT_NEAR(static_cast<double>(box.w()) / box.h(), 4.0 / 3.0, 0.02) << "the picture at 4:3";
  EXPECT_GE(box.w(), 600) << "as large as the terminal allows";
  // Back to the menu and out through the exit question: the program ends, and xterm with it.
  for (const char* key : {"Escape", "Escape", "t"}) {
    before = shot;
    xdotool(std::string("key ") + key);
    changed(before);
  }
  EXPECT_TRUE(xterm.ended()) << "the program did not end\n" << testsupport::read_file(dir.file("err"));
}

}  // namespace
