// The printer channel of the whole program: start-up never waits for a printer, and an existing file is never truncated.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

TEST(PrinterChannel, StartUpDoesNotWaitForAPrinterThatIsNotThere) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("queue");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string kept = dir.write("kept.prn", "an earlier printout");
  struct Case {
    const char* name;
    std::string path;
  };
  const std::vector<Case> cases{
      {"a named pipe nobody reads", fifo},
      {"a device that does not exist", "/dev/kolventa-no-such-printer"},
      {"a file that holds an earlier print", kept},
      {"a directory", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::Run run = testsupport::run_kolventa("snap:title Esc", {"--printer", c.path});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(testsupport::snap_exists(run, "title.txt"));
  }
  EXPECT_EQ(testsupport::read_file(kept), "an earlier printout");
  struct stat info {};
  EXPECT_NE(::stat("/dev/kolventa-no-such-printer", &info), 0) << "no file is made in place of a device";
}

}  // namespace
