// Print jobs through CUPS's client commands, run without a shell with their output captured and a time limit.
#include "platform/spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <time.h>
#include <vector>

#include "platform/display.h"

extern char** environ;

namespace platform {

namespace {

constexpr int ask_limit_ms = 5000;    // lpstat answers at once, or the spooler is not there to ask
constexpr int hand_limit_ms = 30000;  // lp gives the spooler the whole document

int64_t monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir.push_back('.');  // the current directory (assigning "." trips g++ 12 at -O2)
    const std::string file = dir + "/" + name;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The environment with the C locale, so that lpstat's answers read the same in every language.
std::vector<std::string> c_locale_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "LC_", 3) == 0 || std::strncmp(*e, "LANG=", 5) == 0 || std::strncmp(*e, "LANGUAGE=", 9) == 0)
      continue;
    env.emplace_back(*e);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

// Runs `args` (args[0] found on PATH) with `input` on standard input, standard error thrown away, and
// what it writes to standard output in `output`. True when it ran and ended with status 0 within `limit_ms`;
// a program over its time is killed.
bool run_program(const std::vector<std::string>& args, const std::string& input, std::string& output, int limit_ms) {
  output.clear();
  const int in = ::memfd_create("kolventa-job", MFD_CLOEXEC);
  if (in < 0) return false;
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = ::write(in, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(in);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(in, 0, SEEK_SET);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with the signals of a fresh process: none blocked, the defaults in place.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = c_locale_environment();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return false;
  }
  const int64_t deadline = monotonic_ms() + limit_ms;
  bool timed_out = false;
  for (;;) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    if (signal_pending()) break;  // an ending signal: the program ends at once, the job with it
    // The signal wake pipe beside lp's output: a signal that comes between the look at the flag and
    // the start of the poll still ends the wait.
    pollfd p[2] = {{out[0], POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const nfds_t count = p[1].fd >= 0 ? 2 : 1;
    const int ready = poll_until_signal(p, count, static_cast<int>(left));
    if (signal_pending()) break;
    if (ready < 0 && errno == EINTR) continue;
    if (count == 2 && (p[1].revents & POLLIN)) {
      char drain[64];
      while (::read(p[1].fd, drain, sizeof drain) > 0) {}
    }
    if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      if (signal_pending()) break;
      continue;
    }
    if (n <= 0) break;
    if (output.size() < 65536) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  const bool interrupted = signal_pending();
  if (timed_out || interrupted) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (interrupted) check_signals();
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The default queue's name from `lpstat -d` ("system default destination: NAME"), "" when there is none.
std::string default_queue() {
  std::string answer;
  if (!run_program({"lpstat", "-d"}, "", answer, ask_limit_ms)) return "";
  const std::string lead = "system default destination: ";
  const size_t at = answer.find(lead);
  if (at == std::string::npos) return "";
  const size_t start = at + lead.size();
  const size_t end = answer.find_first_of("\r\n", start);
  const std::string name = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return valid_queue_name(name) ? name : "";
}

}  // namespace

bool valid_queue_name(std::string_view queue) {
  if (queue.empty() || queue.size() > 127 || queue[0] == '-') return false;
  for (const char c : queue) {
    if (c <= ' ' || c > '~') return false;
    if (std::strchr("/#\\\"',", c)) return false;
  }
  return true;
}

bool spooler_accepts(const std::string& queue) {
  if (!queue.empty() && !valid_queue_name(queue)) return false;
  if (!on_path("lp") || !on_path("lpstat")) return false;
  const std::string name = queue.empty() ? default_queue() : queue;
  if (name.empty()) return false;
  std::string answer;
  if (!run_program({"lpstat", "-a", name}, "", answer, ask_limit_ms)) return false;
  // One line per queue: "NAME accepting requests since ..." or "NAME not accepting requests since ...".
  const std::string accepting = name + " accepting requests";
  size_t line = 0;
  while (line < answer.size()) {
    if (answer.compare(line, accepting.size(), accepting) == 0) return true;
    const size_t next = answer.find('\n', line);
    if (next == std::string::npos) break;
    line = next + 1;
  }
  return false;
}

bool spooler_print(const std::string& queue, const std::string& document) {
  if (!queue.empty() && !valid_queue_name(queue)) return false;
  std::vector<std::string> args{"lp", "-s", "-t", "kolventa"};
  if (!queue.empty()) {
    args.emplace_back("-d");
    args.push_back(queue);
  }
  std::string output;
  return run_program(args, document, output, hand_limit_ms);
}

}  // namespace platform
