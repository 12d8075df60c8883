// Faults from outside the program: a printer that fails in every way during a run, and SIGTERM, SIGHUP
// and SIGINT while the program waits on a real terminal (at a key wait and during a paced run).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/pty_run.h"
#include "tests/support/headless_run.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// The printer during a run

// Title, explicit Euler, the values form left as it is, pixels, Start: a run is on the screen.
constexpr const char* to_a_run = "Enter Down Enter J Down Enter Esc Enter Down Enter ";

bool is_menu(const testsupport::Screen& s) {
  return testsupport::screen_row(s, 6).find("Oferta programu KOLVENTA") != std::string::npos;
}

// D prints while the run steps; the run goes on (a graphics screen with a later clock), Esc leaves to
// the menu, and the program ends normally.
void expect_run_goes_on(const testsupport::Run& run, const char* what) {
  EXPECT_EQ(run.status, 0) << what << ": " << run.stderr_text;
  EXPECT_EQ(run.signal, 0) << what;
  testsupport::SnapInfo before, after;
  ASSERT_TRUE(testsupport::read_snap_info(run, "before", before)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_snap_info(run, "after", after)) << what << ": " << testsupport::last_read_error();
  EXPECT_EQ(before.mode, "graphics") << what;
  EXPECT_EQ(after.mode, "graphics") << what << ": the run screen stays";
  EXPECT_GT(after.clock, before.clock) << what;
  testsupport::Screen menu;
  ASSERT_TRUE(testsupport::read_text_snap(run, "menu", menu)) << what << ": " << testsupport::last_read_error();
  EXPECT_TRUE(is_menu(menu)) << what << ": Esc leaves the run for the menu";
}

TEST(PrinterFaults, AFullDeviceStopsThePrintAndTheRunGoesOn) {
  const testsupport::Run run = testsupport::run_kolventa(
      std::string(to_a_run) + "wait:300 snap:before D wait:300 snap:after Esc snap:menu Esc T",
      {"--printer", "/dev/full"});
  expect_run_goes_on(run, "/dev/full");
}

// A print that grows past the file size limit: the write that meets the limit fails (the kernel's
// SIGXFSZ ends nothing), the print stops there and the run goes on. The same signal sent from outside
// still ends the program (the terminal's signal tests).
TEST(PrinterFaults, AFileSizeLimitStopsThePrintAndTheRunGoesOn) {
  testsupport::RunOptions options;
  options.args = {"--printer", "page.prn"};
  options.file_size_limit = 16384;  // a page is about 30 KB; the snapshots stay below the limit
  const testsupport::Run run = testsupport::run_kolventa(
      std::string(to_a_run) + "wait:300 snap:before D wait:300 snap:after Esc snap:menu Esc T", options);
  expect_run_goes_on(run, "a file size limit");
  struct stat page {};
  ASSERT_EQ(::stat((run.dir + "/page.prn").c_str(), &page), 0) << "the print began";
  EXPECT_EQ(page.st_size, 16384) << "the print stops at the limit";
}

// A printer that cannot be opened is not ready: " AWARIA DRUKARKI ? " stands on the run screen until
// Esc, nothing else happens, and the run goes on.
TEST(PrinterFaults, APrinterThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  const testsupport::Run run = testsupport::run_kolventa(
      std::string(to_a_run) + "wait:300 snap:before D snap:message Esc wait:300 snap:after Esc snap:menu Esc T",
      {"--printer", "/nonexistent-dir/lp0"});
  expect_run_goes_on(run, "a path that cannot be opened");
  testsupport::Picture before, message;
  ASSERT_TRUE(testsupport::read_png_snap(run, "before", before)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_png_snap(run, "message", message)) << testsupport::last_read_error();
  EXPECT_NE(before.pixels, message.pixels) << "the message box stands over the run screen";
}

// The reader of a named pipe takes the first bytes of the print and goes away: the next write fails
// (no SIGPIPE ends the program), the print stops and the run goes on.
TEST(PrinterFaults, APipeWhoseReaderGoesAwayStopsThePrintAndTheRunGoesOn) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("printer");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  size_t taken = 0;
  std::thread take_some([&] {
    char buffer[64];
    pollfd p{reader, POLLIN, 0};
    // Up to a minute for the first bytes; a run that never prints leaves taken at 0.
    while (taken == 0 && ::poll(&p, 1, 60000) > 0) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) taken += static_cast<size_t>(n);
      if (n == 0 || (p.revents & POLLHUP)) break;
    }
    ::close(reader);
  });
  const testsupport::Run run = testsupport::run_kolventa(
      std::string(to_a_run) + "wait:300 snap:before D wait:300 snap:after Esc snap:menu Esc T", {"--printer", fifo});
  take_some.join();
  EXPECT_GT(taken, 0u) << "the print began";
  expect_run_goes_on(run, "a pipe whose reader went away");
}

// ---------------------------------------------------------------------------------------------------
// Signals on a real terminal

constexpr const char* title_shown = "Enter - start";
constexpr const char* terminal_put_back = "\x1b[?1049l";  // the main screen again, after the alternate one
constexpr const char* break_box = "Bezwarunkowe przerwanie pracy programu - uzyto Ctrl_Break";

// After the signal the terminal is put back (its last words leave the alternate screen).
void expect_put_back(const e2e_pty::OnTerminal& t, size_t signal_at) {
  const size_t back = t.out.rfind(terminal_put_back);
  ASSERT_NE(back, std::string::npos) << "the terminal is put back";
  EXPECT_GE(back, signal_at);
  EXPECT_EQ(t.out.find("\x1b[?1049h", back), std::string::npos) << "and not taken again";
}

