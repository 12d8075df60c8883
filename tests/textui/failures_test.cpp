// Tests of the mapping of this platform's failures onto run-time error codes, and of each path
// (float flags, heap, uncaught exception, fatal signal, stack overflow, file error) ending in the box.
#include "textui/failures.h"

#include <signal.h>

#include <cerrno>
#include <cfenv>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <stdexcept>

#include "tests/textui/textui_fixture.h"
#include "textui/errors.h"
#include "textui/exits.h"

namespace {

// The two SIGSEGV rows with SEGV_MAPERR differ only in the overflow argument: true gives 202,
// false gives the general 216. For SIGFPE the si_code picks the result, and SI_USER, which names
// no arithmetic fault, gives 207 like FPE_FLTINV.
TEST(FatalSignalCode, Table) {
  struct {
    int signo, si_code;
    bool overflow;
    int want;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, true, 202}, {SIGSEGV, SEGV_MAPERR, false, 216}, {SIGSEGV, SEGV_ACCERR, false, 216},
      {SIGBUS, BUS_ADRERR, false, 216},  {SIGILL, ILL_ILLOPC, false, 216},   {SIGSYS, 0, false, 216},
      {SIGFPE, FPE_INTDIV, false, 200},  {SIGFPE, FPE_INTOVF, false, 215},   {SIGFPE, FPE_FLTDIV, false, 200},
      {SIGFPE, FPE_FLTOVF, false, 205},  {SIGFPE, FPE_FLTUND, false, 206},   {SIGFPE, FPE_FLTINV, false, 207},
      {SIGFPE, SI_USER, false, 207},     {SIGABRT, SI_USER, false, 217},
  };
  for (const auto& c : cases) {
    const int code = textui::fatal_signal_code(c.signo, c.si_code, c.overflow);
    EXPECT_EQ(code, c.want) << "signal " << c.signo << " code " << c.si_code;
    // Checks the text as well as the number, because a right code could still be worded as a file
    // error.
    EXPECT_STRNE(textui::exit_message(code), "Blad operacji na pliku.") << "a fault is no file error";
  }
}

// The flags come in as an argument, so the rows don't touch the thread's own floating-point state.
// Inexact and underflow alone give 0; when two errors are set together, division by zero and
// overflow each win over invalid, so FE_OVERFLOW | FE_INVALID gives 205, not 207.
TEST(FloatErrorCode, Table) {
  struct {
    int flags, want;
  } cases[] = {
      {0, 0},
      {FE_INEXACT, 0},
      {FE_UNDERFLOW | FE_INEXACT, 0},
      {FE_DIVBYZERO, 200},
      {FE_OVERFLOW | FE_INEXACT, 205},
      {FE_INVALID, 207},
      {FE_DIVBYZERO | FE_INVALID, 200},
      {FE_OVERFLOW | FE_INVALID, 205},
  };
  for (const auto& c : cases) EXPECT_EQ(textui::float_error_code(c.flags), c.want) << "flags " << c.flags;
}

TEST(FileErrorCode, AlwaysAFileCodeBelow200AndNever152) {
  EXPECT_EQ(textui::file_error_code(ENOENT), 2);
  EXPECT_EQ(textui::file_error_code(ENOTDIR), 3);
  EXPECT_EQ(textui::file_error_code(EACCES), 5);
  EXPECT_EQ(textui::file_error_code(ENOSPC), 101);
  // Goes through numbers that may not be an errno on this platform, and 0 too, so the mapping
  // needs a fallback that is itself a file code: a 0 would read as no error.
  for (int e = 0; e < 200; ++e) {
    const int code = textui::file_error_code(e);
    EXPECT_GT(code, 0) << "errno " << e;
    EXPECT_LT(code, 200) << "errno " << e;
    EXPECT_NE(code, 152) << "errno " << e;
    EXPECT_STREQ(textui::exit_message(code), "Blad operacji na pliku.") << "errno " << e;
  }
}

// bad_array_new_length derives from bad_alloc, so it must count as heap trouble too. The thrown
// int has no std::exception base, and a null pointer holds no exception at all; both must still
// give 217.
TEST(UncaughtExceptionCode, HeapOrFatal) {
  EXPECT_EQ(textui::uncaught_exception_code(std::make_exception_ptr(std::bad_alloc())), 203);
  EXPECT_EQ(textui::uncaught_exception_code(std::make_exception_ptr(std::bad_array_new_length())), 203);
  EXPECT_EQ(textui::uncaught_exception_code(std::make_exception_ptr(std::runtime_error("x"))), 217);
  EXPECT_EQ(textui::uncaught_exception_code(std::make_exception_ptr(42)), 217);
  EXPECT_EQ(textui::uncaught_exception_code(nullptr), 217);
}

