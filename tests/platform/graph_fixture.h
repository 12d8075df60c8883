// Shared set-up of the graphics surface's tests: every test draws on a fresh 640x350 screen with the defaults in force.
#pragma once

#include <gtest/gtest.h>

#include "platform/graph.h"

namespace graphtest {

class FreshScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    int driver = platform::adapter_vga, mode = platform::vga_med;
    platform::init_graph(driver, mode, "");
    ASSERT_EQ(platform::graph_result(), platform::gr_ok);
  }
  void TearDown() override { platform::close_graph(); }
};

}  // namespace graphtest
