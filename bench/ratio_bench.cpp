// The whole program against yardsticks measured in the same run: each figure is a ratio, so that a loaded or
// slower machine moves both sides alike.
//
// Runs: the whole program on the headless display, unpaced, the panel updated after every step, started and
// ended through the forms (start-up, title, menu, forms, the run, the end question): every method at h 0.001
// and Tmax 9999, and methods 3 (P 1), 4 and 5 at h 0.1 with ten runs of Tmax 9999 chained with N. Yardstick:
// the same steps of the bare loop, the method's step with the radius and the error from cos and sin, compiled
// here with the same flags. Ratio: the program's wall time over the loop's (the aim is 1.0 at most).
// Start-up: the program to the title screen and out (the key script "Esc") against a C++ program that does
// nothing; medians of interleaved starts (the aim is 2.5 at most).
// Usage: ratio_bench PROGRAM EMPTY_PROGRAM [STARTS]   (default 100 starts)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <vector>

#include "solver/methods.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `args` and waits; the wall time in ms, or a negative value unless it ends with status 0.
double timed_run(std::vector<std::string> args) {
  std::vector<char*> argv_child;
  for (std::string& a : args) argv_child.push_back(a.data());
  argv_child.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv_child.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ms_since(start);
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  return std::fclose(f) == 0;
}

struct Case {
  int method;
  char key;  // its hot key in the method list
  const char* h;
  int runs;  // chained with N
};

// The key script: the method, its values typed into the forms, lines, Start; after each run N and the forms
// again (P, values, drawing question) as often as asked; at the end Esc and the exit question.
std::string script_of(const Case& c) {
  std::string keys = std::string("Enter Down Enter ") + c.key + " ";
  if (c.method == solver::method_modified) keys += "Esc ";  // P stays 1
  keys += std::string("Down Enter Enter Ctrl+Backspace \"") + c.h +
          "\" Enter Ctrl+Backspace \"9999\" Esc Enter Down Enter ";
  for (int i = 1; i < c.runs; ++i) {
    keys += "wait:1000000000 N ";
    if (c.method == solver::method_modified) keys += "Enter ";
    keys += "Esc Enter ";
  }
  return keys + "wait:1000000000 Esc Esc T\n";
}

volatile long double sink;  // keeps the bare arithmetic from being optimised away

// The bare loop of one run: step, radius and error, until the run's own end (Tmax or the bound 2.5); the
// steps it made through `steps`, the time in ms.
double bare_run(int method, long double h, long double Tmax, int64_t& steps) {
  const long double Omega = 1, P = 1;
  solver::RunState s = solver::initial_run_state(method, Omega, h, P);
  long double acc = 0;
  steps = 0;
  const auto start = Clock::now();
  while (std::fabs(s.t) < Tmax && std::fabs(s.x) < 2.5L && std::fabs(s.y) < 2.5L) {
    solver::advance_run(method, Omega, h, s);
    acc += solver::point_radius(s.x, s.y) + solver::point_error(Omega, s.t, s.x, s.y);
    ++steps;
  }
  const double ms = ms_since(start);
  sink = acc;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ratio_bench PROGRAM EMPTY_PROGRAM [STARTS]\n");
    return 2;
  }
  const std::string program = argv[1], empty = argv[2];
  const int starts = argc > 3 ? std::atoi(argv[3]) : 100;
  char dir_template[] = "/tmp/kolventa-ratio-XXXXXX";
  const char* made = mkdtemp(dir_template);
  if (!made) return 1;
  const std::string dir = made, keys = dir + "/keys.txt";
  const std::vector<std::string> headless = {program, "--headless", "--keys", keys, "--snap-dir", dir, "--pace", "0"};

  // Start-up, interleaved with the empty program so that both see the same machine.
  if (!write_file(keys, "Esc\n")) return 1;
  std::vector<double> program_ms, empty_ms;
  for (int i = 0; i < starts; ++i) {
    program_ms.push_back(timed_run(headless));
    empty_ms.push_back(timed_run({empty}));
    if (program_ms.back() < 0 || empty_ms.back() < 0) {
      std::fprintf(stderr, "ratio_bench: a start did not end with status 0\n");
      return 1;
    }
  }
  const double p = median(program_ms), e = median(empty_ms);
  std::printf(
      "start-up to the title screen and out (headless), median of %d: %.2f ms; empty C++ program %.2f ms; "
      "ratio %.2f (aim <= 2.5)\n",
      starts, p, e, p / e);
  std::fflush(stdout);

  const Case cases[] = {{1, 'J', "0.001", 1}, {2, 'E', "0.001", 1}, {3, 'S', "0.001", 1}, {4, 'N', "0.001", 1},
                        {5, 'T', "0.001", 1}, {3, 'S', "0.1", 10},  {4, 'N', "0.1", 10},  {5, 'T', "0.1", 10}};
  std::printf("%-6s %-6s %-5s %10s %12s %12s %10s %10s %7s\n", "method", "h", "runs", "steps", "program ms", "bare ms",
              "program/s", "bare/s", "ratio");
  bool all = true;
  for (const Case& c : cases) {
    if (!write_file(keys, script_of(c))) return 1;
    // Three of each, alternating; the medians.
    std::vector<double> whole, bare;
    int64_t steps = 0;
    for (int round = 0; round < 3; ++round) {
      whole.push_back(timed_run(headless));
      if (whole.back() < 0) {
        std::fprintf(stderr, "ratio_bench: the run of method %d did not end with status 0\n", c.method);
        return 1;
      }
      double ms = 0;
      steps = 0;
      for (int r = 0; r < c.runs; ++r) {
        int64_t n = 0;
        ms += bare_run(c.method, std::strtold(c.h, nullptr), 9999, n);
        steps += n;
      }
      bare.push_back(ms);
    }
    const double w = median(whole), b = median(bare);
    all = all && w <= b;
    std::printf("%-6d %-6s %-5d %10lld %12.1f %12.1f %9.2fM %9.2fM %7.2f\n", c.method, c.h, c.runs,
                static_cast<long long>(steps), w, b, steps / w / 1000, steps / b / 1000, w / b);
    std::fflush(stdout);
  }
  std::printf("every run no slower than its bare loop: %s\n", all ? "yes" : "no");
  std::remove(keys.c_str());
  std::remove((dir + "/sound.log").c_str());
  rmdir(dir.c_str());
  return 0;
}
