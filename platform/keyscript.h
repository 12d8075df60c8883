// The headless display's key script: its text parsed into keys with their waits and snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// One key of the script with the directives that came before it.
struct ScriptKey {
  Key key{};
  bool timed = false;              // a wait: came before it
  int64_t wait_ms = 0;             // the sum of those waits
  std::vector<std::string> snaps;  // snap: names to write just before it is typed, in order
  int line = 0;                    // where it stands in the script, 1-based
};

struct KeyScript {
  std::vector<ScriptKey> keys;
  // Directives after the last key, applied at the end of the script.
  bool end_timed = false;
  int64_t end_wait_ms = 0;
  std::vector<std::string> end_snaps;
};

// The longest wait: one wait or the sum of several (about eleven days).
inline constexpr int64_t max_script_wait_ms = 1'000'000'000;
inline constexpr size_t max_snap_name = 64;
// The most a script may be: its size in bytes (the headless display reads no more) and the keys it
// types. Both keep a script's memory small (about 50 bytes a key) whatever is given as one.
inline constexpr size_t max_script_bytes = 1 << 20;
inline constexpr size_t max_script_keys = 100'000;
// The most characters of a token an error shows.
inline constexpr size_t max_error_excerpt = 80;

// Parse a script. Tokens are separated by white space and `#` starts a comment to the end of the line.
// A token is a key name (Enter, Esc, Space, Tab, Backspace, Ctrl+Backspace, Ctrl+Enter, F1..F10, Up,
// Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Ctrl+Left, Ctrl+Right, Alt+G; in any letter case),
// one printable character (a code page 437 character written in UTF-8 counts too), a quoted text
// "..." on one line whose characters are typed one after another (a lone " with no closing quote on its
// line is the key "), wait:MS or snap:NAME. A snapshot name is letters, digits, '-', '_' and '.', does
// not start with '.', at most 64 characters.
// A script that would type more than max_script_keys keys is refused.
// On failure returns false and puts "line N: ..." in `error`, naming the token by a short excerpt with
// its control bytes escaped (escaped_excerpt) and its column.
bool parse_key_script(std::string_view text, KeyScript& out, std::string& error);

// The key of a key name ("F1", "Ctrl+Left"), in any letter case; false when there is none.
bool key_by_name(std::string_view name, Key& out);

// A valid snapshot name.
bool valid_snap_name(std::string_view name);

}  // namespace platform
