// Tests of the graphics start-up: the driver file table, the search for its directory, and what each start leaves in
// force.
#include "graphics/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/graphics/graphics_fixture.h"
#include "tests/support/path_fixture.h"

namespace {

using gtest_graphics::GraphicsTest;

TEST(DriverFile, EveryAdapterHasItsFile) {
  struct Case {
    int adapter;
    const char* file;
  };
  // Several adapters share one driver file. Adapter 6 has none and gives an empty name, as do the
  // numbers outside the table: 0, -2 and 11.
  const std::vector<Case> cases{
      {1, "CGA.BGI"}, {2, "CGA.BGI"},  {3, "EGAVGA.BGI"}, {4, "EGAVGA.BGI"}, {5, "EGAVGA.BGI"},
      {6, ""},        {7, "HERC.BGI"}, {8, "ATT.BGI"},    {9, "EGAVGA.BGI"}, {10, "PC3270.BGI"},
      {0, ""},        {-2, ""},        {11, ""}};
  for (const Case& c : cases) EXPECT_EQ(graphics::driver_file(c.adapter), c.file) << c.adapter;
}

class DriverSearchTest : public testsupport::PathSearchFixture {
 protected:
  void SetUp() override {
    PathSearchFixture::SetUp();
    // The last entry makes a directory that bears the name of a driver file, for the case where a
    // name matches but is no file. Its parent stands before it in the list, since it must exist
    // first.
    for (const char* d : {"bgi", "other", "here", "named", "named/EGAVGA.BGI"}) make_dir(d);
    tmp_.write("bgi/EGAVGA.BGI", "x");
    tmp_.write("other/EGAVGA.BGI", "x");
    tmp_.write("here/EGAVGA.BGI", "x");
  }
};

TEST_F(DriverSearchTest, CurrentDirectoryThenPathAndTheDirectoryEndsInASlash) {
  const std::string bgi = tmp_.file("bgi"), other = tmp_.file("other"), here = tmp_.file("here");
  struct Case {
    const char* name;
    std::string cwd, path, file, expected;
  };
  // The result is the directory alone, with exactly one slash at its end whether or not the PATH
  // entry had one. A hit in the current directory also comes back as a full path. The empty name
  // has to be refused explicitly in effect, as joining it to a directory would name the directory
  // itself.
  const std::vector<Case> cases{
      {"entry without a slash", tmp_.path(), bgi, "EGAVGA.BGI", bgi + "/"},
      {"entry ending in a slash", tmp_.path(), bgi + "/", "EGAVGA.BGI", bgi + "/"},
      {"entries in order", tmp_.path(), "/nonexistent:" + other + ":" + bgi, "EGAVGA.BGI", other + "/"},
      {"current directory first", here, bgi, "EGAVGA.BGI", here + "/"},
      {"a directory is no file", tmp_.path(), tmp_.file("named") + ":" + bgi, "EGAVGA.BGI", bgi + "/"},
      {"an empty name is never found", here, bgi, "", ""},
      {"nowhere", tmp_.path(), bgi, "HERC.BGI", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the current directory and the search path of this case; without both in force the
    // result below would mean nothing, hence ASSERT.
    ASSERT_TRUE(search_from(c.cwd, c.path));
    EXPECT_EQ(graphics::driver_search(c.file), c.expected);
  }
}

TEST_F(DriverSearchTest, ADirectoryOf67CharactersWithItsSlashIsFoundAndALongerOneIsNot) {
  struct Case {
    size_t length;  // of the directory with its final '/'
    bool found;
  };
  // The three lengths stand on both sides of the limit: 67 characters, slash included, is the last
  // one accepted.
  for (const Case c : {Case{66, true}, Case{67, true}, Case{68, false}}) {
    SCOPED_TRACE(c.length);
    // The 2 stands for the slash before the name and the final slash. With a temporary path of 20
    // characters, length 67 gives a name of 45: 20 + 1 + 45 + 1 = 67. The temporary path must be
    // shorter than 64 characters, so that at least one 'd' is left for length 66.
    const std::string name(c.length - tmp_.path().size() - 2, 'd');
    const std::string dir = tmp_.file(name);
    ASSERT_EQ(dir.size() + 1, c.length);
    ::mkdir(dir.c_str(), 0755);
    tmp_.write(name + "/HERC.BGI", "x");
    // Starting from the root leaves the single PATH entry as the place where the file can be
    // found, so the result depends on its length.
    ASSERT_TRUE(search_from("/", dir));
    EXPECT_EQ(graphics::driver_search("HERC.BGI"), c.found ? dir + "/" : "");
  }
}

class StartupTest : public GraphicsTest {
 protected:
  void TearDown() override {
    // The exit state of textui is reset first, while what GraphicsTest has set up is still in
    // place.
    textui::reset_exits();
    GraphicsTest::TearDown();
  }
};

TEST_F(StartupTest, StartOpensTheFullScreenViewportOnABlackScreen) {
  begin();
  // Background 1 is set on purpose: the zeros expected below then show that the start itself puts
  // black in force, rather than finding it there.
  graphics::set_vports_colours(graphics::VPortsColours{1, 15, 15, 15, 12, 14});
  graphics::start_graphics();
  EXPECT_TRUE(graphics::vports_ready());
  EXPECT_TRUE(textui::graphics_active());
  EXPECT_EQ(graphics::graph_driver(), 9);
  EXPECT_EQ(graphics::graph_mode(), 1);
  EXPECT_EQ(graphics::screen_max_y(), 349);
  graphics::ViewportRec* vp = graphics::main_viewport();
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp, graphics::top_viewport());
  EXPECT_EQ(graphics::viewport_count(), 1);
  EXPECT_EQ(vp->right, 639);
  EXPECT_EQ(vp->bottom, 349);
  EXPECT_EQ(graphics::vports_colours().background, 0);
  EXPECT_EQ(graphics::background_setting(), 0);
  EXPECT_EQ(platform::get_bk_color(), 0);
  const gtest_graphics::Picture p = gtest_graphics::framebuffer_picture();
  // Looks at every 101st pixel to keep the test quick. 101 and 640 have no common factor, so the
  // sampled column shifts from row to row. ASSERT stops at the first wrong pixel instead of
  // reporting thousands.
  for (size_t i = 0; i < p.pixels.size(); i += 101) ASSERT_EQ(p.pixels[i], 0) << i;
  EXPECT_EQ(graphics::graph_max_x(), 639);
  EXPECT_EQ(graphics::graph_max_y(), 349);
  EXPECT_EQ(graphics::graph_scheme().message_fill, 4);
  EXPECT_EQ(graphics::graph_scheme().message_size, 1);
  EXPECT_EQ(platform::get_text_settings().char_size, 1);
  // The start uses up this flag, which is what makes the next start keep the scheme already
  // chosen.
  EXPECT_FALSE(graphics::first_start());
}

TEST_F(StartupTest, LaterStartsKeepTheSchemeOfTheFirst) {
  begin();
  graphics::start_graphics();
  // VPorts must be closed before another start, as a start while it is ready ends the program with
  // message 6.
  graphics::close_VPorts();
  // Clears by hand the flag that the start had set.
  textui::set_graphics_active(false);
  const char* mono_args[] = {"kolventa", "-m"};
  // Switches the settings to monochrome between two starts. If the second start chose a scheme
  // anew, it would show the values 0 and 15 seen after the third.
  textui::init_settings(2, mono_args);
  ASSERT_TRUE(textui::mono_display());
  graphics::start_graphics();
  EXPECT_EQ(graphics::graph_scheme().message_fill, 4) << "the colour scheme of the first start stays";
  EXPECT_EQ(graphics::graph_scheme().bar_fill, 7);
  graphics::close_VPorts();

  // Makes the next start count as the first again, so it picks the scheme for the monochrome
  // display now in force.
  graphics::init_graphics_startup();  // as at program start
  graphics::start_graphics();
  EXPECT_EQ(graphics::graph_scheme().message_fill, 0);
  EXPECT_EQ(graphics::graph_scheme().bar_fill, 15);
}

TEST_F(StartupTest, StartIgnoresAMissingDriverFileAndUsesTheFallbackDirectory) {
  begin();
  const char* path = std::getenv("PATH");
  // Copied before PATH changes, because setenv may invalidate the pointer that getenv returned.
  const std::string old_path = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  graphics::start_graphics();  // no EGAVGA.BGI anywhere: the surface needs none
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_TRUE(graphics::vports_ready());
  EXPECT_TRUE(platform::graphics_mode());
}

}  // namespace
