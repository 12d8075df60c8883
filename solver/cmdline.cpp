// The command line: options, the choice of display, and the start of the program on it.
#include "solver/cmdline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/spooler.h"
#if defined(__EMSCRIPTEN__)
#include "platform/browser/browser.h"
#else
#include "platform/headless.h"
#include "platform/terminal.h"
#include "platform/window.h"
#endif
#include "solver/driver.h"
#include "solver/trace.h"

namespace solver {

namespace {

struct {
  Options options;  // the options in force once the command line is read
} state;

constexpr const char* version_text = "kolventa 1.0.0\n";

constexpr const char* usage_text =
    "Usage: kolventa [-m] [--window | --terminal | --headless] [--keys FILE] [--snap-dir DIR]\n"
    "                [--printer PATH] [--pace N] [--text-mode N] [--trace FILE] [--help] [--version]\n"
    "\n"
    "Shows how five one-step methods solve the equation of the circle\n"
    "x' = -Omega*y, y' = Omega*x from the start point (1, 0).\n"
    "\n"
    "Options:\n"
    "  -m              monochrome colours (only as the first argument; /m and -M too)\n"
    "  --window        show the program in a window (the default when a desktop is reachable)\n"
    "  --terminal      show the program in this terminal (the default when no window opens)\n"
    "  --headless      no window and no sound: keys from a script, a virtual clock\n"
    "  --keys FILE     the key script of --headless (- reads standard input)\n"
    "  --snap-dir DIR  where --headless writes snapshots and sound.log (default: .)\n"
    "  --printer PATH  the printer channel: a device, a named pipe or a file to append to\n"
    "                  (default: /dev/lp0); lp or lp:QUEUE prints through the print\n"
    "                  spooler, PATH.png writes each print to a new picture file\n"
    "  --pace N        steps a run makes per second (default 200; 0: as fast as possible)\n"
    "  --trace FILE    append every point of every run to FILE as CSV lines\n"
    "  --text-mode N   text mode the headless console starts in (3 colour, 7 monochrome;\n"
    "                  0 and 1 are the 40-column modes the program refuses)\n"
    "  -h, --help      print this text\n"
    "  --version       print the name and version\n"
    "\n"
    "Key script (--keys): tokens separated by white space, # starts a comment.\n"
    "  Enter Esc Space Tab Backspace Ctrl+Backspace Ctrl+Enter F1..F10 Up Down Left Right\n"
    "  Home End PgUp PgDn Ins Del Ctrl+Left Ctrl+Right Alt+G   named keys\n"
    "  Ctrl+S F12      save the screen as a picture (kolventa-NNN.png)\n"
    "  x               a single printable character types that key\n"
    "  \"text\"          types the characters of the text\n"
    "  wait:MS         the next key comes MS milliseconds after the previous key was read\n"
    "  snap:NAME       writes the screen just before the next key: NAME.txt and NAME.attr\n"
    "                  (text) or NAME.png (graphics), and NAME.json\n"
    "When the script has no key left while the program waits, it ends with status 3.\n";

// A mistake on the command line: one line naming it (the argument escaped and cut, never sent raw to
// the terminal) and where the usage is, so that the message stays in sight on a small screen.
int usage_error(const char* message, const char* argument) {
  const std::string shown = !argument   ? std::string()
                            : *argument ? ": " + platform::escaped_excerpt(argument, 80)
                                        : std::string(": \"\"");  // an empty argument shown as one
  std::fprintf(stderr, "kolventa: %s%s\ntry kolventa --help\n", message, shown.c_str());
  return 2;
}

bool parse_int(const char* text, int low, int high, int& out) {
  int value = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return false;
  out = value;
  return true;
}

// --help and --version: 0 once the text is written, 2 after one line when it cannot be (a full disk).
int print_text(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "kolventa: cannot write to standard output: %s\n", std::strerror(errno));
  return 2;
}

// The monochrome switch: the second character of the first argument is M or m (as in /M or -m).
bool is_mono_switch(const char* arg) {
  return (arg[0] == '-' || arg[0] == '/') && (arg[1] == 'm' || arg[1] == 'M') && arg[2] == '\0';
}

// What the command line says beyond the options kept for the program.
struct CommandLine {
  int text_mode = 3;      // --text-mode
  bool terminal = false;  // --terminal
};

// Reads the arguments into the options and `line`: -1 to go on, or the exit status (0 after --help or
// --version, 2 after a mistake).
int read_command_line(int argc, char** argv, CommandLine& line) {
  Options& opt = state.options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (i == 1 && is_mono_switch(arg)) continue;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return print_text(usage_text);
    if (std::strcmp(arg, "--version") == 0) return print_text(version_text);
    if (std::strcmp(arg, "--window") == 0) {
      opt.window = true;
    } else if (std::strcmp(arg, "--terminal") == 0) {
      line.terminal = true;
    } else if (std::strcmp(arg, "--headless") == 0) {
      opt.headless = true;
    } else if (std::strcmp(arg, "--keys") == 0 || std::strcmp(arg, "--snap-dir") == 0 ||
               std::strcmp(arg, "--printer") == 0) {
      const char* v = value();
      if (!v || !*v) return usage_error("option needs a value", arg);
      if (arg[2] == 'k') opt.keys_path = v;
      else if (arg[2] == 's') opt.snap_dir = v;
      else opt.printer_path = v;
      if (arg[2] == 'p' && std::strncmp(v, "lp:", 3) == 0 && !platform::valid_queue_name(v + 3))
        return usage_error("--printer lp:QUEUE takes the name of a print queue", v);
    } else if (std::strcmp(arg, "--trace") == 0) {
      const char* v = value();
      if (!v || !*v) return usage_error("option needs a value", arg);
      opt.trace_path = v;
    } else if (std::strcmp(arg, "--pace") == 0) {
      const char* v = value();
      if (!v || !parse_int(v, 0, 1000000, opt.pace))
        return usage_error("--pace takes a whole number of steps per second from 0 to 1000000", v);
    } else if (std::strcmp(arg, "--text-mode") == 0) {
      const char* v = value();
      if (!v || !parse_int(v, 0, 7, line.text_mode) || !(line.text_mode <= 3 || line.text_mode == 7))
        return usage_error("--text-mode takes 0, 1, 2, 3 or 7", v);
    } else if (is_mono_switch(arg)) {
      return usage_error("the monochrome switch counts only as the first argument", arg);
    } else {
      return usage_error("unknown option", arg);
    }
  }
  return -1;
}

