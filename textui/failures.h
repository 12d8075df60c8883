// This platform's failures (heap, uncaught exceptions, fatal signals) caught and mapped onto run-time error codes.
#pragma once

#include <exception>

namespace textui {

// The failure handlers (init_exits installs them): a new-handler (203), a terminate handler
// (std::bad_alloc 203, any other uncaught exception 217), and SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT
// and SIGSYS caught on an alternate signal stack and mapped by fatal_signal_code.
void install_failure_handlers();

// main's wrapper: runs body(argc, argv) and returns its result; an exception that leaves it ends the
// program through the exit handler (std::bad_alloc 203, any other 217) after the stack has unwound.
int guarded_main(int (*body)(int, char**), int argc, char** argv);

// The code for a fatal signal, from its si_code and whether the fault lies just below the stack:
// SIGSEGV 202 on the stack's edge, else 216; SIGFPE by si_code (integer division 200, integer
// overflow 215, float division 200, overflow 205, underflow 206, invalid 207, other 207);
// SIGABRT 217; SIGBUS, SIGILL, SIGSYS and any other 216.
int fatal_signal_code(int signo, int si_code, bool stack_overflow);
// The code for an exception that reached std::terminate: 203 for std::bad_alloc, 217 otherwise.
int uncaught_exception_code(const std::exception_ptr& exception);

}  // namespace textui
