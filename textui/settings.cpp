// Start-up settings of the text toolkit and the file-name helpers.
#include "textui/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/console.h"
#include "textui/errors.h"
#include "textui/screens.h"

namespace textui {

namespace {

// The settings, fixed by init_settings (fallback_dir by init_exits) and read-only afterwards.
struct {
  uint16_t video_mode = platform::mode_co80;  // the console's start-up mode
  bool mono_display = false;                  // monochrome scheme in force
  uint16_t video_segment = 0xB800;            // cell block the toolkit addresses
  ColorWord title_box_colors = 0x1003FF67;    // the title screen's two boxes
  ColorWord menu_colors = 0x73F11140;         // list choices
  ColorWord form_colors = 0x73F11140;         // numeric forms
  ColorWord help_colors = 0x10717777;         // help viewer
  ColorWord alert_colors = 0x40F4FFFF;        // message boxes, yes/no, error box
  long double machine_epsilon = 0;            // measured at start-up
  std::string fallback_dir;                   // graphics driver's last resort
} settings;

constexpr size_t max_text = 80;
constexpr size_t max_fallback = 67;

std::string_view cut(std::string_view text, size_t limit = max_text) {
  return text.substr(0, std::min(text.size(), limit));
}

uint8_t upper_char(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// The loop on extended reals; volatile keeps every sum rounded to long double.
long double measure_epsilon() {
  long double e = 1.0L;
  volatile long double t = 1.0L + e;
  while (t > 1.0L) {
    e = e * 0.5L;
    t = 1.0L + e;
  }
  return e * 2.0L;
}

// The name part of a path: after the last '/', before the last '.' that follows it.
std::string_view name_part(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool is_device_name(std::string_view name) {
  static constexpr std::string_view devices[] = {"CON", "PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "NUL", "AUX"};
  std::string upper = upper_case(name).substr(0, 8);
  return std::find(std::begin(devices), std::end(devices), upper) != std::end(devices);
}

// True when `path` opens for reading as a file: a regular file or a device, not a directory.
// O_NONBLOCK keeps a named pipe without a writer from blocking the probe.
bool opens_for_reading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return ok;
}

}  // namespace

void init_settings(int argc, const char* const* argv) {
  settings.video_mode = static_cast<uint16_t>(platform::start_mode() & 0xFF);
  settings.mono_display = settings.video_mode == platform::mode_mono;
  if (argc > 1 && argv && argv[1] && !settings.mono_display) {
    std::string_view first = argv[1];
    settings.mono_display = first.size() >= 2 && upper_char(static_cast<uint8_t>(first[1])) == 'M';
  }
  bool mono = settings.mono_display;
  settings.title_box_colors = mono ? 0x0007FFF7 : 0x1003FF67;
  settings.video_segment = settings.video_mode == platform::mode_mono ? 0xB000 : 0xB800;
  settings.menu_colors = mono ? 0x0307F7F7 : 0x73F11140;
  settings.help_colors = mono ? 0x70070000 : 0x10717777;
  settings.alert_colors = mono ? 0x0007F7F7 : 0x40F4FFFF;
  clear_screen_stack();
  settings.form_colors = settings.menu_colors;
  settings.machine_epsilon = measure_epsilon();
}

uint16_t video_mode() { return settings.video_mode; }
bool mono_display() { return settings.mono_display; }
uint16_t video_segment() { return settings.video_segment; }
uint8_t normal_background() { return 0; }
uint8_t normal_foreground() { return 15; }
ColorWord title_box_colors() { return settings.title_box_colors; }
ColorWord menu_colors() { return settings.menu_colors; }
ColorWord form_colors() { return settings.form_colors; }
ColorWord help_colors() { return settings.help_colors; }
ColorWord alert_colors() { return settings.alert_colors; }
long double machine_epsilon() { return settings.machine_epsilon; }

const std::string& fallback_dir() { return settings.fallback_dir; }

std::string shorten_dir(std::string_view dir) {
  std::string d(dir);
  if (d.size() > 11) d = d.substr(0, d.size() - 12) + d.back();
  return d.substr(0, std::min(d.size(), max_fallback));
}

void compute_fallback_dir() { settings.fallback_dir = shorten_dir(program_dir()); }

namespace {

// The program file's own full path as the system reports it (resolved /proc/self/exe), empty if unknown.
std::string own_path() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The directory part of a path, ending in '/'; empty when it has none.
std::string directory_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace

std::string program_dir() { return directory_of(cut(own_path())); }

// The whole directory, however long: a path of this system's often passes 80 characters, and a path cut
// there would name another file than the one beside the program.
std::string program_dir_path(std::string_view file_name) {
  return directory_of(own_path()) + std::string(cut(file_name));
}

std::string upper_case(std::string_view text) {
  std::string out(cut(text));
  for (char& c : out) c = static_cast<char>(upper_char(static_cast<uint8_t>(c)));
  return out;
}

// The name is taken whole: the help file's full path may be longer than 80 characters.
uint8_t check_file_name(std::string_view name) {
  if (name.empty() || name == " " || name == "..") return 0;
  if (name.find('\0') != std::string_view::npos) return 0;  // no file has such a name
  std::string path(name);
  if (opens_for_reading(path)) return is_device_name(name_part(name)) ? 3 : 1;
  // The probe is created only where no file of this name exists (O_EXCL also refuses a dangling
  // symbolic link), so a name that exists but cannot be read is left exactly as it was.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::close(fd);
  if (::unlink(path.c_str()) != 0) run_error(file_error_code(errno));
  return 2;
}

}  // namespace textui
