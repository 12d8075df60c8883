// The headless program that ends through the exit handler's error box says why on standard error too.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* file_error_line = "kolventa: Blad operacji na pliku. Poinformuj o tym bledzie autorow systemu.\n";

struct Ending {
  int status;
  std::string stderr_text;
};

// The program beside a help file whose header is no number: F1 on "Informacje" ends in error 106.
Ending run_with_malformed_help(const std::string& script) {
  testsupport::TempDir root;
  const std::string program = root.file("kolventa");
  std::error_code error;
  fs::create_hard_link(KOLVENTA_BIN, program, error);
  if (error) fs::copy_file(KOLVENTA_BIN, program);
  root.write("KOLVENTA.HLP", "x y\r\n");
  const std::string keys = root.write("keys.txt", script);
  fs::create_directory(root.file("snaps"));
  const std::string command = "'" + program + "' --headless --keys '" + keys + "' --snap-dir '" + root.file("snaps") +
                              "' </dev/null >/dev/null 2>'" + root.file("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::read_file(root.file("stderr.txt"))};
}

TEST(ErrorBox, ItsMessageGoesToStandardErrorAndTheStatusStays) {
  // The script ends while the box waits for its key: the message, then the script's end, status 3.
  const Ending at_end = run_with_malformed_help("Enter Enter");
  EXPECT_EQ(at_end.status, 3) << at_end.stderr_text;
  EXPECT_EQ(at_end.stderr_text, std::string(file_error_line) + "kolventa: key script ended\n");
  // A key takes the box away: the message, and the exit handler's status 0.
  const Ending dismissed = run_with_malformed_help("Enter Enter Esc");
  EXPECT_EQ(dismissed.status, 0) << dismissed.stderr_text;
  EXPECT_EQ(dismissed.stderr_text, file_error_line);
}

// A program that ends without the box writes nothing of its own.
TEST(ErrorBox, AnEndWithoutTheBoxWritesNothing) {
  const testsupport::Run quiet = testsupport::run_kolventa("Enter Esc T", std::vector<std::string>{});
  EXPECT_EQ(quiet.status, 0) << quiet.stderr_text;
  EXPECT_EQ(quiet.stderr_text, "");
}

}  // namespace
