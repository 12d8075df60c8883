// Tests of the viewports: rectangles and borders, titles and footers, drawing state, tiling and stacking with saved
// images, world coordinates.
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "graphics/real48.h"
#include "graphics/vports.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using graphics::ViewportRec;
using gtest_graphics::GraphicsTest;

class ViewportsTest : public GraphicsTest {};

// The image of a screen rectangle as the surface takes it.
std::vector<uint8_t> image_of(int x1, int y1, int x2, int y2) {
  // The coordinates of get_image are relative to the viewport in force, so the whole screen is set
  // first to make them screen coordinates. That setting stays in force afterwards: a caller that
  // goes on drawing must set its own viewport again.
  platform::set_viewport(0, 0, platform::get_max_x(), platform::get_max_y(), true);
  std::vector<uint8_t> image(platform::image_size(x1, y1, x2, y2));
  platform::get_image(x1, y1, x2, y2, image.data());
  return image;
}

// A null block counts as different, and the sizes are compared before the bytes, so memcmp does
// not read past the end of either buffer.
bool same_bytes(const void* block, unsigned size, const std::vector<uint8_t>& expected) {
  return block && size == expected.size() && std::memcmp(block, expected.data(), expected.size()) == 0;
}

TEST_F(ViewportsTest, FullScreenViewportOfTheRunCoversTheScreenAndSavesNothing) {
  begin_vports();
  ViewportRec* vp = nullptr;
  // The first viewport decides the manner of the run: opened over the full screen it turns
  // stacking on and tiling off, and the viewport counts as temporary. There is nothing of value
  // under it, so it holds no images.
  graphics::open_full_viewport(vp, 0, "", "");
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp, graphics::top_viewport());
  EXPECT_EQ(vp, graphics::first_viewport());
  EXPECT_EQ(vp->left, 0);
  EXPECT_EQ(vp->top, 0);
  EXPECT_EQ(vp->right, 639);
  EXPECT_EQ(vp->bottom, 349);
  EXPECT_EQ(vp->outer_left, 0);
  EXPECT_EQ(vp->outer_right, 639);
  EXPECT_EQ(vp->outer_top, 0);
  EXPECT_EQ(vp->outer_bottom, 349);
  EXPECT_EQ(vp->width_less_1, 639);
  EXPECT_EQ(vp->height_less_1, 349);
  // The split is height_less_1 halved and rounded down: 349 / 2 = 174. The upper half is rows 0 to
  // 174 and the lower half rows 175 to 349, 175 rows each.
  EXPECT_EQ(vp->split_row, 174);
  // The sizes are filled in even though no image is held, so a size above zero does not mean that
  // there is a buffer; the pointers tell that.
  EXPECT_EQ(vp->upper_size, platform::image_size(0, 0, 639, 174));
  EXPECT_EQ(vp->lower_size, platform::image_size(0, 175, 639, 349));
  EXPECT_EQ(vp->upper_image, nullptr);
  EXPECT_EQ(vp->lower_image, nullptr);
  EXPECT_FALSE(graphics::holds_images(*vp));
  EXPECT_TRUE(vp->temporary);
  EXPECT_TRUE(graphics::stacking());
  EXPECT_FALSE(graphics::tiling_allowed());
  EXPECT_TRUE(graphics::viewport_open());
  EXPECT_EQ(platform::get_x(), 0);
  // The drawing position starts in the bottom left corner of the drawing area, and the record
  // holds the same position as the surface.
  EXPECT_EQ(platform::get_y(), 349);
  EXPECT_EQ(vp->cp_x, 0);
  EXPECT_EQ(vp->cp_y, 349);
  EXPECT_EQ(graphics::to_long_double(vp->xmin), 0.0L);
  // Until set_scale is called, the world coordinates run from 0 to 100 in both directions.
  EXPECT_EQ(graphics::to_long_double(vp->xmax), 100.0L);
  EXPECT_EQ(graphics::to_long_double(vp->ymin), 0.0L);
  EXPECT_EQ(graphics::to_long_double(vp->ymax), 100.0L);
  const platform::ViewportSettings view = platform::get_view_settings();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.right, 639);
  EXPECT_EQ(view.bottom, 349);
  EXPECT_TRUE(view.clip);
}

