// The display in use, the program's one exit path, and the signals that lead to it.
#include "platform/display.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/speaker.h"

namespace platform {

namespace {

struct {
  std::unique_ptr<Display> display;  // the display in use, or none
  ExitProc exit_proc = nullptr;      // run once by halt
  bool exit_proc_ran = false;        // halt has started the exit procedure (it never runs twice)
  bool halting = false;              // the exit procedure is running
  int exit_status = 0;               // the status the process ends with once halt runs
  // Set by the signal handlers (all they do), read by check_signals and by the window's watchdog thread:
  // an atomic, lock-free and so safe in a handler, for the read on the other thread.
  std::atomic<int> pending_signal{0};
  int ending_signal = 0;                             // the signal check_signals ends the program for
  volatile std::sig_atomic_t window_resized = 0;     // set on SIGWINCH and SIGCONT, taken by the terminal display
  volatile std::sig_atomic_t stop_request = 0;       // SIGTSTP, SIGTTIN or SIGTTOU while stops are caught
  volatile std::sig_atomic_t continued = 0;          // set on SIGCONT: the process goes on after a stop
  bool stops_caught = false;                         // catch_stops(true) is in force
  int wake_pipe[2] = {-1, -1};                       // every handled signal writes a byte to [1]; waits poll [0]
  bool signals_held = false;                         // the ending signals are blocked but in poll_until_signal
  sigset_t unheld_mask{};                            // the signal mask before they were held
  std::atomic<CrashRestore> crash_restore{nullptr};  // run once by the crash handler
  bool crash_handlers = false;                       // the crash signals' handlers are in place
  struct sigaction crash_previous[NSIG] {};          // the actions they replaced, per signal
} state;

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The other signals whose default action ends the process: each only sets the flag, and the program
// ends at its next wait with 128 + the signal, the display put back (SIGINT goes through the exit
// procedure). The real-time signals, which end the process as well, are added where they are installed.
constexpr int ending_signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR};

// The signals that stop the process (SIGSTOP cannot be caught).
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

#if !defined(__EMSCRIPTEN__)
// The ending signals, the real-time ones with them (a web page has no signals to hold).
sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : ending_signals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}
#endif

// The held signals come in now, inside a wait of no time (a sanitizer runs a handler at once only inside a
// blocking call; elsewhere it puts the handler off).
void take_held() {
#if !defined(__EMSCRIPTEN__)
  const timespec no_time{0, 0};
  ::ppoll(nullptr, 0, &no_time, &state.unheld_mask);
#endif
}

// The ending signals no longer held back.
void let_signals_in() {
  if (!state.signals_held) return;
  take_held();
#if !defined(__EMSCRIPTEN__)
  pthread_sigmask(SIG_SETMASK, &state.unheld_mask, nullptr);
#endif
  state.signals_held = false;
}

