// Tests of the graphics key bars and message boxes: geometry on 640x350, colours, and the covered picture put back
// pixel for pixel.
#include "graphics/keybars.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace {

using gtest_graphics::framebuffer_picture;
using gtest_graphics::GraphicsTest;
using gtest_graphics::Picture;
using gtest_graphics::same_picture;

// The drawing state a caller may have set before a bar or a box.
struct DrawingState {
  platform::TextSettings text;
  int colour, bk_colour, x, y;
};

// The getters are read at the moment of the call, so the copy stays as it was while later drawing
// changes the live state; tests take one before a bar or box and one after it.
DrawingState drawing_state() {
  return DrawingState{platform::get_text_settings(), platform::get_color(), platform::get_bk_color(), platform::get_x(),
                      platform::get_y()};
}

::testing::AssertionResult same_state(const DrawingState& a, const DrawingState& b) {
  // Here a is the expected state and b the one found. The first group that differs ends the
  // comparison, so a failure names only that group even when several are off.
  if (a.text.font != b.text.font || a.text.direction != b.text.direction || a.text.char_size != b.text.char_size ||
      a.text.horiz != b.text.horiz || a.text.vert != b.text.vert)
    return ::testing::AssertionFailure() << "text settings differ";
  if (a.colour != b.colour || a.bk_colour != b.bk_colour)
    return ::testing::AssertionFailure() << "colours " << b.colour << "/" << b.bk_colour << ", expected " << a.colour
                                         << "/" << a.bk_colour;
  if (a.x != b.x || a.y != b.y)
    return ::testing::AssertionFailure() << "position (" << b.x << "," << b.y << "), expected (" << a.x << "," << a.y
                                         << ")";
  return ::testing::AssertionSuccess();
}

// The bounding box of the pixels of one colour inside a rectangle; empty when there is none.
struct Box {
  // The starting corners are inside out, so the first matching pixel replaces all four values: a
  // lone pixel at (300, 330) gives x1 = x2 = 300 and y1 = y2 = 330.
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
  // Columns start at 0, so x2 stays below 0 only as long as no pixel was recorded.
  bool empty() const { return x2 < 0; }
};

// Both corners belong to the rectangle, and p.at is called without a range check here, so callers
// pass coordinates that lie on the screen.
Box colour_box(const Picture& p, int colour, int x1, int y1, int x2, int y2) {
  Box b;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (p.at(x, y) == colour) {
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x);
        b.y2 = std::max(b.y2, y);
      }
  return b;
}

// Each test calls begin_run before it draws; a test that needs a second run closes the first with
// close_VPorts. The scheme and text tests need no screen and skip begin_run.
class KeyBarsTest : public GraphicsTest {
 protected:
  // A run's graphics screen with a picture on it and a drawing state of the caller's own.
  void begin_run(std::string_view script = "", bool mono = false) {
    begin(script, mono);
    graphics::start_graphics();
    gtest_graphics::draw_noise();
    graphics::activate_top();
    // The caller's state is set after all other setup and move_to comes last, since a change of
    // viewport moves the position. Colours 9 and 3 occur in neither scheme of the bars, so a bar
    // that leaves one of its own colours behind is noticed by same_state.
    platform::set_text_style(platform::default_font, platform::horiz_dir, 2);
    platform::set_text_justify(platform::center_text, platform::top_text);
    platform::set_color(9);
    platform::set_bk_color(3);
    platform::move_to(123, 45);
  }
  void TearDown() override {
    // gtest runs TearDown after a failed ASSERT as well, so the exits are reset even when a test
    // stops halfway.
    textui::reset_exits();
    GraphicsTest::TearDown();
  }
};

