// Tests of what the program loads: no SDL or X library at link time or in a headless run, SDL only for the window.
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/headless_run.h"

namespace {

using testsupport::command_output;
using testsupport::have_program;

// The libraries the program may start with: the C and C++ runtimes, libpng and zlib, and the sanitizers'
// runtimes of a test build.
bool allowed_library(const std::string& name) {
  static const std::set<std::string> runtime = {
      "linux-vdso.so.1", "libc.so.6", "libm.so.6",  "libstdc++.so.6",  "libgcc_s.so.1",
      "libpng16.so.16",  "libz.so.1", "libdl.so.2", "libpthread.so.0", "librt.so.1",
  };
  if (runtime.count(name)) return true;
  if (name.find("/ld-linux") != std::string::npos) return true;  // the dynamic loader, by its path
  for (const char* sanitizer : {"libasan.so", "libubsan.so", "libtsan.so", "liblsan.so"})
    if (name.rfind(sanitizer, 0) == 0) return true;
  return false;
}

// The program's shared libraries, as ldd lists them, are the runtimes, libpng and zlib: SDL and the
// window system's libraries (X11, Wayland, sound) are not among them.
TEST(Loading, TheProgramLinksNoSdlOrWindowSystemLibrary) {
  if (!have_program("ldd")) GTEST_SKIP() << "needs ldd";
  const std::string listing = command_output(std::string("ldd '") + KOLVENTA_BIN + "'");
  ASSERT_NE(listing.find("libc.so.6"), std::string::npos) << listing;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.empty()) continue;
    EXPECT_TRUE(allowed_library(name)) << "linked: " << line;
    EXPECT_EQ(line.find("SDL"), std::string::npos) << line;
    EXPECT_EQ(line.find("libX"), std::string::npos) << line;
  }
}

// A headless run from the title screen into the menu and out loads no SDL and no X library at run time either.
TEST(Loading, AHeadlessRunLoadsNoSdl) {
  testsupport::TempDir dir;
  const std::string keys = dir.write("keys.txt", "Enter Esc T\n");
  const std::string command = "cd '" + dir.path() + "' && LD_DEBUG=files '" + KOLVENTA_BIN +
                              "' --headless --keys keys.txt --snap-dir . 2>&1 >/dev/null; echo status=$?";
  const std::string out = command_output(command);
  ASSERT_NE(out.find("status=0"), std::string::npos) << out.substr(0, 4000);
  ASSERT_NE(out.find("file=libpng16.so.16"), std::string::npos) << "the loader's trace was not seen";
  EXPECT_EQ(out.find("libSDL2"), std::string::npos) << "SDL was loaded";
  EXPECT_EQ(out.find("libX11"), std::string::npos) << "libX11 was loaded";
}

// When SDL cannot be loaded (here its file hidden under an empty one, in a mount namespace of the
// test's own), asking for the window says so on one line and ends with status 2, as when no window
// can be opened.
TEST(Loading, WithoutSdlTheWindowIsRefusedOnOneLine) {
  if (!have_program("unshare") || !have_program("ldconfig")) GTEST_SKIP() << "needs unshare and ldconfig";
  const std::string library =
      command_output("readlink -f \"$(ldconfig -p | awk '/libSDL2-2.0.so.0 /{print $NF; exit}')\"");
  if (library.size() < 2) GTEST_SKIP() << "no SDL library installed to hide";
  const std::string path = library.substr(0, library.find('\n'));
  const std::string probe =
      command_output("unshare --mount sh -c 'mount --bind /dev/null " + path + " && echo hidden' 2>/dev/null");
  if (probe.find("hidden") == std::string::npos) GTEST_SKIP() << "no mount namespace can be made here";
  const std::string out =
      command_output("unshare --mount sh -c 'mount --bind /dev/null " + path + " && DISPLAY=:4711 " +
                     "\"$0\" --window </dev/null 2>&1; echo status=$?' '" + KOLVENTA_BIN + "'");
  const std::string expected_start = "kolventa: cannot load SDL for the window (libSDL2-2.0.so.0): ";
  EXPECT_EQ(out.rfind(expected_start, 0), 0u) << out;
  const size_t end = out.find('\n');
  ASSERT_NE(end, std::string::npos) << out;
  EXPECT_EQ(out.substr(end + 1), "status=2\n") << "one line, then the end:\n" << out;
}

}  // namespace
