// The display in use, the program's one exit path, and the signals that lead to it.
#include "platform/display.h"

#include <cassert>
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
  volatile std::sig_atomic_t pending_signal = 0;  // set by the signal handlers (all they do), read by check_signals
} state;

extern "C" void note_signal(int sig) { state.pending_signal = sig; }

[[noreturn]] void end_process(int status) {
  if (state.display) state.display->shutdown();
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
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns and the core looks at the flag
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool signal_pending() { return state.pending_signal != 0; }

void check_signals() {
  const int sig = state.pending_signal;
  if (sig == 0) return;
  state.pending_signal = 0;
  if (sig == SIGINT) halt(255);
  halt_at_once(128 + sig);
}

}  // namespace platform
