// The window display during a paced run: the processor time the program uses in ten seconds of a run of the
// default values, in a window on an X server of its own (Xvfb).
//
// The program (its path is the first argument) is started with --window at its default pace (200 steps a
// second), without sound (SDL's dummy audio), on an Xvfb of 1024 x 768. First it waits for a key at the title
// for ten seconds: its processor time and how often its threads woke. Then the keys go through xdotool from the
// title through the menu to the trapezoidal rule, leave the values form as it is (Omega 1, h 0.1, Tmax 500:
// 25 s of run) and start the run. Two seconds later the program's processor time (user + system, from /proc)
// is read, and again ten seconds later. The figure: that time against the wall time. That the run steps
// meanwhile shows in how often the program's main thread woke (its voluntary context switches): a run wakes
// once a frame, a screen that waits for a key only for the cursor's blink (the title shows none).
// Without Xvfb or xdotool the bench says so and ends with 0.
// Usage: window_bench PROGRAM [SECONDS]   (default 10)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool have_program(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Starts `args` with `env` added; its output goes nowhere, unless `out_fd` (its descriptor 3) is given.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
  }
  if (out_fd >= 0) ::dup2(out_fd, 3);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  std::_Exit(127);
}

// The display Xvfb names on its descriptor 3 once it takes connections ("" when it does not within 10 s).
std::string start_xvfb(pid_t& pid) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, fds[1]);
  ::close(fds[1]);
  std::string number;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c[16];
    const ssize_t n = ::read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (number.find('\n') == std::string::npos) return "";
  return ":" + number.substr(0, number.find('\n'));
}

// A field of /proc/PID/stat (after the command's name; 0 is the state), or -1.
long stat_field(pid_t pid, size_t index) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string field; fields >> field;) f.push_back(field);
  return index < f.size() ? std::atol(f[index].c_str()) : -1;
}

// The directories of the program's threads now (/proc/PID/task/TID).
std::vector<std::string> thread_dirs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::vector<std::string> dirs;
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return dirs;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') dirs.push_back(tasks + "/" + entry->d_name);
  ::closedir(dir);
  return dirs;
}

// The processor time of the process in milliseconds, -1 once it is gone: to the nanosecond from the
// scheduler's account of each of its threads (schedstat) where the kernel keeps one, else in clock ticks
// (user + system, /proc/PID/stat).
double cpu_ms(pid_t pid) {
  const std::vector<std::string> threads = thread_dirs(pid);
  unsigned long long on_cpu_ns = 0;
  bool counted = !threads.empty();
  for (const std::string& thread : threads) {
    std::ifstream schedstat(thread + "/schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) on_cpu_ns += ns;
    else counted = false;
  }
  if (counted) return static_cast<double>(on_cpu_ns) / 1e6;
  const long user = stat_field(pid, 11), system = stat_field(pid, 12);
  if (user < 0 || system < 0) return -1;
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// How often one thread of the program has given up the processor to wait.
long thread_wake_ups(const std::string& status_path) {
  std::ifstream status(status_path);
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// How often the program's main thread has given up the processor to wait.
long wake_ups(pid_t pid) { return thread_wake_ups("/proc/" + std::to_string(pid) + "/status"); }

// The same summed over every thread the program has now (SDL's audio thread, the X watchdog).
long all_wake_ups(pid_t pid) {
  long sum = 0;
  for (const std::string& thread : thread_dirs(pid)) {
    const long n = thread_wake_ups(thread + "/status");
    if (n > 0) sum += n;
  }
  return sum;
}

// What the program used over a stretch of wall time.
struct Stretch {
  double cpu_ms = -1;       // processor time, -1 when the program ended meanwhile
  double wall_ms = 0;       // wall time
  double main_wakes_s = 0;  // wake-ups a second of the main thread
  double all_wakes_s = 0;   // and of all threads
};

Stretch measure(pid_t program, int seconds) {
  const double cpu_before = cpu_ms(program);
  const long wakes_before = wake_ups(program), all_before = all_wake_ups(program);
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu_after = cpu_ms(program);
  const long wakes_after = wake_ups(program), all_after = all_wake_ups(program);
  Stretch s;
  s.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_before).count();
  if (cpu_before < 0 || cpu_after < 0) return s;
  s.cpu_ms = cpu_after - cpu_before;
  s.main_wakes_s = static_cast<double>(wakes_after - wakes_before) / (s.wall_ms / 1000.0);
  s.all_wakes_s = static_cast<double>(all_after - all_before) / (s.wall_ms / 1000.0);
  return s;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 30; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench PROGRAM [SECONDS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  if (!have_program("Xvfb") || !have_program("xdotool")) {
    std::printf("window display, paced run: skipped (needs Xvfb and xdotool)\n");
    return 0;
  }
  pid_t xvfb = -1;
  const std::string display = start_xvfb(xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "window_bench: Xvfb did not start\n");
    stop(xvfb);
    return 1;
  }
  const pid_t program = spawn({argv[1], "--window"}, {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
  int status = 1;
  const std::string window = "DISPLAY=" + display + " xdotool search --sync --name '^KOLVENTA$' >/dev/null 2>&1";
  if (std::system(window.c_str()) != 0) {
    std::fprintf(stderr, "window_bench: the window did not come\n");
    stop(program);
    stop(xvfb);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Stretch idle = measure(program, seconds);
  if (idle.cpu_ms < 0) {
    std::fprintf(stderr, "window_bench: the program ended at the title\n");
    stop(program);
    stop(xvfb);
    return 1;
  }
  std::printf("window display under Xvfb, waiting for a key at the title:\n");
  std::printf("  processor time %.1f ms in %.0f ms of wall time\n", idle.cpu_ms, idle.wall_ms);
  std::printf("  woke %.1f times a second (main thread %.1f)\n", idle.all_wakes_s, idle.main_wakes_s);
  // Title, menu, the method list, the trapezoidal rule, the values form left as it is, the drawing question,
  // start: one key at a time, each after the screen before it has come.
  const std::string keys = "DISPLAY=" + display +
                           " xdotool search --sync --name '^KOLVENTA$' windowfocus --sync"
                           " sleep 1 key --delay 400 Return Down Return T Down Return Escape Return Down Return"
                           " >/dev/null 2>&1";
  if (std::system(keys.c_str()) != 0) {
    std::fprintf(stderr, "window_bench: the keys could not be typed into the window\n");
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Stretch run = measure(program, seconds);
    if (run.cpu_ms < 0) {
      std::fprintf(stderr, "window_bench: the program ended\n");
    } else {
      // A screen waiting for a key wakes at most four times a second for the cursor; a paced run once a frame.
      const bool stepping = run.main_wakes_s > 20;
      std::printf("window display under Xvfb, paced run (200 steps/s) of the default values:\n");
      std::printf("  processor time %.1f ms in %.0f ms of wall time: %.2f%% (target below 2%%)%s\n", run.cpu_ms,
                  run.wall_ms, 100.0 * run.cpu_ms / run.wall_ms, stepping ? "" : "  [the run is not stepping]");
      std::printf("  the main thread woke %.0f times a second (all threads %.0f)\n", run.main_wakes_s, run.all_wakes_s);
      status = stepping ? 0 : 1;
    }
  }
  stop(program);
  stop(xvfb);
  return status;
}
