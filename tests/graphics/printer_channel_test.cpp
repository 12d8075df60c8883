// Tests of the printer channel: files appended to, named pipes with and without a reader, a full disk, a device that
// goes away, the status byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "tests/support/headless_run.h"
#include "textui/hints.h"

namespace {

// The result has 256 + 6 = 262 bytes and holds a zero byte at the start, so it must be passed on
// with its size, never as a C string.
std::string all_bytes() {
  std::string s;
  // The counter is an int because an 8-bit one would wrap to 0 after 255 and the loop would not
  // end.
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + "\r\n\n\x1A\x04\x03";  // line ends, end-of-file and control characters among them
}

class PrinterChannelTest : public ::testing::Test {
 protected:
  // The channel belongs to the process, not to the test object, so it is closed here, before tmp_
  // is destroyed and even after a failed ASSERT.
  void TearDown() override { platform::close_printer(); }
  testsupport::TempDir tmp_;
};

TEST(PrinterStatus, PortStatusReadsAsTheFirmwareGivesIt) {
  struct Case {
    const char* name;
    int port;
    uint8_t firmware;
    int16_t ready_code;
  };
  // Port status: 0x80 not busy (arrives inverted), 0x40 acknowledge (active low), 0x20 paper end,
  // 0x10 selected, 0x08 no error (active low); bits 0..2 carry nothing.
  const std::vector<Case> cases{
      {"idle and selected", 0xD8, 0x90, 1},   {"idle, low bits set", 0xDF, 0x90, 1},
      {"busy but selected", 0x58, 0x10, 1},   {"acknowledging", 0x98, 0xD0, 1},
      {"error line active", 0xD0, 0x98, 4},   {"paper out with error", 0xF0, 0xB8, 4},
      {"paper out, no error", 0xF8, 0xB0, 2}, {"not selected", 0xC8, 0x80, 0},
      {"nothing connected", 0x00, 0x48, 4},
  };
  for (const Case& c : cases) {
    // The expected bytes follow from dropping bits 0..2 and flipping 0x40 and 0x08: 0xDF becomes
    // 0xD8, then 0x90.
    EXPECT_EQ(platform::printer_status_from_port(c.port), c.firmware) << c.name;
    // The cases fix an order of precedence: error gives 4, then paper end 2, then selected 1, else
    // 0. 0xB8 has all three bits set and gives 4; busy plays no part, since 0x10 alone gives 1.
    EXPECT_EQ(textui::printer_status_code(platform::printer_status_from_port(c.port)), c.ready_code) << c.name;
  }
}

TEST_F(PrinterChannelTest, FileIsAppendedToAndNeverTruncated) {
  const std::string path = tmp_.write("out.prn", "earlier print\n");
  platform::open_printer(path);
  ASSERT_TRUE(platform::printer_open());
  EXPECT_EQ(platform::printer_status(), 0x90);
  EXPECT_EQ(platform::printer_write(all_bytes().data(), all_bytes().size()), 0);
  platform::close_printer();
  // Opening the same path again must also append, so the file ends up with the old text and both
  // writes in order.
  platform::open_printer(path);
  EXPECT_EQ(platform::printer_write("again", 5), 0);
  platform::close_printer();
  EXPECT_EQ(testsupport::read_file(path), "earlier print\n" + all_bytes() + "again");
}

TEST_F(PrinterChannelTest, MissingFileIsCreatedButAMissingDeviceIsNot) {
  const std::string path = tmp_.file("new.prn");
  platform::open_printer(path);
  EXPECT_TRUE(platform::printer_open());
  EXPECT_EQ(platform::printer_write("x", 1), 0);
  // The file is read while the channel is still open, so a write must reach it at once and not
  // wait in a buffer for the close.
  EXPECT_EQ(testsupport::read_file(path), "x");

  // This open replaces the channel to new.prn without a close in between.
  platform::open_printer("/dev/kolventa-no-such-printer");
  EXPECT_FALSE(platform::printer_open());
  struct stat info {};
  // Checks that the failed open left no ordinary file behind under the device's name.
  EXPECT_NE(::stat("/dev/kolventa-no-such-printer", &info), 0);
  EXPECT_EQ(platform::printer_status(), 0) << "off line";
  EXPECT_NE(platform::printer_write("x", 1), 0);
  EXPECT_LT(platform::printer_write("x", 1), 200);
}

TEST_F(PrinterChannelTest, NamedPipeWithoutAReaderIsOffLineUntilOneComes) {
  const std::string path = tmp_.file("queue");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  platform::open_printer(path);  // returns at once although nobody reads
  EXPECT_FALSE(platform::printer_open());
  EXPECT_EQ(platform::printer_status(), 0);
  // O_NONBLOCK keeps this open from waiting for a writer, which doesn't exist yet.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nobody calls open_printer again: asking for the status is what retries the pipe, so it has to
  // come before the check of printer_open.
  EXPECT_EQ(platform::printer_status(), 0x90);
  EXPECT_TRUE(platform::printer_open());
  const std::string bytes = all_bytes();
  EXPECT_EQ(platform::printer_write(bytes.data(), bytes.size()), 0);
  // Ten spare bytes leave room for extra output, so an inserted byte would show up in the count.
  std::string got(bytes.size() + 10, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, bytes) << "every byte passes unchanged";
  ::close(reader);
}

TEST_F(PrinterChannelTest, PipeWhoseReaderWentAwayGivesAResultCodeAndNoSignal) {
  const std::string path = tmp_.file("queue");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The reader must exist first, or the channel would start off line and there would be nothing to
  // break.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform::open_printer(path);
  ASSERT_TRUE(platform::printer_open());
  ::close(reader);
  EXPECT_EQ(platform::printer_write("abc", 3), 160);  // a device write fault; the process lives on
  sigset_t pending;
  // A write to a pipe with no reader raises SIGPIPE, which by default ends the process. Merely
  // blocking it would leave it pending and deliver it later, so it must not be pending either.
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_EQ(platform::printer_status(), 0) << "nobody reads: off line";
  EXPECT_NE(platform::printer_write("abc", 3), 0);
  // The queue comes back: the channel opens again and the next print goes through.
  const int again = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(again, 0);
  EXPECT_EQ(platform::printer_status(), 0x90);
  EXPECT_EQ(platform::printer_write("xyz", 3), 0);
  // The zeroed buffer ends the three bytes as a string. Reading exactly "xyz" also shows that the
  // failed "abc" was not kept and sent late.
  char got[8] = {};
  EXPECT_EQ(::read(again, got, sizeof got), 3);
  EXPECT_STREQ(got, "xyz");
  ::close(again);
}

TEST_F(PrinterChannelTest, FullDiskGivesTheDiskWriteError) {
  platform::open_printer("/dev/full");
  ASSERT_TRUE(platform::printer_open());
  EXPECT_EQ(platform::printer_status(), 0x90) << "a device without a printer's status counts as ready";
  // On Linux this device opens normally and fails each write for lack of space, which gives 101
  // rather than the 160 of a broken pipe.
  EXPECT_EQ(platform::printer_write("abc", 3), 101);
}

TEST_F(PrinterChannelTest, TerminalDeviceIsRawAndGoingAwayGivesAResultCode) {
  // A pseudo-terminal stands in for the serial device: the channel writes to the slave and the
  // test reads from the master. O_NOCTTY keeps it from becoming the controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  platform::open_printer(slave);
  ASSERT_TRUE(platform::printer_open());
  const std::string bytes = all_bytes();
  ASSERT_EQ(platform::printer_write(bytes.data(), bytes.size()), 0);
  std::string got;
  // A terminal may hand over the bytes in several pieces, so reads are joined until all 262 have
  // come.
  while (got.size() < bytes.size()) {
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, bytes) << "no line end is turned into CR LF, nothing is dropped";
  ::close(master);
  // With the master closed the slave is hung up, and the write must come back with a code instead
  // of ending the run.
  const int code = platform::printer_write("abc", 3);
  EXPECT_NE(code, 0);
  EXPECT_LT(code, 200);
  EXPECT_NE(code, 152);
}

}  // namespace
