// The key script parser: a pure function from the script's text to keys, waits and snapshots.
#include "platform/keyscript.h"

#include <cctype>

#include "platform/cp437.h"

namespace platform {

namespace {

struct NamedKey {
  const char* name;
  Key key;
};

// Every key a script can name.
const NamedKey named_keys[] = {
    {"Enter", {key_enter, 0}},
    {"Esc", {key_esc, 0}},
    {"Space", {key_space, 0}},
    {"Tab", {key_tab, 0}},
    {"Backspace", {key_backspace, 0}},
    {"Ctrl+Backspace", {key_ctrl_backspace, 0}},
    {"Ctrl+Enter", {key_ctrl_enter, 0}},
    {"F1", {0, ext_f1}},
    {"F2", {0, ext_f1 + 1}},
    {"F3", {0, ext_f1 + 2}},
    {"F4", {0, ext_f1 + 3}},
    {"F5", {0, ext_f1 + 4}},
    {"F6", {0, ext_f1 + 5}},
    {"F7", {0, ext_f1 + 6}},
    {"F8", {0, ext_f1 + 7}},
    {"F9", {0, ext_f1 + 8}},
    {"F10", {0, ext_f10}},
    {"F12", {0, ext_f12}},
    {"Ctrl+S", {19, 0}},
    {"Up", {0, ext_up}},
    {"Down", {0, ext_down}},
    {"Left", {0, ext_left}},
    {"Right", {0, ext_right}},
    {"Home", {0, ext_home}},
    {"End", {0, ext_end}},
    {"PgUp", {0, ext_pgup}},
    {"PgDn", {0, ext_pgdn}},
    {"Ins", {0, ext_ins}},
    {"Del", {0, ext_del}},
    {"Ctrl+Left", {0, ext_ctrl_left}},
    {"Ctrl+Right", {0, ext_ctrl_right}},
    {"Alt+G", {0, ext_alt_g}},
};

// The parser's working state for one script.
struct Parser {
  KeyScript& out;
  std::string& error;
  std::string_view text;  // the whole script; every token is a view into it
  ScriptKey pending;      // directives gathered for the next key
  int line = 1;
  size_t line_start = 0;  // where the current line begins in `text`

  // The error names the token by a short excerpt with its control bytes escaped (a script may hold
  // escape sequences, NULs or a line of megabytes), and its line and column (characters from 1).
  bool fail(std::string_view what, std::string_view token) {
    const size_t at = static_cast<size_t>(token.data() - text.data());
    size_t column = 1;
    for (size_t i = line_start; i < at; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    error = "line " + std::to_string(line) + ": " + std::string(what) + " \"" +
            escaped_excerpt(token, max_error_excerpt) + "\" at column " + std::to_string(column);
    return false;
  }

  // False when the script would type more keys than a script may hold.
  bool add_key(Key key, std::string_view token) {
    if (out.keys.size() >= max_script_keys)
      return fail("more than " + std::to_string(max_script_keys) + " keys from", token);
    pending.key = key;
    pending.line = line;
    out.keys.push_back(std::move(pending));
    pending = ScriptKey{};
    return true;
  }

  // One character of a token or a quoted text, as a key: a printable code page 437 character.
  // Returns its length in bytes, 0 when it is not one.
  size_t character(std::string_view chars, size_t pos, Key& key) {
    char32_t c = 0;
    const size_t length = decode_utf8(chars, pos, c);
    if (length == 0) return 0;
    const int code = unicode_to_cp437(c);
    if (code < 32 || code == 127) return 0;
    key = {static_cast<uint8_t>(code), 0};
    return length;
  }

  bool token(std::string_view tok) {
    Key key{};
    if (tok.starts_with("wait:")) {
      const std::string_view digits = tok.substr(5);
      int64_t ms = 0;
      if (digits.empty() || digits.size() > 10) return fail("wait needs milliseconds 0..1000000000 in", tok);
      for (char d : digits) {
        if (d < '0' || d > '9') return fail("wait needs milliseconds 0..1000000000 in", tok);
        ms = ms * 10 + (d - '0');
      }
      if (ms > max_script_wait_ms || pending.wait_ms + ms > max_script_wait_ms) return fail("wait too long in", tok);
      pending.timed = true;
      pending.wait_ms += ms;
      return true;
    }
    if (tok.starts_with("snap:")) {
      const std::string_view name = tok.substr(5);
      if (!valid_snap_name(name))
        return fail("snapshot name must be 1..64 letters, digits, '-', '_' or '.', not starting with '.', in", tok);
      pending.snaps.emplace_back(name);
      return true;
    }
    if (key_by_name(tok, key)) return add_key(key, tok);
    if (character(tok, 0, key) == tok.size()) return add_key(key, tok);
    return fail("unknown token", tok);
  }

  // A quoted text starting at `pos` (on the opening quote); false on error. `pos` ends after it.
  bool quoted(size_t& pos) {
    const size_t line_end = text.find('\n', pos);
    const size_t close = text.find('"', pos + 1);
    const std::string_view rest = text.substr(pos, line_end == std::string_view::npos ? text.npos : line_end - pos);
    if (close == std::string_view::npos || (line_end != std::string_view::npos && close > line_end)) {
      // A lone quote is the key ".
      if (rest.size() == 1 || std::isspace(static_cast<unsigned char>(rest[1]))) {
        ++pos;
        return add_key({'"', 0}, rest.substr(0, 1));
      }
      size_t end = 0;
      while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
      return fail("quoted text without its closing quote", rest.substr(0, end));
    }
    const size_t after = close + 1;
    if (after < text.size() && !std::isspace(static_cast<unsigned char>(text[after])) && text[after] != '#') {
      size_t end = after;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      return fail("quoted text must be followed by white space in", text.substr(pos, end - pos));
    }
    const std::string_view inside = text.substr(pos + 1, close - pos - 1);
    for (size_t i = 0; i < inside.size();) {
      Key key{};
      const size_t length = character(inside, i, key);
      if (length == 0) return fail("character that cannot be typed in quoted text", text.substr(pos, after - pos));
      if (!add_key(key, inside.substr(i, length))) return false;
      i += length;
    }
    pos = after;
    return true;
  }

  bool run() {
    size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // an editor's byte-order mark
    line_start = pos;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == '\n') {
        ++line;
        line_start = ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
      } else if (c == '#') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
      } else if (c == '"') {
        if (!quoted(pos)) return false;
      } else {
        size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '#') ++end;
        if (!token(text.substr(pos, end - pos))) return false;
        pos = end;
      }
    }
    out.end_timed = pending.timed;
    out.end_wait_ms = pending.wait_ms;
    out.end_snaps = std::move(pending.snaps);
    return true;
  }
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool key_by_name(std::string_view name, Key& out) {
  for (const NamedKey& named : named_keys)
    if (same_name(name, named.name)) {
      out = named.key;
      return true;
    }
  return false;
}

bool valid_snap_name(std::string_view name) {
  if (name.empty() || name.size() > max_snap_name || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

bool parse_key_script(std::string_view text, KeyScript& out, std::string& error) {
  out = KeyScript{};
  Parser parser{out, error, text, {}, 1, 0};
  return parser.run();
}

}  // namespace platform