struct SignalCase {
  const char* name;
  int sig;
  bool in_run;  // during a paced run, otherwise at the title screen's key wait
};

class TerminalSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignal, EndsTheProgramAndPutsTheTerminalBack) {
  const SignalCase& c = GetParam();
  // One step a second: the run spends nearly all its time in the paced wait.
  e2e_pty::OnTerminal t({"--terminal", "--pace", "1"});
  ASSERT_GT(t.pid, 0);
  ASSERT_TRUE(t.read_until(title_shown)) << "the title screen";
  if (c.in_run) {
    // Title, explicit Euler, the values form as it is, pixels, Start.
    for (const char* key : {"\r", "\x1b[B", "\r", "J", "\x1b[B", "\r", "\x1b", "\r", "\x1b[B", "\r"})
      ASSERT_TRUE(t.type(key)) << "key " << testing::PrintToString(std::string(key));
  }
  const size_t signal_at = t.out.size();
  ASSERT_EQ(::kill(t.pid, c.sig), 0);
  if (c.sig == SIGINT) {
    // The exit handler's box waits for any key, then the program ends with status 0.
    ASSERT_TRUE(t.read_until(break_box, signal_at)) << "the break box";
    const size_t box_at = t.out.size();
    ASSERT_EQ(::write(t.fd, "x", 1), 1);
    EXPECT_EQ(t.status(), 0);
    expect_put_back(t, box_at);
  } else {
    EXPECT_EQ(t.status(), 128 + c.sig);
    expect_put_back(t, signal_at);
    EXPECT_EQ(t.out.find(break_box, signal_at), std::string::npos) << "no box: the program ends at once";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalSignal,
    ::testing::Values(SignalCase{"term_at_key_wait", SIGTERM, false}, SignalCase{"hup_at_key_wait", SIGHUP, false},
                      SignalCase{"int_at_key_wait", SIGINT, false}, SignalCase{"term_in_paced_run", SIGTERM, true},
                      SignalCase{"hup_in_paced_run", SIGHUP, true}, SignalCase{"int_in_paced_run", SIGINT, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A signal that comes while the display is still taking the terminal (right after its first output):
// the program never dies with the terminal left on the alternate screen. SIGTERM and SIGHUP end it at
// once; SIGINT shows the break box, and a key ends the program. Twenty starts, since the moment varies.
TEST(TerminalSignal, AtStartUpLeavesTheTerminalAsItWas) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      SCOPED_TRACE("signal " + std::to_string(sig) + ", start " + std::to_string(attempt));
      e2e_pty::OnTerminal t({"--terminal"});
      ASSERT_GT(t.pid, 0);
      ASSERT_TRUE(t.read_until("\x1b")) << "the first output";
      ASSERT_EQ(::kill(t.pid, sig), 0);
      if (sig == SIGINT) {
        ASSERT_TRUE(t.read_until(break_box)) << "the break box";
        ASSERT_EQ(::write(t.fd, "x", 1), 1);
        EXPECT_EQ(t.status(), 0);
      } else {
        EXPECT_EQ(t.status(), 128 + sig);
      }
      const size_t taken = t.out.rfind("\x1b[?1049h");
      if (taken != std::string::npos) {
        EXPECT_NE(t.out.find(terminal_put_back, taken), std::string::npos) << "left on the alternate screen";
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A terminal that reports a size past any screen's (65535 x 65535) gets the screens drawn within the largest
// size the program makes frames for, and ends as it should, instead of running out of memory.
TEST(TerminalSize, AnImpossibleSizeIsTakenAsTheLargestOne) {
  e2e_pty::OnTerminal t({"--terminal"}, "xterm", 65535, 65535);
  ASSERT_TRUE(t.read_until("Enter - start")) << t.out.substr(t.out.size() > 2000 ? t.out.size() - 2000 : 0);
  EXPECT_EQ(t.out.find("\x1b[513;"), std::string::npos) << "no row past 512 is addressed";
  ASSERT_TRUE(t.type("\x1b"));
  EXPECT_EQ(t.status(), 0) << t.out.substr(t.out.size() > 2000 ? t.out.size() - 2000 : 0);
}

// SIGTERM and SIGHUP at moments spread over the whole start-up, from the exec on to the title screen's wait
// for a key (as long as one start to the title takes here): the program ends with 128 + the signal whenever it
// comes (killed by it before its handlers are in place), never waits on, and a terminal it has taken is put
// back. A signal that comes between the last look at the flags and the wait that follows must end that wait.
TEST(TerminalSignal, AtAnyMomentOfTheStartUpEndsTheProgram) {
  std::chrono::microseconds start_up{0};
  {
    const auto began = std::chrono::steady_clock::now();
    e2e_pty::OnTerminal t({"--terminal"});
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.read_until(title_shown)) << "the title screen";
    start_up = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  }
  constexpr int moments = 24;
  for (int sig : {SIGTERM, SIGHUP}) {
    for (int moment = 0; moment <= moments; ++moment) {
      const auto delay = start_up * moment / moments;
      SCOPED_TRACE("signal " + std::to_string(sig) + " " + std::to_string(delay.count()) + " us after the start");
      e2e_pty::OnTerminal t({"--terminal"});
      ASSERT_GT(t.pid, 0);
      std::this_thread::sleep_for(delay);
      ASSERT_EQ(::kill(t.pid, sig), 0);
      EXPECT_EQ(t.status(), 128 + sig) << "the program went on";
      const size_t taken = t.out.rfind("\x1b[?1049h");
      if (taken != std::string::npos) {
        EXPECT_NE(t.out.find(terminal_put_back, taken), std::string::npos) << "left on the alternate screen";
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