TEST_F(ViewportsTest, SetScaleOn640By350GivesTheScalesInFortyBitPrecision) {
  begin_vports();
  ViewportRec* vp = nullptr;
  graphics::open_full_viewport(vp, 0, "", "");
  graphics::set_scale(0.0L, 0.0L, 100.0L, 100.0L);
  const long double sx = graphics::to_long_double(vp->sx);
  // The expected value goes through the same rounding to 48 bits. A comparison with 6.4L would
  // fail, since 640 / 100 has no finite binary form and the record keeps just 40 bits of it.
  EXPECT_EQ(sx, graphics::to_long_double(graphics::real48(6.4L)));
  EXPECT_NE(sx, 6.4L) << "6.4 has no exact 48-bit form";
  // At 6.4 neighbouring 48-bit values are 2^-37 apart, about 7.3e-12, so the error of rounding, at
  // most half of that, stays within 1e-11.
  EXPECT_NEAR(static_cast<double>(sx), 6.4, 1e-11);
  EXPECT_EQ(graphics::to_long_double(vp->ox), 0.0L);
  // 350 rows over 100 units give 3.5 rows a unit. The sign is negative because world y grows
  // upwards and rows grow downwards: y = 100 falls on row 350 - 350 = 0.
  EXPECT_EQ(graphics::to_long_double(vp->sy), -3.5L);
  EXPECT_EQ(graphics::to_long_double(vp->oy), 350.0L);
  EXPECT_EQ(graphics::to_long_double(vp->s), 3.5L) << "dx is not below dy: s is -sy";
  EXPECT_EQ(graphics::to_long_double(vp->world_x), 0.0L);
  EXPECT_EQ(graphics::to_long_double(vp->world_y), 0.0L);
  EXPECT_EQ(graphics::to_long_double(vp->world_zero), 0.0L);
  EXPECT_TRUE(vp->world_flag);
}

TEST_F(ViewportsTest, SetScaleTakesTheCommonScaleFromTheNarrowerRange) {
  struct Case {
    long double xmin, ymin, xmax, ymax;
    long double sx, ox, sy, oy, s;
  };
  // A 200x100 drawing area at (100, 100).
  const std::vector<Case> cases{
      {0, 0, 10, 20, 20, 0, -5, 100, 20},      // dx < dy: s = sx
      {-1, -1, 1, 1, 100, 100, -50, 50, 50},   // dx = dy: s = -sy
      {2, 5, 6, 6, 50, -100, -100, 600, 100},  // dx > dy: s = -sy
  };
  for (const Case& c : cases) {
    begin_vports();
    ViewportRec* vp = nullptr;
    // The arguments are x, y, width and height, not two corners: the area ends at column 299 and
    // row 199.
    graphics::open_viewport(vp, 100, 100, 200, 100, 0, "", "");
    graphics::set_scale(c.xmin, c.ymin, c.xmax, c.ymax);
    EXPECT_EQ(graphics::to_long_double(vp->sx), c.sx);
    EXPECT_EQ(graphics::to_long_double(vp->ox), c.ox);
    EXPECT_EQ(graphics::to_long_double(vp->sy), c.sy);
    EXPECT_EQ(graphics::to_long_double(vp->oy), c.oy);
    EXPECT_EQ(graphics::to_long_double(vp->s), c.s);
    EXPECT_EQ(platform::get_x(), 0);
    // The position is relative to the drawing area: 99 is the last of its 100 rows, not a row of
    // the screen.
    EXPECT_EQ(platform::get_y(), 99);
    // Each case starts VPorts anew, and a second start without this close would end the program
    // with message 6.
    graphics::close_VPorts();
  }
}