TEST_F(KeyBarsTest, SchemeFollowsTheMonochromeSwitchAndTheGraphicsMode) {
  struct Case {
    bool mono;
    int mode;
    graphics::GraphScheme scheme;
  };
  // Size 2 needs both colour and a mode other than 1: {false, 0} and {false, 2} give 2, while
  // {true, 2} stays at 1. Monochrome keeps to colours 0 and 15, so fills and text differ only as
  // black and white.
  const std::vector<Case> cases{{false, 1, {15, 4, 4, 0, 7, 1}},
                                {false, 2, {15, 4, 4, 0, 7, 2}},
                                {false, 0, {15, 4, 4, 0, 7, 2}},
                                {true, 1, {15, 0, 0, 0, 15, 1}},
                                {true, 2, {15, 0, 0, 0, 15, 1}}};
  for (const Case& c : cases) {
    // Each call must replace the whole scheme, because the cases run one after another in the same
    // process: the first monochrome case follows three colour ones.
    graphics::init_graph_keys(639, 349, c.mono, c.mode);
    const graphics::GraphScheme s = graphics::graph_scheme();
    EXPECT_EQ(s.message_colour, c.scheme.message_colour);
    EXPECT_EQ(s.message_fill, c.scheme.message_fill);
    EXPECT_EQ(s.key_colour, c.scheme.key_colour);
    EXPECT_EQ(s.desc_colour, c.scheme.desc_colour);
    EXPECT_EQ(s.bar_fill, c.scheme.bar_fill);
    EXPECT_EQ(s.message_size, c.scheme.message_size) << c.mono << " " << c.mode;
  }
}

TEST_F(KeyBarsTest, KeyAndDescriptionLinesNeverFillTheSameColumn) {
  // Entry v - 1 holds the length of variant v's key line. Variant 1 has 12 characters, which at 8
  // pixels each make the 96 pixels checked in the next test.
  const std::vector<int> lengths{12, 30, 66, 63, 64, 52, 1, 52, 61, 12, 60, 70, 65};
  for (int v = 1; v <= 13; ++v) {
    SCOPED_TRACE(v);
    const graphics::KeyBarText t = graphics::key_bar_text(v);
    EXPECT_EQ(t.keys.size(), static_cast<size_t>(lengths[v - 1]));
    // Two variants break the rule of equal lengths: 5 has a key line of 64 characters and no
    // description, 7 has a single blank as key line and all its text in the description.
    if (v == 5) EXPECT_EQ(t.descriptions, "");
    else if (v == 7) EXPECT_EQ(t.descriptions, "Esc - koniec drukowania");
    else EXPECT_EQ(t.descriptions.size(), t.keys.size());
    // Both lines are drawn over each other from the same left edge in two colours, so a column
    // filled in both would show two characters on top of each other. The shorter length bounds the
    // loop because variants 5 and 7 have lines of unequal length.
    for (size_t i = 0; i < std::min(t.keys.size(), t.descriptions.size()); ++i)
      EXPECT_TRUE(t.keys[i] == ' ' || t.descriptions[i] == ' ') << "column " << i;
  }
  // Numbers just outside 1..13 and a negative one give empty texts instead of an index out of
  // range.
  for (int v : {0, 14, -1}) {
    EXPECT_EQ(graphics::key_bar_text(v).keys, "");
    EXPECT_EQ(graphics::key_bar_text(v).descriptions, "");
  }
}

