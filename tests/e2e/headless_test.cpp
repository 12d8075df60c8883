// End-to-end tests of the headless display's command-line contract: script errors, the script's end, snapshots.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

namespace {

struct RefusedCase {
  const char* name;
  const char* script;
  std::vector<std::string> args;  // replaces the standard arguments when not empty
  std::vector<std::string> message_parts;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, EndsWithStatusTwoBeforeAnythingStarts) {
  const RefusedCase& c = GetParam();
  testsupport::RunOptions options;
  if (!c.args.empty()) {
    options.standard_args = false;
    options.args = c.args;
  }
  const testsupport::Run run = testsupport::run_kolventa(c.script, options);
  EXPECT_EQ(run.status, 2) << run.stderr_text;
  for (const std::string& part : c.message_parts)
    EXPECT_NE(run.stderr_text.find(part), std::string::npos) << run.stderr_text;
  EXPECT_EQ(testsupport::read_file(run.snap_dir + "/sound.log"), "") << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"unknown_token", "Enter\nsnap:a Entr Esc\n", {}, {"line 2", "\"Entr\""}},
        RefusedCase{"snap_name_with_a_slash", "snap:../../x Enter", {}, {"line 1", "\"snap:../../x\""}},
        RefusedCase{"missing_script", "", {"--headless", "--keys", "/nonexistent/keys.txt"}, {"/nonexistent/keys.txt"}},
        RefusedCase{"unwritable_snap_dir",
                    "Enter",
                    {"--headless", "--keys", "/dev/null", "--snap-dir", "/proc/kolventa-cannot-be-here"},
                    {"/proc/kolventa-cannot-be-here"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A script longer than the most a script may be (1 MiB) is refused in one line with status 2 before
// anything starts, however it comes: an endless device, a quoted text of 100 MB, standard input. The
// child runs with a resident-memory limit, so that a reader without a bound dies instead of filling
// the machine.
TEST(ScriptBound, AScriptTooLongIsRefusedInOneLine) {
  const char* old_options = std::getenv("ASAN_OPTIONS");
  const std::string saved = old_options ? old_options : "";
  ::setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "hard_rss_limit_mb=400").c_str(), 1);
  struct Case {
    const char* name;
    std::string script;
    std::string stdin_text;
    std::vector<std::string> args;  // replace the standard arguments when not empty
  };
  const std::string hundred_mb = "Enter \"" + std::string(100u << 20, 'a') + "\"\n";
  const std::vector<Case> cases = {
      {"endless device", "", "", {"--headless", "--keys", "/dev/zero"}},
      {"quoted text of 100 MB", hundred_mb, "", {}},
      {"one byte too many", std::string((1u << 20) + 1, ' '), "", {}},
      {"standard input", "", std::string(3u << 20, '\n'), {"--headless", "--keys", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunOptions options;
    options.stdin_text = c.stdin_text;
    if (!c.args.empty()) {
      options.standard_args = false;
      options.args = c.args;
    }
    const testsupport::Run run = testsupport::run_kolventa(c.script, options);
    EXPECT_EQ(run.status, 2) << run.stderr_text.substr(0, 300);
    EXPECT_NE(run.stderr_text.find("is longer than 1048576 bytes"), std::string::npos)
        << run.stderr_text.substr(0, 300);
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text.substr(0, 300);
    EXPECT_FALSE(testsupport::snap_exists(run, "sound.log")) << "nothing ran";
  }
  // Just at the bound a script is taken.
  const testsupport::Run at_most = testsupport::run_kolventa("snap:t" + std::string((1u << 20) - 6, ' '));
  EXPECT_EQ(at_most.status, 3) << at_most.stderr_text;
  EXPECT_TRUE(testsupport::snap_exists(at_most, "t.txt"));
  ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
}

TEST(ScriptEnd, EndsWithStatusThreeAndTakesTheLastSnapshots) {
  const testsupport::Run run = testsupport::run_kolventa("snap:first snap:again");
  EXPECT_EQ(run.status, 3) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("kolventa: key script ended\n"), std::string::npos) << run.stderr_text;
  testsupport::Screen first, again;
  ASSERT_TRUE(testsupport::read_text_snap(run, "first", first)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_text_snap(run, "again", again)) << testsupport::last_read_error();
  EXPECT_TRUE(testsupport::same_screen(first, again));
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(run, "first", info)) << testsupport::last_read_error();
  EXPECT_EQ(info.mode, "text");
  EXPECT_GE(info.column, 1);
  EXPECT_LE(info.column, 80);
  EXPECT_GE(info.row, 1);
  EXPECT_LE(info.row, 25);
}

TEST(ScriptEnd, ScriptFromStandardInputIsTheSameAsFromAFile) {
  const testsupport::Run file_run = testsupport::run_kolventa("snap:s");
  testsupport::TempDir snaps;
  testsupport::RunOptions from_stdin;
  from_stdin.stdin_text = "snap:s";
  from_stdin.standard_args = false;
  from_stdin.args = {"--headless", "--keys", "-", "--snap-dir", snaps.path()};
  const testsupport::Run stdin_run = testsupport::run_kolventa("", from_stdin);
  EXPECT_EQ(file_run.status, 3) << file_run.stderr_text;
  EXPECT_EQ(stdin_run.status, 3) << stdin_run.stderr_text;
  testsupport::Screen a, b;
  ASSERT_TRUE(testsupport::read_text_snap(file_run, "s", a)) << testsupport::last_read_error();
  std::string error;
  ASSERT_TRUE(testsupport::read_text_files(snaps.file("s.txt"), snaps.file("s.attr"), b, error)) << error;
  EXPECT_TRUE(testsupport::same_screen(a, b));
  EXPECT_EQ(testsupport::read_file(snaps.file("sound.log")), testsupport::read_file(file_run.snap_dir + "/sound.log"));
}

using testsupport::process_state;

// A key script from a named pipe whose writer has not come (the open waits) or has not written yet (the
// read waits): SIGTERM ends the program there with 128 + 15, as anywhere else, not once the script comes.
TEST(ScriptFromAPipe, SigtermWhileTheScriptIsAwaitedEndsTheProgram) {
  for (const bool writer_there : {false, true}) {
    SCOPED_TRACE(writer_there ? "waiting in the read" : "waiting in the open");
    testsupport::TempDir dir;
    const std::string fifo = dir.file("keys");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string err = dir.file("stderr");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(e, 2);
      ::execl(KOLVENTA_BIN, KOLVENTA_BIN, "--headless", "--keys", fifo.c_str(), "--snap-dir", dir.path().c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The writer's open returns once the program has opened the pipe: it then waits in the read.
    const int writer = writer_there ? ::open(fifo.c_str(), O_WRONLY) : -1;
    // Sleeping in the open or the read (a bounded look, never an end to the test).
    for (int look = 0; look < 5000 && process_state(pid) != 'S'; ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(process_state(pid), 'S');
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = testsupport::reap_child(pid, status);
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE(ended) << "the program went on waiting for its script";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << testsupport::read_file(err);
    EXPECT_EQ(testsupport::read_file(err), "");
  }
}

// A wait: after the last key belongs to the end of the script, which comes only when the program next
// waits for a key: a paced run started by the last key is drawn to its end, not cut off by the wait.
TEST(ScriptEnd, TrailingWaitLetsARunGoOnToItsEnd) {
  const run_e2e::RunSetup explicit_euler{'J', "", "", "", ""};
  const testsupport::Run r =
      testsupport::run_kolventa(run_e2e::script_to_run(explicit_euler) + "wait:40 snap:end", {"--pace", "200"});
  EXPECT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("kolventa: key script ended\n"), std::string::npos) << r.stderr_text;
  const run_e2e::Picture p = run_e2e::picture(r, "end");
  constexpr int tc = 532;  // the panels' centre column
  EXPECT_TRUE(run_e2e::shows_label(p, tc, 256, "  KONIEC OBLICZEN   ", 15, 1, 15)) << "the run has ended";
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(r, "end", info)) << testsupport::last_read_error();
  EXPECT_EQ(info.mode, "graphics");
  EXPECT_GT(info.clock, 500) << "a run of explicit Euler paced at 200 steps a second takes more than 40 ms";
}

}  // namespace
