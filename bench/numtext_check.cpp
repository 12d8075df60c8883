// Checks the fast number formatters against the exact reference on millions of values; non-zero on a difference.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textui/numtext.h"
#include "textui/numtext_exact.h"

namespace {

std::atomic<long long> checked{0};
std::atomic<long long> differences{0};
std::mutex report_lock;

void report(const char* form, long double v, const std::string& fast, const std::string& exact) {
  if (++differences > 20) return;
  std::lock_guard<std::mutex> hold(report_lock);
  std::fprintf(stderr, "%s of %.21Lg: fast \"%s\", exact \"%s\"\n", form, v, fast.c_str(), exact.c_str());
}

// The run screen's panel text (the fixed form with 5 decimals inside its range, the floating form in 10 outside).
void check_panel(long double v) {
  char text[textui::panel_text_size];
  textui::panel_text(v, text);
  const std::string fast(text, sizeof text);
  const std::string exact =
      textui::panel_fixed_form(v) ? textui::fixed_text_exact(v, 10, 5) : textui::float_text_exact(v, 10);
  if (fast != exact) report("panel", v, fast, exact);
}

// Every form the program writes: the panels, the scales, the hint, the fields and the editor's message,
// and a few wider ones that reach the 128-bit paths.
void check(long double v, bool all_forms = true) {
  check_panel(v);
  static const int fixed_forms[][2] = {{10, 5}, {5, 2}, {8, 6}, {15, 10}, {0, 0}, {0, 19}};
  for (const auto& f : fixed_forms) {
    const std::string fast = textui::fixed_text(v, f[0], f[1]);
    const std::string exact = textui::fixed_text_exact(v, f[0], f[1]);
    if (fast != exact) report("fixed", v, fast, exact);
    if (!all_forms) break;
  }
  for (int width : {10, 12, 15, 26}) {
    const std::string fast = textui::float_text(v, width);
    const std::string exact = textui::float_text_exact(v, width);
    if (fast != exact) report("float", v, fast, exact);
    if (!all_forms) break;
  }
  ++checked;
}

void check_float(long double v, int width) {
  if (width == 10) check_panel(v);
  const std::string fast = textui::float_text(v, width);
  const std::string exact = textui::float_text_exact(v, width);
  if (fast != exact) report("float", v, fast, exact);
  ++checked;
}

void check_with_neighbours(long double v) {
  check(v);
  check(std::nextafter(v, std::numeric_limits<long double>::infinity()));
  check(std::nextafter(v, -std::numeric_limits<long double>::infinity()));
  check(-v);
}

// One worker's share: part `part` of `parts`.
void work(int part, int parts, long long random_count) {
  std::mt19937_64 rng(20261222 + part);
  // Exact ties of the fixed forms: odd multiples of 2^-k are ties of k decimals, and their neighbours.
  for (int k = 1 + part; k <= 19; k += parts)
    for (int j = 1; j < 20000; j += 2) check_with_neighbours(std::ldexp((long double)j, -k));
  // Exact ties of the floating forms, d.d...d5 * 10^e for 2 to 18 significant digits, and their neighbours.
  for (int e = -30 + part; e <= 30; e += parts)
    for (int i = 0; i < 400; ++i) {
      const long double d = (long double)(rng() % 100000000000000000ull);
      check_with_neighbours((d + 0.5L) * std::pow(10.0L, (long double)e));
      check_with_neighbours((long double)(rng() % 100) + 0.5L);
    }
  // Random magnitudes where the program's numbers live, and random significands over a wide range.
  std::uniform_real_distribution<double> mag(-40, 40);
  for (long long i = part; i < random_count; i += parts) {
    const long double v = std::pow(10.0L, (long double)mag(rng));
    check(i % 2 ? -v : v);
    const long double w = std::ldexp((long double)(rng() | (1ull << 63)), (int)(rng() % 600) - 363);
    check(w);
  }
  // The whole exponent range, subnormals included, on a smaller sample (the reference is slow there).
  for (int i = part; i < 2000; i += parts) {
    const long double v = std::ldexp((long double)(rng() | (1ull << 63)), (int)(rng() % 32890) - 16445 - 63);
    check(v, false);
  }
  // Every binary exponent once with a random significand, in the panels' and the widest floating form, and
  // every decimal exponent with values on both sides of a tie of two and of eighteen significant digits.
  for (int e2 = -16445 + part; e2 <= 16320; e2 += parts) {
    const long double v = std::ldexp((long double)(rng() | (1ull << 63)), e2);
    check_float(v, 10);
    check_float(-v, 26);
  }
  for (int e10 = -4950 + part; e10 <= 4931; e10 += parts)
    for (const int sig : {2, 18}) {
      std::string text = std::to_string(1 + rng() % 9) + ".";
      for (int i = 1; i < sig; ++i) text += char('0' + rng() % 10);
      text += "5e" + std::to_string(e10);
      const long double tie = std::strtold(text.c_str(), nullptr);
      for (long double v : {tie, std::nextafter(tie, 0.0L), std::nextafter(tie, 2 * tie)}) check_float(v, sig + 8);
    }
  // The panel's two digits at every decimal exponent, on both sides of 99.5 (where the floating form takes the
  // next exponent) and of a half between, one unit of the last place away, either sign; a few units around them
  // where the program's numbers live.
  for (int e10 = -4950 + part; e10 <= 4931; e10 += parts)
    for (const char* digits : {"9.95", "4.45"}) {
      const long double near = std::strtold((std::string(digits) + "e" + std::to_string(e10)).c_str(), nullptr);
      const int units = e10 >= -400 && e10 <= 400 ? 6 : 1;
      long double v = near;
      for (int i = 0; i < units; ++i) v = std::nextafter(v, 0.0L);
      for (int i = 0; i <= 2 * units; ++i, v = std::nextafter(v, 2 * near)) {
        check_panel(v);
        check_panel(-v);
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  const long long random_count = argc > 1 ? std::atoll(argv[1]) : 1500000;
  const int parts = 4;
  std::vector<std::thread> workers;
  for (int part = 0; part < parts; ++part) workers.emplace_back(work, part, parts, random_count);
  for (std::thread& t : workers) t.join();
  for (long double v : {0.0L, -0.0L, LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN, 1e35L, 9999.99999L, -999.99999L}) check(v);
  std::printf("numtext_check: %lld values, %lld differences\n", checked.load(), differences.load());
  return differences == 0 ? 0 : 1;
}
