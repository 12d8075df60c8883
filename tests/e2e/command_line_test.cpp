// End-to-end tests of the command line's own answers: help, and one line for each mistake.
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
