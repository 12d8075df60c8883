// The cost of --trace to an unpaced run: the real step loop on the headless display with and without the trace.
//
// For methods 1 and 5 (h = 1e-4, so that the run never ends by itself) runs the step loop of solver/run with
// every panel update drawn, first without a trace and then with every point written to a trace file (in the
// directory given, default /tmp), and reports steps per second by the wall clock (the best of three runs each,
// on a shared machine) and their ratio. The trace's text is made by worker threads, so the run's own processor
// time would hide its cost: the wall clock is what the user waits for. The trace may cost the run at most 30%:
// the ratio must stay at 0.70 or above (exit status 1 otherwise).
// Usage: trace_bench [steps] [directory]   (default 2000000 /tmp)

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/headless_bench.h"
#include "solver/panels.h"
#include "solver/run.h"
#include "solver/trace.h"

namespace {

double wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double steps_per_second(int method, int64_t steps) {
  bench::endless_run_values(method, 1e-4L);
  solver::set_up_run();
  const double start = wall_seconds();
  solver::step_loop(0, steps);  // ends with the trace written out
  const double wall = wall_seconds() - start;
  if (solver::steps_made() != steps) {
    std::fprintf(stderr, "trace_bench: the loop made %lld of %lld steps\n",
                 static_cast<long long>(solver::steps_made()), static_cast<long long>(steps));
    std::exit(1);
  }
  return steps / wall;
}

double best_of_three(int method, int64_t steps, const std::string& trace) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    std::string error;
    if (!trace.empty() && !solver::open_trace(trace, error)) {
      std::fprintf(stderr, "trace_bench: %s\n", error.c_str());
      std::exit(1);
    }
    const double speed = steps_per_second(method, steps);
    if (!trace.empty()) {
      solver::close_trace();
      std::remove(trace.c_str());
    }
    if (speed > best) best = speed;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t steps = argc > 1 ? std::atoll(argv[1]) : 2000000;
  const std::string where = argc > 2 ? argv[2] : "/tmp";
  const std::string dir = bench::open_headless(where + "/kolventa-trace-bench-XXXXXX", "trace_bench");
  if (dir.empty()) return 1;

  const std::string trace = dir + "/trace.csv";
  bool within = true;
  std::printf("%-6s %-9s %14s %14s %7s\n", "method", "steps", "plain/s wall", "traced/s wall", "ratio");
  for (const int method : {1, 5}) {
    const double plain = best_of_three(method, steps, "");
    const double traced = best_of_three(method, steps, trace);
    const double ratio = traced / plain;
    within = within && ratio >= 0.70;
    std::printf("%-6d %-9lld %14.0f %14.0f %7.2f\n", method, static_cast<long long>(steps), plain, traced, ratio);
    std::fflush(stdout);
  }
  bench::close_headless(dir);
  return within ? 0 : 1;
}