TEST_F(ViewportsTest, BorderTitleAndFooterShrinkTheDrawingArea) {
  struct Case {
    const char* name;
    int border;
    const char* title;
    const char* footer;
    int left, top, right, bottom;
  };
  // Outer rectangle (50, 40)-(249, 189).
  const std::vector<Case> cases{
      {"nothing", 0, "", "", 50, 40, 249, 189},
      {"border 1", 1, "", "", 51, 41, 248, 188},
      {"border 7", 7, "", "", 57, 47, 242, 182},
      {"title", 0, "Tytul", "", 50, 53, 249, 189},
      {"footer", 0, "", "Stopka", 50, 40, 249, 176},
      {"title and footer", 0, "Tytul", "Stopka", 50, 53, 249, 176},
      {"border 2, title and footer", 2, "T", "F", 52, 55, 247, 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_vports();
    ViewportRec* vp = nullptr;
    graphics::open_viewport(vp, 50, 40, 200, 150, c.border, c.title, c.footer);
    EXPECT_EQ(vp->left, c.left);
    EXPECT_EQ(vp->top, c.top);
    EXPECT_EQ(vp->right, c.right);
    EXPECT_EQ(vp->bottom, c.bottom);
    // The starting position is counted from the top of the shrunken area, not of the outer
    // rectangle: with border 2, title and footer it is 174 - 55 = 119.
    EXPECT_EQ(vp->cp_y, c.bottom - c.top);
    const platform::ViewportSettings view = platform::get_view_settings();
    EXPECT_EQ(view.left, c.left);
    EXPECT_EQ(view.top, c.top);
    EXPECT_EQ(view.right, c.right);
    EXPECT_EQ(view.bottom, c.bottom);
    graphics::close_VPorts();
  }
}

TEST_F(ViewportsTest, TheSmallestViewportsAndTheScreenEdgesAreAccepted) {
  struct Case {
    int x, y, w, h;
  };
  // 20 pixels is the least width and height. The second and third rectangles end exactly on the
  // last column, 639: 620 + 20 - 1 and 619 + 21 - 1. The second also ends on the last row, 349.
  for (const Case c : {Case{0, 0, 20, 20}, Case{620, 330, 20, 20}, Case{638 - 19, 0, 21, 20}, Case{0, 0, 640, 350}}) {
    begin_vports();
    ViewportRec* vp = nullptr;
    graphics::open_viewport(vp, c.x, c.y, c.w, c.h, 0, "", "");
    EXPECT_EQ(vp->outer_right, c.x + c.w - 1);
    EXPECT_EQ(vp->outer_bottom, c.y + c.h - 1);
    graphics::close_VPorts();
  }
}

TEST_F(ViewportsTest, HalvesJustUnder64KBAreAcceptedOnThe480RowScreen) {
  // Plain begin() is used here, because begin_vports() would start the 350-row screen and VPorts
  // cannot be started twice.
  begin();
  graphics::init_VPorts(9, 2, "/");  // 640x480: 320 bytes a row of the full width
  ViewportRec* vp = nullptr;
  graphics::open_viewport(vp, 0, 0, 640, 408, 0, "", "");  // two halves of 204 rows (one more gives message 7)
  EXPECT_EQ(vp->split_row, 203);
  // Each half takes 6 bytes beside its rows: 6 + 320 * 204 = 65286, still below 65536. A height of
  // 409 would make the upper half 205 rows, or 65606 bytes.
  EXPECT_EQ(vp->upper_size, 6 + 320 * 204);
  EXPECT_EQ(vp->lower_size, 6 + 320 * 204);
}

TEST_F(ViewportsTest, OpeningClearsTheOuterRectangleAndDrawsBorderTitleAndFooterInTheirColours) {
  begin_vports();
  // Background, frame, title and footer all differ, so a pixel's colour tells which step drew it.
  graphics::set_vports_colours(graphics::VPortsColours{1, 15, 14, 13, 12, 11});
  // Noise beforehand makes the clearing visible; on an empty screen a skipped clear could pass
  // unnoticed.
  gtest_graphics::draw_noise();
  ViewportRec* vp = nullptr;
  graphics::open_viewport(vp, 100, 100, 200, 100, 2, "T", "F");
  const gtest_graphics::Picture p = gtest_graphics::framebuffer_picture();
  // The first viewport clears the device (in the background then in force, 0) and its own rectangle
  // in the library's background; the frame is two rectangles.
  EXPECT_EQ(p.at(99, 150), 0);
  EXPECT_EQ(p.at(100, 150), 14);
  EXPECT_EQ(p.at(101, 150), 14);
  EXPECT_EQ(p.at(102, 150), 1) << "inside the border: cleared to the background";
  EXPECT_EQ(p.at(299, 199), 14);
  EXPECT_EQ(p.at(298, 198), 14);
  // The title rule on row 12 of the area inside the border, the footer rule 12 rows above its bottom.
  EXPECT_EQ(p.at(150, 102 + 12), 14);
  // With border 2 the inner area is rows 102 to 197. The rules lie on rows 114 and 185, and the
  // rows next to them on the text side, 113 and 186, must be plain background at this column.
  EXPECT_EQ(p.at(150, 102 + 11), 1);
  EXPECT_EQ(p.at(150, 197 - 12), 14);
  EXPECT_EQ(p.at(150, 197 - 11), 1);
  // Counting pixels of the title and footer colours shows that the texts were drawn without tying
  // the test to the shapes or places of the letters.
  int title_pixels = 0, footer_pixels = 0;
  for (int y = 100; y < 200; ++y)
    for (int x = 100; x < 300; ++x) {
      title_pixels += p.at(x, y) == 13;
      footer_pixels += p.at(x, y) == 12;
    }
  EXPECT_GT(title_pixels, 0);
  EXPECT_GT(footer_pixels, 0);
}

TEST_F(ViewportsTest, NewViewportTakesTheDrawingStateInForceNotTheBorderColours) {
  begin_vports();
  graphics::set_vports_colours(graphics::VPortsColours{2, 11, 14, 13, 12, 10});
  ViewportRec* first = nullptr;
  // Border, title and footer are all asked for, so their drawing uses the colours 14, 13 and 12
  // and has a chance to leave them in force. The checks below show that it does not.
  graphics::open_viewport(first, 0, 0, 100, 100, 3, "A", "B");
  // The first viewport: the surface's defaults with the library's background and foreground.
  EXPECT_EQ(platform::get_bk_color(), 2);
  EXPECT_EQ(platform::get_color(), 11);
  EXPECT_EQ(platform::get_line_settings().style, platform::solid_line);
  EXPECT_EQ(platform::get_text_settings().horiz, platform::left_text);
  EXPECT_EQ(platform::get_text_settings().vert, platform::top_text);
  EXPECT_EQ(platform::get_fill_settings().colour, 15);

  // Every setting is moved away from its default, so the second viewport can show these values
  // only by taking them over from the surface.
  platform::set_color(5);
  platform::set_bk_color(6);
  platform::set_line_style(platform::dotted_line, 0, platform::thick_width);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 2);
  platform::set_text_justify(platform::right_text, platform::bottom_text);
  platform::set_fill_style(platform::empty_fill, 9);
  platform::move_to(17, 23);
  ViewportRec* second = nullptr;
  graphics::open_viewport(second, 200, 0, 100, 100, 3, "C", "D");
  EXPECT_EQ(platform::get_color(), 5);
  EXPECT_EQ(platform::get_bk_color(), 6);
  EXPECT_EQ(platform::get_line_settings().style, platform::dotted_line);
  EXPECT_EQ(platform::get_line_settings().thickness, platform::thick_width);
  EXPECT_EQ(platform::get_text_settings().char_size, 2);
  EXPECT_EQ(platform::get_text_settings().horiz, platform::right_text);
  EXPECT_EQ(platform::get_text_settings().vert, platform::bottom_text);
  EXPECT_EQ(platform::get_fill_settings().pattern, platform::empty_fill);
  EXPECT_EQ(platform::get_fill_settings().colour, 9);
  // The first viewport keeps the position it had when the second opened.
  EXPECT_EQ(first->cp_x, 17);
  EXPECT_EQ(first->cp_y, 23);
  EXPECT_EQ(first->colour, 5);
}

