// Tests of the print command: the screen to the printer channel in mode 0, the key bars around it, and the message for
// a printer that is not ready.
#include "graphics/print.h"

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/printer.h"
#include "tests/graphics/graphics_fixture.h"
#include "textui/hints.h"

namespace {

using gtest_graphics::framebuffer_picture;
using gtest_graphics::GraphicsTest;
using gtest_graphics::Picture;
using gtest_graphics::same_picture;

constexpr size_t mode0_bytes = 3 + 80 * (12 + 5 + 350 + 16 + 2);

class PrintTest : public GraphicsTest {
 protected:
  void begin_run(const std::string& printer, std::string_view script = "") {
    begin(script);
    graphics::init_printer(printer);
    graphics::start_graphics();
    gtest_graphics::draw_noise();
    graphics::activate_top();
  }
  void TearDown() override {
    platform::close_printer();
    textui::reset_exits();
    GraphicsTest::TearDown();
  }
  testsupport::TempDir tmp_;
};

// The dot of screen pixel (x, y) in a mode 0 print of a 640x350 screen: line (639 - x) / 8, needle
// (639 - x) % 8, column y.
bool mode0_dot(const std::string& print, int x, int y) {
  const int line = (639 - x) / 8, needle = (639 - x) % 8;
  const size_t at = 3 + static_cast<size_t>(line) * 385 + 17 + static_cast<size_t>(y);
  return (static_cast<uint8_t>(print[at]) & (0x80 >> needle)) != 0;
}

TEST_F(PrintTest, ReadyPrinterGetsTheScreenInMode0AppendedToWhatItHeld) {
  const std::string path = tmp_.write("lpt.prn", "OLD");
  begin_run(path);
  const Picture before = framebuffer_picture();
  textui::set_last_key('D');
  graphics::print_graphics(0);
  EXPECT_EQ(textui::last_key(), '.');
  EXPECT_TRUE(same_picture(before, framebuffer_picture())) << "printing leaves the screen as it was";
  std::string file = testsupport::read_file(path);
  ASSERT_EQ(file.size(), 3 + mode0_bytes);
  EXPECT_EQ(file.substr(0, 6), "OLD\x1B\x33\x18");
  const std::string print = file.substr(3);
  for (int y = 0; y < 350; y += 7)
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(mode0_dot(print, x, y), before.at(x, y) != 0) << x << "," << y;
  graphics::print_graphics(0);
  file = testsupport::read_file(path);
  EXPECT_EQ(file.size(), 3 + 2 * mode0_bytes);
  EXPECT_EQ(file.substr(3 + mode0_bytes), print) << "the second print is appended whole";
}

TEST_F(PrintTest, VariantShowsTheCancelBarDuringThePrintAndItsOwnBarAfter) {
  const std::string path = tmp_.file("lpt.prn");
  begin_run(path);
  graphics::print_graphics(3);
  const std::string print = testsupport::read_file(path);
  ASSERT_EQ(print.size(), mode0_bytes);
  // The bar "Esc - koniec drukowania" was on the screen while it printed: its fill prints as dots,
  // its text (in colour 0, 184 wide, right-aligned at 411) as blanks.
  int blanks = 0;
  for (int y = 325; y <= 341; ++y)
    for (int x = 0; x < 640; ++x) {
      if (mode0_dot(print, x, y)) continue;
      ++blanks;
      EXPECT_TRUE(x >= 411 - 184 && x < 411) << x << "," << y;
    }
  EXPECT_GT(blanks, 0);
  // Afterwards the bar of variant 3 stands there: "D" in the key colour at the bar's left end.
  const Picture after = framebuffer_picture();
  bool key_colour = false;
  for (int y = 325; y <= 341; ++y)
    for (int x = 55; x < 63; ++x) key_colour = key_colour || after.at(x, y) == 4;
  EXPECT_TRUE(key_colour);
  EXPECT_EQ(after.at(0, 325), 7);
  EXPECT_EQ(textui::last_key(), '.');
}

TEST_F(PrintTest, PrinterNotReadyShowsTheMessageUntilEscAndSendsNothing) {
  begin_run("/dev/kolventa-no-such-printer", "x snap:box Esc");
  ASSERT_EQ(textui::printer_ready(), 0);
  const Picture before = framebuffer_picture();
  graphics::print_graphics(0);
  testsupport::Picture shot;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/box.png", shot, error)) << error;
  EXPECT_EQ(shot.at(431, 238), 4);
  EXPECT_EQ(shot.at(623, 258), 15);
  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
  EXPECT_EQ(textui::last_key(), '.');
}

TEST_F(PrintTest, WriteFailureStopsThePrintAndTheRunGoesOn) {
  begin_run("/dev/full");
  ASSERT_EQ(textui::printer_ready(), 1);
  const Picture before = framebuffer_picture();
  graphics::print_graphics(0);
  EXPECT_EQ(graphics::print_result(), 101);
  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
  EXPECT_EQ(textui::last_key(), '.');
  EXPECT_TRUE(graphics::vports_ready());
}

// The spooler as a page printer: a fake lp on PATH keeps each job it is handed. A print cancelled with
// Esc hands over nothing; a whole one is one job.
TEST_F(PrintTest, OnlyAWholePrintIsHandedToTheSpooler) {
  const std::string bin = tmp_.file("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  const std::string lp =
      tmp_.write("bin/lp", "#!/bin/sh\ncat >> '" + tmp_.file("jobs") + "'\necho job >> '" + tmp_.file("count") + "'\n");
  ASSERT_EQ(::chmod(lp.c_str(), 0755), 0);
  const std::string lpstat = tmp_.write("bin/lpstat",
                                        "#!/bin/sh\n[ \"$1\" = -d ] && echo 'system default destination: q'\n"
                                        "[ \"$1\" = -a ] && echo 'q accepting requests since now'\nexit 0\n");
  ASSERT_EQ(::chmod(lpstat.c_str(), 0755), 0);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
  begin_run("lp", "wait:0 Esc");
  graphics::print_graphics(0);
  EXPECT_TRUE(graphics::print_cancelled());
  EXPECT_EQ(testsupport::read_file(tmp_.file("count")), "") << "a cancelled print is no job";
  graphics::print_graphics(0);
  EXPECT_FALSE(graphics::print_cancelled());
  EXPECT_EQ(testsupport::read_file(tmp_.file("count")), "job\n");
  EXPECT_EQ(testsupport::read_file(tmp_.file("jobs")).substr(1, 3), "PNG");
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