TEST_F(KeyBarsTest, Variant1BarCoversRows325To341WithItsTextCentred) {
  begin_run();
  const Picture before = framebuffer_picture();
  graphics::graph_keys(1, true);
  const Picture p = framebuffer_picture();
  // Rows 324 and 342 touch the bar from above and below; on the noise picture a bar one row too
  // tall would change them.
  for (int x = 0; x <= 639; ++x) {
    ASSERT_EQ(p.at(x, 324), before.at(x, 324)) << x;
    ASSERT_EQ(p.at(x, 342), before.at(x, 342)) << x;
    for (int y = 325; y <= 341; ++y) {
      const int c = p.at(x, y);
      ASSERT_TRUE(c == 7 || c == 4 || c == 0) << "(" << x << "," << y << ") is " << c;
    }
  }
  // "Esc" in the key colour, "- powrot" in the description colour; right-aligned at x = 367 with the
  // bottom on row 337: the 12 characters take columns 271..366, rows 329..336.
  const Box keys = colour_box(p, 4, 0, 325, 639, 341);
  const Box descriptions = colour_box(p, 0, 0, 325, 639, 341);
  ASSERT_FALSE(keys.empty());
  ASSERT_FALSE(descriptions.empty());
  // The bar's text is centred by its right edge: 12 * 8 = 96 pixels, (639 + 96) / 2 = 367 in whole
  // numbers, 367 - 96 = 271. "Esc" takes the first 24 columns, 271..294.
  EXPECT_GE(keys.x1, 271);
  EXPECT_LE(keys.x2, 271 + 24 - 1);
  // "Esc" and the blank after it take 4 * 8 = 32 pixels, so the description can't begin before
  // column 303.
  EXPECT_GE(descriptions.x1, 271 + 32);
  EXPECT_LE(descriptions.x2, 366);
  EXPECT_GE(std::min(keys.y1, descriptions.y1), 329);
  EXPECT_LE(std::max(keys.y2, descriptions.y2), 336);
  // Drawing the bar sets a viewport of its own; afterwards the full screen must be in force again,
  // or the caller's next drawing would be shifted and clipped.
  const platform::ViewportSettings view = platform::get_view_settings();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.right, 639);
  EXPECT_EQ(view.bottom, 349);
}

TEST_F(KeyBarsTest, EverySavedBarGoesAwayWithoutTrace) {
  // Variants 0 and 14 have no text, yet they still draw and save a bar, so they go through the
  // same checks as the others.
  for (int variant : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    SCOPED_TRACE(variant);
    begin_run();
    const Picture before = framebuffer_picture();
    const DrawingState state = drawing_state();
    graphics::graph_keys(variant, true);
    EXPECT_TRUE(graphics::graph_keys_saved());
    // Without this check a graph_keys that draws nothing would pass the comparison after hiding.
    EXPECT_FALSE(same_picture(before, framebuffer_picture())) << "the bar is drawn";
    graphics::hide_graph_keys();
    EXPECT_FALSE(graphics::graph_keys_saved());
    EXPECT_TRUE(same_picture(before, framebuffer_picture()));
    // The position is the one part of the state a bar doesn't give back, so it is overwritten with
    // the old values and same_state compares only text settings and colours.
    DrawingState after = drawing_state();
    after.x = state.x, after.y = state.y;  // the bar set the viewport, which moves the position
    EXPECT_TRUE(same_state(state, after));
    graphics::close_VPorts();
  }
}

TEST_F(KeyBarsTest, Variant5ClearsTheBarToColour0AndVariant7HasNoKeyColour) {
  begin_run();
  graphics::graph_keys(5, true);
  Picture p = framebuffer_picture();
  for (int y = 325; y <= 341; ++y)
    for (int x = 0; x <= 639; ++x) ASSERT_EQ(p.at(x, y), 0);
  // Variant 7 is drawn straight over variant 5 with no hide between them, so its bar must also
  // replace the black rows left there.
  graphics::graph_keys(7, true);
  p = framebuffer_picture();
  EXPECT_TRUE(colour_box(p, 4, 0, 325, 639, 341).empty()) << "the key line is a single blank";
  const Box text = colour_box(p, 0, 0, 325, 639, 341);
  // "Esc - koniec drukowania", 184 wide, right-aligned at (639 + 184) / 2 = 411.
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.x1, 411 - 184);
  EXPECT_LE(text.x2, 410);
}

TEST_F(KeyBarsTest, MonochromeBarIsWhiteWithBlackText) {
  begin_run("", true);
  graphics::graph_keys(2, true);
  const Picture p = framebuffer_picture();
  // The bar fill is 15 here and both text colours are 0, so keys and descriptions can't be told
  // apart by colour.
  for (int y = 325; y <= 341; ++y)
    for (int x = 0; x <= 639; ++x) ASSERT_TRUE(p.at(x, y) == 15 || p.at(x, y) == 0) << x << "," << y;
  // A bar with no text at all would pass the loop above; this makes sure some black pixels were
  // drawn.
  EXPECT_FALSE(colour_box(p, 0, 0, 325, 639, 341).empty());
}

