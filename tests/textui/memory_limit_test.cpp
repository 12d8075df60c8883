// The heap runs short while the program saves a screen or makes a block: the exit handler still shows
// "Brak pamieci." in its box, waits for a key and ends with status 0, with the limit still in force.
//
// This test program's operator new is replaced by one that, once armed, refuses every block larger
// than a limit, the way a heap refuses a block larger than its largest free one. Unarmed (every other
// test of this program) it only calls malloc.
#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "tests/textui/textui_fixture.h"
#include "textui/errors.h"
#include "textui/exits.h"
#include "textui/failures.h"
#include "textui/screens.h"

namespace {

// The heap while armed: before the first failure no block larger than `largest_block` is given; once
// the program's new-handler has freed its 256 KiB reserve, that reserve is all there is (blocks freed
// meanwhile come back to it). Unarmed (largest_block 0) every block comes from malloc.
struct {
  std::size_t largest_block = 0;
  bool reserve_only = false;
  long long reserve_left = 0;
} heap;

constexpr std::size_t reserve_bytes = 256 * 1024;
constexpr std::size_t header = 16;  // each block's size, in front of it (keeps 16-byte alignment)

void arm(std::size_t largest) {
  heap.largest_block = largest;
  heap.reserve_only = false;
}

void* limited_alloc(std::size_t size) {
  if (heap.largest_block != 0) {
    if (heap.reserve_only ? static_cast<long long>(size + header) > heap.reserve_left : size > heap.largest_block)
      return nullptr;
    if (heap.reserve_only) heap.reserve_left -= static_cast<long long>(size + header);
  }
  char* block = static_cast<char*>(std::malloc(size + header));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  return block + header;
}

void limited_free(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - header;
  if (heap.reserve_only) heap.reserve_left += static_cast<long long>(*reinterpret_cast<std::size_t*>(block) + header);
  std::free(block);
}

void* throwing_alloc(std::size_t size) {
  for (;;) {
    if (void* p = limited_alloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    if (heap.largest_block != 0 && !heap.reserve_only) {
      heap.reserve_only = true;  // the handler frees the reserve: from now on it is all there is
      heap.reserve_left = reserve_bytes;
    }
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return throwing_alloc(size); }
void* operator new[](std::size_t size) { return throwing_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return throwing_alloc(size);
  } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { limited_free(p); }
void operator delete[](void* p) noexcept { limited_free(p); }
void operator delete(void* p, std::size_t) noexcept { limited_free(p); }
void operator delete[](void* p, std::size_t) noexcept { limited_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { limited_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { limited_free(p); }

namespace {

class MemoryLimit : public textui_test::ToolkitTest {};

struct ShortHeap {
  const char* name;
  std::size_t largest;  // the largest block left
  void (*exhaust)();    // what runs out of memory
};

void save_a_screen() { textui::push_screen(); }
void make_a_big_block() {
  std::string* big = new std::string(100000, 'x');  // through the new-handler, not nothrow
  delete big;
}

class HeapRunsShort : public MemoryLimit, public ::testing::WithParamInterface<ShortHeap> {};

TEST_P(HeapRunsShort, EndsInTheBoxWithBrakPamieci) {
  const ShortHeap& c = GetParam();
  start_toolkit("snap:box x");
  register_exit_handler();
  textui::install_failure_handlers();
  textui::push_screen();  // the desktop, as the program saves it
  EXPECT_EXIT(
      {
        arm(c.largest);
        c.exhaust();
        arm(0);
        std::fputs("[went on]", stderr);
        std::_Exit(9);
      },
      ::testing::ExitedWithCode(0), "^kolventa: Brak pamieci\\. Poinformuj o tym bledzie autorow systemu\\.\n$");
  const testsupport::Screen box = textui_test::read_snap("box");
  EXPECT_NE(testsupport::screen_row(box, 3).find("Brak pamieci."), std::string::npos)
      << testsupport::screen_row(box, 3);
  EXPECT_NE(testsupport::screen_row(box, 4).find("Poinformuj o tym bledzie autorow systemu."), std::string::npos);
  textui::pop_all_screens();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapRunsShort,
                         ::testing::Values(ShortHeap{"screen_save_small_blocks_left", 1024, save_a_screen},
                                           ShortHeap{"screen_save_no_block_at_all", 1, save_a_screen},
                                           ShortHeap{"big_block_small_blocks_left", 1024, make_a_big_block},
                                           ShortHeap{"big_block_no_block_at_all", 1, make_a_big_block}),
                         [](const ::testing::TestParamInfo<ShortHeap>& info) { return std::string(info.param.name); });

}  // namespace