TEST_F(ViewportsTest, TilingSavesTheContentsOfCoveredViewportsAlongTheChainOfOverlaps) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 4>> before;  // x, y, width, height of the viewports opened first
    std::array<int, 4> last;                 // the viewport opened last
    std::vector<bool> saved;                 // for each viewport before: its contents saved afterwards
  };
  // Rectangles include their last pixel: a viewport at 0 of width 100 ends at column 99, so one
  // starting at 99 overlaps it and one starting at 100 does not. In the chain case the last covers
  // columns 0 to 49 and meets only the first; the third starts at 80 and meets the first in
  // columns 80 to 99, so it is saved too.
  const std::vector<Case> cases{
      {"apart", {{0, 0, 100, 100}}, {200, 0, 100, 100}, {false}},
      {"overlapping", {{0, 0, 100, 100}}, {50, 50, 100, 100}, {true}},
      {"sharing the last column", {{0, 0, 100, 100}}, {99, 0, 100, 100}, {true}},
      {"side by side", {{0, 0, 100, 100}}, {100, 0, 100, 100}, {false}},
      {"sharing the last row", {{0, 0, 100, 100}}, {0, 99, 100, 100}, {true}},
      {"one below the other", {{0, 0, 100, 100}}, {0, 100, 100, 100}, {false}},
      {"only the covered one of two", {{0, 0, 100, 100}, {300, 0, 100, 100}}, {350, 50, 100, 100}, {false, true}},
      // The last covers only the first; the third lies over the first, so the chain reaches it.
      {"chain to a later viewport",
       {{0, 0, 100, 100}, {250, 0, 100, 100}, {80, 0, 100, 100}},
       {0, 50, 50, 100},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_vports();
    std::vector<ViewportRec*> vps;
    for (const auto& r : c.before) {
      ViewportRec* vp = nullptr;
      graphics::open_viewport(vp, r[0], r[1], r[2], r[3], 0, "", "");
      // Another colour for each viewport (3, 4, 5) keeps their images apart, so one saved in place
      // of another would be noticed.
      platform::set_color(static_cast<int>(vps.size()) + 3);
      platform::line(0, 0, r[2] - 1, r[3] - 1);  // something of its own in each
      vps.push_back(vp);
    }
    std::vector<std::vector<uint8_t>> upper, lower;
    std::vector<bool> saved_already;
    for (ViewportRec* vp : vps) {
      // The images must be taken before the last viewport opens and draws over them. The lower
      // half starts one row after the split, so the halves neither overlap nor leave a gap.
      upper.push_back(image_of(vp->outer_left, vp->outer_top, vp->outer_right, vp->outer_top + vp->split_row));
      lower.push_back(image_of(vp->outer_left, vp->outer_top + vp->split_row + 1, vp->outer_right, vp->outer_bottom));
      // In the chain case the first viewport was already saved when the third opened. The image
      // just taken of it contains pixels of the third and does not match what was saved earlier.
      saved_already.push_back(vp->contents_saved);
    }
    ViewportRec* last = nullptr;
    graphics::open_viewport(last, c.last[0], c.last[1], c.last[2], c.last[3], 0, "", "");
    EXPECT_FALSE(last->temporary);
    // The newest viewport lies on top with nothing over it, so there is no reason to save it.
    EXPECT_FALSE(last->contents_saved);
    EXPECT_EQ(last->upper_image, nullptr);
    for (size_t i = 0; i < vps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(vps[i]->contents_saved, c.saved[i]);
      // The flag and the buffers must agree: when tiling, a viewport holds images exactly when its
      // contents are saved.
      EXPECT_EQ(graphics::holds_images(*vps[i]), c.saved[i]);
      if (!c.saved[i] || saved_already[i]) continue;  // a viewport is saved at most once
      EXPECT_TRUE(same_bytes(vps[i]->upper_image, vps[i]->upper_size, upper[i]));
      EXPECT_TRUE(same_bytes(vps[i]->lower_image, vps[i]->lower_size, lower[i]));
    }
    graphics::close_VPorts();
  }
}

