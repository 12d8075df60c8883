// The help viewer: list help topics, the help file's name, the help-file reader and show_help.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dialogs {

inline constexpr int help_line_chars = 60;   // characters of a help line that are shown
inline constexpr int help_page_lines = 20;   // lines on one page
inline constexpr int help_max_lines = 80;    // lines of a topic that are kept (four pages)
inline constexpr int help_bad_number = 106;  // run-time error code of a malformed header number

// Start-up: the file name empty.
void init_help();

// The help topics of a list, given to the list dialog with it: line i (1..22) has topic first + step * i.
// A topic of 0 or less means no help; the default gives none.
struct ListHelp {
  int first = 0;
  int step = 0;
};
int list_help_topic(ListHelp help, int line);

// The full path of the help file, read by show_help on every call. Kept whole, however long.
void set_help_file_name(std::string_view name);
const std::string& help_file_name();

// One topic as read from a help file.
struct HelpTopic {
  int error_code = 0;              // 0, or help_bad_number when a header number is malformed
  std::vector<std::string> lines;  // the topic's lines (at most 80), each cut to its first 60 characters
};

// Read topic `topic` (1 or more) out of the whole contents of a help file. Pure and total: any bytes
// give a result. The file's rules: a Ctrl+Z (26) ends it; lines end with CR LF or a lone CR, a lone LF is
// a character of its line; the header holds the line counts of topics 1, 2, ... as decimal integers in
// -32768..32767, each preceded by any characters of code 32 or less and ended by the next one; a number
// beyond the end of the file reads as 0; after the topic's own number the rest of that line is skipped
// and the text lines start on the next line. A negative count reads as no lines, a count above 80 as 80;
// missing lines read as empty. A token that is not such a number gives error_code 106 and no lines.
// The reader takes the file's bytes in order from `source`, a buffer at a time, and stops as soon as it
// has the topic's lines (or at the file's end or Ctrl+Z): it holds no more than one buffer and the
// topic's lines, whatever the file's size, and reads at most one buffer past the topic.
HelpTopic read_help_topic(std::string_view file, int topic);
// Fills `buffer` with up to `size` of the file's next bytes; returns how many, 0 at the file's end.
using HelpSource = std::function<size_t(char* buffer, size_t size)>;
HelpTopic read_help_topic(const HelpSource& source, int topic);

// Show `topic` in a box, twenty lines a page (PgDn, PgUp), until Esc; the screen, row 25 and the cursor
// are left as they were. A topic of 0 or less: nothing. A missing help file: the message "Brak pliku "
// with the file name. A malformed header number: the run-time error 106.
void show_help(int topic);

}  // namespace dialogs
