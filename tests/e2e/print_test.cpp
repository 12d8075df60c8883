// Printing the run screen from the whole program: D sends the screen in ESC/P mode 0 to the printer channel, or shows
// the printer message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

// From the title: the explicit Euler method, the values form left as it is, lines drawn, Start.
// The run ends at once (|x| reaches 2.5) and waits for its keys.
const std::string to_run = "Enter Down Enter J Down Enter Esc Enter Down Enter ";
constexpr size_t line_bytes = 12 + 5 + 350 + 16 + 2;
constexpr size_t print_bytes = 3 + 80 * line_bytes;

// The dot for screen pixel (x, y) in a mode 0 print of the 640x350 screen.
bool dot(const std::string& print, int x, int y) {
  const size_t line = static_cast<size_t>((639 - x) / 8);
  const int needle = (639 - x) % 8;
  return (static_cast<uint8_t>(print[3 + line * line_bytes + 17 + static_cast<size_t>(y)]) & (0x80 >> needle)) != 0;
}

TEST(Print, DPrintsTheRunScreenOnTheChannelAppendedToWhatItHeld) {
  testsupport::TempDir dir;
  const std::string printer = dir.write("lpt1.prn", "earlier");
  const testsupport::Run run =
      testsupport::run_kolventa(to_run + "snap:run D D snap:after Esc Esc T", {"--printer", printer});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const std::string file = testsupport::read_file(printer);
  ASSERT_EQ(file.size(), 7 + 2 * print_bytes);
  EXPECT_EQ(file.substr(0, 7), "earlier");
  const std::string print = file.substr(7, print_bytes);
  EXPECT_EQ(file.substr(7 + print_bytes), print) << "the second D prints the same screen again";
  for (size_t line = 0; line < 80; ++line) {
    const std::string head = print.substr(3 + line * line_bytes, 17);
    ASSERT_EQ(head, std::string(12, ' ') + "\x1B\x2A" + std::string(1, '\0') + "\x5E\x01") << "line " << line;
    ASSERT_EQ(print.substr(3 + line * line_bytes + 367, 18), std::string(16, '\0') + "\r\n") << "line " << line;
  }
  // The plot area below the title prints dot for dot as it stands on the screen.
  testsupport::Picture screen;
  ASSERT_TRUE(testsupport::read_png_snap(run, "run", screen)) << testsupport::last_read_error();
  ASSERT_EQ(screen.height, 350);
  int dots = 0;
  for (int y = 30; y < 350; ++y)
    for (int x = 0; x < 440; ++x) {
      ASSERT_EQ(dot(print, x, y), screen.at(x, y) != 0) << x << "," << y;
      dots += screen.at(x, y) != 0;
    }
  EXPECT_GT(dots, 1000);
  testsupport::Picture after;
  ASSERT_TRUE(testsupport::read_png_snap(run, "after", after)) << testsupport::last_read_error();
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 440; ++x) ASSERT_EQ(after.at(x, y), screen.at(x, y)) << "the plot is untouched by the print";
}

TEST(Print, PrinterOffLineShowsTheMessageUntilEscAndSendsNothing) {
  const testsupport::Run run = testsupport::run_kolventa(to_run + "snap:run D x snap:box Esc snap:back Esc Esc T",
                                                         {"--printer", "/dev/kolventa-no-such-printer"});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  testsupport::Picture before, box, back;
  ASSERT_TRUE(testsupport::read_png_snap(run, "run", before)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_png_snap(run, "back", back)) << testsupport::last_read_error();
  // " AWARIA DRUKARKI ? " in its red box (431, 238)-(631, 278) with the white frame, the bar below.
  EXPECT_EQ(box.at(431, 238), 4);
  EXPECT_EQ(box.at(631, 278), 4);
  EXPECT_EQ(box.at(439, 258), 15);
  EXPECT_EQ(box.at(0, 325), 7);
  EXPECT_EQ(back.pixels, before.pixels) << "box and bar leave no trace";
}

// Tones of 782 Hz in a run's sound log.
int tones(const testsupport::Run& run) {
  int count = 0;
  for (const testsupport::SoundEvent& e : testsupport::read_sound_log(run)) count += e.hz == 782;
  return count;
}

