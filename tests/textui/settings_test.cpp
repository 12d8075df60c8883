// Tests of the start-up settings, the directory helpers and the file-name check.
#include "textui/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/textui/textui_fixture.h"

namespace {

class SettingsTest : public textui_test::ToolkitTest {};

struct SchemeCase {
  int mode;
  std::vector<const char*> args;
  bool mono;
  uint16_t segment;
};

TEST_F(SettingsTest, SchemeFromModeAndFirstArgument) {
  const SchemeCase cases[] = {
      {7, {}, true, 0xB000},
      {3, {}, false, 0xB800},
      {3, {"/m"}, true, 0xB800},
      {3, {"-M"}, true, 0xB800},
      {3, {"xm"}, true, 0xB800},
      {3, {"M"}, false, 0xB800},     // no second character
      {3, {"MONO"}, false, 0xB800},  // second character O
      {3, {"/C"}, false, 0xB800},
      {3, {"x", "/M"}, false, 0xB800},  // only the first argument counts
      {3, {"--headless", "-m"}, false, 0xB800},
      {7, {"/c"}, true, 0xB000},
  };
  for (const SchemeCase& c : cases) {
    start_toolkit("", c.mode, c.args);
    std::string what = "mode " + std::to_string(c.mode);
    for (const char* a : c.args) what += std::string(" ") + a;
    EXPECT_EQ(textui::video_mode(), c.mode) << what;
    EXPECT_EQ(textui::mono_display(), c.mono) << what;
    EXPECT_EQ(textui::video_segment(), c.segment) << what;
    if (c.mono) {
      EXPECT_EQ(textui::title_box_colors(), 0x0007FFF7u) << what;
      EXPECT_EQ(textui::menu_colors(), 0x0307F7F7u) << what;
      EXPECT_EQ(textui::help_colors(), 0x70070000u) << what;
      EXPECT_EQ(textui::alert_colors(), 0x0007F7F7u) << what;
    } else {
      EXPECT_EQ(textui::title_box_colors(), 0x1003FF67u) << what;
      EXPECT_EQ(textui::menu_colors(), 0x73F11140u) << what;
      EXPECT_EQ(textui::help_colors(), 0x10717777u) << what;
      EXPECT_EQ(textui::alert_colors(), 0x40F4FFFFu) << what;
    }
    EXPECT_EQ(textui::form_colors(), textui::menu_colors()) << what;
    EXPECT_EQ(textui::normal_background(), 0);
    EXPECT_EQ(textui::normal_foreground(), 15);
  }
}

TEST_F(SettingsTest, MachineEpsilonIsTwoToTheMinus63) {
  start_toolkit();
  volatile long double e = textui::machine_epsilon();
  volatile long double one = 1.0L;
  EXPECT_EQ(e, 1.0L / 9223372036854775808.0L);
  volatile long double sum = one + e;
  volatile long double half_sum = one + e * 0.5L;
  EXPECT_GT(sum, one);
  EXPECT_EQ(half_sum, one);
}

TEST(ShortenDir, RemovesTheElevenCharactersBeforeTheLast) {
  struct {
    const char* dir;
    const char* want;
  } cases[] = {
      {"/NUM/ABCDEFGHIJ/", "/NUM/"},
      {"/home/kurs/program/", "/home/k/"},
      {"/programs12/", "/"},           // 12 characters: a lone separator is left
      {"/abcdefghi/", "/abcdefghi/"},  // 11 characters: unchanged
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textui::shorten_dir(c.dir), c.want) << c.dir;
  // Cut to 67 characters: an 80-character directory keeps 68 and its last, then 67 of those.
  const std::string long_dir = "/" + std::string(78, 'd') + "/";
  EXPECT_EQ(textui::shorten_dir(long_dir), "/" + std::string(66, 'd'));
}

TEST(ProgramDir, IsTheDirectoryOfTheRunningProgram) {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  std::string exe(buffer, static_cast<size_t>(n));
  const std::string dir = exe.substr(0, exe.rfind('/') + 1);
  if (dir.size() <= 80) { EXPECT_EQ(textui::program_dir(), dir); }
  // The directory stays whole however long it is; only the file name is cut to 80.
  EXPECT_EQ(textui::program_dir_path("KOLVENTA.HLP"), dir + "KOLVENTA.HLP");
  EXPECT_EQ(textui::program_dir_path(std::string(200, 'f')), dir + std::string(80, 'f'));
  textui::compute_fallback_dir();
  EXPECT_EQ(textui::fallback_dir(), textui::shorten_dir(textui::program_dir()));
}

TEST(UpperCase, LettersOnlyAndCutTo80) {
  EXPECT_EQ(textui::upper_case("abz AZ 09 {}`@ \x82\xE1"), "ABZ AZ 09 {}`@ \x82\xE1");
  EXPECT_EQ(textui::upper_case(std::string(90, 'q')), std::string(80, 'Q'));
}

class CheckFileName : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(CheckFileName, ClassifiesNames) {
  dir.write("present.txt", "data");
  dir.write("nul", "");
  dir.write("LpT1.txt", "");
  dir.write("con.hlp.bak", "");  // the name part is "con.hlp": not a device
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  // A file whose full path is longer than 80 characters is checked by its whole name: cut at 80, the
  // name would stand for a file that is not there, and a probe would be made beside it.
  const std::string deep = std::string(70, 'd');
  const std::string deep_dir = dir.file(deep);
  ASSERT_EQ(::mkdir(deep_dir.c_str(), 0755), 0);
  const std::string deep_file = dir.write(deep + "/KOLVENTA.HLP", "1\r\nx\r\n");
  ASSERT_GT(deep_file.size(), 80u);
  struct {
    std::string name;
    int want;
  } cases[] = {
      {"", 0},
      {" ", 0},
      {"..", 0},
      {dir.file("present.txt"), 1},
      {dir.file("nul"), 3},
      {dir.file("LpT1.txt"), 3},
      {dir.file("con.hlp.bak"), 1},
      {dir.file("new.txt"), 2},
      {dir.file("aux"), 2},              // a device name that does not open is a new name
      {dir.file("missing/new.txt"), 0},  // a directory that does not exist
      {dir.file("sub"), 0},              // a directory is not a file
      {"/dev/null", 1},                  // name part NULL, not a device name
      {std::string("a\0b", 3), 0},
      {deep_file, 1},
      {deep_dir + "/new.txt", 2},
  };
  for (const auto& c : cases) { EXPECT_EQ(textui::check_file_name(c.name), c.want) << "'" << c.name << "'"; }
  EXPECT_NE(::access(dir.file("new.txt").c_str(), F_OK), 0) << "the probe file stays behind";
  EXPECT_NE(::access(dir.file("aux").c_str(), F_OK), 0) << "the probe file stays behind";
  EXPECT_EQ(testsupport::read_file(dir.file("present.txt")), "data");
  EXPECT_NE(::access((deep_dir + "/new.txt").c_str(), F_OK), 0) << "the probe file stays behind";
  EXPECT_NE(::access(deep_file.substr(0, 80).c_str(), F_OK), 0) << "a probe was made under the cut name";
}

// A file that exists but cannot be read by the user who runs the check: a write-only file. Creating
// it for writing would succeed and truncate it, and the probe's delete would remove it; the check must
// answer 0 and leave it exactly as it was. As root every file reads, so the check runs in a child that
// has given up root.
TEST_F(CheckFileName, AnUnreadableFileIsLeftAlone) {
  const std::string path = dir.write("secret.txt", "precious data");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0222), 0);
  const uid_t nobody = 65534;
  if (::geteuid() == 0) { ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0); }
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) _exit(99);
        if (::access(path.c_str(), R_OK) == 0) _exit(98);  // still readable: the case does not arise
        _exit(textui::check_file_name(path));
      },
      ::testing::ExitedWithCode(0), "");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << "the file was removed";
  EXPECT_EQ(st.st_size, 13) << "the file was truncated";
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(testsupport::read_file(path), "precious data");
}

TEST_F(CheckFileName, ADanglingLinkIsLeftAlone) {
  const std::string link = dir.file("link");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), link.c_str()), 0);
  EXPECT_EQ(textui::check_file_name(link), 0);
  struct stat st {};
  EXPECT_EQ(::lstat(link.c_str(), &st), 0) << "the link was removed";
  EXPECT_NE(::access(dir.file("target").c_str(), F_OK), 0) << "a file was created through the link";
}

}  // namespace
