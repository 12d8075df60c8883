// This platform's failures mapped onto run-time error codes: heap, uncaught exceptions and fatal signals,
// all ending in the exit handler.
#include "textui/failures.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "textui/errors.h"

namespace textui {

namespace {

// What the failure handlers need ready before anything fails.
struct {
  void* alt_stack = nullptr;  // the alternate signal stack (mapped once)
  size_t alt_stack_size = 1 << 20;
  void* heap_reserve = nullptr;     // freed when the heap runs out, so that the exit handler can work
  uintptr_t stack_low = 0;          // lowest address of the main stack, 0 when unknown
  struct sigaction previous[NSIG];  // the fatal signals' actions before ours (a display's crash restore)
  bool installed = false;           // our handlers are in place and `previous` holds what they replaced
} failures;

constexpr size_t heap_reserve_size = 256 * 1024;
constexpr uintptr_t stack_edge = 1 << 20;  // a fault this far below or 64 KiB into the stack is an overflow

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

void on_heap_exhausted() {
  std::free(failures.heap_reserve);
  failures.heap_reserve = nullptr;
  run_error(error_heap_exhausted);
}

[[noreturn]] void on_terminate() { run_error(uncaught_exception_code(std::current_exception())); }

bool on_stack_edge(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  return failures.stack_low != 0 && a + stack_edge >= failures.stack_low && a < failures.stack_low + 64 * 1024;
}

// A synchronous fault cannot be returned from (the instruction would fault again), so the handler ends
// the program from here, on the alternate stack: the exit handler shows its box and the display is put
// back. On entry the actions that were in place before ours come back, and the signal is not blocked
// (SA_NODEFER), so a second fault while the box is shown goes to them: a terminal display's crash restore
// puts the terminal back and the process ends as that signal ends it.
void on_fatal_signal(int signo, siginfo_t* info, void*) {
  for (int sig : fatal_signals) ::sigaction(sig, &failures.previous[sig], nullptr);
  failures.installed = false;
  // Only a fault the kernel raised (si_code > 0) has a meaningful address.
  bool overflow = signo == SIGSEGV && info->si_code > 0 && on_stack_edge(info->si_addr);
  run_error(fatal_signal_code(signo, info->si_code, overflow));
}

void find_main_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) failures.stack_low = reinterpret_cast<uintptr_t>(low);
  pthread_attr_destroy(&attr);
}

}  // namespace

void install_failure_handlers() {
  if (!failures.heap_reserve) failures.heap_reserve = std::malloc(heap_reserve_size);
  std::set_new_handler(on_heap_exhausted);
  std::set_terminate(on_terminate);
  if (!failures.alt_stack) {
    void* stack = ::mmap(nullptr, failures.alt_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) failures.alt_stack = stack;
  }
  if (failures.alt_stack) {
    stack_t ss{};
    ss.ss_sp = failures.alt_stack;
    ss.ss_size = failures.alt_stack_size;
    ::sigaltstack(&ss, nullptr);
  }
  find_main_stack();
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signo : fatal_signals) ::sigaction(signo, &action, failures.installed ? nullptr : &failures.previous[signo]);
  failures.installed = true;
}

int fatal_signal_code(int signo, int si_code, bool stack_overflow) {
  switch (signo) {
    case SIGSEGV: return stack_overflow ? 202 : 216;
    case SIGFPE:
      switch (si_code) {
        case FPE_INTDIV: return 200;
        case FPE_INTOVF: return 215;
        case FPE_FLTDIV: return 200;
        case FPE_FLTOVF: return 205;
        case FPE_FLTUND: return 206;
        default: return 207;
      }
    case SIGABRT: return 217;
    default: return 216;
  }
}

int uncaught_exception_code(const std::exception_ptr& exception) {
  if (!exception) return 217;
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) { return 203; } catch (...) {
    return 217;
  }
}

int guarded_main(int (*body)(int, char**), int argc, char** argv) {
  int code = 0;
  try {
    return body(argc, argv);
  } catch (...) { code = uncaught_exception_code(std::current_exception()); }
  run_error(code);
}

}  // namespace textui
