// A signal that arrives while the program waits, at every kind of wait (a key, a delay or tone, the
// paced wait of a run, the poll of an unpaced run): SIGTERM and SIGHUP end it at once, SIGINT through
// the exit procedure, and the display is put back exactly once.
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace {

enum class Wait { key, delay, paced, poll };

// A display whose first wait (of any kind) is interrupted by the signal, as a real one is: the signal
// arrives while it blocks, and it returns soon after (signal_pending()). It never delivers a key, so
// a wait that does not act on the signal would go on for ever: after a bounded number of rounds it
// says so and the test fails.
class InterruptedDisplay final : public platform::Display {
 public:
  explicit InterruptedDisplay(int sig) : sig_(sig) {}
  int64_t now_ms() override { return ++clock_; }
  void wait_key() override { interrupt("wait_key"); }
  void wait_until(int64_t, bool) override { interrupt("wait_until"); }
  void poll() override { interrupt("poll"); }
  void tone(int) override {}
  void shutdown() override { std::fputs("[shutdown]", stderr); }

 private:
  void interrupt(const char* where) {
    if (!raised_) {
      raised_ = true;
      std::raise(sig_);
      if (!platform::signal_pending()) std::fprintf(stderr, "[no flag in %s]", where);
      return;
    }
    if (++rounds_ > 1000) {
      std::fprintf(stderr, "[still waiting in %s]", where);
      std::fflush(stderr);
      std::_Exit(99);
    }
  }

  int sig_;
  bool raised_ = false;
  int rounds_ = 0;
  int64_t clock_ = 0;
};

void proc_says_code(int code) { std::fprintf(stderr, "[proc %d]", code); }

void wait_once(Wait wait) {
  switch (wait) {
    case Wait::key: platform::read_key(); break;
    case Wait::delay: platform::delay_ms(500); break;
    case Wait::paced: platform::wait_key_until(platform::clock_ms() + 5); break;
    case Wait::poll:
      for (int i = 0; i < 1000; ++i) platform::key_pressed();
      break;
  }
}

struct WaitCase {
  const char* name;
  Wait wait;
  int sig;
  int status;
  const char* stderr_pattern;
};

class SignalDuringWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SignalDuringWait, EndsTheProgramTheWayTheSignalAsks) {
  const WaitCase& c = GetParam();
  EXPECT_EXIT(
      {
        platform::set_display(std::make_unique<InterruptedDisplay>(c.sig));
        platform::reset_keyboard();
        platform::set_exit_proc(proc_says_code);
        platform::install_signal_handlers();
        wait_once(c.wait);
        std::fputs("[not ended]", stderr);
        std::fflush(stderr);
        std::_Exit(98);
      },
      ::testing::ExitedWithCode(c.status), c.stderr_pattern);
}

constexpr const char* at_once = "^\\[shutdown\\]$";
constexpr const char* through_proc = "^\\[proc 255\\]\\[shutdown\\]$";

INSTANTIATE_TEST_SUITE_P(Cases, SignalDuringWait,
                         ::testing::Values(WaitCase{"term_in_key_wait", Wait::key, SIGTERM, 128 + SIGTERM, at_once},
                                           WaitCase{"hup_in_key_wait", Wait::key, SIGHUP, 128 + SIGHUP, at_once},
                                           WaitCase{"int_in_key_wait", Wait::key, SIGINT, 255, through_proc},
                                           WaitCase{"term_in_delay", Wait::delay, SIGTERM, 128 + SIGTERM, at_once},
                                           WaitCase{"hup_in_delay", Wait::delay, SIGHUP, 128 + SIGHUP, at_once},
                                           WaitCase{"int_in_delay", Wait::delay, SIGINT, 255, through_proc},
                                           WaitCase{"term_in_paced_run", Wait::paced, SIGTERM, 128 + SIGTERM, at_once},
                                           WaitCase{"hup_in_paced_run", Wait::paced, SIGHUP, 128 + SIGHUP, at_once},
                                           WaitCase{"int_in_paced_run", Wait::paced, SIGINT, 255, through_proc},
                                           WaitCase{"term_in_unpaced_run", Wait::poll, SIGTERM, 128 + SIGTERM, at_once},
                                           WaitCase{"hup_in_unpaced_run", Wait::poll, SIGHUP, 128 + SIGHUP, at_once},
                                           WaitCase{"int_in_unpaced_run", Wait::poll, SIGINT, 255, through_proc}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
