// Printing to the print spooler (a fake lp and lpstat on PATH) and to numbered picture files: the pictures are the
// ESC/P prints' dots.
#include <png.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

namespace {

// From the title: explicit Euler with the values as they are, lines drawn, Start: the run ends at once.
const std::string to_run = "Enter Down Enter J Down Enter Esc Enter Down Enter ";

// A PNG read back as grey levels, with its pHYs chunk.
struct Page {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  uint32_t phys_x = 0, phys_y = 0;
  int phys_unit = -1;
};

bool read_page(const std::string& path, Page& page, std::string& error) {
  if (!testsupport::decode_png_file(path, PNG_FORMAT_GRAY, page.width, page.height, page.grey, error)) return false;
  const std::string bytes = testsupport::read_file(path);
  const size_t at = bytes.find("pHYs");
  if (at != std::string::npos && at + 13 <= bytes.size()) {
    auto word = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 24 |
             static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2])) << 8 | static_cast<uint8_t>(bytes[i + 3]);
    };
    page.phys_x = word(at + 4);
    page.phys_y = word(at + 8);
    page.phys_unit = static_cast<uint8_t>(bytes[at + 12]);
  }
  return true;
}

// The page is the print's dots turned as on paper: the screen's right edge at the top, its top edge
// down the left side, after the print margin of 12 blanks (72 columns of 1/60 inch); black dots on white
// paper, 422 x 640, tagged 60 x 72 dots per inch.
::testing::AssertionResult page_shows_print(const Page& page, const std::vector<uint8_t>& screen_dots) {
  constexpr int margin = 72;
  if (page.width != margin + 350 || page.height != 640)
    return ::testing::AssertionFailure() << "page of " << page.width << "x" << page.height;
  if (page.phys_unit != 1 || page.phys_x != 2362 || page.phys_y != 2835)
    return ::testing::AssertionFailure() << "pHYs " << page.phys_x << "x" << page.phys_y << " unit " << page.phys_unit;
  int dots = 0;
  for (int py = 0; py < 640; ++py)
    for (int px = 0; px < page.width; ++px) {
      const uint8_t grey = page.grey[static_cast<size_t>(py) * static_cast<size_t>(page.width) + px];
      if (grey != 0 && grey != 255) return ::testing::AssertionFailure() << "grey " << int(grey);
      const bool dot = px >= margin && screen_dots[static_cast<size_t>(px - margin) * 640 + (639 - py)] != 0;
      if ((grey == 0) != dot)
        return ::testing::AssertionFailure() << "page pixel (" << px << "," << py << ") is " << int(grey)
                                             << ", the print has " << (dot ? "a dot" : "none");
      dots += dot;
    }
  if (dots < 1000) return ::testing::AssertionFailure() << "only " << dots << " dots";
  return ::testing::AssertionSuccess();
}

// Success when both screens have the same pixels; otherwise the first that differs and how many do.
::testing::AssertionResult same_pixels(const testsupport::Picture& a, const testsupport::Picture& b) {
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
  size_t first = a.pixels.size(), count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i]) {
      if (count++ == 0) first = i;
    }
  if (count == 0) return ::testing::AssertionSuccess();
  const int x = static_cast<int>(first % static_cast<size_t>(a.width)), y = static_cast<int>(first / a.width);
  return ::testing::AssertionFailure() << count << " pixels differ, the first at (" << x << "," << y
                                       << "): " << int(a.at(x, y)) << " against " << int(b.at(x, y));
}

// Success when `a` and `b` agree wherever the screens they were drawn over (`under_a`, `under_b`) agree.
::testing::AssertionResult same_over_alike(const testsupport::Picture& a, const testsupport::Picture& b,
                                           const testsupport::Picture& under_a, const testsupport::Picture& under_b) {
  testsupport::Picture a_there = a, b_there = b;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    if (i < under_a.pixels.size() && i < under_b.pixels.size() && under_a.pixels[i] != under_b.pixels[i])
      a_there.pixels[i] = b_there.pixels[i] = 0;
  return same_pixels(a_there, b_there);
}

// The prints of `script` on an ESC/P file channel, for comparison.
std::vector<std::vector<uint8_t>> escp_prints(const std::string& script) {
  testsupport::TempDir dir;
  const std::string file = dir.file("lpt1.prn");
  const testsupport::Run run = testsupport::run_kolventa(script, {"--printer", file});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  std::string error;
  auto prints = run_e2e::decode_prints(testsupport::read_file(file), error);
  EXPECT_EQ(error, "");
  return prints;
}