// The options that go only together, and a printer or trace that would be the program's own terminal: -1 when
// all is well, otherwise 2 after the message.
int check_command_line(const CommandLine& line) {
  const Options& opt = state.options;
  if (opt.headless + opt.window + line.terminal > 1)
    return usage_error("choose one display: --window, --terminal or --headless", nullptr);
  if (!opt.keys_path.empty() && !opt.headless) return usage_error("--keys goes with --headless", nullptr);
  if (opt.headless && opt.keys_path.empty()) return usage_error("--headless needs --keys FILE", nullptr);
  if (line.text_mode != 3 && !opt.headless) return usage_error("--text-mode goes with --headless", nullptr);
#if !defined(__EMSCRIPTEN__)  // a page runs in no terminal
  if (!opt.headless && platform::is_program_terminal(opt.printer_path)) {
    std::fprintf(stderr,
                 "kolventa: --printer %s is the terminal the program runs in; give a printer device, a named pipe "
                 "or a file\n",
                 opt.printer_path.c_str());
    return 2;
  }
  // The trace's lines would be written over the screen.
  if (!opt.headless && platform::is_program_terminal(opt.trace_path)) {
    std::fprintf(stderr, "kolventa: --trace %s is the terminal the program runs in; give a file\n",
                 opt.trace_path.c_str());
    return 2;
  }
#endif
  return -1;
}

// The display the options ask for: the headless one; or the window (the default with a desktop), falling
// back to the terminal unless --window was given; or the terminal. Null with `error` when none opens.
std::unique_ptr<platform::Display> open_display(const CommandLine& line, std::string& error) {
#if defined(__EMSCRIPTEN__)
  // In a web page the page is the display; the page's address gives the options.
  (void)line;
  return platform::make_browser_display(error);
#else
  const Options& opt = state.options;
  if (opt.headless) {
    platform::hold_signals_for_polls(false);
    platform::HeadlessOptions headless;
    headless.keys_path = opt.keys_path;
    headless.snap_dir = opt.snap_dir;
    headless.start_mode = line.text_mode;
    return platform::make_headless_display(headless, error);
  }
  const bool window_first = !line.terminal && (opt.window || platform::window_available());
  if (window_first) {
    platform::hold_signals_for_polls(false);
    std::unique_ptr<platform::Display> window = platform::make_window_display(error);
    if (window || opt.window) return window;
  }
  if (line.terminal || platform::terminal_available()) {
    // A terminal that takes no control sequences (an editor's shell buffer) would show them as text.
    if (const char* term = std::getenv("TERM"); term && std::strcmp(term, "dumb") == 0) {
      error =
          "the terminal (TERM=dumb) cannot show the screens; use a terminal such as xterm, --window with a "
          "desktop, or --headless --keys FILE";
      return nullptr;
    }
    return platform::make_terminal_display({}, error);
  }
  if (!window_first) {
    error =
        "no desktop to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set) and no terminal; "
        "use --window with a desktop, --terminal in a terminal, or --headless --keys FILE";
  }
  return nullptr;
#endif
}

#if !defined(__EMSCRIPTEN__)
// Standard input, output or error closed by whoever started the program would be taken by the first file it
// opens (the trace, the printer, the snapshot directory), and the messages meant for standard error would be
// written into it: each closed one is opened on /dev/null first.
void open_closed_standard_files() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}
#endif

}  // namespace

const Options& options() { return state.options; }

int program_main(int argc, char** argv) {
#if !defined(__EMSCRIPTEN__)
  open_closed_standard_files();
#endif
  CommandLine line;
  if (const int status = read_command_line(argc, argv, line); status >= 0) return status;
  if (const int status = check_command_line(line); status >= 0) return status;
  const Options& opt = state.options;
  if (!opt.trace_path.empty()) {
    std::string trace_error;
    if (!open_trace(opt.trace_path, trace_error)) {
      // The path as given, its control bytes escaped as a mistake's argument is.
      std::fprintf(stderr, "kolventa: %s\n", platform::escaped_excerpt(trace_error, 8192).c_str());
      return 2;
    }
  }

  // The handlers (they only set a flag) are in place before a display takes the terminal or opens a
  // window: a SIGTERM, SIGHUP or Ctrl+C that comes while it does so is acted on at the first wait, with
  // the display there to be put back, instead of killing the program with the terminal left raw.
  // Held back (blocked) from before the handlers are in place until the display lets them in: the terminal lets
  // them in only inside its waits; the other displays as they start.
  platform::hold_signals_for_polls(true);
  platform::install_signal_handlers();
  std::string error;
  std::unique_ptr<platform::Display> display = open_display(line, error);
  if (!display) {
    std::fprintf(stderr, "kolventa: %s\n", error.c_str());
    return 2;
  }
  platform::set_display(std::move(display));
  return run_program(argc, argv);
}

}  // namespace solver
