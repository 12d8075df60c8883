// Snapshots on a file system that runs out of space: each snapshot is whole or absent, never a file
// cut short or a .txt without its .attr, and a snapshot that failed makes the script end with status 2.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int tmpfs_pages = 32;  // the small file system's size in 4 KiB pages

struct SmallDiskRun {
  int status = -1;
  std::string stderr_text;
  std::string snaps;  // a copy of the snapshot directory as the program left it
};

// Runs the program with its snapshot directory on a tmpfs of its own (in a private mount namespace, gone
// when the run ends) on which a filler file leaves only `free_pages` pages; the directory is copied out.
SmallDiskRun run_on_small_disk(const testsupport::TempDir& root, const std::string& script, int free_pages) {
  SmallDiskRun r;
  const std::string tag = std::to_string(free_pages);
  const std::string keys = root.write("keys" + tag + ".txt", script);
  const std::string mnt = root.file("mnt" + tag), out = root.file("out" + tag);
  fs::create_directory(mnt);
  fs::create_directory(out);
  const std::string inner = "mount -t tmpfs -o size=" + std::to_string(tmpfs_pages * 4) + "k tmpfs '" + mnt +
                            "' || exit 120; " + "dd if=/dev/zero of='" + mnt +
                            "/filler' bs=4096 count=" + std::to_string(tmpfs_pages - free_pages) +
                            " 2>/dev/null; mkdir '" + mnt + "/snaps'; '" + KOLVENTA_BIN + "' --headless --keys '" +
                            keys + "' --snap-dir '" + mnt + "/snaps' </dev/null >/dev/null 2>'" +
                            root.file("stderr" + tag) + "'; s=$?; cp -a '" + mnt + "/snaps/.' '" + out + "/'; exit $s";
  const std::string command = "unshare -m sh '" + root.write("run" + tag + ".sh", inner) + "'";
  const int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.stderr_text = testsupport::read_file(root.file("stderr" + tag));
  r.snaps = out;
  return r;
}

bool can_mount_tmpfs() {
  testsupport::TempDir dir;
  const std::string command = "unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs " + dir.path() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Whether the snapshot NAME stands whole in `dir` (every file there and readable), or is absent (no
// file of it there); false when it is partly there.
enum class Snap { whole, absent, partial };
void PrintTo(Snap s, std::ostream* os) {
  *os << (s == Snap::whole ? "whole" : s == Snap::absent ? "absent" : "partial");
}
Snap snapshot_state(const std::string& dir, const std::string& name, bool graphics) {
  const std::vector<std::string> files =
      graphics ? std::vector<std::string>{".png", ".json"} : std::vector<std::string>{".txt", ".attr", ".json"};
  int present = 0;
  for (const std::string& ext : files) present += fs::exists(dir + "/" + name + ext);
  if (present == 0) return Snap::absent;
  if (present < static_cast<int>(files.size())) return Snap::partial;
  std::string error;
  testsupport::SnapInfo info;
  if (!testsupport::read_snap_info_file(dir + "/" + name + ".json", info, error)) return Snap::partial;
  if (graphics) {
    testsupport::Picture picture;
    return testsupport::read_png_file(dir + "/" + name + ".png", picture, error) ? Snap::whole : Snap::partial;
  }
  testsupport::Screen screen;
  return testsupport::read_text_files(dir + "/" + name + ".txt", dir + "/" + name + ".attr", screen, error)
             ? Snap::whole
             : Snap::partial;
}

TEST(SnapshotSpace, EachSnapshotIsWholeOrAbsentAndAFailureEndsWithStatusTwo) {
  if (!can_mount_tmpfs()) GTEST_SKIP() << "no private tmpfs can be mounted here (needs root)";
  testsupport::TempDir root;
  const run_e2e::RunSetup explicit_euler{'J', "", "", "", ""};
  const std::string script = "snap:title " + run_e2e::script_to_run(explicit_euler) + "wait:40 snap:run";
  const struct {
    const char* name;
    bool graphics;
  } snaps[] = {{"title", false}, {"run", true}};
  int whole = 0, absent = 0;
  for (int free_pages = 0; free_pages <= 14; ++free_pages) {
    SCOPED_TRACE("free pages " + std::to_string(free_pages));
    const SmallDiskRun r = run_on_small_disk(root, script, free_pages);
    bool failed = false;
    for (const auto& s : snaps) {
      const Snap state = snapshot_state(r.snaps, s.name, s.graphics);
      EXPECT_NE(state, Snap::partial) << s.name << " is there only in part";
      if (state == Snap::absent) {
        failed = true;
        EXPECT_NE(r.stderr_text.find(std::string("kolventa: snapshot ") + s.name + ": "), std::string::npos)
            << r.stderr_text;
      }
      whole += state == Snap::whole;
      absent += state == Snap::absent;
    }
    for (const auto& entry : fs::directory_iterator(r.snaps))
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file left: " << entry.path();
    EXPECT_EQ(r.status, failed ? 2 : 3) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("kolventa: key script ended\n"), std::string::npos) << r.stderr_text;
  }
  EXPECT_GT(whole, 0) << "some runs had room for their snapshots";
  EXPECT_GT(absent, 0) << "some runs had none";
}

// A program that ends by itself (T at the menu: status 0) after its snapshots or its sound log could not
// be written ends with 2, each failure named on standard error (the sound log's once, however many tones
// it lost). A file size limit of 1 KiB makes the writes fail: a text snapshot is 2 KB, and 80 saves of the
// screen (each refused, with its tone) write more than 1 KiB of tones.
TEST(SnapshotSpace, AProgramThatEndsWellAfterItsOutputFailedEndsWithStatusTwo) {
  std::string saves;
  for (int i = 0; i < 80; ++i) saves += "F12 ";
  const struct {
    const char* name;
    std::string script;
    long limit;
    int status;
    const char* named;  // on standard error, exactly once ("" for nothing)
  } cases[] = {
      {"room for everything", "snap:title Esc T", 0, 0, ""},
      {"a snapshot", "snap:title Esc T", 1024, 2, "kolventa: snapshot title: "},
      {"the sound log", saves + "Esc T", 1024, 2, "kolventa: cannot write sound.log: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunOptions options;
    options.file_size_limit = c.limit;
    const testsupport::Run run = testsupport::run_kolventa(c.script, options);
    EXPECT_EQ(run.status, c.status) << run.stderr_text;
    const std::string named = c.named;
    if (named.empty()) {
      EXPECT_EQ(run.stderr_text, "");
    } else {
      const size_t at = run.stderr_text.find(named);
      EXPECT_NE(at, std::string::npos) << run.stderr_text;
      EXPECT_EQ(run.stderr_text.find(named, at + 1), std::string::npos) << "named once: " << run.stderr_text;
    }
  }
}

}  // namespace