// EXPECT_EXIT runs its statement in a child process, so nothing the child changes in memory comes
// back. The tests therefore judge the box by the snapshot the child leaves behind, which is read
// once the child has ended.
class FailurePathTest : public textui_test::ToolkitTest {
 protected:
  // Starts the toolkit with one key for the box (snapshot "box") and the exit handler registered.
  void start_failing() {
    // The snapshot has to stand before the key: x answers the box's wait, and after it the box may
    // be gone.
    start_toolkit("snap:box x");
    register_exit_handler();
  }
  std::string box_message() { return testsupport::screen_row(textui_test::read_snap("box"), 3); }
};

long double divide(long double a, long double b) { return a / b; }

// These divisions don't stop the program under default IEEE handling. They return an infinity or a
// NaN and leave a sticky flag, which is why the error comes up only at check_float_errors.
TEST_F(FailurePathTest, FloatFlagsAfterTheArithmetic) {
  struct {
    const char* name;
    long double (*compute)();
    const char* message;
  } cases[] = {
      {"division by zero", [] { return divide(1.0L, 0.0L); }, "Dzielenie przez zero."},
      {"overflow", [] { return divide(std::numeric_limits<long double>::max(), 0.5L); }, "Nadmiar zmiennopozycyjny."},
      {"invalid", [] { return divide(0.0L, 0.0L); }, "Niewlasciwa wartosc argumentu funkcji."},
  };
  for (const auto& c : cases) {
    start_failing();
    // Clearing first keeps older flags out of the result, and the volatile variable makes the
    // compiler carry out the division although its value is unused. Status 0 is how the box path
    // ends, so a check that returns reaches exit(9) and fails the case.
    EXPECT_EXIT(
        {
          textui::clear_float_errors();
          volatile long double r = c.compute();
          (void)r;
          textui::check_float_errors();
          std::exit(9);  // not reached when the flags were found
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    EXPECT_NE(box_message().find(c.message), std::string::npos) << c.name << ": " << box_message();
  }
}

// Three passes in one child: 1/3 sets only the inexact flag, then two real errors are raised but
// cleared before the check, and last underflow stays set and is still let through.
TEST_F(FailurePathTest, InexactResultsAndClearedFlagsPass) {
  start_failing();
  // Reaching the end (status 7) means no run-time error was raised; one would end with status 0.
  EXPECT_EXIT(
      {
        textui::clear_float_errors();
        volatile long double r = divide(1.0L, 3.0L);  // inexact only
        (void)r;
        textui::check_float_errors();
        std::feraiseexcept(FE_DIVBYZERO | FE_INVALID);
        textui::clear_float_errors();
        textui::check_float_errors();
        std::feraiseexcept(FE_UNDERFLOW);
        textui::check_float_errors();
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(FailurePathTest, MalformedNumberInATextFile) {
  start_failing();
  // No exit(9) is needed after this call: if run_error returned, the statement would finish
  // without ending the process, which EXPECT_EXIT counts as a failure.
  EXPECT_EXIT(textui::run_error(textui::error_bad_number), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(box_message().find("Blad operacji na pliku."), std::string::npos) << box_message();
}

TEST_F(FailurePathTest, HeapExhausted) {
  start_failing();
  // The handlers are installed inside the child, so the test process keeps its own new-handler.
  // Calling the handler directly tests the path without using up any memory; a missing handler
  // shows as status 9.
  EXPECT_EXIT(
      {
        textui::install_failure_handlers();
        std::new_handler handler = std::get_new_handler();
        if (!handler) std::exit(9);
        handler();  // what operator new calls when the heap has no block left
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(box_message().find("Brak pamieci."), std::string::npos) << box_message();
}

TEST_F(FailurePathTest, UncaughtExceptions) {
  struct {
    const char* name;
    void (*raise)();
    const char* message;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Brak pamieci."},
      {"runtime_error", [] { throw std::runtime_error("boom"); }, "Blad fatalny!"},
  };
  for (const auto& c : cases) {
    start_failing();
    EXPECT_EXIT(
        {
          textui::install_failure_handlers();
          std::terminate_handler terminate = std::get_terminate();
          try {
            // The terminate handler must be called inside the catch block, where
            // std::current_exception() still gives the thrown object. Outside it the pointer would
            // be null, which maps to 217, and the bad_alloc row could not show its own message.
            c.raise();
          } catch (...) {
            // What std::terminate does with an exception that nothing caught.
            terminate();
          }
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    EXPECT_NE(box_message().find(c.message), std::string::npos) << c.name << ": " << box_message();
  }
}

// The lambdas spell out their int return type because a body that only throws would deduce void
// and not convert to the function pointer.
TEST_F(FailurePathTest, ExceptionsLeavingMainsWrapper) {
  struct {
    const char* name;
    int (*body)(int, char**);
    const char* message;
  } cases[] = {
      {"bad_alloc", [](int, char**) -> int { throw std::bad_alloc(); }, "Brak pamieci."},
      {"logic_error", [](int, char**) -> int { throw std::logic_error("x"); }, "Blad fatalny!"},
  };
  for (const auto& c : cases) {
    start_failing();
    EXPECT_EXIT(textui::guarded_main(c.body, 0, nullptr), ::testing::ExitedWithCode(0), "") << c.name;
    EXPECT_NE(box_message().find(c.message), std::string::npos) << c.name << ": " << box_message();
  }
  // The normal path ends no process, so it runs here without a child: argc 2 goes in and 2 + 40 =
  // 42 comes back unchanged.
  EXPECT_EQ(textui::guarded_main([](int argc, char**) { return argc + 40; }, 2, nullptr), 42);
}

// The signal handler only notes the break and raise returns; the wait in get_key then ends the
// program. If the wait missed it, the child would go on to exit(9).
TEST_F(FailurePathTest, CtrlBreakReachesTheBoxThroughTheNextWait) {
  start_failing();
  EXPECT_EXIT(
      {
        platform::install_signal_handlers();
        ::raise(SIGINT);
        textui::get_key();  // the wait finds the break
        std::exit(9);
      },
      ::testing::ExitedWithCode(0), "");
  const testsupport::Screen box = textui_test::read_snap("box");
  // Offset 11 is column 12, since the row string counts from 0, and the text is 57 characters
  // long. Row 3, where the other errors put their message, must stay as on the blank screen.
  EXPECT_EQ(testsupport::screen_row(box, 22).substr(11, 57),
            "Bezwarunkowe przerwanie pracy programu - uzyto Ctrl_Break");
  EXPECT_EQ(testsupport::screen_row(box, 3), testsupport::screen_row(textui_test::blank_screen(), 3))
      << "no second box line for a break";
}

// Here SIGSEGV comes from raise and not from a bad memory access, so it must show the general
// fatal message and not the one for the stack.
TEST_F(FailurePathTest, FatalSignals) {
  struct {
    int signo;
    const char* message;
  } cases[] = {
      {SIGSEGV, "Blad fatalny!"}, {SIGBUS, "Blad fatalny!"}, {SIGILL, "Blad fatalny!"}, {SIGABRT, "Blad fatalny!"}};
  for (const auto& c : cases) {
    start_failing();
    EXPECT_EXIT(
        {
          textui::install_failure_handlers();
          ::raise(c.signo);
          std::exit(9);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << c.signo;
    EXPECT_NE(box_message().find(c.message), std::string::npos) << "signal " << c.signo << ": " << box_message();
  }
}

// Recursion that the compiler cannot turn into a loop; its limit is far beyond any stack.
volatile int recursion_limit = std::numeric_limits<int>::max();

// Each call takes at least 1 KiB, so a stack of 8 MiB is used up within about 8000 calls, while
// the limit would need some 2 TiB. Passing the frame's address on and adding frame[1023] after the
// call keep every frame alive.
int deeper(volatile char* previous, int depth) {
  if (depth >= recursion_limit) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  frame[1023] = previous ? previous[0] : 0;
  return deeper(frame, depth + 1) + frame[1023];
}

// Unlike the raised SIGSEGV above, this is a real fault with no stack left, so the handler can run
// only on a stack of its own. It must also tell this fault from other bad accesses to show the
// stack message.
TEST_F(FailurePathTest, StackOverflowCaughtOnTheAlternateStack) {
  start_failing();
  EXPECT_EXIT(
      {
        textui::install_failure_handlers();
        deeper(nullptr, 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(box_message().find("Wyczerpano pojemnosc stosu programu."), std::string::npos) << box_message();
}

}  // namespace
