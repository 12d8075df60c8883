// Help files that are not what they should be: missing, empty, unreadable, a directory, a device, a named
// pipe, or cut short. Each gives "Brak pliku" or a page, the program goes on and the screen is as before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::cells_text;
using testsupport::screen_row;

class HelpFaults : public dialogtest::DialogTest {
 protected:
  void prepare(const std::string& script) {
    begin(script);
    for (int row = 1; row <= 24; ++row) textui::put_text(1, static_cast<int16_t>(row), std::string(80, '\xB1'));
    textui::show_keys(2);
    before = testsupport::snapshot_screen();
  }

  testsupport::TempDir dir;
  testsupport::Screen before;
};

// A name that check_file_name must not take for a readable help file.
struct NotAHelpFile {
  const char* name;
  std::function<std::string(const testsupport::TempDir&)> make;  // makes it, returns its path
};

class NoHelpFile : public HelpFaults, public ::testing::WithParamInterface<NotAHelpFile> {};

// Reading any of these would block for ever (a pipe without a writer, a terminal) or never end
// (/dev/zero): each is "Brak pliku" with its name, and the program goes on after Esc.
TEST_P(NoHelpFile, IsReportedMissingAndTheProgramGoesOn) {
  prepare("snap:msg Esc");
  const std::string path = GetParam().make(dir);
  dialogs::set_help_file_name(path);
  dialogs::show_help(1);
  const std::string message = "Brak pliku " + path;
  EXPECT_NE(screen_row(snap("msg"), 22).find(message), std::string::npos) << screen_row(snap("msg"), 22);
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoHelpFile,
    ::testing::Values(
        NotAHelpFile{"missing", [](const testsupport::TempDir& d) { return d.file("KOLVENTA.HLP"); }},
        NotAHelpFile{"in_a_missing_directory", [](const testsupport::TempDir& d) { return d.file("no/KOLVENTA.HLP"); }},
        NotAHelpFile{"directory", [](const testsupport::TempDir& d) { return d.path(); }},
        NotAHelpFile{"dangling_link",
                     [](const testsupport::TempDir& d) {
                       const std::string path = d.file("KOLVENTA.HLP");
                       EXPECT_EQ(::symlink(d.file("gone").c_str(), path.c_str()), 0);
                       return path;
                     }},
        NotAHelpFile{"named_pipe_without_a_writer",
                     [](const testsupport::TempDir& d) {
                       const std::string path = d.file("KOLVENTA.HLP");
                       EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                       return path;
                     }},
        NotAHelpFile{"endless_device", [](const testsupport::TempDir&) { return std::string("/dev/zero"); }},
        NotAHelpFile{"null_device", [](const testsupport::TempDir&) { return std::string("/dev/null"); }},
        NotAHelpFile{"dos_device_name", [](const testsupport::TempDir& d) { return d.write("NUL", "1\r\nx\r\n"); }}),
    [](const ::testing::TestParamInfo<NotAHelpFile>& info) { return std::string(info.param.name); });

// A file whose permissions forbid reading. The superuser reads every file, so the viewer runs in a
// child that has given up root.
TEST_F(HelpFaults, UnreadableFileIsReportedMissing) {
  prepare("snap:msg Esc");
  const std::string path = dir.write("KOLVENTA.HLP", "1\r\nsecret\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(testsupport::headless_dir().c_str(), 0777), 0);
  dialogs::set_help_file_name(path);
  EXPECT_EXIT(
      {
        const uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::_Exit(4);
        dialogs::show_help(1);
        const bool missing = screen_row(snap("msg"), 22).find("Brak pliku " + path) != std::string::npos;
        std::_Exit(missing ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Files that end early: what the header promises and the file lacks reads as empty.
struct CutShort {
  const char* name;
  const char* file;
  int topic;
  std::vector<std::string> lines;  // what the box shows
};

class CutShortFile : public HelpFaults, public ::testing::WithParamInterface<CutShort> {};

TEST_P(CutShortFile, ShowsWhatThereIsAndEmptyLines) {
  const CutShort& c = GetParam();
  prepare("snap:page Esc");
  dialogs::set_help_file_name(dir.write("KOLVENTA.HLP", std::string(c.file)));
  dialogs::show_help(c.topic);
  const testsupport::Screen page = snap("page");
  const int count = static_cast<int>(c.lines.size());
  const int top = 12 - (count + 1) / 2;
  EXPECT_EQ(testsupport::cell_char(page, 9, top), 0xDA) << "the frame of a box of " << count << " lines";
  EXPECT_EQ(testsupport::cell_char(page, 9, 13 + count / 2), 0xC0);
  for (int i = 0; i < count; ++i) {
    const std::string& want = c.lines[static_cast<size_t>(i)];
    EXPECT_EQ(cells_text(page, 11, top + 1 + i, 60), want + std::string(60 - want.size(), ' ')) << "line " << i + 1;
  }
  EXPECT_NE(screen_row(page, 25).find("Esc - powrot"), std::string::npos);
  EXPECT_TRUE(testsupport::same_screen(before, testsupport::snapshot_screen()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutShortFile,
    ::testing::Values(CutShort{"empty_file", "", 1, {}}, CutShort{"header_only", "2 3", 2, {"", "", ""}},
                      CutShort{"header_without_this_topic", "2 3\r\n", 5, {}},
                      CutShort{"lines_missing", "4\r\none\r\ntwo\r\n", 1, {"one", "two", "", ""}},
                      CutShort{"last_line_without_its_end", "2\r\none\r\ntw", 1, {"one", "tw"}},
                      CutShort{"cut_between_cr_and_lf", "2\r\none\r", 1, {"one", ""}},
                      CutShort{"cut_by_ctrl_z", "3\r\none\r\n\x1atwo\r\nthree\r\n", 1, {"one", "", ""}},
                      CutShort{"earlier_topics_longer_than_the_file", "30 2\r\na\r\nb\r\n", 2, {"", ""}}),
    [](const ::testing::TestParamInfo<CutShort>& info) { return std::string(info.param.name); });

}  // namespace
