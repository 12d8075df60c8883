// The whole program on the headless display: start-up time to the title screen, and the peak memory and
// speed of unpaced runs of 2e5, 2e6 and 2e7 steps (the memory must not grow with the steps).
//
// Start-up: the program N times with the key script "Esc" (the title screen comes up, Esc ends the
// program); the median and fastest wall-clock time, and the largest resident memory of any start.
// Long runs: the trapezoidal rule with Omega 1, Tmax 2000 and h 0.01, 0.001, 0.0001, typed into the
// forms, started unpaced (--pace 0), ended with Esc once the run has ended; the wall-clock time of the
// whole program (start, forms, run, end) and its peak resident memory.
// Usage: program_bench PROGRAM [N]   (default N 50)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  double ms = 0;
  long peak_kib = 0;
};

// Runs the program headless with `script`; false unless it ends with status 0.
bool run_program(const std::string& program, const std::string& dir, const std::string& script, bool unpaced,
                 Outcome& out) {
  const std::string keys = dir + "/keys.txt";
  FILE* f = std::fopen(keys.c_str(), "w");
  if (!f) return false;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::vector<std::string> args = {program, "--headless", "--keys", keys, "--snap-dir", dir};
  if (unpaced) args.insert(args.end(), {"--pace", "0"});
  std::vector<char*> argv_child;
  for (std::string& a : args) argv_child.push_back(a.data());
  argv_child.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv_child.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  out.peak_kib = usage.ru_maxrss;
  std::remove(keys.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: program_bench PROGRAM [N]\n");
    return 2;
  }
  const std::string program = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 50;
  char dir_template[] = "/tmp/kolventa-program-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return 1;
  std::vector<double> ms;
  long peak_kib = 0;
  for (int i = 0; i < n; ++i) {
    Outcome o;
    if (!run_program(program, dir, "Esc\n", false, o)) {
      std::fprintf(stderr, "program_bench: the program did not end with status 0\n");
      return 1;
    }
    ms.push_back(o.ms);
    peak_kib = std::max(peak_kib, o.peak_kib);
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "start-up to the title screen and out (headless), %d starts: median %.2f ms, fastest %.2f ms, "
      "peak memory %ld KiB\n",
      n, ms[ms.size() / 2], ms.front(), peak_kib);
  std::fflush(stdout);

  // Title, trapezoidal rule, the values form: h and Tmax typed over, pixels, Start; after the run, Esc
  // and the exit question.
  const char* steps_h[][2] = {{"2e5", "0.01"}, {"2e6", "0.001"}, {"2e7", "0.0001"}};
  for (const auto& [steps, h] : steps_h) {
    const std::string script = std::string("Enter Down Enter T Down Enter Enter Ctrl+Backspace \"") + h +
                               "\" Enter Ctrl+Backspace \"2000\" Esc Enter Down Enter wait:1000000000 Esc Esc T\n";
    Outcome o;
    if (!run_program(program, dir, script, true, o)) {
      std::fprintf(stderr, "program_bench: the long run did not end with status 0\n");
      return 1;
    }
    std::printf("unpaced run of %s steps (whole program): %.2f s, %.0f steps/s, peak memory %ld KiB\n", steps,
                o.ms / 1000, std::atof(steps) / (o.ms / 1000), o.peak_kib);
    std::fflush(stdout);
  }
  std::remove((std::string(dir) + "/sound.log").c_str());
  rmdir(dir);
  return 0;
}
