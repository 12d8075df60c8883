// The graphics surface's calls that an unpaced run makes after every step, each alone, in ns per call.
//
// - replace_text_xy as the current-point panel calls it: the stretch of a value text that changed (1 to 5
//   characters mostly, as a run of method 5 makes them: one character a third of the calls, five a quarter),
//   grey text in black on the panel's rows; and whole texts of ten characters;
// - change_held_text as the panel calls it on its five held value lines (a new ten-character text with 1 to 5
//   characters changed, in the proportions above): the texts kept alone, the pixels drawn once at the end (as
//   in an unpaced run, whose screen is looked at once a frame at most), and with the pixels read after every
//   change (each change's characters drawn opaquely);
// - out_text_xy of ten characters at sizes 1 and 2;
// - the short lines of a run's steps: none long (h 0.001: the same pixel or the next one), 9 to 15 pixels
//   (h 0.1), and the same round the unit circle as a run draws it (in the order and directions of its steps);
//   and put_pixel.
// The calls go round a table made before the timing, so that the random numbers stay out of it.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/graph.h"

namespace {

using namespace platform;

struct Replacement {
  int x, y;
  std::string old_text, new_text;
};

// The characters of the panel's numbers.
char panel_char(std::mt19937& rng) {
  static constexpr char chars[] = "0123456789012345678901234567890123456789.E+- ";
  return chars[rng() % (sizeof chars - 1)];
}

// Calls as the panel makes them: a stretch of `length` characters (drawn from the lengths a run gives) at one
// of the value lines, starting where the stretch still fits the ten-character text.
// A fixed length when `length` is not 0.
std::vector<Replacement> panel_replacements(size_t count, int fixed_length) {
  std::mt19937 rng(15);
  // Lengths 1..5 in the proportions of a run of method 5 at h 0.1 (1.30, 0.53, 0.30, 0.73, 1.03 million calls).
  std::discrete_distribution<int> lengths({0, 130, 53, 30, 73, 103});
  std::vector<Replacement> calls;
  for (size_t i = 0; i < count; ++i) {
    const int length = fixed_length ? fixed_length : lengths(rng);
    const int first = static_cast<int>(rng() % (11 - length));
    Replacement r{524 + 8 * first, 154 + 11 * static_cast<int>(rng() % 5), "", ""};
    for (int k = 0; k < length; ++k) {
      r.old_text += panel_char(rng);
      r.new_text += panel_char(rng);
    }
    calls.push_back(r);
  }
  return calls;
}

void start_surface() {
  int driver = adapter_vga, mode = vga_med;
  init_graph(driver, mode, "");
  set_fill_style(solid_fill, 7);
  bar(0, 0, get_max_x(), get_max_y());
}

void BM_Replace(benchmark::State& state) {
  start_surface();
  const std::vector<Replacement> calls = panel_replacements(4096, static_cast<int>(state.range(0)));
  set_color(0);
  size_t i = 0, chars = 0;
  for (auto _ : state) {
    const Replacement& r = calls[i];
    replace_text_xy(r.x, r.y, r.old_text, 7, r.new_text);
    chars += r.new_text.size();
    i = (i + 1) % calls.size();
  }
  benchmark::DoNotOptimize(framebuffer()[154 * max_width + 524]);
  state.counters["ns/char"] =
      benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  close_graph();
}
// Argument 0: the stretches of a run; otherwise stretches of that many characters (10: whole texts).
BENCHMARK(BM_Replace)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Arg(10);

// Ten-character texts of the five value lines in turn, each changed from the line's last one in a stretch of the
// lengths of a run.
std::vector<std::string> held_texts(size_t count) {
  std::mt19937 rng(16);
  std::discrete_distribution<int> lengths({0, 130, 53, 30, 73, 103});
  std::vector<std::string> last(5, std::string(10, ' ')), texts;
  for (size_t i = 0; i < count; ++i) {
    std::string& text = last[i % 5];
    const int length = lengths(rng);
    const int first = static_cast<int>(rng() % (11 - length));
    for (int k = 0; k < length; ++k) text[static_cast<size_t>(first + k)] = panel_char(rng);
    texts.push_back(text);
  }
  return texts;
}

void BM_HeldText(benchmark::State& state) {
  start_surface();
  const bool read_each = state.range(0) != 0;
  const std::vector<std::string> texts = held_texts(4096);
  set_color(0);
  for (int line = 0; line < 5; ++line) {
    out_text_xy(524, 154 + 11 * line, texts[static_cast<size_t>(line)]);
    if (!hold_text_line(line, 524, 154 + 11 * line, texts[static_cast<size_t>(line)], 0, 7))
      state.SkipWithError("the panel's lines cannot be held");
  }
  size_t i = 0;
  for (auto _ : state) {
    if (!change_held_text(static_cast<int>(i % 5), texts[i])) state.SkipWithError("a held line let go");
    if (read_each) benchmark::DoNotOptimize(framebuffer());
    i = (i + 1) % texts.size();
  }
  benchmark::DoNotOptimize(framebuffer()[154 * max_width + 524]);
  close_graph();
}
// Argument 0: the texts kept, drawn at the end; 1: the pixels read after every change.
BENCHMARK(BM_HeldText)->Arg(0)->Arg(1);

void BM_OutText(benchmark::State& state) {
  start_surface();
  set_text_style(default_font, horiz_dir, static_cast<int>(state.range(0)));
  const std::vector<Replacement> calls = panel_replacements(4096, 10);
  set_color(0);
  size_t i = 0;
  for (auto _ : state) {
    const Replacement& r = calls[i];
    out_text_xy(r.x - 400, r.y, r.new_text);
    i = (i + 1) % calls.size();
  }
  benchmark::DoNotOptimize(framebuffer()[154 * max_width + 164]);
  close_graph();
}
BENCHMARK(BM_OutText)->Arg(1)->Arg(2);

// Segments from the pen, in the plot's viewport. Reach 1 as at h 0.001: seven steps in eight stay on their pixel,
// the others go to a neighbour across or along; otherwise a random offset of up to `reach` pixels in x and y.
// Kept within a 300 x 300 box.
void BM_StepLine(benchmark::State& state) {
  start_surface();
  const int reach = static_cast<int>(state.range(0));
  set_viewport(10, 10, 339, 339, true);
  set_line_style(solid_line, 0xFFFF, norm_width);
  set_color(15);
  std::mt19937 rng(1);
  std::vector<std::pair<int, int>> points;
  int x = 150, y = 150;
  for (int i = 0; i < 4096; ++i) {
    if (reach == 1) {
      const unsigned r = rng() % 32;
      if (r >= 28) (r % 2 ? x : y) += r >= 30 ? 1 : -1;
    } else {
      x += static_cast<int>(rng() % (2 * reach + 1)) - reach;
      y += static_cast<int>(rng() % (2 * reach + 1)) - reach;
    }
    x = std::clamp(x, 0, 300);
    y = std::clamp(y, 0, 300);
    points.emplace_back(x, y);
  }
  move_to(points.back().first, points.back().second);
  size_t i = 0;
  for (auto _ : state) {
    line_to(points[i].first, points[i].second);
    i = (i + 1) % points.size();
  }
  benchmark::DoNotOptimize(framebuffer()[160 * max_width + 160]);
  close_graph();
}
BENCHMARK(BM_StepLine)->Arg(1)->Arg(15);

// The steps of a run round the unit circle on the fine scale (144 by 104 pixels a unit round (252, 195)), h = 1 / the
// argument: at h 0.1 segments of up to 15 pixels whose lengths and directions follow the circle, at h 0.001 mostly
// the same pixel or the next one.
void BM_CircleLine(benchmark::State& state) {
  start_surface();
  const double h = 1.0 / static_cast<double>(state.range(0));
  set_viewport(0, 0, get_max_x(), get_max_y(), true);
  set_line_style(solid_line, 0xFFFF, norm_width);
  set_color(15);
  std::vector<std::pair<int, int>> points;
  const int turn = static_cast<int>(std::lround(2 * 3.14159265358979 / h));
  for (int i = 0; i < std::max(turn, 4096); ++i)
    points.emplace_back(252 + static_cast<int>(std::lround(144 * std::cos(i * h))),
                        195 - static_cast<int>(std::lround(104 * std::sin(i * h))));
  move_to(points.back().first, points.back().second);
  size_t i = 0;
  for (auto _ : state) {
    line_to(points[i].first, points[i].second);
    if (++i == points.size()) i = 0;
  }
  benchmark::DoNotOptimize(framebuffer()[195 * max_width + 252]);
  close_graph();
}
BENCHMARK(BM_CircleLine)->Arg(10)->Arg(1000);

void BM_PutPixel(benchmark::State& state) {
  start_surface();
  set_viewport(10, 10, 339, 339, true);
  std::mt19937 rng(2);
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 4096; ++i) points.emplace_back(static_cast<int>(rng() % 300), static_cast<int>(rng() % 300));
  size_t i = 0;
  for (auto _ : state) {
    put_pixel(points[i].first, points[i].second, 15);
    i = (i + 1) % points.size();
  }
  benchmark::DoNotOptimize(framebuffer()[160 * max_width + 160]);
  close_graph();
}
BENCHMARK(BM_PutPixel);

}  // namespace

BENCHMARK_MAIN();