void wake_waits() {
  if (state.wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(state.wake_pipe[1], &byte, 1);  // a full pipe wakes as well
  errno = saved;
}

extern "C" void note_signal(int sig, siginfo_t* info, void*) {
  // A write into a pipe without a reader or past the file size limit raises SIGPIPE or SIGXFSZ in the
  // writing process itself; the write then fails with EPIPE or EFBIG and its writer reports that (the
  // printer's message, the trace's last line), so the program goes on. The same signals sent from
  // outside end it as any other.
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
  state.pending_signal = sig;
  wake_waits();
}

extern "C" void note_resize(int) {
  state.window_resized = 1;
  wake_waits();
}

extern "C" void note_stop(int sig) {
  state.stop_request = sig;
  wake_waits();
}

// After a stop the terminal may show something else and be in another mode: taken anew and drawn anew.
extern "C" void note_continue(int) {
  state.continued = 1;
  state.window_resized = 1;
  wake_waits();
}

// Puts the terminal back (the display's async-signal-safe hook), then hands the signal on to the
// action it replaced: blocked while this handler runs, the raised signal reaches it on return.
extern "C" void crash_signal(int sig) {
  const CrashRestore restore = state.crash_restore.exchange(nullptr);
  if (restore) restore();
  sigaction(sig, &state.crash_previous[sig], nullptr);
  raise(sig);
}

[[noreturn]] void end_process(int status) {
  if (state.display) {
    status = state.display->exit_status(status);
    state.display->shutdown();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

void set_display(std::unique_ptr<Display> display) {
  if (state.display) state.display->shutdown();
  state.display = std::move(display);
  reset_speaker();
}

void hold_signals_for_polls(bool on) {
  if (!on) {
    let_signals_in();
    return;
  }
#if !defined(__EMSCRIPTEN__)
  if (state.signals_held) return;
  const sigset_t ending = ending_set();
  pthread_sigmask(SIG_BLOCK, &ending, &state.unheld_mask);
  state.signals_held = true;
#endif
}

void take_held_signals() {
  if (state.signals_held) take_held();
}

Display& display() {
  assert(state.display && "display(): no display has been set");
  return *state.display;
}

bool has_display() { return state.display != nullptr; }

void set_exit_proc(ExitProc proc) {
  state.exit_proc = proc;
  state.exit_proc_ran = false;
}

void set_exit_status(int status) { state.exit_status = status; }

void halt(int code) {
  if (state.halting || state.exit_proc_ran || !state.exit_proc) end_process(code);
  state.exit_proc_ran = true;
  state.halting = true;
  state.exit_status = code;
  state.exit_proc(code);
  state.halting = false;
  end_process(state.exit_status);
}

void halt_at_once(int status) { end_process(status); }

bool halting() { return state.halting; }

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_sigaction = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking wait returns and the core looks at the flag
  for (const int sig : ending_signals) sigaction(sig, &action, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
  action.sa_flags = 0;
  action.sa_handler = note_resize;
  action.sa_flags = SA_RESTART;  // only the waits that poll the wake pipe need to hear of it
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = note_continue;
  sigaction(SIGCONT, &action, nullptr);
  if (state.wake_pipe[0] < 0 && ::pipe2(state.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    state.wake_pipe[0] = state.wake_pipe[1] = -1;
}

int signal_wake_fd() { return state.wake_pipe[0]; }

int poll_until_signal(pollfd* fds, nfds_t count, int timeout_ms) {
#if defined(__EMSCRIPTEN__)
  return ::poll(fds, count, timeout_ms);  // no signals in a web page
#else
  if (!state.signals_held) return ::poll(fds, count, timeout_ms);
  // Held back everywhere but in here: the flag looked at now stays true to the end of the wait's start.
  if (signal_pending()) return 0;
  timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  return ::ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, &state.unheld_mask);
#endif
}

bool take_window_resized() {
  if (!state.window_resized) return false;
  state.window_resized = 0;
  return true;
}

void set_crash_restore(CrashRestore restore) {
  state.crash_restore = restore;
  if (!restore || state.crash_handlers) return;
  state.crash_handlers = true;
  struct sigaction action {};
  action.sa_handler = crash_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int sig : crash_signals) sigaction(sig, &action, &state.crash_previous[sig]);
}

void catch_stops(bool on) {
  if (on == state.stops_caught) return;
  state.stops_caught = on;
  struct sigaction action {};
  action.sa_handler = on ? note_stop : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : stop_signals) sigaction(sig, &action, nullptr);
  if (!on) state.stop_request = 0;
}

int take_stop_request() {
  const int sig = state.stop_request;
  state.stop_request = 0;
  return sig;
}

bool take_continued() {
  if (!state.continued) return false;
  state.continued = 0;
  return true;
}

void stop_process(int sig) {
  struct sigaction stop {
  }, caught{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &caught);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);  // the process stops here (unless its group is orphaned: then nothing happens)
  sigaction(sig, &caught, nullptr);
  take_held_signals();  // an ending signal sent with the SIGCONT (the `kill` of a stopped job) is flagged now
}

bool signal_pending() { return state.pending_signal != 0; }

int ending_signal() { return state.ending_signal; }

void check_signals() {
  const int sig = state.pending_signal;
  if (sig == 0) return;
  state.pending_signal = 0;
  state.ending_signal = sig;
  if (sig == SIGINT) halt(255);
  halt_at_once(128 + sig);
}

}  // namespace platform
