// Fuzz target: the help-file reader over any bytes gives a topic or the error 106, and nothing else; the
// same as a model over the whole file, whatever pieces its source gives the bytes in.
//
// The first byte is the topic (as the signed byte of the help-topic table), the rest the file's bytes.
#undef NDEBUG  // the checks below stay on in every build type
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dialogs/help.h"

namespace {

void check_topic(const dialogs::HelpTopic& got) {
  assert((got.error_code == 0 || got.error_code == dialogs::help_bad_number) && "only the error 106");
  if (got.error_code != 0) assert(got.lines.empty() && "a malformed header gives no lines");
  assert(got.lines.size() <= static_cast<size_t>(dialogs::help_max_lines) && "at most 80 lines");
  for (const std::string& line : got.lines) {
    assert(line.size() <= static_cast<size_t>(dialogs::help_line_chars) && "a line keeps 60 characters");
    assert(line.find('\r') == std::string::npos && "a CR ends a line");
    assert(line.find('\x1a') == std::string::npos && "a Ctrl+Z ends the file");
  }
}

// The reader as a model over the whole file in memory: the streaming reader must give the same topic
// whatever pieces its source hands the bytes over in.
namespace model {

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

// The first dialogs::help_line_chars characters of the current line, then past its end.
std::string read_line(Cursor& in) {
  size_t start = in.pos;
  while (!in.at_end() && in.peek() != cr) ++in.pos;
  std::string line(in.text.substr(start, in.pos - start).substr(0, dialogs::help_line_chars));
  skip_line(in);
  return line;
}

dialogs::HelpTopic model_topic(std::string_view file, int topic) {
  dialogs::HelpTopic result;
  if (topic <= 0) return result;
  Cursor in{file.substr(0, file.find(ctrl_z)), 0};

  long skipped = 0;  // lines of the topics before this one
  int count = 0;
  for (int k = 1; k <= topic; ++k) {
    if (!read_number(in, count)) {
      result.error_code = dialogs::help_bad_number;
      return result;
    }
    if (k < topic) skipped += count;
  }
  skip_line(in);
  for (long i = 0; i < skipped && !in.at_end(); ++i) skip_line(in);

  int lines = count < 0 ? 0 : (count > dialogs::help_max_lines ? dialogs::help_max_lines : count);
  result.lines.reserve(static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) result.lines.push_back(read_line(in));
  return result;
}

}  // namespace model

bool same_topic(const dialogs::HelpTopic& a, const dialogs::HelpTopic& b) {
  return a.error_code == b.error_code && a.lines == b.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int topic = static_cast<int8_t>(data[0]);
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A view over an exact-sized copy: a read past the end is caught.
  const dialogs::HelpTopic got = dialogs::read_help_topic(std::string_view(file), topic);
  check_topic(got);
  assert(same_topic(got, model::model_topic(file, topic)) && "the same as the model over the whole file");
  // The same from a source that hands the bytes over in pieces of 1 to 7 bytes, a length taken from the
  // bytes themselves.
  size_t given = 0;
  const dialogs::HelpSource pieces = [&](char* buffer, size_t room) -> size_t {
    if (given >= file.size()) return 0;
    size_t n = 1 + static_cast<unsigned char>(file[given]) % 7;
    n = std::min({n, room, file.size() - given});
    std::memcpy(buffer, file.data() + given, n);
    given += n;
    return n;
  };
  assert(same_topic(got, dialogs::read_help_topic(pieces, topic)) && "pieces read as the whole");
  if (topic <= 0) assert(got.error_code == 0 && got.lines.empty() && "no topic reads nothing");

  // Whatever follows a Ctrl+Z is not part of the file.
  const dialogs::HelpTopic cut = dialogs::read_help_topic(file +
                                                              "\x1a"
                                                              "9999 x\r\nmore",
                                                          topic);
  assert(same_topic(got, cut) && "bytes after a Ctrl+Z change nothing");
  // A file that already ends in its Ctrl+Z reads the same with or without it.
  if (file.find('\x1a') == std::string::npos) {
    const dialogs::HelpTopic marked = dialogs::read_help_topic(file + "\x1a", topic);
    assert(same_topic(got, marked) && "a Ctrl+Z at the end changes nothing");
  }
  return 0;
}
