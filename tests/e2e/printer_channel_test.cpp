// The printer channel of the whole program: start-up never waits for a printer, and an existing file is never
// truncated.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

TEST(PrinterChannel, StartUpDoesNotWaitForAPrinterThatIsNotThere) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("queue");
  // No reader ever opens this pipe, so a plain blocking open for writing would wait here forever.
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
    // Nothing is printed: the script only snaps the title and leaves with Esc, so status 0 and the
    // snapshot show that start-up got past each path.
    const testsupport::Run run = testsupport::run_kolventa("snap:title Esc", {"--printer", c.path});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(testsupport::snap_exists(run, "title.txt"));
  }
  EXPECT_EQ(testsupport::read_file(kept), "an earlier printout");
  struct stat info {};
  EXPECT_NE(::stat("/dev/kolventa-no-such-printer", &info), 0) << "no file is made in place of a device";
}

// A terminal given as the printer (a serial printer's line) is put into raw mode for the run and
// back as it was found however the program ends.
TEST(PrinterChannel, ATerminalGivenAsThePrinterIsPutBackAtTheEnd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // Both grantpt and unlockpt must succeed before the other end of the pair can be opened by name.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // ptsname returns a pointer to storage that a later call may overwrite, hence the copy into a
  // string.
  const std::string line = ::ptsname(master);
  // Held open over both cases, so that the settings can still be read once the program has exited.
  const int watch = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  termios found{};
  ASSERT_EQ(::tcgetattr(watch, &found), 0);
  // Raw mode clears ICANON, so only from a canonical start can the c_lflag comparison below tell a
  // restored line from one left raw.
  ASSERT_TRUE(found.c_lflag & ICANON) << "a new terminal starts in canonical mode";
  struct Case {
    const char* name;
    const char* script;
    int status;
  };
  const std::vector<Case> cases{
      {"Esc at the title", "Esc", 0},
      {"the key script ends", "Enter", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the settings first found, whatever the run before it left behind.
    ASSERT_EQ(::tcsetattr(watch, TCSANOW, &found), 0);
    const testsupport::Run run = testsupport::run_kolventa(c.script, {"--printer", line});
    EXPECT_EQ(run.status, c.status) << run.stderr_text;
    termios after{};
    ASSERT_EQ(::tcgetattr(watch, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
  }
  ::close(watch);
  ::close(master);
}

}  // namespace
