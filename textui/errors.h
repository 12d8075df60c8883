// Run-time error codes and the raising of a run-time error, below every screen that shows one.
#pragma once

namespace textui {

// The run-time error codes the program raises itself. File errors use codes below 200, other than 152.
inline constexpr int error_bad_number = 106;        // a malformed number in a text file
inline constexpr int error_division_by_zero = 200;  // also integer division and float division
inline constexpr int error_stack_overflow = 202;
inline constexpr int error_heap_exhausted = 203;
inline constexpr int error_float_overflow = 205;
inline constexpr int error_float_invalid = 207;

// Ends the program through the exit handler with run-time error `code` (1..255). Inside the exit
// handler a second failure ends the program at once.
[[noreturn]] void run_error(int code);

// The file error code for an errno value (always below 200 and never 152).
int file_error_code(int errno_value);

// Floating-point errors are found by testing the flags after the arithmetic (no traps):
// clear the flags before a piece of computation, check them after it.
void clear_float_errors();
// Division by zero -> run_error(200), overflow -> 205, invalid operation -> 207; nothing when clear.
void check_float_errors();
// The code for a set of raised fenv flags (FE_*), 0 when none of the three is among them.
int float_error_code(int raised_flags);

}  // namespace textui
