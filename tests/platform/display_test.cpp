// Tests of the program's exit path and signals: the exit procedure runs once, the display is shut down.
#include "platform/display.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace {

// A display that says on standard error when it is shut down, so that a death test can see it.
class LoudDisplay final : public platform::Display {
 public:
  int64_t now_ms() override { return clock; }
  // Supplies the key itself, so a procedure that waits for one can finish with nobody typing.
  void wait_key() override { platform::type_key({'k', 0}); }
  // The clock only moves forward and nothing really sleeps: at clock 0 a deadline of 1 sets it to
  // 1, and a past deadline leaves it alone.
  void wait_until(int64_t deadline_ms, bool) override { clock = deadline_ms > clock ? deadline_ms : clock; }
  void poll() override {}
  void tone(int) override {}
  void shutdown() override { std::fputs("[shutdown]", stderr); }
  int64_t clock = 0;
};

// Called inside each EXPECT_EXIT statement, so the display and the emptied keyboard belong to the
// child process that is about to end.
void use_loud_display() {
  platform::set_display(std::make_unique<LoudDisplay>());
  platform::reset_keyboard();
}

void proc_says_code(int code) { std::fprintf(stderr, "[proc %d]", code); }
void proc_sets_status(int) {
  std::fputs("[proc]", stderr);
  platform::set_exit_status(7);
}
// The inner halt must replace the status, 2 becoming 9, without entering this procedure again; a
// second entry would print another "[proc".
void proc_halts_again(int code) {
  std::fprintf(stderr, "[proc %d]", code);
  platform::halt(9);
}
void proc_reads_key(int) {
  std::fprintf(stderr, "[halting %d]", platform::halting() ? 1 : 0);
  platform::read_key();
}

struct HaltCase {
  const char* name;
  platform::ExitProc proc;
  int code;
  // Differs from the code passed to halt where the procedure changes it, as with 1 in and 7 out.
  int status;
  const char* stderr_pattern;  // what the child wrote, in order
};

class Halt : public ::testing::TestWithParam<HaltCase> {};

TEST_P(Halt, RunsTheExitProcedureOnceThenShutsDown) {
  const HaltCase& c = GetParam();
  // The child's exit status and its standard error are both checked. Since the patterns are
  // anchored at both ends, a procedure or shutdown that ran twice, or in the wrong order, fails
  // the match.
  EXPECT_EXIT(
      {
        use_loud_display();
        platform::set_exit_proc(c.proc);
        platform::halt(c.code);
      },
      ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Halt,
    ::testing::Values(
        HaltCase{"no_procedure", nullptr, 4, 4, "^\\[shutdown\\]$"},
        HaltCase{"procedure_gets_the_code", proc_says_code, 203, 203, "^\\[proc 203\\]\\[shutdown\\]$"},
        HaltCase{"procedure_sets_the_status", proc_sets_status, 1, 7, "^\\[proc\\]\\[shutdown\\]$"},
        HaltCase{"halt_inside_the_procedure_ends", proc_halts_again, 2, 9, "^\\[proc 2\\]\\[shutdown\\]$"},
        HaltCase{"procedure_may_wait_for_a_key", proc_reads_key, 0, 0, "^\\[halting 1\\]\\[shutdown\\]$"}),
    [](const ::testing::TestParamInfo<HaltCase>& info) { return std::string(info.param.name); });

TEST(HaltAtOnce, SkipsTheExitProcedure) {
  EXPECT_EXIT(
      {
        use_loud_display();
        platform::set_exit_proc(proc_says_code);
        platform::halt_at_once(3);
      },
      ::testing::ExitedWithCode(3), "^\\[shutdown\\]$");
}

struct SignalCase {
  int sig;
  int status;
  const char* stderr_pattern;
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, AreActedOnAtTheNextWait) {
  const SignalCase& c = GetParam();
  // Raising the signal must leave the child running with the signal pending; the delay is what
  // ends it. If the delay returned, "[not ended]" would spoil the match.
  EXPECT_EXIT(
      {
        use_loud_display();
        platform::set_exit_proc(proc_says_code);
        platform::install_signal_handlers();
        std::raise(c.sig);
        std::fputs(platform::signal_pending() ? "[pending]" : "[none]", stderr);
        platform::delay_ms(1);
        std::fputs("[not ended]", stderr);
      },
      ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

// SIGTERM and SIGHUP end with 128 plus the signal number, 143 for SIGTERM, and skip the exit
// procedure. SIGINT goes through it with code 255.
INSTANTIATE_TEST_SUITE_P(Cases, Signals,
                         ::testing::Values(SignalCase{SIGTERM, 128 + SIGTERM, "^\\[pending\\]\\[shutdown\\]$"},
                                           SignalCase{SIGHUP, 128 + SIGHUP, "^\\[pending\\]\\[shutdown\\]$"},
                                           SignalCase{SIGINT, 255, "^\\[pending\\]\\[proc 255\\]\\[shutdown\\]$"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           // The names become part of the test names, so they must be unique and
                           // free of punctuation.
                           return std::string(info.param.sig == SIGTERM  ? "SIGTERM"
                                              : info.param.sig == SIGHUP ? "SIGHUP"
                                                                         : "SIGINT");
                         });

// Here the program never waits: checking for a key must be enough to act on the signal within
// three calls.
TEST(Signals, AComputationThatPollsIsStopped) {
  EXPECT_EXIT(
      {
        use_loud_display();
        platform::install_signal_handlers();
        std::raise(SIGTERM);
        for (int i = 0; i < 3; ++i) platform::key_pressed();
        std::fputs("[not ended]", stderr);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^\\[shutdown\\]$");
}

}  // namespace
