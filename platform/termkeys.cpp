// The terminal's input bytes as PC keys: escape sequences, UTF-8 characters and the replies to the display's queries.
#include "platform/termkeys.h"

#include "platform/cp437.h"

namespace platform {

// This module keeps no state: every decoding is made from its arguments alone.

namespace {

constexpr uint8_t esc = 27;
// The longest control sequence taken as one; a longer run of parameter bytes is dropped as noise.
constexpr size_t longest_sequence = 64;
constexpr int most_params = 8;

// Modifier bits as the terminals number them (the parameter less one).
constexpr int mod_shift = 1;
constexpr int mod_alt = 2;
constexpr int mod_ctrl = 4;

TermInput taken(size_t used) {
  TermInput in;
  in.used = used;
  return in;
}

TermInput key_of(size_t used, Key key) {
  TermInput in;
  in.used = used;
  in.has_key = key.ch != 0 || key.code != 0;
  in.key = key;
  return in;
}

Key ch(uint8_t c) { return Key{c, 0}; }
Key ext(uint8_t code) { return Key{0, code}; }
Key none() { return Key{0, 0}; }

// A function key 1..12 with modifiers.
Key function_key(int number, int mods) {
  if (number == 11) return ext(ext_f11);
  if (number == 12) return ext(ext_f12);
  if (number < 1 || number > 10) return none();
  const uint8_t i = static_cast<uint8_t>(number - 1);
  if (mods & mod_ctrl) return ext(ext_ctrl_f1 + i);
  if (mods & mod_alt) return ext(ext_alt_f1 + i);
  if (mods & mod_shift) return ext(ext_shift_f1 + i);
  return ext(ext_f1 + i);
}

// The cursor and editing keys by a letter of their own: A..D the arrows, H Home, F End.
Key cursor_key(uint8_t final, int mods) {
  const bool ctrl = mods & mod_ctrl;
  switch (final) {
    case 'A': return ext(ext_up);
    case 'B': return ext(ext_down);
    case 'C': return ext(ctrl ? ext_ctrl_right : ext_right);
    case 'D': return ext(ctrl ? ext_ctrl_left : ext_left);
    case 'H': return ext(ctrl ? ext_ctrl_home : ext_home);
    case 'F': return ext(ctrl ? ext_ctrl_end : ext_end);
    case 'P': return function_key(1, mods);
    case 'Q': return function_key(2, mods);
    case 'R': return function_key(3, mods);
    case 'S': return function_key(4, mods);
    default: return none();
  }
}

// The keys sent as CSI n ~ (VT220 and xterm), and the same numbers with rxvt's ^ (Ctrl) and $ (Shift).
Key numbered_key(int n, int mods) {
  const bool ctrl = mods & mod_ctrl;
  switch (n) {
    case 1:
    case 7: return ext(ctrl ? ext_ctrl_home : ext_home);
    case 4:
    case 8: return ext(ctrl ? ext_ctrl_end : ext_end);
    case 2: return ext(ext_ins);
    case 3: return ext(ext_del);
    case 5: return ext(ctrl ? ext_ctrl_pgup : ext_pgup);
    case 6: return ext(ctrl ? ext_ctrl_pgdn : ext_pgdn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(n - 11, mods);
    case 23:
    case 24: return function_key(n - 12, mods);
    default: return none();
  }
}

// A character key told with its modifiers (xterm's modifyOtherKeys and the CSI u form).
Key character_key(int code, int mods, const TermKeyOptions& options) {
  const bool ctrl = mods & mod_ctrl;
  if (code == 13) return ch(ctrl ? key_ctrl_enter : key_enter);
  if (code == 127 || code == 8) {
    const bool backspace = code == options.erase;
    return ch((backspace != ctrl) ? key_backspace : key_ctrl_backspace);
  }
  if (code == 9) return (mods & mod_shift) ? ext(ext_shift_tab) : ch(key_tab);
  if (code == 27) return ch(key_esc);
  if ((mods & mod_alt) && !ctrl) {
    if (code >= 'a' && code <= 'z') return ext(alt_letter_codes[code - 'a']);
    if (code >= 'A' && code <= 'Z') return ext(alt_letter_codes[code - 'A']);
  }
  if (ctrl) {
    if (code >= 'a' && code <= 'z') return ch(static_cast<uint8_t>(code - 'a' + 1));
    if (code >= 'A' && code <= 'Z') return ch(static_cast<uint8_t>(code - 'A' + 1));
  }
  if (code >= 32 && code < 127) return ch(static_cast<uint8_t>(code));
  if (code > 127) {
    const int cp = unicode_to_cp437(static_cast<char32_t>(code));
    if (cp > 0) return ch(static_cast<uint8_t>(cp));
  }
  return none();
}

struct Params {
  int values[most_params]{};
  int count = 0;
  uint8_t marker = 0;  // a private marker before the numbers: ? > < =
  int get(int i, int fallback) const { return i < count && values[i] > 0 ? values[i] : fallback; }
};

// The parameters between `from` and `to` of a control sequence: numbers split by ';' (':' sub-numbers dropped).
Params parse_params(std::string_view s) {
  Params p;
  size_t i = 0;
  if (!s.empty() && (s[0] == '?' || s[0] == '>' || s[0] == '<' || s[0] == '=')) p.marker = static_cast<uint8_t>(s[i++]);
  bool in_sub = false;
  int value = 0;
  bool any = false;
  for (; i <= s.size(); ++i) {
    const char c = i < s.size() ? s[i] : ';';
    if (c >= '0' && c <= '9') {
      if (!in_sub && value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ':') {
      in_sub = true;
    } else if (c == ';') {
      if (p.count < most_params && (any || i < s.size() || p.count > 0)) p.values[p.count++] = value;
      value = 0;
      any = false;
      in_sub = false;
    }
  }
  return p;
}

// The CSI sequence with parameter text `params` and final byte `final`, `used` bytes long in all.
TermInput csi_sequence(size_t used, std::string_view params, uint8_t final, const TermKeyOptions& options) {
  const Params p = parse_params(params);
  if (p.marker == '?') {
    if (final == 'c') {
      TermInput in = taken(used);
      in.attributes = true;
      for (int i = 0; i < p.count; ++i) in.sixel = in.sixel || p.values[i] == 4;
      return in;
    }
    return taken(used);
  }
  if (p.marker != 0) return taken(used);
  const int mods = p.get(1, 1) - 1;
  switch (final) {
    case 't': {
      TermInput in = taken(used);
      if (p.count >= 3 && p.values[0] == 4) in.area_height = p.values[1], in.area_width = p.values[2];
      if (p.count >= 3 && p.values[0] == 6) in.cell_height = p.values[1], in.cell_width = p.values[2];
      return in;
    }
    case '~':
      if (p.get(0, 0) == 27) return key_of(used, character_key(p.get(2, 0), p.get(1, 1) - 1, options));
      return key_of(used, numbered_key(p.get(0, 0), mods));
    case '^': return key_of(used, numbered_key(p.get(0, 0), mod_ctrl));
    case '$': return key_of(used, numbered_key(p.get(0, 0), mod_shift));
    case 'u': return key_of(used, character_key(p.get(0, 0), mods, options));
    case 'Z': return key_of(used, ext(ext_shift_tab));
    case 'a': return key_of(used, ext(ext_up));  // rxvt's Shift with the arrows
    case 'b': return key_of(used, ext(ext_down));
    case 'c': return key_of(used, ext(ext_right));
    case 'd': return key_of(used, ext(ext_left));
    default: return key_of(used, cursor_key(final, mods));
  }
}

// ESC O and a final byte (the arrows, Home and End in application mode, F1..F4, the keypad).
TermInput ss3_sequence(size_t used, std::string_view params, uint8_t final) {
  const int mods = parse_params(params).get(0, 1) - 1;
  if (final >= 'p' && final <= 'y') return key_of(used, ch(static_cast<uint8_t>('0' + final - 'p')));
  switch (final) {
    case 'M': return key_of(used, ch(key_enter));
    case 'j': return key_of(used, ch('*'));
    case 'k': return key_of(used, ch('+'));
    case 'l': return key_of(used, ch(','));
    case 'm': return key_of(used, ch('-'));
    case 'n': return key_of(used, ch('.'));
    case 'o': return key_of(used, ch('/'));
    case 'X': return key_of(used, ch('='));
    case 'a': return key_of(used, ext(ext_up));  // rxvt's Ctrl with the arrows
    case 'b': return key_of(used, ext(ext_down));
    case 'c': return key_of(used, ext(ext_ctrl_right));
    case 'd': return key_of(used, ext(ext_ctrl_left));
    default: return key_of(used, cursor_key(final, mods));
  }
}

bool parameter_byte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool intermediate_byte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool final_byte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Input that begins with ESC. `incomplete` is what to answer while the sequence may still grow.
TermInput escape(std::string_view in, bool at_end, const TermKeyOptions& options) {
  const TermInput lone_esc = key_of(1, ch(key_esc));
  if (in.size() < 2) return at_end ? lone_esc : TermInput{};
  const uint8_t second = static_cast<uint8_t>(in[1]);
  if (second == '[' || second == 'O') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (second == '[' && in.size() >= 3 && in[2] == '[') {
      if (in.size() < 4) return at_end ? lone_esc : TermInput{};
      const uint8_t letter = static_cast<uint8_t>(in[3]);
      if (letter >= 'A' && letter <= 'E') return key_of(4, function_key(letter - 'A' + 1, 0));
      return taken(4);
    }
    size_t i = 2;
    while (i < in.size() && i < longest_sequence &&
           (parameter_byte(static_cast<uint8_t>(in[i])) || intermediate_byte(static_cast<uint8_t>(in[i]))))
      ++i;
    if (i >= longest_sequence) return taken(i);  // noise: dropped
    if (i == in.size()) return at_end ? lone_esc : TermInput{};
    const uint8_t final = static_cast<uint8_t>(in[i]);
    if (!final_byte(final)) {
      // A control byte inside the sequence breaks it: the sequence is dropped, the byte decoded next.
      return i == 2 ? lone_esc : taken(i);
    }
    const std::string_view params = in.substr(2, i - 2);
    if (second == '[') return csi_sequence(i + 1, params, final, options);
    return ss3_sequence(i + 1, params, final);
  }
  // Alt with a letter arrives as ESC and the letter.
  if (second >= 'a' && second <= 'z') return key_of(2, ext(alt_letter_codes[second - 'a']));
  if (second >= 'A' && second <= 'Z') return key_of(2, ext(alt_letter_codes[second - 'A']));
  return lone_esc;
}

// Input that begins with a byte of 0x80 or more: one UTF-8 character, if it is one.
TermInput utf8_character(std::string_view in, bool at_end) {
  const uint8_t lead = static_cast<uint8_t>(in[0]);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0) return taken(1);
  for (size_t i = 1; i < length; ++i) {
    if (i == in.size()) return at_end ? taken(i) : TermInput{};
    if ((static_cast<uint8_t>(in[i]) & 0xC0) != 0x80) return taken(i);  // broken off: the next byte stands alone
  }
  char32_t c = 0;
  if (decode_utf8(in, 0, c) != length) return taken(length);
  const int cp = unicode_to_cp437(c);
  return cp > 0 ? key_of(length, ch(static_cast<uint8_t>(cp))) : taken(length);
}

}  // namespace

TermInput decode_term_input(std::string_view input, bool at_end, const TermKeyOptions& options) {
  if (input.empty()) return TermInput{};
  const uint8_t b = static_cast<uint8_t>(input[0]);
  if (b == esc) return escape(input, at_end, options);
  if (b >= 0x80) return utf8_character(input, at_end);
  if (b == 127 || b == 8) return key_of(1, ch(b == options.erase ? key_backspace : key_ctrl_backspace));
  if (b == 10) return key_of(1, ch(key_ctrl_enter));
  if (b == 0) return taken(1);  // Ctrl+Space: no PC key of its own
  return key_of(1, ch(b));
}

}  // namespace platform
