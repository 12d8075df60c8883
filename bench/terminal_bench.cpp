// The terminal display during a paced run: the processor time the program uses in ten seconds of a run
// of the default values, on a pseudo-terminal of 80 x 25 that this bench reads.
//
// The program (its path is the first argument) is started with --terminal at its default pace (200
// steps a second) behind a pseudo-terminal that answers no query, so the run's picture is drawn in
// block characters. The keys go from the title through the menu to the trapezoidal rule, leave the
// values form as it is (Omega 1, h 0.1, Tmax 500: 25 s of run) and start the run. Two seconds into the
// run the program's processor time (from /proc: the scheduler's account in nanoseconds, else user +
// system in clock ticks) is read, and again ten seconds later; meanwhile everything it writes is read and
// counted. The figures: that time against the wall time, the bytes a second, how often a second the
// program woke (voluntary context switches) and how many writes it made.
// Usage: terminal_bench PROGRAM [SECONDS]   (default 10)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  pid_t pid = -1;
  int fd = -1;
  size_t bytes = 0;  // everything it wrote
  std::string tail;  // the last of it, to look for texts
};

// Reads what the program writes for `ms` milliseconds (or until `text` shows, when given).
bool read_for(Program& p, int ms, const char* text = nullptr) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (text && p.tail.find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return text == nullptr;
    pollfd fds{p.fd, POLLIN, 0};
    if (::poll(&fds, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    p.bytes += static_cast<size_t>(n);
    p.tail.append(buffer, static_cast<size_t>(n));
    if (p.tail.size() > 200000) p.tail.erase(0, p.tail.size() - 100000);
  }
}

// Types `keys` and reads until the program has been quiet for a while (only the changed cells come,
// so a screen's text need not come again); with `then`, until that text has come.
bool type(Program& p, const std::string& keys, const char* then = nullptr) {
  p.tail.clear();
  if (::write(p.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return false;
  if (then) return read_for(p, 5000, then);
  size_t seen = p.bytes;
  do {
    seen = p.bytes;
    if (!read_for(p, 300)) return false;
  } while (p.bytes != seen || seen == 0);
  return true;
}

// The processor time of the process in milliseconds: to the nanosecond where the kernel keeps its
// scheduler's account (/proc/PID/schedstat), else in clock ticks (user + system, /proc/PID/stat).
double cpu_ms(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream schedstat(dir + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  if (schedstat >> on_cpu_ns) return static_cast<double>(on_cpu_ns) / 1e6;
  std::ifstream stat(dir + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  if (f.size() < 13) return -1;
  const long ticks = std::atol(f[11].c_str()) + std::atol(f[12].c_str());  // utime, stime
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A counter of /proc/PID/FILE ("name: value" lines), -1 where the kernel keeps none.
long proc_count(pid_t pid, const char* file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// How often the process went to sleep and woke (voluntary context switches) and how many writes it made.
struct Calls {
  long wakes, writes;
};
Calls calls(pid_t pid) {
  return Calls{proc_count(pid, "status", "voluntary_ctxt_switches"), proc_count(pid, "io", "syscw")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_bench PROGRAM [SECONDS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  Program p;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  p.pid = ::forkpty(&p.fd, nullptr, nullptr, &size);
  if (p.pid < 0) {
    std::perror("terminal_bench: forkpty");
    return 1;
  }
  if (p.pid == 0) {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execl(argv[1], argv[1], "--terminal", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  // Title, menu, the method list, the trapezoidal rule, the values form left as it is, the drawing
  // question, start (the keys and the screens they lead to, as a user types them).
  const bool reached = read_for(p, 5000, "Enter - start") && type(p, "\r") && type(p, "\x1b[B") && type(p, "\r") &&
                       type(p, "T") && type(p, "\x1b[B") && type(p, "\r") && type(p, "\x1b") && type(p, "\r") &&
                       type(p, "\x1b[B") && type(p, "\r", "PUNKT BIEZACY");
  int status = 1;
  if (!reached) {
    std::fprintf(stderr, "terminal_bench: the run did not start; the terminal shows at the end:\n%s\n",
                 p.tail.substr(p.tail.size() > 2000 ? p.tail.size() - 2000 : 0).c_str());
  } else {
    read_for(p, 2000);
    const double cpu_before = cpu_ms(p.pid);
    const Calls calls_before = calls(p.pid);
    const size_t bytes_before = p.bytes;
    const auto wall_before = Clock::now();
    read_for(p, seconds * 1000);
    const double cpu_after = cpu_ms(p.pid);
    const Calls calls_after = calls(p.pid);
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_before).count();
    const double cpu = cpu_after - cpu_before;
    const double wall_s = wall_ms / 1000.0;
    const bool still_running = p.tail.find("KONIEC OBLICZEN") == std::string::npos;
    std::printf("terminal display, paced run (200 steps/s) of the default values, 80 x 25 block picture:\n");
    std::printf("  processor time %.1f ms in %.0f ms of wall time: %.2f%% (target below 1%%)%s\n", cpu, wall_ms,
                100.0 * cpu / wall_ms, still_running ? "" : "  [the run ended early]");
    std::printf("  written to the terminal: %.1f KiB/s\n",
                static_cast<double>(p.bytes - bytes_before) / 1024.0 / wall_s);
    if (calls_before.wakes >= 0 && calls_after.wakes >= 0)
      std::printf("  woken %.1f times a second\n",
                  static_cast<double>(calls_after.wakes - calls_before.wakes) / wall_s);
    if (calls_before.writes >= 0 && calls_after.writes >= 0)
      std::printf("  writes: %.1f a second\n", static_cast<double>(calls_after.writes - calls_before.writes) / wall_s);
    status = cpu_before >= 0 && cpu_after >= 0 && still_running ? 0 : 1;
  }
  ::kill(p.pid, SIGTERM);
  read_for(p, 500);
  ::waitpid(p.pid, nullptr, 0);
  return status;
}