TEST(PicturePrinter, EachPrintIsANewNumberedPictureOfTheDotsNeverOverAnExistingFile) {
  testsupport::TempDir dir;
  const std::string taken = dir.write("plot.png", "an earlier picture");
  dir.write("plot-2.png", "another");
  const std::string script = to_run + "D D Esc Esc T";
  const testsupport::Run run = testsupport::run_kolventa(script, {"--printer", dir.file("plot.png")});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(testsupport::read_file(taken), "an earlier picture");
  EXPECT_EQ(testsupport::read_file(dir.file("plot-2.png")), "another");
  const auto prints = escp_prints(script);
  ASSERT_EQ(prints.size(), 2u);
  for (const char* name : {"plot-3.png", "plot-4.png"}) {
    SCOPED_TRACE(name);
    Page page;
    std::string error;
    ASSERT_TRUE(read_page(dir.file(name), page, error)) << error;
    EXPECT_TRUE(page_shows_print(page, prints[0]));
  }
  struct stat info {};
  EXPECT_NE(::stat(dir.file("plot-5.png").c_str(), &info), 0) << "two prints, two pictures";
}

TEST(PicturePrinter, ADirectoryThatIsNotThereReadsOffLine) {
  const testsupport::Run run =
      testsupport::run_kolventa(to_run + "D snap:box Esc Esc Esc T", {"--printer", "/kolventa-no-such-dir/plot.png"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  testsupport::Picture box;
  ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
  EXPECT_EQ(box.at(431, 238), 4) << " AWARIA DRUKARKI ? ";
}

// A spooler on PATH: lp keeps each job's arguments and standard input, lpstat answers for the queues
// and reports "office" as the default; a file "refuse" makes every queue refuse jobs.
class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.file("bin");
    ASSERT_EQ(::mkdir(bin_.c_str(), 0755), 0);
    jobs_ = dir_.file("jobs");
    ASSERT_EQ(::mkdir(jobs_.c_str(), 0755), 0);
    write_program("lp", "n=$(ls '" + jobs_ +
                            "' | grep -c png)\n"
                            "printf '%s\\n' \"$@\" > '" +
                            jobs_ +
                            "/args-'$n\n"
                            "cat > '" +
                            jobs_ +
                            "/job-'$n'.png'\n"
                            "[ ! -e '" +
                            dir_.path() + "/lp-fails' ]\n");
    write_program("lpstat",
                  "case \"$1\" in\n"
                  "  -d) echo 'system default destination: office' ;;\n"
                  "  -a) if [ -e '" +
                      dir_.path() +
                      "/refuse' ]; then\n"
                      "        echo \"$2 not accepting requests since Thu 24 Dec 2026 08:00:00 PM UTC -\"\n"
                      "      else\n"
                      "        echo \"$2 accepting requests since Thu 24 Dec 2026 08:00:00 PM UTC\"\n"
                      "      fi ;;\n"
                      "esac\n");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (bin_ + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  void write_program(const std::string& name, const std::string& body) {
    const std::string path = dir_.write("bin/" + name, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  std::string job(int n) const { return jobs_ + "/job-" + std::to_string(n) + ".png"; }
  std::string args(int n) const { return testsupport::read_file(jobs_ + "/args-" + std::to_string(n)); }
  bool exists(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
  }

  testsupport::TempDir dir_;
  std::string bin_, jobs_, saved_path_;
};

TEST_F(Spooler, EachPrintIsOneJobOfThePictureOnTheQueueNamed) {
  struct Case {
    const char* printer;
    const char* args;  // lp's arguments, one a line
  };
  const std::vector<Case> cases{{"lp", "-s\n-t\nkolventa\n"}, {"lp:office-2", "-s\n-t\nkolventa\n-d\noffice-2\n"}};
  const std::string script = to_run + "D D Esc Esc T";
  const auto prints = escp_prints(script);
  ASSERT_EQ(prints.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const testsupport::Run run = testsupport::run_kolventa(script, {"--printer", c.printer});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    for (int n = 0; n < 2; ++n) {
      Page page;
      std::string error;
      ASSERT_TRUE(read_page(job(n), page, error)) << error;
      EXPECT_TRUE(page_shows_print(page, prints[static_cast<size_t>(n)]));
      EXPECT_EQ(args(n), c.args);
      ::unlink(job(n).c_str());
      ::unlink((jobs_ + "/args-" + std::to_string(n)).c_str());
    }
    EXPECT_FALSE(exists(job(2)));
  }
}

TEST_F(Spooler, AQueueThatRefusesJobsShowsThePrinterMessageAndGetsNothing) {
  dir_.write("refuse", "");
  const testsupport::Run run =
      testsupport::run_kolventa(to_run + "snap:run D snap:box Esc snap:back Esc Esc T", {"--printer", "lp:office"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  testsupport::Picture before, box, back;
  ASSERT_TRUE(testsupport::read_png_snap(run, "run", before)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
  ASSERT_TRUE(testsupport::read_png_snap(run, "back", back)) << testsupport::last_read_error();
  EXPECT_EQ(box.at(431, 238), 4);
  EXPECT_EQ(box.at(439, 258), 15);
  EXPECT_EQ(back.pixels, before.pixels);
  EXPECT_FALSE(exists(job(0)));
}

// A job lp refuses (its reason on standard error, a status of 1, as CUPS's lp answers for a queue that
// went away) is answered as a printer that is not ready: the same " AWARIA DRUKARKI ? " box over the screen as
// it was, until Esc; then the screen is as before and D again prints it, once lp takes jobs again. lp's own
// words never reach the screen.
TEST_F(Spooler, AJobLpRefusesGetsThePrinterMessageAndDAgainPrintsIt) {
  struct Case {
    const char* name;
    const char* keys;  // from the ended run to the screen printed
  };
  for (const Case& c : {Case{"run screen", ""}, Case{"comparison", "C 3 "}}) {
    SCOPED_TRACE(c.name);
    const std::string to_screen = to_run + c.keys;
    const auto prints = escp_prints(to_screen + "D Esc Esc T");
    ASSERT_EQ(prints.size(), 1u);
    write_program("lp", "if [ ! -e '" + dir_.path() +
                            "/refused' ]; then\n"
                            "  touch '" +
                            dir_.path() +
                            "/refused'\n"
                            "  cat > /dev/null\n"
                            "  echo 'lp: Error - The printer or class does not exist.' >&2\n"
                            "  exit 1\n"
                            "fi\n"
                            "cat > '" +
                            jobs_ + "/job-0.png'\n");
    const testsupport::Run run = testsupport::run_kolventa(
        to_screen + "snap:before D snap:box Esc snap:back D snap:again Esc Esc T", {"--printer", "lp"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(exists(dir_.file("refused"))) << "lp was asked first";
    EXPECT_EQ(run.stdout_text, "");
    EXPECT_EQ(run.stderr_text.find("lp:"), std::string::npos) << run.stderr_text;
    testsupport::Picture before, box, back, again;
    ASSERT_TRUE(testsupport::read_png_snap(run, "before", before)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
    EXPECT_EQ(box.at(431, 238), 4) << "the message box";
    EXPECT_EQ(box.at(439, 258), 15);
    ASSERT_TRUE(testsupport::read_png_snap(run, "back", back)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(run, "again", again)) << testsupport::last_read_error();
    // A print leaves the Esc key's line as the print puts it back ("KONIEC OBL." on an ended run).
    EXPECT_TRUE(same_pixels(back, again)) << "after Esc the screen is as a print leaves it";
    Page page;
    std::string error;
    ASSERT_TRUE(read_page(job(0), page, error)) << "D again: " << error;
    EXPECT_TRUE(page_shows_print(page, prints[0]));

    // The same box as for a queue that takes no jobs at all.
    dir_.write("refuse", "");
    const testsupport::Run off =
        testsupport::run_kolventa(to_screen + "snap:before D snap:box Esc Esc Esc T", {"--printer", "lp"});
    ASSERT_EQ(off.status, 0) << off.stderr_text;
    testsupport::Picture off_before, off_box;
    ASSERT_TRUE(testsupport::read_png_snap(off, "before", off_before)) << testsupport::last_read_error();
    ASSERT_TRUE(testsupport::read_png_snap(off, "box", off_box)) << testsupport::last_read_error();
    EXPECT_TRUE(same_pixels(off_before, before));
    EXPECT_TRUE(same_over_alike(box, off_box, again, off_before)) << "the box of a printer that is not ready";
    for (const char* name : {"refuse", "refused", "jobs/job-0.png"}) ::unlink(dir_.file(name).c_str());
  }
}

TEST_F(Spooler, WithoutLpOnPathThePrinterIsOffLine) {
  ::unlink((bin_ + "/lp").c_str());
  ::setenv("PATH", bin_.c_str(), 1);
  const testsupport::Run run = testsupport::run_kolventa(to_run + "D snap:box Esc Esc Esc T", {"--printer", "lp"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  testsupport::Picture box;
  ASSERT_TRUE(testsupport::read_png_snap(run, "box", box)) << testsupport::last_read_error();
  EXPECT_EQ(box.at(431, 238), 4);
}

// SIGTERM while lp takes its time over the job ends the program at once with 128 + 15, and lp with it,
// rather than once lp has ended (or after its 30 s).
TEST_F(Spooler, SigtermWhileLpRunsEndsTheProgramAndTheJob) {
  write_program("lp", "cat > /dev/null\nkill -TERM $PPID\nsleep 5\ntouch '" + dir_.path() + "/lp-finished'\n");
  const testsupport::Run run = testsupport::run_kolventa(to_run + "D Esc Esc T", {"--printer", "lp"});
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.stderr_text;
  EXPECT_FALSE(exists(dir_.file("lp-finished"))) << "the program waited for lp";
}

TEST(PrinterQueue, AQueueNameThatCouldBeTakenForAnOptionIsRefusedOnTheCommandLine) {
  for (const char* printer : {"lp:-dother", "lp:", "lp:a b", "lp:a/b"}) {
    SCOPED_TRACE(printer);
    const testsupport::Run run = testsupport::run_kolventa("Esc", {"--printer", printer});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.stderr_text.find("print queue"), std::string::npos) << run.stderr_text;
  }
}

}  // namespace
