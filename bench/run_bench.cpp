// Speed of the run loop on the headless display, every panel update drawn, beside the bare step with radius and error.
//
// Runs the real step loop of solver/run (unpaced, line drawing, the five panel values formatted and drawn after
// every step, the keyboard checked after every step) for methods 1 and 5 over 1e6 and 1e7 steps, and in the
// same process the same number of steps of the arithmetic alone (step, radius, error). Reports steps per second
// and the peak resident memory after each run, which must not grow with the number of steps.
// Usage: run_bench [--case=K] [steps...]   (default 1000000 10000000; --case=K runs only the K-th line, from 1)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/headless_bench.h"
#include "solver/methods.h"
#include "solver/panels.h"
#include "solver/run.h"

namespace {

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The thread's processor time in seconds: on a shared machine it leaves out the time others had the core.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Steps per second by the wall clock and by the thread's processor time.
struct Speed {
  double wall, cpu;
};

volatile long double sink;  // keeps the bare arithmetic from being optimised away

Speed bare_steps_per_second(int method, long double Omega, long double h, long double P, int64_t steps) {
  solver::RunState s = solver::initial_run_state(method, Omega, h, P);
  long double acc = 0;
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < steps; ++i) {
    solver::advance_run(method, Omega, h, s);
    acc += solver::point_radius(s.x, s.y) + solver::point_error(Omega, s.t, s.x, s.y);
  }
  const double elapsed = seconds_since(start), cpu = cpu_seconds() - cpu_start;
  sink = acc;
  return {steps / elapsed, steps / cpu};
}

Speed loop_steps_per_second(int method, long double h, int64_t steps, bool full_redraw) {
  bench::endless_run_values(method, h);
  solver::set_full_panel_redraw(full_redraw);
  solver::set_up_run();
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  solver::step_loop(0, steps);
  const double elapsed = seconds_since(start), cpu = cpu_seconds() - cpu_start;
  if (solver::steps_made() != steps) {
    std::fprintf(stderr, "run_bench: the loop made %lld of %lld steps\n", static_cast<long long>(solver::steps_made()),
                 static_cast<long long>(steps));
    std::exit(1);
  }
  return {steps / elapsed, steps / cpu};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> counts;
  int only = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--case=", 0) == 0) only = std::atoi(arg.c_str() + 7);
    else counts.push_back(std::atoll(argv[i]));
  }
  if (counts.empty()) counts = {1000000, 10000000};

  const std::string dir = bench::open_headless("/tmp/kolventa-bench-XXXXXX", "run_bench");
  if (dir.empty()) return 1;

  struct Case {
    int method;
    long double h;
    bool full;
  };
  const Case cases[] = {{1, 1e-4L, false}, {5, 1e-4L, false}, {5, 0.1L, false}, {1, 1e-4L, true}, {5, 0.1L, true}};
  std::printf("%-6s %-8s %-8s %-9s %13s %13s %13s %13s %9s\n", "method", "h", "panel", "steps", "loop/s wall",
              "bare/s wall", "loop/s cpu", "bare/s cpu", "peak KiB");
  int number = 0;
  for (const Case& c : cases) {
    if (only > 0 && ++number != only) continue;
    for (const int64_t n : counts) {
      const Speed loop = loop_steps_per_second(c.method, c.h, n, c.full);
      const long peak = peak_kib();
      const Speed bare = bare_steps_per_second(c.method, 1, c.h, 0.5L, n);
      std::printf("%-6d %-8.4Lg %-8s %-9lld %13.0f %13.0f %13.0f %13.0f %9ld\n", c.method, c.h,
                  c.full ? "whole" : "changed", static_cast<long long>(n), loop.wall, bare.wall, loop.cpu, bare.cpu,
                  peak);
      std::fflush(stdout);
    }
  }
  bench::close_headless(dir);
  return 0;
}