TEST_F(KeyBarsTest, UnsavedBarIsNotRememberedAndANewBarReplacesTheOld) {
  begin_run();
  const Picture before = framebuffer_picture();
  graphics::graph_keys(3, false);
  const Picture drawn = framebuffer_picture();
  EXPECT_FALSE(graphics::graph_keys_saved());
  graphics::hide_graph_keys();
  EXPECT_TRUE(same_picture(drawn, framebuffer_picture())) << "hide does nothing for an unsaved bar";
  graphics::close_VPorts();

  begin_run();
  // Three saved bars are followed by one hide. If a new bar saved the pixels of the old one
  // instead of the picture below, hiding variant 6 would bring variant 3 back.
  graphics::graph_keys(1, true);
  graphics::graph_keys(3, true);
  graphics::graph_keys(6, true);
  graphics::hide_graph_keys();
  // The picture dates from the first run, so this comparison also relies on draw_noise giving the
  // same pixels in every run.
  EXPECT_TRUE(same_picture(before, framebuffer_picture())) << "bars never pile up";
}

TEST_F(KeyBarsTest, MessageBoxOn640x350CoversItsRectangleAndWaitsForEsc) {
  begin_run("snap:box Esc");
  const Picture before = framebuffer_picture();
  const DrawingState state = drawing_state();
  // The call returns only after Esc, so the box can't be examined from here while it is up; the
  // script's snap step writes it to box.png first. The 19 characters are 152 wide, which puts the
  // left edge at 607 - 24 - 152 = 431 and the top at 262 - 24 = 238.
  graphics::graph_message(" AWARIA DRUKARKI ? ");
  testsupport::Picture shot;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/box.png", shot, error)) << error;
  ASSERT_EQ(shot.height, 350);
  auto at = [&](int x, int y) { return static_cast<int>(shot.at(x, y)); };
  // The box (431, 238)-(631, 278) in the fill colour; the screen around it untouched.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{431, 238}, {631, 238}, {431, 278}, {631, 278}, {500, 240}})
    EXPECT_EQ(at(x, y), 4) << x << "," << y;
  // Each point lies one pixel outside an edge, so together with the corners above they fix the
  // box's size exactly.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{430, 260}, {632, 260}, {500, 237}, {500, 279}})
    EXPECT_EQ(at(x, y), before.at(x, y)) << x << "," << y;
  // The thick frame (439, 246)-(623, 270): three pixels wide on each side.
  for (int d = -1; d <= 1; ++d) {
    EXPECT_EQ(at(439 + d, 258), 15);
    EXPECT_EQ(at(623 + d, 258), 15);
    EXPECT_EQ(at(450, 246 + d), 15);
    EXPECT_EQ(at(450, 270 + d), 15);
  }
  // Two pixels from the frame's centre line the fill must show again, on both sides, so the frame
  // is three wide and no more.
  EXPECT_EQ(at(437, 258), 4);
  EXPECT_EQ(at(441, 258), 4);
  EXPECT_EQ(at(450, 244), 4);
  EXPECT_EQ(at(450, 248), 4);
  // The message, right-aligned at x = 607 with its bottom on row 262: 152 wide, rows 254..261.
  int text_pixels = 0;
  // The scanned area lies wholly inside the frame, which ends at column 440 and row 247, so a
  // pixel of colour 15 found here can only be text.
  for (int y = 249; y <= 267; ++y)
    for (int x = 442; x <= 620; ++x) {
      if (at(x, y) != 15) continue;
      ++text_pixels;
      EXPECT_TRUE(x >= 607 - 152 && x < 607 && y >= 254 && y <= 261) << x << "," << y;
    }
  // The loop checks only pixels it finds, so an empty box would pass without this count.
  EXPECT_GT(text_pixels, 100);
  // The bar of variant 1 under it.
  EXPECT_EQ(at(0, 325), 7);
  EXPECT_EQ(at(639, 341), 7);

  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
  // Unlike the test of the bars, this one compares the position too: it must be back at (123, 45).
  EXPECT_TRUE(same_state(state, drawing_state()));
  EXPECT_EQ(textui::last_key(), '.');
  EXPECT_FALSE(graphics::graph_message_saved());
  EXPECT_FALSE(graphics::graph_keys_saved());
  const platform::ViewportSettings view = platform::get_view_settings();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.right, 639);
  // Fill settings are not part of what is put back: the box's solid fill in colour 4 remains. The
  // line style is back at normal width although the frame was drawn thick.
  EXPECT_EQ(platform::get_fill_settings().colour, 4);
  EXPECT_EQ(platform::get_fill_settings().pattern, platform::solid_fill);
  EXPECT_EQ(platform::get_line_settings().style, platform::solid_line);
  EXPECT_EQ(platform::get_line_settings().thickness, platform::norm_width);
}

