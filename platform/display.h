// What a display does (present the screens, feed keys and tones, keep time), which one is in use, and the program's
// end.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A display presents the core's text cells or framebuffer (whichever mode is in force), types keys
// into the keyboard buffer, sounds tones and keeps the clock. It reads the core's state; it owns none of it.
class Display {
 public:
  virtual ~Display() = default;
  // Milliseconds since the display started.
  virtual int64_t now_ms() = 0;
  // Block until the keyboard buffer holds a key: the program waits without a time limit.
  // It may return earlier (the core calls it again while the buffer is empty); it should return
  // soon after a signal arrives (signal_pending()), so that the core can act on it.
  virtual void wait_key() = 0;
  // Block until the clock reaches `deadline_ms`; with `stop_on_key`, return earlier once a key waits.
  // Keys that arrive meanwhile go into the buffer.
  virtual void wait_until(int64_t deadline_ms, bool stop_on_key) = 0;
  // For a paced computation whose next step is due at `due_ms`, with every step due until now made: the
  // clock until which it may sleep and then make at once the steps whose time has come, without any
  // difference to be seen (a display that shows the screen in frames: until its next frame). -1 where
  // each step waits for its own time (the headless display, whose clock moves only with its waits).
  virtual int64_t defer_until(int64_t /*due_ms*/) { return -1; }
  // Take in waiting input without blocking; called at most about once a millisecond.
  virtual void poll() = 0;
  // Start a tone (hz > 0) or stop it (hz = 0).
  virtual void tone(int hz) = 0;
  // Put the terminal or window back as it was found; safe to call more than once.
  virtual void shutdown() = 0;
  // The status the process ends with when the program ends with `status`: a display whose own output
  // failed (the headless display's snapshots) makes a program that ended well end with 2.
  virtual int exit_status(int status) { return status; }
  // The exit handler's error box is on the screen with this message and its second line (empty when
  // it has none). A display nobody watches writes them as one line where whoever runs the program sees
  // it; the others show only the box. Called when the heap may be exhausted: it must not allocate.
  virtual void error_box_shown(const char* /*message*/, const char* /*second_line*/) {}
};

// The display in use; the core calls it for every wait, tone and poll.
// Setting a new display shuts the old one down and forgets the tone sounding on it.
void set_display(std::unique_ptr<Display> display);
Display& display();
bool has_display();

// The program's one way out. `halt` runs the exit procedure once with the code (it may show a message,
// wait for a key and change the exit status), then shuts the display down and ends the process with
// the exit status (the code itself unless the exit procedure set another).
// `halt_at_once` skips the exit procedure: used for SIGTERM, SIGHUP and the end of a key script.
using ExitProc = void (*)(int code);
void set_exit_proc(ExitProc proc);
void set_exit_status(int status);
[[noreturn]] void halt(int code);
[[noreturn]] void halt_at_once(int status);
// True while the exit procedure runs (a failure inside it is not caught again).
bool halting();

// Signals: SIGINT ends the program through the exit procedure with code 255; every other signal whose
// default action ends the process (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, the real-time signals, ...)
// ends it at once with status 128 + signal, the display put back. The handlers only set a flag; every
// wait checks it. A SIGPIPE or SIGXFSZ that the process's own write raised is left to that write's error.
void install_signal_handlers();
void check_signals();
// True when a signal has arrived that check_signals has not yet acted on (for a display's blocking waits).
bool signal_pending();
// The signal that check_signals is ending the program for, 0 while none is: what the program's end writes out
// (a trace) it gives only a short while to a file that takes nothing.
int ending_signal();
// For displays that block in poll(): the read end of a pipe that every handled signal writes one byte
// to (SIGWINCH too), so that a wait wakes however late in it the signal comes; -1 before
// install_signal_handlers. The display drains it.
int signal_wake_fd();
// For a display whose every wait goes through poll_until_signal (the terminal): on holds the ending signals back
// (blocked) from its start on and lets them in only inside those waits, so that one can never come between the
// last look at the flag and the wait that should end on it. Elsewhere a handler may run late (a sanitizer puts it
// off to its next intercepted call, or runs it at once only inside a blocking one) and leave neither the flag nor
// the wake pipe's byte for the wait. Off (the display's shutdown, or a start that failed) lets them in for good.
void hold_signals_for_polls(bool on);
// poll() for such a display's waits: returns 0 at once when the ending flag is up; otherwise waits with the
// ending signals let in (ppoll), so that one that comes ends the wait (the flag set, the wake pipe written).
int poll_until_signal(pollfd* fds, nfds_t count, int timeout_ms);
// Lets in the ending signals held back, now (for a wait outside the display that looks at signal_pending()).
void take_held_signals();
// SIGWINCH (the terminal's size changed) and SIGCONT (the process goes on after a stop, the terminal
// may show something else meanwhile) only set a flag; this returns it and clears it.
bool take_window_resized();
// Job control, for a display that holds a terminal. While stops are caught, SIGTSTP, SIGTTIN and SIGTTOU
// only set a flag (and wake the waits); the display takes it, puts the terminal back as the shell
// expects it and calls stop_process, which stops the process as the signal would have and returns once
// it goes on. take_continued is true once after every SIGCONT (SIGSTOP cannot be caught: the SIGCONT
// that follows it is all a display hears of it).
void catch_stops(bool on);
int take_stop_request();  // the stop signal that came, 0 for none; clears it
bool take_continued();
void stop_process(int sig);
// A display that must put a terminal back even when the process crashes (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) registers this; null takes it away. It runs inside the signal handler, so it may
// call only async-signal-safe functions (write, tcsetattr). The signal then goes on to the action
// that was in place before, so the process still ends as that signal ends it.
using CrashRestore = void (*)();
void set_crash_restore(CrashRestore restore);

}  // namespace platform