TEST(Print, MessageBoxSoundsOneToneForEveryKeyItWaitsFor) {
  struct Case {
    const char* keys;  // typed while the message stands, the Esc that ends it last
    int extra_tones;   // tones more than with Esc alone
  };
  const std::vector<Case> cases{{"Esc", 0}, {"x Esc", 1}, {"x Enter F1 Esc", 3}};
  int esc_alone = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const testsupport::Run run = testsupport::run_kolventa(to_run + "D " + c.keys + " snap:back Esc Esc T",
                                                           {"--printer", "/dev/kolventa-no-such-printer"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    testsupport::SnapInfo back;
    ASSERT_TRUE(testsupport::read_snap_info(run, "back", back)) << testsupport::last_read_error();
    EXPECT_EQ(back.mode, "graphics") << "the Esc that ends the message does not end the run";
    if (esc_alone < 0) esc_alone = tones(run);
    EXPECT_EQ(tones(run), esc_alone + c.extra_tones) << testsupport::to_string(testsupport::read_sound_log(run));
  }
}

// A raw print queue behind a named pipe (its reader there before the program starts) gets the same
// bytes as a file does.
TEST(Print, NamedPipeOfARawQueueGetsThePrintByteForByte) {
  testsupport::TempDir dir;
  const std::string file = dir.file("lpt1.prn");
  const std::string fifo = dir.file("queue");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The queue's end: read and write, so that it opens at once and never sees the end of the stream.
  const int queue = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(queue, 0);
  // Room for the whole print, so that the program never waits for the test to read.
  ASSERT_GE(::fcntl(queue, F_SETPIPE_SZ, 65536), static_cast<int>(print_bytes));
  const std::string script = to_run + "D Esc Esc T";
  const testsupport::Run to_file = testsupport::run_kolventa(script, {"--printer", file});
  ASSERT_EQ(to_file.status, 0) << to_file.stderr_text;
  const testsupport::Run to_pipe = testsupport::run_kolventa(script, {"--printer", fifo});
  ASSERT_EQ(to_pipe.status, 0) << to_pipe.stderr_text;
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(queue, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  ::close(queue);
  ASSERT_EQ(received.size(), print_bytes);
  EXPECT_TRUE(received == testsupport::read_file(file)) << "every byte passes unchanged";
}

// A print queue whose reader stops reading: the pipe fills and takes nothing more. The print waits for
// the channel and the keyboard together, ends at Esc or once the channel has taken nothing for the
// stall time, and the channel then reads as timed out (the printer message) while it takes nothing.
TEST(Print, ChannelThatTakesNothingEndsThePrintAtEscOrAfterTheStallTime) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("queue");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // opened, never read
  ASSERT_GE(reader, 0);
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  struct Case {
    const char* name;
    const char* during;  // typed while the print waits
    int64_t ends_after;  // virtual milliseconds from D to the end of the print
  };
  const std::vector<Case> cases{
      {"Esc two seconds into the wait", "wait:2000 Esc ", 2000},
      {"no key: the stall time", "", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunOptions options;
    options.args = {"--printer", fifo};
    options.wall_seconds = 30;
    const testsupport::Run run = testsupport::run_kolventa(
        to_run + "snap:run D " + c.during + "snap:after D snap:box Esc snap:back Esc Esc T", options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    testsupport::SnapInfo before, after;
    ASSERT_TRUE(testsupport::read_snap_info(run, "run", before)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_snap_info(run, "after", after)) << testsupport::last_read_error();
    EXPECT_GE(after.clock - before.clock, c.ends_after);
    EXPECT_LT(after.clock - before.clock, c.ends_after + 500);
    testsupport::Picture run_screen, after_print, box, back;
    ASSERT_TRUE(testsupport::read_png_snap(run, "run", run_screen)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(run, "after", after_print)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(run, "back", back)) << testsupport::last_read_error();
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 440; ++x) {
        ASSERT_EQ(after_print.at(x, y), run_screen.at(x, y)) << "the plot is untouched by the print";
        ASSERT_EQ(back.at(x, y), run_screen.at(x, y)) << "the message leaves no trace";
      }
    EXPECT_EQ(box.at(431, 238), 4) << "the next D finds the channel still full: the printer message";
    EXPECT_EQ(box.at(439, 258), 15);
    // Empty the pipe for the next case.
    char buffer[4096];
    while (::read(reader, buffer, sizeof buffer) > 0) {}
  }
  ::close(reader);
}

}  // namespace