TEST_F(KeyBarsTest, MessageBoxIgnoresOtherKeysWithATonePerKey) {
  begin_run("x snap:still F1 Enter Esc");
  const Picture before = framebuffer_picture();
  graphics::graph_message(" AWARIA DRUKARKI ? ");
  testsupport::Picture shot;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/still.png", shot, error)) << error;
  EXPECT_EQ(shot.at(431, 238), 4) << "the box is still up after a key that is not Esc";
  int tones = 0;
  // The comparison adds 1 for each tone of 782 Hz. The four keys x, F1, Enter and Esc give 4, so
  // Esc sounds as well; the snap step is no key.
  for (const testsupport::SoundEvent& e : testsupport::sound_events()) tones += e.hz == 782;
  EXPECT_EQ(tones, 4) << testsupport::to_string(testsupport::sound_events());
  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
  EXPECT_EQ(textui::last_key(), '.');
}

TEST_F(KeyBarsTest, DoubleSizeMessageBoxGrowsWithTheText) {
  begin_run("snap:box Esc");
  // This follows begin_run so that its scheme is the one in force when the box opens; mode 2 in
  // colour selects size 2. Text and vertical margins double, while the side margin stays at 24 and
  // the right edge at 631.
  graphics::init_graph_keys(639, 349, false, 2);  // size 2 messages
  const Picture before = framebuffer_picture();
  graphics::graph_message(" AWARIA DRUKARKI ? ");
  testsupport::Picture shot;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/box.png", shot, error)) << error;
  // w = 19 * 16 = 304, th = 16: (607 - 24 - 304, 262 - 48)-(607 + 24, 262 + 32) = (279, 214)-(631, 294).
  for (auto [x, y] : std::vector<std::pair<int, int>>{{279, 214}, {631, 214}, {279, 294}, {631, 294}})
    EXPECT_EQ(shot.at(x, y), 4) << x << "," << y;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{278, 250}, {632, 250}, {400, 213}, {400, 295}})
    EXPECT_EQ(shot.at(x, y), before.at(x, y)) << x << "," << y;
  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
}

TEST_F(KeyBarsTest, MessageTooWideForTheScreenLosesItsEndAndStaysOnTheScreen) {
  begin_run("snap:box Esc");
  // 90 characters would be 720 pixels wide, more than the screen, and would put the left edge at
  // 607 - 24 - 720 = -137.
  const std::string long_message(90, 'W');
  const Picture before = framebuffer_picture();
  graphics::graph_message(long_message);
  testsupport::Picture shot;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/box.png", shot, error)) << error;
  // (607 - 24) / 8 = 72 characters fit: the box starts at x = 607 - 24 - 576 = 7.
  EXPECT_EQ(shot.at(7, 240), 4);
  EXPECT_EQ(shot.at(6, 240), before.at(6, 240));
  EXPECT_TRUE(same_picture(before, framebuffer_picture()));
}

}  // namespace
