// The help-file reader: one topic's lines out of a help file's bytes read in order, total over any input.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "dialogs/help.h"

namespace dialogs {
namespace {

constexpr char ctrl_z = 26;
constexpr char cr = 13;
constexpr char lf = 10;

// A read position in the file's bytes, taken from the source a buffer at a time; the file ends at
// its first Ctrl+Z or where the source gives no more. Only the buffer is held, whatever the file's size.
struct Stream {
  const HelpSource& source;
  size_t pos = 0;      // the next byte in `buffer`
  size_t length = 0;   // the bytes of the file in `buffer`
  bool ended = false;  // the source gave no more, or a Ctrl+Z was seen
  char buffer[16384];

  bool at_end() {
    while (pos >= length) {
      if (ended) return true;
      pos = 0;
      length = source(buffer, sizeof buffer);
      if (length == 0) ended = true;
      if (const void* z = std::memchr(buffer, ctrl_z, length)) {
        length = static_cast<size_t>(static_cast<const char*>(z) - buffer);
        ended = true;
      }
    }
    return false;
  }
  // Only after at_end() has said false.
  unsigned char peek() const { return static_cast<unsigned char>(buffer[pos]); }
  void advance() { ++pos; }
  // On to the next CR (or the end), keeping at most `keep` of the bytes passed in `kept`.
  void pass_to_cr(std::string* kept, size_t keep) {
    while (!at_end()) {
      const void* found = std::memchr(buffer + pos, cr, length - pos);
      const size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - buffer) : length;
      if (kept && kept->size() < keep) kept->append(buffer + pos, std::min(stop - pos, keep - kept->size()));
      pos = stop;
      if (found) return;
    }
  }
};

bool is_separator(unsigned char ch) { return ch <= 32; }

// One header number. False when the token is not a decimal integer in -32768..32767.
bool read_number(Stream& in, int& value) {
  while (!in.at_end() && is_separator(in.peek())) in.advance();
  value = 0;
  if (in.at_end()) return true;  // a number beyond the end of the file reads as 0
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.advance();
  }
  long magnitude = 0;
  bool digits = false;
  while (!in.at_end() && !is_separator(in.peek())) {
    const unsigned char ch = in.peek();
    if (ch < '0' || ch > '9') return false;
    magnitude = magnitude * 10 + (ch - '0');
    if (magnitude > 32768) return false;
    digits = true;
    in.advance();
  }
  if (!digits || (!negative && magnitude > 32767)) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// Past the end of the current line: a CR, and the LF right after it if there is one.
void skip_line(Stream& in) {
  in.pass_to_cr(nullptr, 0);
  if (in.at_end()) return;
  in.advance();
  if (!in.at_end() && in.peek() == lf) in.advance();
}

// The first help_line_chars characters of the current line, then past its end.
std::string read_line(Stream& in) {
  std::string line;
  in.pass_to_cr(&line, help_line_chars);
  skip_line(in);
  return line;
}

}  // namespace

HelpTopic read_help_topic(const HelpSource& source, int topic) {
  HelpTopic result;
  if (topic <= 0) return result;
  Stream in{source, 0, 0, false, {}};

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

HelpTopic read_help_topic(std::string_view file, int topic) {
  size_t given = 0;
  const HelpSource bytes = [&](char* buffer, size_t size) {
    const size_t n = std::min(size, file.size() - given);
    std::memcpy(buffer, file.data() + given, n);
    given += n;
    return n;
  };
  return read_help_topic(bytes, topic);
}

}  // namespace dialogs
