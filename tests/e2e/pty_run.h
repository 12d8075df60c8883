// The whole program on the terminal display behind a pseudo-terminal, for end-to-end tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <string>
#include <string_view>
#include <vector>

namespace e2e_pty {

// The test's working directory moved into `dir` for a while (the programs started meanwhile save their
// screen pictures there), and back when it goes.
struct InDirectory {
  explicit InDirectory(const std::string& dir) : before(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  std::filesystem::path before;
};

// The program on the terminal display behind a pseudo-terminal.
struct OnTerminal {
  pid_t pid = -1;
  int fd = -1;
  std::string out;  // everything it wrote

  // The program with `args` on a terminal of `columns` x `rows` that calls itself `term`.
  explicit OnTerminal(const std::vector<std::string>& args, const char* term = "xterm", int columns = 80,
                      int rows = 25) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
      ::setenv("TERM", term, 1);
      std::vector<char*> argv;
      std::string bin = KOLVENTA_BIN;
      argv.push_back(bin.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      std::_Exit(127);
    }
  }
  ~OnTerminal() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) ::close(fd);
  }
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  // Reads what the program writes until `text` has appeared after `from`; false when the bound passes
  // first (a bound for a broken program, never a measurement).
  bool read_until(std::string_view text, size_t from = 0, int bound_ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (out.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        return out.find(text, from) != std::string::npos;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Types `keys` and reads until the program has drawn its answer (the end of a synchronised frame).
  bool type(std::string_view keys) {
    const size_t from = out.size();
    if (::write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return false;
    return read_until("\x1b[?2026l", from);
  }
  // Waits for the end (reading on, so that the program never blocks on a full terminal); -1 when the
  // bound passes with the terminal still open. 128 + N when killed by signal N.
  int status(int bound_ms = 30000) {
    read_until("\x01never written\x01", out.size(), bound_ms);
    if (!closed) return -1;
    int st = 0;
    // The terminal closed: the program has ended or is ending.
    if (::waitpid(pid, &st, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  bool closed = false;  // the program's side of the terminal is closed

  // Reads whatever the program writes until it has been quiet for `quiet_ms` (at most `bound_ms` in all):
  // for input that may draw nothing. False once the program's side is closed.
  bool drain(int quiet_ms = 20, int bound_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!closed && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return true;
      char buffer[65536];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) closed = true;
      else out.append(buffer, static_cast<size_t>(n));
    }
    return !closed;
  }
  // Gives the terminal a new size (the program gets SIGWINCH).
  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(fd, TIOCSWINSZ, &size);
  }
};

}  // namespace e2e_pty
