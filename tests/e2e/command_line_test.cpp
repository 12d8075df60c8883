// End-to-end tests of the command line's own answers: help, and one line for each mistake.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/pty_run.h"
#include "tests/support/headless_run.h"

namespace {

testsupport::Run run_args(const std::vector<std::string>& args) {
  testsupport::RunOptions options;
  options.standard_args = false;
  options.args = args;
  return testsupport::run_kolventa("", options);
}

TEST(CommandLine, HelpAndItsShortFormPrintTheUsage) {
  const testsupport::Run help = run_args({"--help"});
  EXPECT_EQ(help.status, 0) << help.stderr_text;
  EXPECT_EQ(help.stdout_text.rfind("Usage: kolventa", 0), 0u) << help.stdout_text;
  EXPECT_EQ(help.stderr_text, "");
  EXPECT_NE(help.stdout_text.find("\n  Ctrl+S F12 "), std::string::npos) << "every key a script can name";
  const testsupport::Run h = run_args({"-h"});
  EXPECT_EQ(h.status, 0) << h.stderr_text;
  EXPECT_EQ(h.stdout_text, help.stdout_text);
  EXPECT_EQ(h.stderr_text, "");
  const testsupport::Run late = run_args({"--pace", "5", "-h"});
  EXPECT_EQ(late.status, 0) << late.stderr_text;
  EXPECT_EQ(late.stdout_text, help.stdout_text);
}

struct MistakeCase {
  std::vector<std::string> args;
  std::string line;  // the one line that names the mistake
};

// Each mistake is one line and a pointer to the help, nothing on standard output, status 2; an
// argument is shown with its control bytes escaped, never sent raw to the terminal.
TEST(CommandLine, AMistakeIsOneLineAndAPointerToTheHelp) {
  const std::vector<MistakeCase> cases = {
      {{"--bogus"}, "kolventa: unknown option: --bogus"},
      {{"-x"}, "kolventa: unknown option: -x"},
      {{"--keys"}, "kolventa: option needs a value: --keys"},
      {{"--pace", "fast"}, "kolventa: --pace takes a whole number of steps per second from 0 to 1000000: fast"},
      {{"--pace", ""}, "kolventa: --pace takes a whole number of steps per second from 0 to 1000000: \"\""},
      {{"--text-mode", "5"}, "kolventa: --text-mode takes 0, 1, 2, 3 or 7: 5"},
      {{"--pace", "1", "-m"}, "kolventa: the monochrome switch counts only as the first argument: -m"},
      {{"--window", "--terminal"}, "kolventa: choose one display: --window, --terminal or --headless"},
      {{"--headless"}, "kolventa: --headless needs --keys FILE"},
      {{"--keys", "k.txt"}, "kolventa: --keys goes with --headless"},
      {{"--text-mode", "7"}, "kolventa: --text-mode goes with --headless"},
      {{"--\x1b[2J\x07"}, "kolventa: unknown option: --\\x1b[2J\\x07"},
  };
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.line);
    const testsupport::Run r = run_args(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.stderr_text, c.line + "\ntry kolventa --help\n");
    EXPECT_EQ(r.stdout_text, "");
  }
}

// A path that cannot be used at the start is named with its control bytes escaped, as a mistake's argument is.
TEST(CommandLine, APathInAStartErrorIsShownEscaped) {
  const std::vector<MistakeCase> cases = {
      {{"--trace", "/nonexistent/\x1b[2J.csv"},
       "kolventa: cannot open the trace /nonexistent/\\x1b[2J.csv: No such file or directory"},
      {{"--headless", "--keys", "-", "--snap-dir", "/nonexistent/\x1b[2J"},
       "kolventa: cannot make the snapshot directory /nonexistent/\\x1b[2J: No such file or directory"},
  };
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.line);
    const testsupport::Run r = run_args(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.stderr_text, c.line + "\n");
  }
}

// The program started with one of its standard files closed, or on `out_path` (`out_fd`); standard error (when
// it is open) into `err`. Its exit status, -1 when it could not be started or did not end.
int run_with_standard_files(int closed_fd, const std::vector<std::string>& args, const std::string& err,
                            int out_fd = -1, const char* out_path = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::dup2(file, 2) < 0) std::_Exit(126);
    ::close(file);
    if (closed_fd >= 0) ::close(closed_fd);
    if (out_path) {
      const int out = ::open(out_path, O_WRONLY);
      if (out < 0 || ::dup2(out, out_fd) < 0) std::_Exit(126);
      ::close(out);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv{const_cast<char*>(KOLVENTA_BIN)};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(KOLVENTA_BIN, argv.data());
    std::_Exit(127);
  }
  int status = 0;
  if (pid < 0 || !testsupport::reap_child(pid, status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A standard file closed by whoever started the program is not taken by a file it opens: with standard error
// closed the trace holds only its own lines (the message of the script's end is not written into it), and with
// standard input closed `--keys -` reads an empty script.
TEST(CommandLine, AClosedStandardFileIsNotTakenByAFileTheProgramOpens) {
  testsupport::TempDir dir;
  const std::string keys = dir.write("keys.txt", "Enter Down Enter J Down Enter Esc Enter Down Enter wait:100 Esc");
  const std::string trace = dir.file("trace.csv");
  EXPECT_EQ(run_with_standard_files(2, {"--headless", "--keys", keys, "--snap-dir", dir.path(), "--trace", trace},
                                    dir.file("unused")),
            3);
  const std::string lines = testsupport::read_file(trace);
  EXPECT_EQ(lines.rfind("run,method,omega,h,p,tmax,step,t,x,y,r,error\n", 0), 0u);
  EXPECT_EQ(lines.find("kolventa"), std::string::npos) << "no message in the trace";
  ASSERT_GE(lines.size(), 2u);
  const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
  EXPECT_EQ(last.rfind("1,1,", 0), 0u) << "a row of the run ends the trace: " << last;
  EXPECT_EQ(std::count(last.begin(), last.end(), ','), 11) << last;
  const std::string err = dir.file("err.txt");
  EXPECT_EQ(run_with_standard_files(0, {"--headless", "--keys", "-", "--snap-dir", dir.path()}, err), 3);
  EXPECT_EQ(testsupport::read_file(err), "kolventa: key script ended\n");
}

// --help and --version that cannot be written (standard output on a full disk) say so in one line, status 2.
TEST(CommandLine, HelpThatCannotBeWrittenIsAnError) {
  testsupport::TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const std::string err = dir.file("err.txt");
    EXPECT_EQ(run_with_standard_files(-1, {option}, err, 1, "/dev/full"), 2);
    EXPECT_EQ(testsupport::read_file(err), "kolventa: cannot write to standard output: No space left on device\n");
  }
}

// A terminal that calls itself dumb (an editor's shell buffer) would show the control sequences as text: the
// program says so in one line and ends with status 2, the terminal untouched.
TEST(CommandLine, ADumbTerminalIsRefusedInOneLine) {
  e2e_pty::OnTerminal t({"--terminal"}, "dumb");
  EXPECT_EQ(t.status(), 2) << t.out;
  EXPECT_EQ(t.out,
            "kolventa: the terminal (TERM=dumb) cannot show the screens; use a terminal such as xterm, --window with "
            "a desktop, or --headless --keys FILE\r\n");
}

}  // namespace
