// End-to-end tests of the headless display's command-line contract: script errors, the script's end, snapshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const std::string& part : c.message_parts) EXPECT_NE(run.stderr_text.find(part), std::string::npos) << run.stderr_text;
  EXPECT_EQ(testsupport::read_file(run.snap_dir + "/sound.log"), "") << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"unknown_token", "Enter\nsnap:a Entr Esc\n", {}, {"line 2", "\"Entr\""}},
        RefusedCase{"snap_name_with_a_slash", "snap:../../x Enter", {}, {"line 1", "\"snap:../../x\""}},
        RefusedCase{"missing_script", "", {"--headless", "--keys", "/nonexistent/keys.txt"}, {"/nonexistent/keys.txt"}},
        RefusedCase{"unwritable_snap_dir", "Enter",
                    {"--headless", "--keys", "/dev/null", "--snap-dir", "/proc/kolventa-cannot-be-here"},
                    {"/proc/kolventa-cannot-be-here"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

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

}  // namespace
