// The help viewer on a help file of many megabytes: F1 costs no more memory than one page, and only the
// bytes up to the topic's last line are read.
//
// This test program's operator new counts the bytes it has given out and not yet got back, and the
// most of them at once, while a test has armed it; unarmed it only calls malloc.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "dialogs/help.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

struct {
  bool armed = false;
  long long live = 0;  // bytes given out while armed and not yet given back
  long long peak = 0;  // the most of them at once
} heap;

constexpr std::size_t header = 16;  // each block's size and whether it was counted, in front of it

void* counted_alloc(std::size_t size) {
  char* block = static_cast<char*>(std::malloc(size + header));
  if (!block) throw std::bad_alloc();
  reinterpret_cast<std::size_t*>(block)[0] = size;
  reinterpret_cast<std::size_t*>(block)[1] = heap.armed;
  if (heap.armed) {
    heap.live += static_cast<long long>(size);
    if (heap.live > heap.peak) heap.peak = heap.live;
  }
  return block + header;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - header;
  if (reinterpret_cast<std::size_t*>(block)[1] != 0)
    heap.live -= static_cast<long long>(reinterpret_cast<std::size_t*>(block)[0]);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size);
  } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

namespace {

using testsupport::screen_row;

// The bytes this process has read through read() and its kin so far (the kernel's count).
long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

constexpr long long huge = 64ll << 20;  // the help files' size

class HelpMemory : public dialogtest::DialogTest {
 protected:
  // A help file of `head` followed by zero bytes up to 64 MiB (a sparse file: no disk is used).
  std::string huge_file(const std::string& head) {
    const std::string path = dir.write("KOLVENTA.HLP", head);
    EXPECT_EQ(::truncate(path.c_str(), huge), 0);
    return path;
  }

  // Shows `topic` of the help file with the allocation count armed; the most bytes held at once and
  // the bytes read.
  void show(const std::string& path, int topic, long long& peak, long long& read) {
    dialogs::set_help_file_name(path);
    const long long read_before = bytes_read();
    heap.live = heap.peak = 0;
    heap.armed = true;
    dialogs::show_help(topic);
    heap.armed = false;
    peak = heap.peak;
    read = bytes_read() - read_before;
  }

  testsupport::TempDir dir;
};

TEST_F(HelpMemory, ATopicBeforeMegabytesReadsOnlyItsOwnLines) {
  begin("snap:page Esc");
  const std::string path = huge_file("2 1\r\nfirst\r\nsecond\r\nthe topic\r\n");
  long long peak = 0, read = 0;
  show(path, 2, peak, read);
  EXPECT_NE(screen_row(snap("page"), 12).find("the topic"), std::string::npos) << screen_row(snap("page"), 12);
  EXPECT_LT(peak, 1ll << 20) << "bytes held at once while F1 showed the topic";
  ASSERT_GE(bytes_read(), 0) << "no /proc/self/io";
  EXPECT_LT(read, 1ll << 20) << "bytes read of a file of " << huge;
}

// A topic whose line runs on for megabytes: it is read to its end, but only its first 60 characters are kept.
TEST_F(HelpMemory, ALineOfMegabytesCostsNoMemory) {
  begin("snap:page Esc");
  const std::string path = huge_file("1\r\nx");
  long long peak = 0, read = 0;
  show(path, 1, peak, read);
  const std::string row = screen_row(snap("page"), 12);
  EXPECT_EQ(row.substr(10, 2), "x ") << row;  // the code 0 cells after it show as blanks
  EXPECT_LT(peak, 1ll << 20) << "bytes held at once while F1 showed the topic";
  EXPECT_GE(read, huge) << "the line is read to its end";
}

}  // namespace
