// The trace of every run (--trace FILE.csv): one line per point, in decimal texts that read back to the same 80-bit
// values.
#pragma once

#include <cstddef>
#include <string>

namespace solver {

// The file's first line when it is made (or found empty).
inline constexpr const char* trace_header = "run,method,omega,h,p,tmax,step,t,x,y,r,error\n";

// Opens the trace for appending (never truncated); writes the header when the file is empty.
// False with `error` when it cannot be opened.
bool open_trace(const std::string& path, std::string& error);
bool trace_open();

// A run starts at (t, x, y): its number (from 1), its values (P only for method 3), and step 0.
void trace_run_start(int method, long double Omega, long double h, long double P, long double Tmax, long double t,
                     long double x, long double y);
// The point after the next step of the run in progress, with its radius and error as the panel has them.
// Does nothing when no trace is open.
void trace_step(long double t, long double x, long double y);
// Sends what is buffered: at the end of every step loop, and when the program ends (after an ending signal
// too, as long as the file takes the rows). A failed write ends the trace with one line on standard error; the
// program goes on.
void flush_trace();
// Flushes and closes.
void close_trace();

// The text of `v` with 21 significant digits, as printf's "%.20Le" gives it ("-1.23...e-05"), into `out`
// (room for 32 characters); returns its length. It reads back (strtold) to `v` itself.
size_t real21_text(long double v, char* out);

}  // namespace solver
