// The help viewer: the help file's name and show_help over the reader's lines.
#include "dialogs/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "textui/box.h"
#include "textui/errors.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace dialogs {
namespace {

// The help viewer's module state.
struct HelpState {
  std::string file_name;  // full path of the help file, however long
};
HelpState state;

constexpr int box_left = 9;
constexpr int box_right = 72;
constexpr int text_column = 11;
constexpr int hint_row = 25;

// Black on light grey for the key line: the inverse of the normal colours in the monochrome scheme.
void set_viewer_colours() {
  if (textui::mono_display()) {
    platform::text_background(textui::normal_foreground());
    platform::text_color(textui::normal_background());
  } else {
    platform::text_background(7);
    platform::text_color(0);
  }
}

// The key line on row 25: the text centred, the key names in the hint attribute.
struct KeyRange {
  int offset;
  int length;
};
void show_key_line(std::string_view text, std::initializer_list<KeyRange> keys) {
  platform::set_window(1, 1, platform::text_cols, platform::text_rows);
  platform::goto_xy(1, hint_row);
  platform::clear_to_eol();
  int column = textui::put_centered(text, hint_row);
  for (KeyRange key : keys) {
    textui::fill_attr(static_cast<int16_t>(column + key.offset), hint_row, static_cast<int16_t>(key.length),
                      textui::hint_attr());
  }
}

// The box for `count` lines, centred on rows 12 and 13, and the lines in it.
void show_lines(const std::vector<std::string>& lines, size_t first, int count) {
  int top = 12 - (count + 1) / 2;
  int bottom = 13 + count / 2;
  textui::BoxLayout box;
  box.colors = textui::help_colors();
  box.x1 = box_left;
  box.x2 = box_right;
  box.y1 = static_cast<int16_t>(top);
  box.y2 = static_cast<int16_t>(bottom);
  textui::draw_box(box);
  for (int i = 1; i <= count; ++i) {
    textui::put_text(text_column, static_cast<int16_t>(top + i), lines[first + static_cast<size_t>(i) - 1]);
  }
}

enum class HelpKey { esc, pgup, pgdn };

// Waits for Esc, PgUp or PgDn (PgUp and PgDn only when `paging`), ignoring every other key.
HelpKey wait_help_key(bool paging) {
  platform::flush_keys();
  for (;;) {
    uint8_t ch = platform::read_key();
    if (ch == platform::key_esc) return HelpKey::esc;
    if (ch != 0) continue;
    uint8_t code = platform::read_key();
    if (paging && code == platform::ext_pgup) return HelpKey::pgup;
    if (paging && code == platform::ext_pgdn) return HelpKey::pgdn;
  }
}

// The topic out of the help file, read a buffer at a time (a help file of gigabytes costs no memory, and
// only the bytes up to the topic's last line are read); a run-time error when the file cannot be read.
HelpTopic read_topic_from_file(const std::string& path, int topic) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) textui::run_error(textui::file_error_code(errno));
  int read_errno = 0;
  const HelpSource bytes = [&](char* buffer, size_t size) -> size_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      read_errno = errno;
      return 0;
    }
  };
  HelpTopic read = read_help_topic(bytes, topic);
  ::close(fd);
  if (read_errno != 0) textui::run_error(textui::file_error_code(read_errno));
  return read;
}

void show_one_page(const std::vector<std::string>& lines) {
  textui::push_screen();
  show_key_line("Esc - powrot", {{0, 3}});
  show_lines(lines, 0, static_cast<int>(lines.size()));
  wait_help_key(false);
  textui::pop_screen();
}

void show_pages(const std::vector<std::string>& lines) {
  int n = static_cast<int>(lines.size());
  int pages = n / help_page_lines + (n % help_page_lines != 0 ? 1 : 0);
  textui::push_screen();
  int page = 1;
  int shown = 0;
  for (;;) {
    if (page != shown) {
      shown = page;
      textui::push_screen();
      set_viewer_colours();
      if (page == 1) {
        show_key_line("Esc - powrot   PgDn - strona nastepna", {{0, 3}, {15, 4}});
      } else if (page == pages) {
        show_key_line("Esc - powrot   PgUp - strona poprzednia", {{0, 3}, {15, 4}});
      } else {
        show_key_line("Esc - powrot   PgDn/PgUp - strona nastepna/strona poprzednia", {{0, 3}, {15, 4}, {19, 5}});
      }
      int first = (page - 1) * help_page_lines;
      int count = page < pages ? help_page_lines : n - help_page_lines * (pages - 1);
      show_lines(lines, static_cast<size_t>(first), count);
    }
    HelpKey key = wait_help_key(true);
    int before = page;
    if (key == HelpKey::pgdn && page < pages) ++page;
    if (key == HelpKey::pgup && page > 1) --page;
    if (key == HelpKey::esc || page != before) textui::pop_screen();
    if (key == HelpKey::esc) break;
  }
  textui::pop_screen();
}

}  // namespace

void init_help() { state.file_name.clear(); }

int list_help_topic(ListHelp help, int line) { return help.first + help.step * line; }

// Kept whole: the program's directory may be longer than 80 characters, and a cut path names another file.
void set_help_file_name(std::string_view name) { state.file_name = std::string(name); }

const std::string& help_file_name() { return state.file_name; }

void show_help(int topic) {
  if (topic <= 0) return;
  // Only a regular file is read: a terminal, a named pipe or /dev/zero opens too, but reading it as the
  // help file would block for ever or never end.
  struct stat st {};
  if (textui::check_file_name(state.file_name) != 1 || ::stat(state.file_name.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    textui::message_box("Brak pliku " + state.file_name);
    return;
  }
  bool cursor_was_visible = textui::cursor_visible();
  textui::set_cursor(false);
  set_viewer_colours();

  HelpTopic read = read_topic_from_file(state.file_name, topic);
  if (read.error_code != 0) textui::run_error(read.error_code);
  if (static_cast<int>(read.lines.size()) <= help_page_lines) {
    show_one_page(read.lines);
  } else {
    show_pages(read.lines);
  }

  platform::text_background(textui::normal_background());
  platform::text_color(textui::normal_foreground());
  textui::set_cursor(cursor_was_visible);
}

}  // namespace dialogs
