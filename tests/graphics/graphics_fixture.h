// Shared fixture of the graphics toolkit's tests: a headless display with the toolkits started, screen pictures,
// message checks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/keybars.h"
#include "graphics/startup.h"
#include "graphics/vports.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "solver/startup.h"
#include "tests/support/headless_run.h"
#include "textui/exits.h"
#include "textui/keys.h"
#include "textui/settings.h"
#include "twindows/twindows.h"

namespace gtest_graphics {

// A copy of the framebuffer: get_max_y()+1 rows of 640 colour numbers.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Picture framebuffer_picture() {
  Picture p;
  p.width = platform::max_width;
  p.height = platform::get_max_y() + 1;
  const uint8_t* fb = platform::framebuffer();
  p.pixels.assign(fb, fb + static_cast<size_t>(p.width) * p.height);
  return p;
}

// Success when both pictures are equal; otherwise the first differing pixels.
inline ::testing::AssertionResult same_picture(const Picture& expected, const Picture& actual, int max_report = 6) {
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  int reported = 0;
  long differing = 0;
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (expected.at(x, y) == actual.at(x, y)) continue;
      ++differing;
      if (reported++ < max_report)
        failure << "(" << x << "," << y << ") is " << int(actual.at(x, y)) << ", expected " << int(expected.at(x, y))
                << "; ";
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return failure << differing << " pixels differ";
}

// A picture of every colour in a pattern no two rows or columns of which repeat: a pixel put in the
// wrong place shows.
inline void draw_noise(uint32_t start = 12345) {
  platform::set_viewport(0, 0, platform::get_max_x(), platform::get_max_y(), true);
  uint32_t r = start;
  for (int y = 0; y <= platform::get_max_y(); ++y) {
    for (int x = 0; x <= platform::get_max_x(); ++x) {
      r = r * 1103515245u + 12345u;
      platform::put_pixel(x, y, static_cast<int>((r >> 16) & 15));
    }
  }
}

// A death-test child ends through exit(), which would remove the display's directory with the
// snapshots and the sound log the parent reads afterwards: the child keeps it.
inline void keep_directory_in_child() { ::setenv("KOLVENTA_KEEP_RUNS", "1", 1); }

// Row `row` of a screen without its trailing blanks.
inline std::string trimmed_row(const testsupport::Screen& screen, int row) {
  std::string text = testsupport::screen_row(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class GraphicsTest : public testsupport::HeadlessTest {
 protected:
  // The headless display with `script`, then the modules' start-up in the program's order.
  void begin(std::string_view script = "", bool mono = false, int mode = 3) {
    start(script, mode);
    const char* colour_args[] = {"kolventa"};
    const char* mono_args[] = {"kolventa", "-m"};
    if (mono) solver::start_modules(2, mono_args, testsupport::no_printer);
    else solver::start_modules(1, colour_args, testsupport::no_printer);
    graphics::set_vports_heap_limit(0);
    graphics::set_vports_colours(graphics::VPortsColours{1, 15, 15, 15, 12, 14});
  }

  // VPorts started on the 640x350 screen, with no viewport yet.
  void begin_vports(std::string_view script = "") {
    begin(script);
    graphics::init_VPorts(0, 0, "/");
  }

  void TearDown() override {
    if (graphics::vports_ready()) graphics::close_VPorts();
    if (platform::graphics_mode()) platform::close_graph();
    graphics::set_vports_heap_limit(0);
  }
};

}  // namespace gtest_graphics
