// Tests of VPorts' start and end and of its message routine: every misuse ends with its exact lines and code 1.
#include "graphics/vports.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "graphics/startup.h"
#include "tests/graphics/graphics_fixture.h"
#include "textui/screens.h"

namespace {

using gtest_graphics::GraphicsTest;
using gtest_graphics::keep_directory_in_child;
using gtest_graphics::trimmed_row;
using testsupport::read_snap;
using testsupport::SoundEvent;

class VPortsTest : public GraphicsTest {};

TEST_F(VPortsTest, InitChoosesTheModeAndResetsTheLibrary) {
  struct Case {
    const char* name;
    int driver, mode;
    int expected_driver, expected_mode, max_y;
  };
  // Driver 9 has three modes, 0 to 2, with 200, 350 and 480 rows. Detection (driver 0) ends in
  // mode 1, while a driver asked for by number keeps the mode asked for.
  const std::vector<Case> cases{
      {"detection on VGA switches to 640x350", 0, 0, 9, 1, 349},
      {"VGA asked for in its 640x480 mode keeps it", 9, 2, 9, 2, 479},
      {"VGA asked for in its 640x200 mode", 9, 0, 9, 0, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    graphics::init_VPorts(c.driver, c.mode, "/");
    EXPECT_TRUE(graphics::vports_ready());
    EXPECT_EQ(graphics::graph_driver(), c.expected_driver);
    EXPECT_EQ(graphics::graph_mode(), c.expected_mode);
    EXPECT_EQ(graphics::screen_max_x(), 639);
    EXPECT_EQ(graphics::screen_max_y(), c.max_y);
    EXPECT_TRUE(graphics::tiling_allowed());
    EXPECT_FALSE(graphics::stacking());
    EXPECT_FALSE(graphics::viewport_open());
    EXPECT_EQ(graphics::first_viewport(), nullptr);
    EXPECT_EQ(graphics::print_margin(), 12);
    EXPECT_TRUE(platform::graphics_mode());
    // Needed before the next case, since a second start while VPorts is ready ends the program
    // with message 6.
    graphics::close_VPorts();
  }
}

TEST_F(VPortsTest, CloseLeavesGraphicsAndAllowsAnotherStart) {
  begin();
  graphics::init_VPorts(0, 0, "");
  graphics::ViewportRec* vp = nullptr;
  // Left open on purpose: close_VPorts must drop it, and the stacking it brought about must not
  // last into the next start.
  graphics::open_full_viewport(vp, 0, "", "");
  // Any value other than 12 will do; it shows that the next start sets the margin back.
  graphics::set_print_margin(3);
  graphics::close_VPorts();
  EXPECT_FALSE(graphics::vports_ready());
  EXPECT_FALSE(platform::graphics_mode());
  EXPECT_FALSE(graphics::viewport_open());
  // The display is back in text mode 3, not merely out of graphics.
  EXPECT_EQ(platform::current_mode(), 3);
  graphics::init_VPorts(0, 0, "/");
  EXPECT_TRUE(graphics::vports_ready());
  EXPECT_TRUE(graphics::tiling_allowed());
  EXPECT_FALSE(graphics::stacking());
  EXPECT_EQ(graphics::print_margin(), 12);
}

TEST_F(VPortsTest, DefaultBackgroundReplacesOnlyTheBackgroundField) {
  begin();
  // Six different numbers, so that a field written in the wrong place would be seen.
  graphics::set_vports_colours(graphics::VPortsColours{1, 2, 3, 4, 5, 6});
  graphics::set_default_background(9);
  const graphics::VPortsColours c = graphics::vports_colours();
  EXPECT_EQ(c.background, 9);
  EXPECT_EQ(c.foreground, 2);
  EXPECT_EQ(c.frame, 3);
  EXPECT_EQ(c.title, 4);
  EXPECT_EQ(c.footer, 5);
  EXPECT_EQ(c.spare, 6);
}

TEST_F(VPortsTest, MessageTableHoldsTheTwelveTexts) {
  // The index is the message code. Code 4 has an empty text, so its message consists of the label
  // alone.
  const std::vector<std::string> texts{"VPorts not initialized (use init_VPorts)",
                                       "Error in call of  open_viewport",
                                       "An attempt to use a closed viewport",
                                       "Invalid scale/axis parameters",
                                       "",
                                       "Incompatible parameters of load_viewport",
                                       "An attempt to call init_VPorts twice",
                                       "Viewport memory exceeds 128 KB",
                                       "Temporary viewports must be closed first",
                                       "Memory overflow or fragmentation",
                                       "Invalid graphic print mode",
                                       "Invalid page number of a documentation volume"};
  for (int code = 0; code < 12; ++code) {
    EXPECT_EQ(graphics::vports_message_text(code), texts[code]) << code;
    // With the 18 characters that numbered() puts in front, 46 makes a row of 64, which fits the
    // 80 columns of the text screen.
    EXPECT_LE(texts[code].size(), 46u);
  }
  // Codes on either side of the table give an empty text instead of reading outside it.
  EXPECT_EQ(graphics::vports_message_text(12), "");
  EXPECT_EQ(graphics::vports_message_text(-1), "");
}

TEST_F(VPortsTest, OkMessageDoesNothing) {
  begin_vports();
  // The first argument says that all is well, so the code is ignored; with false the same call
  // would end the program.
  graphics::vports_message(true, 6);
  EXPECT_TRUE(graphics::vports_ready());
  EXPECT_TRUE(platform::graphics_mode());
}

// Drops whatever is written to it, so a print needs no device or file behind it.
int discard(void*, const uint8_t*, size_t) { return 0; }

// The file is made afresh for each call, so the print mode is the one thing that differs between
// the cases.
void print_in(uint8_t mode) {
  graphics::TextFile f = graphics::make_text_file(discard, nullptr);
  graphics::hardcopy(f, mode);
}

struct MisuseCase {
  const char* name;
  bool start_vports;  // VPorts started on the 640x350 screen before the misuse
  std::function<void()> misuse;
  // The expected text rows from row 1 down; the row after the last must be empty.
  std::vector<std::string> lines;
};

// Takes the text from the table itself, whose wording the table test checks. It suits codes with a
// text; for code 4 the trimmed row has no trailing spaces, so that case spells out the label.
std::string numbered(int code) { return "VPorts message:-  " + std::string(graphics::vports_message_text(code)); }

// At namespace scope, so the lambdas without captures can pass it. What a child process stores in
// it does not reach the parent.
graphics::ViewportRec* vp = nullptr;

TEST_F(VPortsTest, EveryMisuseEndsWithItsLinesThreeTonesAndCodeOne) {
  // The size cases stand one pixel outside the accepted range: 19 where 20 is the least, border 8
  // where 7 is the most, and x = 1 with width 640, which would end at column 640 when the last is
  // 639.
  const std::vector<MisuseCase> cases{
      {"close while not ready", false, [] { graphics::close_VPorts(); }, {numbered(0)}},
      {"open while not ready", false, [] { graphics::open_viewport(vp, 0, 0, 100, 100, 0, "", ""); }, {numbered(0)}},
      {"close_all while not ready", false, [] { graphics::close_all_viewports(); }, {numbered(0)}},
      {"hardcopy while not ready", false, [] { print_in(0); }, {numbered(0)}},
      {"19 pixels wide", true, [] { graphics::open_viewport(vp, 0, 0, 19, 100, 0, "", ""); }, {numbered(1)}},
      {"19 pixels high", true, [] { graphics::open_viewport(vp, 0, 0, 100, 19, 0, "", ""); }, {numbered(1)}},
      {"x at the last column", true, [] { graphics::open_viewport(vp, 639, 0, 20, 20, 0, "", ""); }, {numbered(1)}},
      {"y at the last row", true, [] { graphics::open_viewport(vp, 0, 349, 20, 20, 0, "", ""); }, {numbered(1)}},
      {"one pixel past the right edge",
       true,
       [] { graphics::open_viewport(vp, 1, 0, 640, 100, 0, "", ""); },
       {numbered(1)}},
      {"one pixel past the bottom",
       true,
       [] { graphics::open_viewport(vp, 0, 1, 100, 350, 0, "", ""); },
       {numbered(1)}},
      {"negative x", true, [] { graphics::open_viewport(vp, -1, 0, 100, 100, 0, "", ""); }, {numbered(1)}},
      {"border 8", true, [] { graphics::open_viewport(vp, 0, 0, 100, 100, 8, "", ""); }, {numbered(1)}},
      {"scale with no viewport", true, [] { graphics::set_scale(0.0L, 0.0L, 1.0L, 1.0L); }, {numbered(2)}},
      {"scale with xmin = xmax",
       true,
       [] {
         graphics::open_full_viewport(vp, 0, "", "");
         graphics::set_scale(5.0L, 0.0L, 5.0L, 1.0L);
       },
       {numbered(3)}},
      {"scale with ymin > ymax",
       true,
       [] {
         graphics::open_full_viewport(vp, 0, "", "");
         graphics::set_scale(0.0L, 2.0L, 1.0L, 1.0L);
       },
       {numbered(3)}},
      {"init twice", true, [] { graphics::init_VPorts(0, 0, "/"); }, {numbered(6)}},
      {"start_graphics while still ready", true, [] { graphics::start_graphics(); }, {numbered(6)}},
      {"a half of the viewport needs 64 KB",
       false,
       [] {
         // The start belongs to the misuse here because it needs the 480-row mode, while the
         // start_vports flag gives the 350-row one.
         graphics::init_VPorts(9, 2, "/");  // 640x480: each half of the whole screen needs 76806 bytes
         graphics::open_full_viewport(vp, 0, "", "");
       },
       {numbered(7)}},
      {"an upper half of 205 rows of 640 needs 65606 bytes",
       false,
       [] {
         graphics::init_VPorts(9, 2, "/");
         graphics::open_viewport(vp, 0, 0, 640, 409, 0, "", "");
       },
       {numbered(7)}},
      {"print mode 7", true, [] { print_in(7); }, {numbered(10)}},
      {"print mode 0x80", true, [] { print_in(0x80); }, {numbered(10)}},
      {"print mode 0x85", true, [] { print_in(0x85); }, {numbered(10)}},
      {"print mode 0xFE", true, [] { print_in(0xFE); }, {numbered(10)}},
      {"message 4 is the label alone", false, [] { graphics::vports_message(false, 4); }, {"VPorts message:-"}},
      {"surface refuses the mode",
       false,
       [] { graphics::init_VPorts(9, 7, "/"); },
       {"Graph message:-", "", "Invalid graphics mode for this driver"}},
      {"surface finds no such adapter",
       false,
       [] { graphics::init_VPorts(6, 0, "/"); },
       {"Graph message:-", "", "Graphics hardware not found"}},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The script takes the snapshot under the name "message", which read_snap fetches after the
    // child has ended.
    begin("snap:message x");
    // Started in the parent, so a start that fails shows up here and is not taken for the misuse.
    if (c.start_vports) graphics::init_VPorts(0, 0, "/");
    // The misuse ends its process, so it runs in a child. Its screen and sounds are checked
    // afterwards from what it left behind, and the parent's own VPorts stays as it was.
    EXPECT_EXIT(
        {
          keep_directory_in_child();
          c.misuse();
        },
        ::testing::ExitedWithCode(1), "");
    const testsupport::Screen screen = read_snap("message");
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(trimmed_row(screen, int(i) + 1), c.lines[i]) << "row " << i + 1;
    // Guards against extra lines, such as the memory figures, which belong to message 9 alone in
    // these tests.
    EXPECT_EQ(trimmed_row(screen, int(c.lines.size()) + 1), "");
    // The text screen was reset to the start mode's plain attribute before the lines were written.
    EXPECT_EQ(testsupport::cell_attr(screen, 1, 1), 0x17);
    // The first and last cells of the 80 by 25 screen stand for the whole of it.
    EXPECT_EQ(testsupport::cell_attr(screen, 80, 25), 0x17);
    // Each pair is a time and a frequency, with frequency 0 ending the tone: 782, 586 and 782
    // again, each lasting 50.
    const std::vector<SoundEvent> three{{0, 782}, {50, 0}, {50, 586}, {100, 0}, {100, 782}, {150, 0}};
    EXPECT_EQ(testsupport::sound_events(), three) << testsupport::to_string(testsupport::sound_events());
    // The child's end does not close the parent's VPorts. Where it was never started, closing
    // would itself be a misuse, message 0, and would end the test program.
    if (graphics::vports_ready()) graphics::close_VPorts();
  }
}

TEST_F(VPortsTest, MemoryFailureShowsTheFiguresOfTheFailedRequest) {
  const int record = sizeof(graphics::ViewportRec);
  // A height of 100 splits at 99 / 2 = 49, so both halves have 50 rows and one size serves for
  // either.
  const int half = static_cast<int>(platform::image_size(0, 0, 99, 49));  // 100x100: both halves 50 rows
  struct Case {
    const char* name;
    std::function<void()> misuse;
    int open, used, extra;
  };
  const std::vector<Case> cases{
      {"no room for a record",
       [=] {
         graphics::open_full_viewport(vp, 0, "", "");
         // The limit equals what the first viewport already uses, so the very next request, for a
         // record, fails. It is set after the first opening and inside the child, so it touches
         // neither that opening nor the parent.
         graphics::set_vports_heap_limit(record);
         graphics::open_viewport(vp, 10, 10, 100, 100, 0, "", "");
       },
       1, record, record},
      {"no room for the screen under a stacked viewport",
       [=] {
         graphics::open_full_viewport(vp, 0, "", "");
         // One byte short: both records fit, but the upper half of the screen under the new
         // viewport does not. The viewport being opened is not counted yet, so the figures show 1
         // open and one record used, though a second record has been taken.
         graphics::set_vports_heap_limit(2 * record + half - 1);
         graphics::open_viewport(vp, 10, 10, 100, 100, 0, "", "");
       },
       1, record, half},
      {"no room for the lower half of a covered viewport",
       [=] {
         graphics::open_viewport(vp, 0, 0, 100, 100, 0, "", "");
         // Tiling saves the covered viewport: its upper half still fits and the lower one misses
         // by a byte. The figure for used memory is again one record, without the half already
         // taken.
         graphics::set_vports_heap_limit(2 * record + 2 * half - 1);
         graphics::open_viewport(vp, 50, 50, 100, 100, 0, "", "");
       },
       1, record, half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_vports("snap:message x");
    EXPECT_EXIT(
        {
          keep_directory_in_child();
          c.misuse();
        },
        ::testing::ExitedWithCode(1), "");
    const testsupport::Screen screen = read_snap("message");
    EXPECT_EQ(trimmed_row(screen, 1), numbered(9));
    EXPECT_EQ(trimmed_row(screen, 2), "Number of opened viewports: " + std::to_string(c.open));
    EXPECT_EQ(trimmed_row(screen, 3), "Heap memory used .........: " + std::to_string(c.used));
    EXPECT_EQ(trimmed_row(screen, 4), "Extra memory needed ......: " + std::to_string(c.extra));
    // These two amounts are not fixed by the test, so only the label and the digits after it are
    // checked.
    const std::string avail = trimmed_row(screen, 5), max = trimmed_row(screen, 6);
    EXPECT_EQ(avail.substr(0, 28), "System.MemAvail ..........: ");
    EXPECT_EQ(max.substr(0, 28), "System.MaxAvail ..........: ");
    // Without this check a row with no number at all would pass, because a search starting at the
    // end of the string finds no wrong character.
    EXPECT_GT(avail.size(), 28u);
    EXPECT_EQ(avail.find_first_not_of("0123456789", 28), std::string::npos) << avail;
    EXPECT_EQ(max.find_first_not_of("0123456789", 28), std::string::npos) << max;
    EXPECT_EQ(trimmed_row(screen, 7), "");
    graphics::close_VPorts();
  }
}

TEST_F(VPortsTest, HeapErrorHookRecordsWhatVPortsHoldsByTheImageRule) {
  begin_vports();
  graphics::open_full_viewport(vp, 0, "", "");
  // 60 rows split at 59 / 2 = 29, which gives rows 0 to 29 and 30 to 59 for the sizes below.
  graphics::open_viewport(vp, 10, 10, 100, 60, 0, "", "");  // stacked: holds the screen under it
  graphics::open_viewport(vp, 300, 10, 40, 40, 0, "", "");
  const unsigned upper = platform::image_size(0, 0, 99, 29), lower = platform::image_size(0, 30, 99, 59);
  const unsigned upper3 = platform::image_size(0, 0, 39, 19), lower3 = platform::image_size(0, 20, 39, 39);
  EXPECT_EQ(graphics::vports_heap_error(777), 1);
  const graphics::MemoryFigures f = graphics::memory_figures();
  EXPECT_EQ(f.extra_needed, 777u);
  EXPECT_EQ(f.open_count, 3);
  // Three records but only two pairs of images: the full-screen viewport at the bottom saves
  // nothing.
  EXPECT_EQ(f.heap_used, 3 * sizeof(graphics::ViewportRec) + upper + lower + upper3 + lower3);
  EXPECT_GT(f.max_avail, 0u);
  // The largest free block cannot exceed the total that is free.
  EXPECT_GE(f.mem_avail, f.max_avail);
}

TEST_F(VPortsTest, ExitHandlerShowsTheFileErrorBoxOverTheDesktopAndEndsWithStatusZero) {
  // Two snapshots are asked for, since the exit shows two screens in turn: first the message, then
  // the error box.
  begin("snap:message x snap:box x");
  textui::init_exits();
  testsupport::shade_desktop();  // the desktop, saved as the base screen as at the title screen
  // The shaded desktop has to be saved before graphics starts, as this is the picture the exit
  // handler brings back under its box.
  textui::push_screen();
  // The first start runs in the parent and must succeed; only the second one, in the child, is the
  // misuse.
  graphics::start_graphics();
  ASSERT_TRUE(textui::graphics_active());
  EXPECT_EXIT(
      {
        keep_directory_in_child();
        graphics::start_graphics();  // graphics still open from the last start: message 6
      },
      ::testing::ExitedWithCode(0), "");
  const testsupport::Screen message = read_snap("message");
  EXPECT_EQ(trimmed_row(message, 1), numbered(6));
  const testsupport::Screen box = read_snap("box");
  bool file_error = false, inform = false;
  // The box may place its lines anywhere in rows 2 to 5, so both texts are searched for instead of
  // being tied to a row.
  for (int row = 2; row <= 5; ++row) {
    const std::string text = testsupport::screen_row(box, row);
    file_error = file_error || text.find("Blad operacji na pliku.") != std::string::npos;
    inform = inform || text.find("Poinformuj o tym bledzie autorow systemu.") != std::string::npos;
  }
  EXPECT_TRUE(file_error);
  EXPECT_TRUE(inform);
  // Row 1 lies above the box, so 80 shade characters there can come only from the desktop.
  EXPECT_EQ(testsupport::screen_row(box, 1), std::string(80, '\xB1')) << "graphics closed, the desktop shown again";
  graphics::close_VPorts();
  textui::reset_exits();
  // The exit procedure would outlast this test otherwise, and other tests expect a message to end
  // with code 1 rather than the handler's 0.
  platform::set_exit_proc(nullptr);
}

}  // namespace
