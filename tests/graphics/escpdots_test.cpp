// The printed dots of an ESC/P stream: the program's own print of the screen, and streams made by hand.
#include "platform/escpdots.h"

#include <gtest/gtest.h>
#include <string>

#include "graphics/vports.h"
#include "platform/graph.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using gtest_graphics::GraphicsTest;

// The context must point to the std::string that gathers the stream, and that string has to
// outlive the TextFile writing to it. Returning 0 reports each write as accepted.
int collect(void* context, const uint8_t* data, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
  return 0;
}

platform::PrintedDots dots_of(const std::string& stream) {
  return platform::escp_dots(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
}

class EscpDotsTest : public GraphicsTest {};

// The screen printed turned (mode 0): band k of eight needles is screen columns 639 - 8k down to 632 - 8k,
// each byte one screen row; the print margin of 12 blanks stands before every band.
TEST_F(EscpDotsTest, TheTurnedPrintOfTheScreenPutsEveryPixelOnPaper) {
  begin_vports();
  graphics::ViewportRec* vp = nullptr;
  graphics::open_full_viewport(vp, 0, "", "");
  gtest_graphics::draw_noise();
  platform::put_pixel(639, 0, 14);  // the first dot of the first band
  platform::put_pixel(0, 349, 14);  // the last dot of the last band
  graphics::activate_top();
  std::string stream;
  graphics::TextFile f = graphics::make_text_file(collect, &stream);
  graphics::hardcopy(f, 0);
  const platform::PrintedDots paper = dots_of(stream);
  // A blank is a tenth of an inch and a paper column a sixtieth, so each blank takes 6 columns and
  // the margin 72.
  const int margin = 12 * 6;
  ASSERT_EQ(paper.width, margin + 350) << "the zeros after each image are no image";
  ASSERT_EQ(paper.height, 80 * 8) << "80 bands of eight needles, meeting";
  int differing = 0;
  for (int row = 0; row < paper.height; ++row)
    for (int x = 0; x < paper.width; ++x) {
      // This test also keeps get_pixel() below within the screen. Paper (72,0) is pixel (639,0)
      // and paper (421,639) is pixel (0,349).
      const bool on_screen = row < 640 && x >= margin && x < margin + 350;
      const bool want = on_screen && platform::get_pixel(639 - row, x - margin) != 0;
      // The count goes up only on a mismatch, because && skips it otherwise. The first five are
      // reported one by one, the rest only in the total.
      if ((paper.dots[static_cast<size_t>(row) * paper.width + x] != 0) != want && differing++ < 5)
        ADD_FAILURE() << "paper dot (" << x << "," << row << ") should be " << want;
    }
  EXPECT_EQ(differing, 0);
  graphics::close_VPorts();
}

TEST(EscpDots, HeadMovesLineSpacingAndDensities) {
  struct Case {
    const char* what;
    std::string stream;
    int width, height;
    std::vector<std::pair<int, int>> dots;  // (x, row) of every dot
  };
  // ESC is a string of its own because in a literal "\x1B3" the digit 3 would be read as part of
  // the hex escape.
  const std::string esc = "\x1B";
  // The image headers hold zero bytes, so they are built with an explicit length of 3: density,
  // then the column count, low byte first. "\x01\x04\0" announces four columns at density 1, which
  // share two sixtieths. The cut-off image announces five columns and sends one, yet the paper
  // stays five wide.
  const std::vector<Case> cases{
      {"one column, top needle and bottom needle",
       esc + "*" + std::string("\0\x01\0", 3) + "\x81",
       1,
       8,
       {{0, 0}, {0, 7}}},
      {"a blank moves the head a tenth of an inch",
       " " + esc + "*" + std::string("\0\x01\0", 3) + "\x80",
       7,
       8,
       {{6, 0}}},
      {"the default spacing is a sixth of an inch (12 needles)",
       esc + "*" + std::string("\0\x01\0", 3) + "\x80\r\n" + esc + "*" + std::string("\0\x01\0", 3) + "\x80",
       1,
       20,
       {{0, 0}, {0, 12}}},
      {"ESC 3 24 makes the bands meet",
       esc + "3\x18" + esc + "*" + std::string("\0\x01\0", 3) + "\x01\r\n" + esc + "*" + std::string("\0\x01\0", 3) +
           "\x80",
       1,
       16,
       {{0, 7}, {0, 8}}},
      {"double density puts two columns on each sixtieth",
       esc + "*" + std::string("\x01\x04\0", 3) + "\x80\x80\x80\x80",
       2,
       8,
       {{0, 0}, {1, 0}}},
      {"a cut-off image leaves what came",
       esc + "*" + std::string("\0\x05\0", 3) + "\xFF",
       5,
       8,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::PrintedDots paper = dots_of(c.stream);
    EXPECT_EQ(paper.width, c.width);
    EXPECT_EQ(paper.height, c.height);
    // The size comes from the paper received, not from the case, and dots outside it are skipped.
    // A wrong size, which the checks above report without stopping, thus cannot cause a write past
    // the end.
    std::vector<uint8_t> want(static_cast<size_t>(paper.width) * paper.height, 0);
    for (const auto& [x, row] : c.dots)
      if (x < paper.width && row < paper.height) want[static_cast<size_t>(row) * paper.width + x] = 1;
    // Comparing whole vectors also catches stray dots, and requires every printed dot to be stored
    // as exactly 1.
    EXPECT_EQ(paper.dots, want);
  }
}

}  // namespace
