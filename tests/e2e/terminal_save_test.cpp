// The keys that save the screen on the terminal display: Ctrl+S and F12 as the terminal sends them.
#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tests/e2e/pty_run.h"
#include "tests/support/headless_run.h"

namespace {

// Reads only the PNG header for the size, so pixel data damaged after it would go unnoticed; false
// means the file is missing, empty or not a PNG.
bool png_size(const std::string& path, int& width, int& height) {
  const std::string bytes = testsupport::read_file(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // Needed because the read is begun but never finished, and finishing is what would otherwise
  // release libpng's state.
  png_image_free(&image);
  return true;
}

TEST(TerminalSave, CtrlSAndF12OfTheTerminalSaveTheScreenAndTheProgramGoesOn) {
  testsupport::TempDir dir;
  const e2e_pty::InDirectory in_dir(dir.path());
  e2e_pty::OnTerminal t({"--terminal"});
  ASSERT_GT(t.pid, 0);
  ASSERT_TRUE(t.read_until("\x1b[?2026l")) << "the first frame";
  ASSERT_TRUE(t.drain(200));
  // 0x13 is also XOFF: with flow control on, the terminal driver would swallow it, so the keys
  // wait for the first frame.
  for (const char* key : {"\x13", "\x1b[24~"}) {
    ASSERT_EQ(::write(t.fd, key, std::strlen(key)), static_cast<ssize_t>(std::strlen(key)));
    ASSERT_TRUE(t.drain(300));
  }
  // Enter still opens the menu: the keys before it did nothing else.
  ASSERT_TRUE(t.type("\r"));
  ASSERT_TRUE(t.drain(200));
  for (const char* name : {"kolventa-001.png", "kolventa-002.png"}) {
    int width = 0, height = 0;
    EXPECT_TRUE(png_size(dir.file(name), width, height)) << name;
    // 80 columns of 9 pixels give 720, 25 rows of 16 give 400.
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 400);
  }
  // A third picture would mean that one key press saved twice.
  struct stat info {};
  EXPECT_NE(::stat(dir.file("kolventa-003.png").c_str(), &info), 0);
  EXPECT_NE(t.out.find("KOLVENTA"), std::string::npos);
  ::kill(t.pid, SIGTERM);
  EXPECT_EQ(t.status(), 128 + SIGTERM);
}

}  // namespace
