// Tests of loading SDL at run time: a missing library or one without SDL's functions is refused on one line.
#include "platform/sdl_calls.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace platform;

// The refusals come first: once SDL is loaded, load_sdl only says that it is.
TEST(SdlCalls, LoadsSdlOrSaysWhyNotOnOneLine) {
  struct Case {
    const char* library;
    const char* says;
  };
  const Case refused[] = {
      {"libkolventa-no-such-library.so.0", "cannot load SDL for the window (libkolventa-no-such-library.so.0): "},
      {"libz.so.1", "cannot load SDL for the window: the SDL library found lacks SDL_Init (libz.so.1)"},
  };
  for (const Case& c : refused) {
    std::string error;
    EXPECT_FALSE(load_sdl(error, c.library)) << c.library;
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.library << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.library << ": " << error;
  }
  std::string error;
  ASSERT_TRUE(load_sdl(error)) << error;
  EXPECT_NE(sdl().Init, nullptr);
  EXPECT_NE(sdl().GetWindowWMInfo, nullptr);
  EXPECT_NE(sdl().UnlockAudioDevice, nullptr) << "the last of the list";
  EXPECT_GT(sdl().GetPerformanceFrequency(), 0u) << "a function of the loaded library, called";
}

}  // namespace
