// Time of one step of each method with its radius and error, as the run loop makes it.
#include <benchmark/benchmark.h>

#include "solver/methods.h"

static void step_with_measures(benchmark::State& state) {
  const int method = (int)state.range(0);
  // A small step so that the point stays near the circle for the whole measurement.
  const long double Omega = 1, h = 1e-9L, P = 0.75L;
  solver::RunState s = solver::initial_run_state(method, Omega, h, P);
  for (auto _ : state) {
    solver::advance_run(method, Omega, h, s);
    long double r = solver::point_radius(s.x, s.y);
    long double e = solver::point_error(Omega, s.t, s.x, s.y);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(e);
  }
  state.SetLabel(std::string(solver::method_title(method)));
}
BENCHMARK(step_with_measures)->DenseRange(1, 5);

static void step_alone(benchmark::State& state) {
  const int method = (int)state.range(0);
  const long double Omega = 1, h = 1e-9L, P = 0.75L;
  solver::RunState s = solver::initial_run_state(method, Omega, h, P);
  for (auto _ : state) {
    solver::advance_run(method, Omega, h, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(step_alone)->DenseRange(1, 5);

BENCHMARK_MAIN();