TEST_F(ViewportsTest, StackingSavesTheScreenUnderEveryViewportButTheFirst) {
  begin_vports();
  ViewportRec* full = nullptr;
  // Opening the full screen first is what puts the run into stacking, so the second viewport saves
  // what it covers instead of the covered viewport being saved.
  graphics::open_full_viewport(full, 0, "", "");
  gtest_graphics::draw_noise();
  // Taken after the noise and before the opening, because this is the picture the buffers must
  // hold, without the new viewport's border. 101 rows split at 100 / 2 = 50, giving 51 rows above
  // and 50 below.
  const auto upper = image_of(100, 50, 299, 100);   // rows 0..50 of the viewport
  const auto lower = image_of(100, 101, 299, 150);  // rows 51..100
  ViewportRec* vp = nullptr;
  graphics::open_viewport(vp, 100, 50, 200, 101, 1, "", "");
  EXPECT_TRUE(vp->temporary);
  EXPECT_FALSE(vp->contents_saved) << "its buffers hold what lies under it, not its contents";
  EXPECT_TRUE(graphics::holds_images(*vp));
  EXPECT_EQ(vp->split_row, 50);
  EXPECT_TRUE(same_bytes(vp->upper_image, vp->upper_size, upper));
  EXPECT_TRUE(same_bytes(vp->lower_image, vp->lower_size, lower));
  // Under stacking the covered viewport itself is left unmarked; the one above it carries the
  // image.
  EXPECT_FALSE(full->contents_saved);
  EXPECT_EQ(graphics::viewport_count(), 2);
}

