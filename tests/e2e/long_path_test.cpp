// The program installed in a directory whose path passes 80 characters: its help file is found beside it,
// and without the file the "Brak pliku" box still fits the screen.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;

// The program and (when `with_help`) its help file put into a deep directory of `root`.
std::string install_deep(const testsupport::TempDir& root, bool with_help) {
  const std::string dir = root.file(std::string(40, 'p') + "/" + std::string(40, 'q'));
  fs::create_directories(dir);
  const std::string program = dir + "/kolventa";
  std::error_code error;
  fs::create_hard_link(KOLVENTA_BIN, program, error);
  if (error) fs::copy_file(KOLVENTA_BIN, program);
  if (with_help) fs::copy_file(KOLVENTA_SOURCE_DIR "/data/KOLVENTA.HLP", dir + "/KOLVENTA.HLP");
  return program;
}

// Runs `program` headless with `script` from the directory `root` (not its own); returns the exit status.
int run_program(const std::string& program, const testsupport::TempDir& root, const std::string& script) {
  const std::string keys = root.write("keys.txt", script);
  fs::create_directory(root.file("snaps"));
  const std::string command = "cd '" + root.path() + "' && '" + program + "' --headless --keys '" + keys +
                              "' --snap-dir '" + root.file("snaps") + "' </dev/null >/dev/null 2>'" +
                              root.file("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

testsupport::Screen snap(const testsupport::TempDir& root, const std::string& name) {
  testsupport::Screen screen;
  std::string error;
  EXPECT_TRUE(testsupport::read_text_files(root.file("snaps/" + name + ".txt"), root.file("snaps/" + name + ".attr"),
                                           screen, error))
      << error;
  return screen;
}

TEST(LongPath, HelpFileFoundBesideTheProgram) {
  testsupport::TempDir root;
  const std::string program = install_deep(root, true);
  ASSERT_GT(fs::path(program).parent_path().string().size() + 1 + 12, 80u) << "the help file's path must pass 80";
  // "Informacje": help page 7 (three pages), then F1 on the menu's first line: page 2.
  const int status = run_program(program, root, "Enter Enter snap:info Esc F1 snap:entry Esc Esc T");
  EXPECT_EQ(status, 0) << testsupport::read_file(root.file("stderr.txt"));
  EXPECT_TRUE(solver_e2e::shows_help_page_one(snap(root, "info"), 7));
  EXPECT_TRUE(solver_e2e::shows_help_page_one(snap(root, "entry"), 2));
}

TEST(LongPath, MissingHelpFileBoxFitsTheScreen) {
  testsupport::TempDir root;
  const std::string program = install_deep(root, false);
  const int status = run_program(program, root, "Enter Enter snap:missing Esc snap:menu Esc T");
  EXPECT_EQ(status, 0) << testsupport::read_file(root.file("stderr.txt"));
  const testsupport::Screen missing = snap(root, "missing");
  const std::string path = fs::path(program).parent_path().string() + "/KOLVENTA.HLP";
  const std::string shown = ("Brak pliku " + path).substr(0, 78);
  EXPECT_EQ(testsupport::screen_row(missing, 22), "\xB3" + shown + "\xB3");
  EXPECT_EQ(testsupport::screen_row(missing, 21), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(testsupport::screen_row(missing, 23), "\xC0" + std::string(78, '\xC4') + "\xD9");
  // The desktop stays around the box, and the menu comes back as it was.
  EXPECT_EQ(testsupport::screen_row(missing, 24), std::string(80, '\xB1'));
  EXPECT_EQ(testsupport::cell_char(missing, 1, 1), 0xB1);
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, snap(root, "menu")));
}

}  // namespace
