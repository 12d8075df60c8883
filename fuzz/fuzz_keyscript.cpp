// Fuzz target: the headless key-script parser over any text either refuses it naming a line in a short
// message free of control bytes, or gives keys whose directives all hold their limits.
#undef NDEBUG  // the checks below stay on in every build type
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyscript.h"

namespace {

size_t line_count(std::string_view text) {
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

bool same_script(const platform::KeyScript& a, const platform::KeyScript& b) {
  if (a.keys.size() != b.keys.size() || a.end_timed != b.end_timed || a.end_wait_ms != b.end_wait_ms ||
      a.end_snaps != b.end_snaps)
    return false;
  for (size_t i = 0; i < a.keys.size(); ++i) {
    const platform::ScriptKey& x = a.keys[i];
    const platform::ScriptKey& y = b.keys[i];
    if (x.key.ch != y.key.ch || x.key.code != y.key.code || x.timed != y.timed || x.wait_ms != y.wait_ms ||
        x.snaps != y.snaps || x.line != y.line)
      return false;
  }
  return true;
}

void check_snaps(const std::vector<std::string>& snaps) {
  for (const std::string& name : snaps) assert(platform::valid_snap_name(name) && "only valid snapshot names");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::KeyScript script;
  std::string error;
  const bool ok = platform::parse_key_script(std::string_view(text), script, error);
  if (!ok) {
    assert(error.rfind("line ", 0) == 0 && "a refusal names its line");
    const long line = std::strtol(error.c_str() + 5, nullptr, 10);
    assert(line >= 1 && static_cast<size_t>(line) <= line_count(text) && "the line named is in the script");
    assert(error.size() <= 512 && "a refusal shows only an excerpt of its token");
    for (char c : error)
      assert(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && "a refusal carries no control byte");
    return 0;
  }
  int last_line = 1;
  for (const platform::ScriptKey& k : script.keys) {
    assert(k.line >= last_line && static_cast<size_t>(k.line) <= line_count(text) && "keys in script order");
    last_line = k.line;
    assert((k.key.ch != 0 || k.key.code != 0) && "every key is a character or an extended code");
    if (k.key.ch != 0) assert(k.key.code == 0 && "a character key has no extended code");
    assert(k.wait_ms >= 0 && k.wait_ms <= platform::max_script_wait_ms && "waits within their limit");
    if (!k.timed) assert(k.wait_ms == 0 && "no wait without wait:");
    check_snaps(k.snaps);
  }
  assert(script.end_wait_ms >= 0 && script.end_wait_ms <= platform::max_script_wait_ms && "end wait in limit");
  check_snaps(script.end_snaps);

  // A comment on a line of its own at the end changes nothing.
  platform::KeyScript again;
  std::string again_error;
  const bool again_ok = platform::parse_key_script(text + "\n# comment \"x wait:1", again, again_error);
  assert(again_ok && same_script(script, again) && "a trailing comment changes nothing");
  return 0;
}
