// Shared set-up of the tests of a search along PATH: PATH and the current directory set for one test and put back
// afterwards, and a temporary directory to search in.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/headless_run.h"

namespace testsupport {

class PathSearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ASSERT_EQ(::chdir(old_cwd_.c_str()), 0);
  }
  // `cwd` made the current directory and `path` the PATH; false when the directory cannot be entered.
  static bool search_from(const std::string& cwd, const std::string& path) {
    if (::chdir(cwd.c_str()) != 0) return false;
    return ::setenv("PATH", path.c_str(), 1) == 0;
  }
  // A directory made in the temporary one; its path.
  std::string make_dir(const std::string& name) {
    const std::string dir = tmp_.file(name);
    ::mkdir(dir.c_str(), 0755);
    return dir;
  }
  std::string old_path_, old_cwd_;
  TempDir tmp_;
};

}  // namespace testsupport
