// Time of the panel formatter per value, fast against exact, on the values a run shows.
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#include "textui/numtext.h"
#include "textui/numtext_exact.h"

// Values of a run's panel: times, coordinates, radii, and errors from 1e-19 up.
// kind 0: the mixture a run shows; 1..4: times, coordinates, radii or errors alone.
static std::vector<long double> panel_values(int kind) {
  std::vector<long double> v;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1.2, 1.2), time(0, 50000), err(-19, -1);
  for (int i = 0; i < 4096; ++i) {
    switch (kind == 0 ? i % 4 : kind - 1) {
      case 0: v.push_back(time(rng)); break;
      case 1: v.push_back(unit(rng)); break;
      case 2: v.push_back(1 + unit(rng) * 1e-6); break;
      default: v.push_back(std::pow(10.0L, (long double)err(rng))); break;
    }
  }
  return v;
}

template <std::string (*format)(long double)>
static void panel_text(benchmark::State& state) {
  const std::vector<long double> values = panel_values((int)state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    std::string text = format(values[i++ & 4095]);
    benchmark::DoNotOptimize(text);
  }
}

static std::string fast(long double v) { return textui::real_to_text(v, 10); }

// What the panels call: the text into a buffer of ten characters.
static void panel_chars(benchmark::State& state) {
  const std::vector<long double> values = panel_values((int)state.range(0));
  size_t i = 0;
  char text[textui::panel_text_size];
  for (auto _ : state) {
    textui::panel_text(values[i++ & 4095], text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(panel_chars)->DenseRange(0, 4);
static std::string exact(long double v) {
  return textui::panel_fixed_form(v) ? textui::fixed_text_exact(v, 10, 5) : textui::float_text_exact(v, 10);
}
// What the loop costs without formatting: a 10-character text made and dropped.
static std::string baseline(long double v) { return std::string(10, v < 0 ? '-' : ' '); }
BENCHMARK(panel_text<baseline>)->Arg(0);
BENCHMARK(panel_text<fast>)->DenseRange(0, 4);
BENCHMARK(panel_text<exact>)->Arg(0);

BENCHMARK_MAIN();