TEST_F(ViewportsTest, CloseAllFreesEveryViewportAndResetsTheScreenWithoutPuttingAnythingBack) {
  begin_vports();
  graphics::set_vports_colours(graphics::VPortsColours{3, 12, 15, 15, 12, 14});
  ViewportRec* vp = nullptr;
  graphics::open_full_viewport(vp, 0, "", "");
  graphics::open_viewport(vp, 10, 10, 100, 100, 0, "", "");
  platform::set_color(9);
  platform::line(0, 0, 50, 50);
  // Two stacked viewports are open here, the upper one holding an image. Closing them all clears
  // the screen to background 3 rather than putting that image back.
  graphics::close_all_viewports();
  EXPECT_EQ(graphics::first_viewport(), nullptr);
  EXPECT_EQ(graphics::top_viewport(), nullptr);
  EXPECT_FALSE(graphics::viewport_open());
  EXPECT_FALSE(graphics::stacking());
  // The next viewport can choose between tiling and stacking again.
  EXPECT_TRUE(graphics::tiling_allowed());
  const gtest_graphics::Picture p = gtest_graphics::framebuffer_picture();
  // Every 997th pixel is enough: 997 is prime, so the samples do not stay in one column.
  for (int i = 0; i < static_cast<int>(p.pixels.size()); i += 997) ASSERT_EQ(p.pixels[i], 3) << i;
  EXPECT_EQ(platform::get_color(), 12);
  EXPECT_EQ(platform::get_bk_color(), 3);
  // Called for its side effect: the hook counts afresh what VPorts holds, and memory_figures then
  // gives that count. Zero proves that records and images were all freed.
  graphics::vports_heap_error(1);
  EXPECT_EQ(graphics::memory_figures().heap_used, 0u);
}

TEST_F(ViewportsTest, ActivateTopGivesBackTheSavedStateAndDropsSavedContents) {
  begin_vports();
  ViewportRec* a = nullptr;
  graphics::open_viewport(a, 0, 0, 100, 100, 0, "", "");
  ViewportRec* b = nullptr;
  // This overlaps the first in columns and rows 50 to 99, so the contents of the first are saved.
  graphics::open_viewport(b, 50, 50, 100, 100, 0, "", "");
  ASSERT_TRUE(a->contents_saved);
  // Viewport, colour and position are all disturbed on the surface, so the values below can come
  // only from the record of the top viewport.
  platform::set_viewport(0, 0, 639, 349, true);
  platform::set_color(7);
  platform::move_to(3, 4);
  graphics::activate_top();
  const platform::ViewportSettings view = platform::get_view_settings();
  EXPECT_EQ(view.left, 50);
  EXPECT_EQ(view.top, 50);
  EXPECT_EQ(platform::get_color(), b->colour);
  EXPECT_EQ(platform::get_x(), 0);
  // The position is the one the viewport had on opening, the bottom left of its 100 rows, and not
  // the 3, 4 set just above.
  EXPECT_EQ(platform::get_y(), 99);
  EXPECT_TRUE(a->contents_saved) << "only the top viewport's saved contents are dropped";
}

}  // namespace
