// Fuzz target: the terminal key decoder over any bytes always makes progress once the input is at its
// end, never takes more than it was given, and gives well-formed keys.
//
// The first byte sets the options (bit 0: Backspace sends 8), the rest is the terminal's input.
#undef NDEBUG  // the checks below stay on in every build type
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/termkeys.h"

namespace {

void check_one(const platform::TermInput& got, size_t size, bool at_end) {
  assert(got.used <= size && "never takes more than the input holds");
  if (at_end && size > 0) assert(got.used > 0 && "at the input's end the front is always decoded");
  if (got.used == 0) assert(!got.has_key && "an incomplete input gives no key");
  if (got.has_key) {
    if (got.key.ch == 0) assert(got.key.code != 0 && "an extended key has its code");
    else assert(got.key.code == 0 && "a character key has no extended code");
  }
  assert(got.area_width >= 0 && got.area_height >= 0 && got.cell_width >= 0 && got.cell_height >= 0 &&
         "sizes are never negative");
}

bool same_input(const platform::TermInput& a, const platform::TermInput& b) {
  return a.used == b.used && a.has_key == b.has_key && a.key.ch == b.key.ch && a.key.code == b.key.code &&
         a.attributes == b.attributes && a.sixel == b.sixel && a.area_width == b.area_width &&
         a.area_height == b.area_height && a.cell_width == b.cell_width && a.cell_height == b.cell_height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::TermKeyOptions options;
  options.erase = (data[0] & 1) ? 8 : 127;
  // An exact-sized copy: a read past the end is caught.
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view view(input);

  // The whole input decoded the way the display does once no more bytes come: it ends, one front at a time.
  size_t pos = 0, rounds = 0;
  while (pos < view.size()) {
    const platform::TermInput got = platform::decode_term_input(view.substr(pos), true, options);
    check_one(got, view.size() - pos, true);
    pos += got.used;
    assert(++rounds <= view.size() && "every round takes at least one byte");
  }

  // Waiting for more: a front that is complete stays the same whatever comes after it.
  const platform::TermInput waiting = platform::decode_term_input(view, false, options);
  check_one(waiting, view.size(), false);
  if (waiting.used > 0) {
    const std::string longer = input + "\x1b[A";
    const platform::TermInput more = platform::decode_term_input(longer, false, options);
    assert(same_input(waiting, more) && "bytes after a complete front do not change it");
  }
  return 0;
}
