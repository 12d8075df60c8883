// Leaving graphics, the title-screen wait, the shaded desktop, the final clean-up and the exit handler
// with the mapping of this platform's failures onto run-time error codes.
#pragma once

#include <cstdint>
#include <exception>

namespace textui {

// True while the graphics screen is open: the graphics start-up sets it, leave_graphics clears it.
bool graphics_active();
void set_graphics_active(bool active);

// Module start-up: registers exit_handler as the program's one exit procedure, computes fallback_dir,
// and installs the failure handlers (heap exhaustion 203, uncaught exceptions, fatal signals on an
// alternate signal stack: stack overflow 202, faults in the 216 range, integer division by zero 200).
void init_exits();
// The failure handlers alone (init_exits installs them): a new-handler (203), a terminate handler
// (std::bad_alloc 203, any other uncaught exception 217), and SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT
// and SIGSYS caught on an alternate signal stack and mapped by fatal_signal_code.
void install_failure_handlers();

// close_VPorts if graphics is open; then show the last saved text screen again; graphics_active false.
void leave_graphics();
// Closes graphics if open, resets the console to video_mode, pops every saved screen, shows the
// cursor and clears the screen in the attribute the last pop restored.
void final_cleanup();
// Clears the screen in 0x70 and fills rows 1..24 with 0xB1 through the console's output (cursor ends at
// column 1 of row 25); then the attribute is 0x0F.
void fill_background();
// At the title screen: get_key until Enter or Esc. Esc: final_cleanup and end with code 0.
// Enter: fill_background and push_screen (the base screen of the menus).
void await_start();

// The exit procedure: nothing for code 0; " stacja? " and status 152 for 152; otherwise graphics
// closed, the message of the code in a box, a key, a clean console and exit status 0.
void exit_handler(int code);
// The message the exit handler shows for `code` (null for 0; " stacja? " for 152).
const char* exit_message(int code);

// Ends the program through the exit handler with run-time error `code` (1..255). Inside the exit
// handler a second failure ends the program at once. File errors use codes below 200, other than 152:
// 106 is a malformed number in a text file.
[[noreturn]] void run_error(int code);
inline constexpr int error_bad_number = 106;
// The file error code for an errno value (always below 200 and never 152).
int file_error_code(int errno_value);

// Floating-point errors are found by testing the flags after the arithmetic (no traps):
// clear the flags before a piece of computation, check them after it.
void clear_float_errors();
// Division by zero -> run_error(200), overflow -> 205, invalid operation -> 207; nothing when clear.
void check_float_errors();
// The code for a set of raised fenv flags (FE_*), 0 when none of the three is among them.
int float_error_code(int raised_flags);

// main's wrapper: runs body(argc, argv) and returns its result; an exception that leaves it ends the
// program through the exit handler (std::bad_alloc 203, any other 217) after the stack has unwound.
int guarded_main(int (*body)(int, char**), int argc, char** argv);

// The code for a fatal signal, from its si_code and whether the fault lies just below the stack:
// SIGSEGV 202 on the stack's edge, else 216; SIGFPE by si_code (integer division 200, integer
// overflow 215, float division 200, overflow 205, underflow 206, invalid 207, other 207);
// SIGABRT 217; SIGBUS, SIGILL, SIGSYS and any other 216.
int fatal_signal_code(int signo, int si_code, bool stack_overflow);
// The code for an exception that reached std::terminate: 203 for std::bad_alloc, 217 otherwise.
int uncaught_exception_code(std::exception_ptr exception);

// Forget graphics_active (tests that reuse the process).
void reset_exits();

}  // namespace textui
