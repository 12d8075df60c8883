// The help-file reader: one topic's lines out of the bytes of a help file, total over any input.
#include <cstddef>
#include <string>
#include <string_view>

#include "dialogs/help.h"

namespace dialogs {
namespace {

constexpr char ctrl_z = 26;
constexpr char cr = 13;
constexpr char lf = 10;

// A read position in the file's text (already cut at its Ctrl+Z).
struct Cursor {
  std::string_view text;
  size_t pos = 0;
  bool at_end() const { return pos >= text.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text[pos]); }
};

bool is_separator(unsigned char ch) { return ch <= 32; }

// One header number. False when the token is not a decimal integer in -32768..32767.
bool read_number(Cursor& in, int& value) {
  while (!in.at_end() && is_separator(in.peek())) ++in.pos;
  value = 0;
  if (in.at_end()) return true;  // a number beyond the end of the file reads as 0
  size_t start = in.pos;
  while (!in.at_end() && !is_separator(in.peek())) ++in.pos;
  std::string_view token = in.text.substr(start, in.pos - start);
  bool negative = false;
  if (token.front() == '+' || token.front() == '-') {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return false;
  long magnitude = 0;
  for (char ch : token) {
    if (ch < '0' || ch > '9') return false;
    magnitude = magnitude * 10 + (ch - '0');
    if (magnitude > 32768) return false;
  }
  if (!negative && magnitude > 32767) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// Past the end of the current line: a CR, and the LF right after it if there is one.
void skip_line(Cursor& in) {
  while (!in.at_end() && in.peek() != cr) ++in.pos;
  if (in.at_end()) return;
  ++in.pos;
  if (!in.at_end() && in.peek() == lf) ++in.pos;
}

// The first help_line_chars characters of the current line, then past its end.
std::string read_line(Cursor& in) {
  size_t start = in.pos;
  while (!in.at_end() && in.peek() != cr) ++in.pos;
  std::string line(in.text.substr(start, in.pos - start).substr(0, help_line_chars));
  skip_line(in);
  return line;
}

}  // namespace

HelpTopic read_help_topic(std::string_view file, int topic) {
  HelpTopic result;
  if (topic <= 0) return result;
  Cursor in{file.substr(0, file.find(ctrl_z)), 0};

  long skipped = 0;  // lines of the topics before this one
  int count = 0;
  for (int k = 1; k <= topic; ++k) {
    if (!read_number(in, count)) {
      result.error_code = help_bad_number;
      return result;
    }
    if (k < topic) skipped += count;
  }
  skip_line(in);
  for (long i = 0; i < skipped && !in.at_end(); ++i) skip_line(in);

  int lines = count < 0 ? 0 : (count > help_max_lines ? help_max_lines : count);
  result.lines.reserve(static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) result.lines.push_back(read_line(in));
  return result;
}

}  // namespace dialogs
