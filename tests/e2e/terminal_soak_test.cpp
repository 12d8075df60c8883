// Random input of a real terminal into the whole program on the terminal display: key sequences of
// several terminal kinds, their fragments, replies to the display's queries, stray bytes and size changes.
//
// TERM_SOAK_WRITES sets how many writes in all (default 300); TERM_SOAK_FIRST the first series (default 1).
// Invariants: the program never writes a sanitizer report, an assert or "Blad fatalny!"; it keeps
// running until it ends by itself with status 0 (Koniec, Esc at the title) or, at the script's end, is
// ended by SIGTERM with status 143 (a Ctrl+C typed before it has taken the terminal may end it as it ends
// any program); whatever it took of the terminal is put back (the main screen again, the cursor shown,
// line wrapping on) after the last thing it drew.
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/pty_run.h"
#include "tests/support/headless_run.h"

namespace {

// Weighted towards what moves between the screens: Enter, Esc, arrows, the hot keys, digits.
const std::vector<std::pair<std::string, int>> pieces = {
    {"\r", 30},
    {"\x1b", 12},
    {"\x1b[A", 8},
    {"\x1b[B", 12},
    {"\x1b[C", 2},
    {"\x1b[D", 2},
    {"\x1bOA", 2},
    {"\x1bOB", 3},
    {"\x1b[H", 1},
    {"\x1b[F", 1},
    {"\x1b[1~", 1},
    {"\x1b[4~", 1},
    {"\x1b[5~", 3},
    {"\x1b[6~", 3},
    {"\x1b[2~", 2},
    {"\x1b[3~", 2},
    {"\x1bOP", 4},
    {"\x1b[11~", 1},
    {"\x1b[[A", 1},
    {"\x1b[1;5C", 1},
    {"\x1b[1;5D", 1},
    {"\x1b[5D", 1},
    {"\x1bOd", 1},
    {"\x7f", 3},
    {"\x08", 1},
    {"\x1bg", 1},
    {"\x1b\r", 1},
    {"\n", 1},
    {" ", 6},
    {"J", 3},
    {"E", 2},
    {"S", 3},
    {"N", 4},
    {"T", 4},
    {"K", 2},
    {"P", 2},
    {"D", 4},
    {"t", 2},
    {"n", 2},
    {"d", 2},
    {"0", 3},
    {"1", 3},
    {"5", 2},
    {"9", 2},
    {".", 3},
    {"-", 2},
    {"e", 1},
    {"\x03", 1},
    {"\xe2\x96\x92", 1},
    {"\xc3\xa9", 1},
    {"\x1b[?62;4c", 1},
    {"\x1b[?1;2c", 1},
    {"\x1b[4;350;640t", 1},
    {"\x1b[6;16;8t", 1},
    {"\x1b[200~x\x1b[201~", 1},
    {"\x1b[I", 1},
    {"\x1b[O", 1},
    {"\x1b[", 1},
    {"\x1b[1;", 1},
    {"\xe2\x96", 1},
};

class InputMaker {
 public:
  explicit InputMaker(uint64_t series) : rng_(series) {
    int total = 0;
    for (const auto& p : pieces) total += p.second;
    pick_ = std::uniform_int_distribution<int>(0, total - 1);
  }
  // One write: one to three pieces, now and then a few stray bytes.
  std::string next() {
    std::string out;
    const int count = std::uniform_int_distribution<int>(1, 3)(rng_);
    for (int i = 0; i < count; ++i) {
      int r = pick_(rng_);
      for (const auto& p : pieces) {
        if (r < p.second) {
          out += p.first;
          break;
        }
        r -= p.second;
      }
    }
    if (std::uniform_int_distribution<int>(0, 29)(rng_) == 0) {
      const int stray = std::uniform_int_distribution<int>(1, 6)(rng_);
      for (int i = 0; i < stray; ++i) out += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng_));
    }
    return out;
  }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  std::mt19937_64 rng_;
  std::uniform_int_distribution<int> pick_;
};

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// What the program wrote that no sound run writes.
std::string fault_in(const std::string& out) {
  for (const char* bad : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "Assertion", "Blad fatalny!"})
    if (out.find(bad) != std::string::npos) return bad;
  return "";
}

TEST(TerminalSoak, RandomTerminalInputKeepsTheProgramSound) {
  // A Ctrl+S or F12 among the stray bytes saves the screen in the current directory: not the build's.
  testsupport::TempDir pictures;
  const e2e_pty::InDirectory in_pictures(pictures.path());
  const int writes = env_number("TERM_SOAK_WRITES", 300);
  const int first_series = env_number("TERM_SOAK_FIRST", 1);
  const char* terms[] = {"xterm", "xterm-256color", "linux", "rxvt-unicode", "vt220", "screen"};
  int done = 0, ended_by_itself = 0, sessions = 0;
  for (int series = first_series; done < writes; ++series) {
    InputMaker maker(static_cast<uint64_t>(series));
    const char* term = terms[maker.below(6)];
    e2e_pty::OnTerminal t({"--terminal", "--pace", maker.below(2) ? "0" : "400"}, term);
    ASSERT_GT(t.pid, 0);
    ++sessions;
    std::string typed;
    const int length = 40 + maker.below(160);
    for (int i = 0; i < length && done < writes && !t.closed; ++i, ++done) {
      if (maker.below(50) == 0) {
        const int columns = maker.below(3) == 0 ? 20 + maker.below(60) : 80 + maker.below(60);
        const int rows = maker.below(3) == 0 ? 5 + maker.below(20) : 25 + maker.below(20);
        t.resize(columns, rows);
        typed += "[resize " + std::to_string(columns) + "x" + std::to_string(rows) + "]";
      } else {
        const std::string bytes = maker.next();
        if (::write(t.fd, bytes.data(), bytes.size()) < 0) break;
        typed += printable(bytes) + " ";
      }
      t.drain();
    }
    const std::string context = "series " + std::to_string(series) + " (TERM=" + term + "), input: " + typed;
    int status;
    const bool taken = t.out.find("\x1b[?1049h") != std::string::npos;
    if (t.closed) {
      status = t.status();
      ++ended_by_itself;
      // A Ctrl+C typed before the program has set up anything ends it the way it ends any program.
      if (status != 128 + SIGINT || taken) { EXPECT_EQ(status, 0) << context; }
    } else {
      t.resize(80, 25);
      ASSERT_EQ(::kill(t.pid, SIGTERM), 0);
      status = t.status();
      EXPECT_EQ(status, 128 + SIGTERM) << context;
    }
    const std::string fault = fault_in(t.out);
    EXPECT_EQ(fault, "") << context << "\noutput tail: "
                         << printable(t.out.substr(t.out.size() - std::min<size_t>(t.out.size(), 2000)));
    // Put back: the main screen after the alternate one, the cursor shown and wrapping on after they
    // were last turned off.
    const auto after_last = [&](const char* on, const char* off) {
      const size_t a = t.out.rfind(on), b = t.out.rfind(off);
      return b == std::string::npos || (a != std::string::npos && a > b);
    };
    EXPECT_TRUE(after_last("\x1b[?1049l", "\x1b[?1049h")) << context << ": the main screen is not back";
    EXPECT_TRUE(after_last("\x1b[?25h", "\x1b[?25l")) << context << ": the cursor is not shown again";
    EXPECT_TRUE(after_last("\x1b[?7h", "\x1b[?7l")) << context << ": wrapping is not on again";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("terminal soak: %d writes in %d sessions (%d ended by the program)\n", done, sessions, ended_by_itself);
}

}  // namespace
