// Tests of the program in a real window under Xvfb: the title screen's pixels, keys from X, the ends of the program
// (keys, SIGTERM, the window closed, the X server gone) at a key wait and during a paced run.
#include "platform/window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

#include "platform/display.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/render.h"
#include "tests/e2e/pty_run.h"
#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

// Xlib's names (None, Bool, Status) after every other header, which they would upset.
#include <X11/Xlib.h>

namespace {

using testsupport::command_output;
using testsupport::have_program;

// Starts a child with `args` and `extra_env` added to the environment; standard output and error go to `log`.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const std::string& log,
            int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  const int null_in = open("/dev/null", O_RDONLY);
  if (null_in >= 0) dup2(null_in, 0);
  if (keep_fd >= 0) dup2(keep_fd, 3);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The exit status of a child as the shell gives it (128 + N for a signal). A child that has not ended
// after `bound_s` seconds is killed and gives -1, so that a program that ignores what should end it
// fails the test instead of hanging it. SIGCHLD is blocked (see WindowRun::SetUp) so that it waits here.
int wait_status(pid_t pid, int bound_s = 60) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  timespec left{bound_s, 0};
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    if (sigtimedwait(&child, nullptr, &left) < 0 && errno == EAGAIN) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    clock_gettime(CLOCK_MONOTONIC, &after);
    const long spent_ns = (after.tv_sec - before.tv_sec) * 1000000000L + (after.tv_nsec - before.tv_nsec);
    const long left_ns = std::max(0L, left.tv_sec * 1000000000L + left.tv_nsec - spent_ns);
    left = timespec{left_ns / 1000000000L, left_ns % 1000000000L};
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// An X server of our own on a display number it chooses itself, ended with the test.
struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
  std::string log;
  explicit XServer(const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    log = dir + "/xvfb.log";
    pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"}, {}, log, fds[1]);
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  // Ends the server (stopped or not): its clients' connections break.
  void stop() {
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~XServer() { stop(); }
};

// A screenshot of the whole X screen, from xwd's dump format, as 0xRRGGBB pixels.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t be32(const std::string& data, size_t at) {
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

bool read_xwd(const std::string& data, Image& out, std::string& error) {
  if (data.size() < 100) {
    error = "xwd gave " + std::to_string(data.size()) + " bytes";
    return false;
  }
  const uint32_t header_size = be32(data, 0), format = be32(data, 8), width = be32(data, 16), height = be32(data, 20),
                 byte_order = be32(data, 28), bits_per_pixel = be32(data, 44), bytes_per_line = be32(data, 48),
                 red_mask = be32(data, 56), green_mask = be32(data, 60), blue_mask = be32(data, 64),
                 ncolors = be32(data, 76);
  if (format != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32) || red_mask != 0xFF0000 || green_mask != 0xFF00 ||
      blue_mask != 0xFF) {
    error = "unexpected xwd format " + std::to_string(format) + "/" + std::to_string(bits_per_pixel);
    return false;
  }
  const size_t offset = header_size + static_cast<size_t>(ncolors) * 12;
  const size_t bytes = bits_per_pixel / 8;
  if (data.size() < offset + static_cast<size_t>(bytes_per_line) * height) {
    error = "xwd picture cut short";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p =
          reinterpret_cast<const unsigned char*>(data.data()) + offset + y * bytes_per_line + x * bytes;
      uint32_t v = 0;
      for (size_t i = 0; i < bytes; ++i) {
        const size_t shift = byte_order == 0 ? i : bytes - 1 - i;  // LSB first, or MSB first
        v |= static_cast<uint32_t>(p[i]) << (8 * shift);
      }
      out.pixels[y * width + x] = v & 0xFFFFFF;
    }
  }
  return true;
}

bool screenshot(const std::string& display, Image& out, std::string& error) {
  return read_xwd(command_output("xwd -root -silent -display " + display), out, error);
}

// Where the program's window lies on the screen.
struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

bool window_geometry(const std::string& display, Geometry& g) {
  const std::string text =
      command_output("DISPLAY=" + display + " xdotool search --sync --name '^KOLVENTA$' getwindowgeometry 2>/dev/null");
  const size_t pos = text.find("Position: ");
  const size_t size = text.find("Geometry: ");
  if (pos == std::string::npos || size == std::string::npos) return false;
  return std::sscanf(text.c_str() + pos, "Position: %d,%d", &g.x, &g.y) == 2 &&
         std::sscanf(text.c_str() + size, "Geometry: %dx%d", &g.w, &g.h) == 2;
}

void send_key(const std::string& display, const std::string& key) {
  const std::string command = "DISPLAY=" + display +
                              " xdotool search --sync --name '^KOLVENTA$' windowfocus --sync key " + key +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The screen pixel at the middle of text cell (column, row), 0-based, for a window showing the 720x400
// text picture in its 4:3 box.
struct CellMapper {
  Geometry g;
  int box_x, box_y, box_w, box_h;
  explicit CellMapper(const Geometry& geometry) : g(geometry) {
    box_w = g.w * 3 > g.h * 4 ? g.h * 4 / 3 : g.w;
    box_h = g.w * 3 > g.h * 4 ? g.h : g.w * 3 / 4;
    box_x = g.x + (g.w - box_w) / 2;
    box_y = g.y + (g.h - box_h) / 2;
  }
  int x(int column) const { return box_x + static_cast<int>((column * 9 + 4.5) * box_w / 720.0); }
  int y(int row) const { return box_y + static_cast<int>((row * 16 + 8) * box_h / 400.0); }
};

// True when the window shows the text screen of a headless snapshot: every pixel of the screen's 720x400
// picture that lies inside a field of its own colour (away from the glyphs' edges, outside the cursor's cell,
// which blinks in the window) has that colour at its place in the window's box.
bool window_shows(const Image& shot, const CellMapper& map, const testsupport::Screen& screen,
                  const testsupport::SnapInfo& info) {
  std::vector<uint32_t> picture(720 * 400);
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = platform::palette_rgb(i);
  const platform::TextView view{screen.cells.data(), 160, 80, false, true, false, 0, 0, 0, 0};
  platform::render_text(view, palette, picture.data());
  for (int y = 1; y < 399; y += 2)
    for (int x = 1; x < 719; x += 2) {
      if (info.visible && x / 9 == info.column - 1 && y / 16 == info.row - 1) continue;
      const uint32_t c = picture[static_cast<size_t>(y) * 720 + x];
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy)
        for (int dx = -1; dx <= 1 && uniform; ++dx)
          uniform = picture[static_cast<size_t>(y + dy) * 720 + static_cast<size_t>(x + dx)] == c;
      if (!uniform) continue;
      const int sx = map.box_x + static_cast<int>((x + 0.5) * map.box_w / 720.0);
      const int sy = map.box_y + static_cast<int>((y + 0.5) * map.box_h / 400.0);
      if (shot.at(sx, sy) != c) return false;
    }
  return true;
}

struct WindowRun : ::testing::Test {
  std::string dir;
  void SetUp() override {
    if (!have_program("Xvfb") || !have_program("xwd") || !have_program("xdotool"))
      GTEST_SKIP() << "needs Xvfb, xwd (x11-apps) and xdotool";
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &child, nullptr);
    char name[] = "/tmp/kolventa-window-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    // A test that stopped early leaves no program behind.
    for (const pid_t pid : programs) {
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Starts the program in a window; the dummy audio driver lets the sound path run without a sound card.
  pid_t start_program(const std::string& display, const std::vector<std::string>& more_args = {}) {
    std::vector<std::string> args = {KOLVENTA_BIN, "--window"};
    args.insert(args.end(), more_args.begin(), more_args.end());
    const pid_t pid = spawn(args, {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"}, dir + "/kolventa.log");
    programs.push_back(pid);
    return pid;
  }
  std::vector<pid_t> programs;  // started by this test
  std::string program_log() { return testsupport::read_file(dir + "/kolventa.log"); }
};

// The title screen as the window shows it must be the title screen of the headless run, cell by cell:
// every blank cell in a field of blanks shows its background colour at its middle, the banner's
// yellow is there, and the picture fills the window at 4:3 with nothing drawn around it.
TEST_F(WindowRun, TitleScreenInTheWindowShowsTheCellsInTheirColours) {
  const testsupport::Run headless = testsupport::run_kolventa("snap:title Esc");
  testsupport::Screen title;
  ASSERT_TRUE(testsupport::read_text_snap(headless, "title", title)) << testsupport::last_read_error();

  XServer x(dir);
  ASSERT_FALSE(x.display.empty()) << testsupport::read_file(x.log);
  const pid_t pid = start_program(x.display);
  Geometry g;
  ASSERT_TRUE(window_geometry(x.display, g)) << program_log();
  EXPECT_GE(g.w, 640);
  const CellMapper map(g);

  const auto cell_background = [&](int col, int row) {
    return platform::palette_rgb((testsupport::cell_attr(title, col + 1, row + 1) >> 4) & 7);
  };
  const auto quiet_blank = [&](int col, int row) {
    // A blank whose eight neighbours are blanks of the same attribute: its middle is one colour.
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int c = col + dc, r = row + dr;
        if (c < 0 || c > 79 || r < 0 || r > 24) return false;
        if (testsupport::cell_char(title, c + 1, r + 1) != ' ') return false;
        if (testsupport::cell_attr(title, c + 1, r + 1) != testsupport::cell_attr(title, col + 1, row + 1))
          return false;
      }
    return true;
  };

  // The window draws when the program first waits for a key: look until the top left cell has its colour.
  Image shot;
  std::string error;
  ASSERT_TRUE(testsupport::eventually([&] {
    return screenshot(x.display, shot, error) && shot.at(map.x(0), map.y(0)) == cell_background(0, 0);
  })) << "the window never showed the title screen\n"
      << error << program_log();

  int checked = 0, wrong = 0;
  std::string first_wrong;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (!quiet_blank(col, row)) continue;
      ++checked;
      const uint32_t got = shot.at(map.x(col), map.y(row));
      if (got != cell_background(col, row) && wrong++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "cell (%d,%d): expected %06X, window shows %06X", col + 1, row + 1,
                      cell_background(col, row), got);
        first_wrong = text;
      }
    }
  }
  EXPECT_GT(checked, 500) << "the title screen has wide blank fields";
  EXPECT_EQ(wrong, 0) << first_wrong;

  // The banner's characters are yellow (14): some pixels of the window show it.
  int yellow = 0;
  for (int y = map.box_y; y < map.box_y + map.box_h; ++y)
    for (int x2 = map.box_x; x2 < map.box_x + map.box_w; ++x2) yellow += shot.at(x2, y) == platform::palette_rgb(14);
  EXPECT_GT(yellow, 1000);
  // The picture reaches the box's edges and nothing lies outside the window.
  EXPECT_EQ(shot.at(map.box_x + 1, map.box_y + 1), cell_background(0, 0));
  EXPECT_EQ(shot.at(map.box_x + map.box_w - 2, map.box_y + map.box_h - 2), cell_background(79, 24));
  EXPECT_EQ(shot.at(g.x > 0 ? g.x - 1 : 0, g.y > 0 ? g.y - 1 : 0), 0u);

  // Esc typed in the window ends the program as it ends the headless run.
  send_key(x.display, "Escape");
  EXPECT_EQ(wait_status(pid), headless.status) << program_log();
}

// Asks the window to close as a desktop's close button does (WM_DELETE_WINDOW); libX11 is loaded at
// run time, so the test needs no X library at link time. False when that cannot be done.
bool ask_window_to_close(const std::string& display, unsigned long window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  const auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  const auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  const auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  const auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  if (!open_display || !intern_atom || !send_event || !flush || !close_display) return false;
  Display* dpy = open_display(display.c_str());
  if (!dpy) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = intern_atom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(intern_atom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = send_event(dpy, window, False, NoEventMask, &event) != 0;
  flush(dpy);
  close_display(dpy);
  return sent;
}

// What ends the program in its window, and where it stands then.
enum class Ending {
  sigterm,
  window_closed,
  window_destroyed,  // another program destroys the window: the X server refuses the window's requests
  x_server_gone,
  sigterm_x_server_stopped,  // SIGTERM while the X server is stopped: it answers nothing any more
};
struct EndCase {
  const char* name;
  Ending ending;
  bool in_run;          // during a paced run (one step a second), otherwise at the title screen's key wait
  int status;           // the status the program ends with
  const char* message;  // the one line it says on standard error, or null
  // The run at its own pace, and the signal only once the program has filled the connection to the stopped X
  // server and waits inside libX11 for it to take more (nothing of the program's own can see the signal then).
  bool held_in_x = false;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* connection_lost = "kolventa: the window's display connection was lost\n";
constexpr const char* not_answered = "kolventa: the window's display did not answer\n";
constexpr const char* refused = "kolventa: the window's display refused a request of the window\n";

// The keys of a headless key script (Enter, Esc, Down and letters) as xdotool names them.
std::string xdotool_keys(const std::string& script) {
  std::string keys;
  size_t at = 0;
  while (at < script.size()) {
    const size_t end = std::min(script.find(' ', at), script.size());
    const std::string token = script.substr(at, end - at);
    at = end + 1;
    if (token.empty()) continue;
    keys += token == "Enter" ? "Return" : token == "Esc" ? "Escape" : token;
    keys += ' ';
  }
  return keys;
}

struct WindowEnd : WindowRun, ::testing::WithParamInterface<EndCase> {};

// Each ending ends the program within a bound with its status, through the one exit path, whether the
// program waits for a key or is in the middle of a paced run. When the X server goes away the program
// must not go on talking to it (it would wait there for ever, deaf to SIGTERM): it says so on one line
// and ends with 1. An X server that is stopped answers nothing, yet SIGTERM still ends the program, with
// its own status, a few seconds later.
TEST_P(WindowEnd, EndsTheProgramAtOnce) {
  const EndCase& c = GetParam();
  const std::string script = run_e2e::script_to_run({'J', "", "", "", "", false});
  // The screen before each key of the way to the run, and the run screen's title box, as the headless display
  // draws them: each key is typed once the window shows the screen it is meant for (a key typed before the
  // program has read the one before it could be taken with it), and the run has begun once the title box is there.
  std::vector<std::string> keys;
  for (size_t at = 0; at < script.size();) {
    const size_t end = std::min(script.find(' ', at), script.size());
    if (end > at) keys.push_back(script.substr(at, end - at));
    at = end + 1;
  }
  testsupport::Picture run_screen;
  std::vector<testsupport::Screen> before_key(keys.size());
  std::vector<testsupport::SnapInfo> before_key_info(keys.size());
  if (c.in_run) {
    std::string snapped;
    for (size_t k = 0; k < keys.size(); ++k) snapped += "snap:key" + std::to_string(k) + " " + keys[k] + " ";
    const testsupport::Run headless = testsupport::run_kolventa(snapped + "snap:run Esc Esc", {"--pace", "1"});
    run_screen = run_e2e::picture(headless, "run");
    for (size_t k = 0; k < keys.size(); ++k) {
      ASSERT_TRUE(testsupport::read_text_snap(headless, "key" + std::to_string(k), before_key[k]))
          << testsupport::last_read_error();
      ASSERT_TRUE(testsupport::read_snap_info(headless, "key" + std::to_string(k), before_key_info[k]))
          << testsupport::last_read_error();
    }
  }

  XServer x(dir);
  ASSERT_FALSE(x.display.empty()) << testsupport::read_file(x.log);
  const pid_t pid =
      start_program(x.display, c.held_in_x ? std::vector<std::string>{} : std::vector<std::string>{"--pace", "1"});
  Geometry g;
  ASSERT_TRUE(window_geometry(x.display, g)) << program_log();
  const CellMapper map(g);
  // Once the window shows something other than black, the program has started and waits for a key.
  Image shot;
  std::string error;
  ASSERT_TRUE(testsupport::eventually([&] {
    return screenshot(x.display, shot, error) && shot.at(map.x(0), map.y(0)) != 0;
  })) << error
      << program_log();

  if (c.in_run) {
    for (size_t k = 0; k < keys.size(); ++k) {
      ASSERT_TRUE(testsupport::eventually([&] {
        return screenshot(x.display, shot, error) && window_shows(shot, map, before_key[k], before_key_info[k]);
      })) << "the screen before key "
          << k << " (" << keys[k] << ") never showed\n"
          << error << program_log();
      send_key(x.display, xdotool_keys(keys[k]));
    }
    // The run has begun once the window shows the title box of the run screen, pixel for pixel.
    const auto sx = [&](int px) { return map.box_x + static_cast<int>((px + 0.5) * map.box_w / 640.0); };
    const auto sy = [&](int py) { return map.box_y + static_cast<int>((py + 0.5) * map.box_h / 350.0); };
    const auto shows_title_box = [&](const Image& s) {
      for (int y = 0; y < 25; ++y)
        for (int px = 200; px < 440; ++px)
          if (s.at(sx(px), sy(y)) != run_screen.palette[run_screen.at(px, y)]) return false;
      return true;
    };
    ASSERT_TRUE(testsupport::eventually([&] { return screenshot(x.display, shot, error) && shows_title_box(shot); }))
        << "the run screen never showed\n"
        << error << program_log();
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended before the run\n" << program_log();
  }

  switch (c.ending) {
    case Ending::sigterm: kill(pid, SIGTERM); break;
    case Ending::window_closed: {
      const unsigned long window = std::strtoul(
          command_output("DISPLAY=" + x.display + " xdotool search --name '^KOLVENTA$'").c_str(), nullptr, 10);
      ASSERT_NE(window, 0ul);
      if (!ask_window_to_close(x.display, window)) {
        kill(pid, SIGKILL);
        wait_status(pid);
        GTEST_SKIP() << "libX11 could not be loaded to send the close request";
      }
      break;
    }
    case Ending::window_destroyed:
      ASSERT_EQ(std::system(("DISPLAY=" + x.display + " xdotool search --name '^KOLVENTA$' windowclose").c_str()), 0);
      break;
    case Ending::x_server_gone: x.stop(); break;
    case Ending::sigterm_x_server_stopped:
      kill(x.pid, SIGSTOP);
      if (c.held_in_x) sleep(2);  // 60 frames a second fill the connection in well under that
      kill(pid, SIGTERM);
      break;
  }
  EXPECT_EQ(wait_status(pid, 30), c.status) << program_log();
  const std::string log = program_log();
  for (const char* line : {connection_lost, not_answered, refused}) {
    const size_t said = log.find(line);
    if (line == c.message) {
      EXPECT_NE(said, std::string::npos) << log;
      EXPECT_EQ(log.find(line, said + 1), std::string::npos) << "said once\n" << log;
    } else {
      EXPECT_EQ(said, std::string::npos) << log;
    }
  }
  EXPECT_EQ(log.find("X connection to"), std::string::npos) << "libX11's own handler ran\n" << log;
  EXPECT_EQ(log.find("X Error of failed request"), std::string::npos) << "libX11's own handler ran\n" << log;
  EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowEnd,
    ::testing::Values(EndCase{"sigterm_at_key_wait", Ending::sigterm, false, 128 + SIGTERM, nullptr},
                      EndCase{"sigterm_in_paced_run", Ending::sigterm, true, 128 + SIGTERM, nullptr},
                      EndCase{"closed_at_key_wait", Ending::window_closed, false, 0, nullptr},
                      EndCase{"closed_in_paced_run", Ending::window_closed, true, 0, nullptr},
                      EndCase{"destroyed_at_key_wait", Ending::window_destroyed, false, 1, refused},
                      EndCase{"destroyed_in_paced_run", Ending::window_destroyed, true, 1, refused},
                      EndCase{"x_server_gone_at_key_wait", Ending::x_server_gone, false, 1, connection_lost},
                      EndCase{"x_server_gone_in_paced_run", Ending::x_server_gone, true, 1, connection_lost},
                      EndCase{"sigterm_x_server_stopped_at_key_wait", Ending::sigterm_x_server_stopped, false,
                              128 + SIGTERM, not_answered},
                      EndCase{"sigterm_x_server_stopped_in_paced_run", Ending::sigterm_x_server_stopped, true,
                              128 + SIGTERM, not_answered},
                      EndCase{"sigterm_held_inside_libx11_in_run", Ending::sigterm_x_server_stopped, true,
                              128 + SIGTERM, not_answered, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The window display in this process: the graphics screen in both heights fills the 4:3 box and
// follows the window's size; keys typed on the X server arrive once each, in the PC's codes.
struct InProcessWindow : WindowRun {
  std::unique_ptr<XServer> x;
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped()) return;
    x = std::make_unique<XServer>(dir);
    ASSERT_FALSE(x->display.empty()) << testsupport::read_file(x->log);
    setenv("DISPLAY", x->display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<platform::Display> display = platform::make_window_display(error);
    ASSERT_TRUE(display) << error;
    platform::set_display(std::move(display));
    platform::reset_keyboard();
  }
  void TearDown() override {
    if (platform::has_display()) {
      platform::display().shutdown();
      platform::set_display(nullptr);  // shuts the display down a second time: harmless
    }
    x.reset();
    WindowRun::TearDown();
  }
  // Lets the display present, then takes screenshots until `ready` holds for one (for up to a minute).
  template <typename Ready>
  bool shot_when(Image& shot, Ready ready) {
    std::string error;
    bool failed = false;
    const bool ok = testsupport::eventually([&] {
      platform::display().poll();
      failed = !screenshot(x->display, shot, error);
      return failed || ready(shot);
    });
    return ok && !failed;
  }
};

TEST_F(InProcessWindow, GraphicsScreenFillsTheBoxInBothHeights) {
  struct Case {
    int mode, height;
  };
  const Case cases[] = {{platform::vga_med, 350}, {platform::vga_hi, 480}};
  Geometry g;
  ASSERT_TRUE(window_geometry(x->display, g));
  const CellMapper box(g);
  for (const Case& c : cases) {
    int driver = platform::adapter_vga, mode = c.mode;
    platform::init_graph(driver, mode, "");
    ASSERT_EQ(platform::graph_result(), platform::gr_ok);
    ASSERT_EQ(platform::get_max_y() + 1, c.height);
    // Blue screen, white frame on its outermost pixels, one red pixel at the centre.
    platform::set_fill_style(platform::solid_fill, 1);
    platform::bar(0, 0, 639, c.height - 1);
    platform::set_color(15);
    platform::rectangle(0, 0, 639, c.height - 1);
    platform::put_pixel(320, c.height / 2, 4);
    const uint32_t blue = platform::palette_rgb(1), white = platform::palette_rgb(15), red = platform::palette_rgb(4);
    // Where a framebuffer pixel's middle lies on the screen.
    const auto sx = [&](double px) { return box.box_x + static_cast<int>((px + 0.5) * box.box_w / 640.0); };
    const auto sy = [&](double py) { return box.box_y + static_cast<int>((py + 0.5) * box.box_h / c.height); };
    Image shot;
    ASSERT_TRUE(shot_when(shot, [&](const Image& s) { return s.at(sx(320), sy(c.height / 2)) == red; }))
        << c.height << " rows: the red pixel never showed";
    EXPECT_EQ(shot.at(sx(100), sy(100)), blue) << c.height;
    EXPECT_EQ(shot.at(sx(0), sy(100)), white) << c.height << ": the left column";
    EXPECT_EQ(shot.at(sx(639), sy(100)), white) << c.height << ": the right column";
    EXPECT_EQ(shot.at(sx(100), sy(0)), white) << c.height << ": the top row";
    EXPECT_EQ(shot.at(sx(100), sy(c.height - 1)), white) << c.height << ": the bottom row reaches the box's edge";
    EXPECT_EQ(shot.at(sx(100), sy(2)), blue) << c.height << ": one frame row stays one row";
    platform::close_graph();
  }
}

// A frame sends only the parts that changed: small changes far apart (a run's point and its panel), two
// changes on neighbouring rows at both ends of the width, and a pixel put back as it was all show, and
// what did not change stays.
TEST_F(InProcessWindow, SmallChangesFarApartAllShowAndTheRestStays) {
  int driver = platform::adapter_vga, mode = platform::vga_med;
  platform::init_graph(driver, mode, "");
  platform::set_fill_style(platform::solid_fill, 1);
  platform::bar(0, 0, 639, 349);
  Geometry g;
  ASSERT_TRUE(window_geometry(x->display, g));
  const CellMapper box(g);
  const auto at = [&](const Image& s, int px, int py) {
    return s.at(box.box_x + static_cast<int>((px + 0.5) * box.box_w / 640.0),
                box.box_y + static_cast<int>((py + 0.5) * box.box_h / 350.0));
  };
  const uint32_t blue = platform::palette_rgb(1), yellow = platform::palette_rgb(14), white = platform::palette_rgb(15),
                 green = platform::palette_rgb(2);
  Image shot;
  ASSERT_TRUE(shot_when(shot, [&](const Image& s) { return at(s, 320, 175) == blue && at(s, 639, 349) == blue; }))
      << "the first picture";
  struct Change {
    int x, y, colour;
  };
  const std::vector<std::vector<Change>> frames = {
      {{100, 20, 4}, {500, 300, 14}, {300, 150, 15}, {310, 152, 15}},
      {{100, 20, 1}, {600, 21, 2}, {5, 22, 14}},
  };
  // What each pixel named in any frame shows after the frames up to now.
  std::vector<Change> expected;
  for (size_t f = 0; f < frames.size(); ++f) {
    for (const Change& c : frames[f]) {
      platform::put_pixel(c.x, c.y, c.colour);
      const auto same = [&](const Change& e) { return e.x == c.x && e.y == c.y; };
      expected.erase(std::remove_if(expected.begin(), expected.end(), same), expected.end());
      expected.push_back(c);
    }
    const auto shown = [&](const Image& s) {
      for (const Change& e : expected)
        if (at(s, e.x, e.y) != platform::palette_rgb(e.colour)) return false;
      return true;
    };
    EXPECT_TRUE(shot_when(shot, shown)) << "frame " << f << ": a change did not show";
    for (const Change& e : expected)
      EXPECT_EQ(at(shot, e.x, e.y), platform::palette_rgb(e.colour)) << "frame " << f << " at " << e.x << "," << e.y;
    // Beside the changes the picture is as it was.
    const int beside[][2] = {{101, 20}, {599, 21}, {300, 151}, {320, 175}, {500, 298}, {6, 24}};
    for (const auto& p : beside)
      EXPECT_EQ(at(shot, p[0], p[1]), blue) << "frame " << f << " at " << p[0] << "," << p[1];
  }
  EXPECT_EQ(at(shot, 100, 20), blue) << "the pixel put back";
  EXPECT_EQ(at(shot, 300, 150), white);
  EXPECT_EQ(at(shot, 500, 300), yellow);
  EXPECT_EQ(at(shot, 600, 21), green);
  platform::close_graph();
}

TEST_F(InProcessWindow, AWindowOfAnotherShapeShowsThePictureLetterboxed) {
  int driver = platform::adapter_vga, mode = platform::vga_med;
  platform::init_graph(driver, mode, "");
  platform::set_fill_style(platform::solid_fill, 2);
  platform::bar(0, 0, 639, 349);
  const uint32_t green = platform::palette_rgb(2);
  Image before;
  ASSERT_TRUE(shot_when(before, [&](const Image& s) { return s.at(800, 600) == green; })) << "the first picture";
  ASSERT_EQ(
      std::system(
          ("DISPLAY=" + x->display + " xdotool search --sync --name '^KOLVENTA$' windowsize --sync 1400 700").c_str()),
      0);
  Geometry g;
  ASSERT_TRUE(window_geometry(x->display, g));
  ASSERT_EQ(g.w, 1400);
  ASSERT_EQ(g.h, 700);
  const int box_w = 700 * 4 / 3, left = g.x + (1400 - box_w) / 2;
  // The box's corners are the picture's, the bars beside it black.
  const auto settled = [&](const Image& s) {
    return s.at(left + 3, g.y + 3) == green && s.at(left + box_w - 3, g.y + 3) == green &&
           s.at(left + 3, g.y + 696) == green && s.at(left + box_w - 3, g.y + 696) == green &&
           s.at(left - 2, g.y + 350) == 0 && s.at(left + box_w + 2, g.y + 350) == 0 && s.at(g.x + 5, g.y + 5) == 0;
  };
  Image shot;
  EXPECT_TRUE(shot_when(shot, settled)) << "the picture did not settle into a 4:3 box of the new window";
  EXPECT_EQ(shot.at(left + 3, g.y + 3), green) << "the box's top left";
  EXPECT_EQ(shot.at(left + box_w - 3, g.y + 696), green) << "the box's bottom right";
  EXPECT_EQ(shot.at(left - 2, g.y + 350), 0u) << "bar left of the box";
  EXPECT_EQ(shot.at(left + box_w + 2, g.y + 350), 0u) << "bar right of the box";
}

// On an X server without a window manager full screen cannot come: whatever Alt+Enter does or fails to
// do, the picture fills the window's drawable area at 4:3 with none of it cut off, after one Alt+Enter
// and after the second. The picture's right and bottom strips must reach the box's far edges.
TEST_F(InProcessWindow, AltEnterWithoutAWindowManagerKeepsThePictureInTheWindow) {
  int driver = platform::adapter_vga, mode = platform::vga_med;
  platform::init_graph(driver, mode, "");
  platform::set_fill_style(platform::solid_fill, 1);
  platform::bar(0, 0, 639, 349);
  platform::set_fill_style(platform::solid_fill, 14);
  platform::bar(624, 0, 639, 333);
  platform::set_fill_style(platform::solid_fill, 4);
  platform::bar(0, 334, 639, 349);
  const uint32_t blue = platform::palette_rgb(1), yellow = platform::palette_rgb(14), red = platform::palette_rgb(4);
  Geometry g;
  ASSERT_TRUE(window_geometry(x->display, g));
  Image shot;
  ASSERT_TRUE(shot_when(shot, [&](const Image& s) {
    return s.at(CellMapper(g).box_x + 3, CellMapper(g).box_y + 3) == blue;
  })) << "the first picture";
  for (int toggle = 1; toggle <= 2; ++toggle) {
    send_key(x->display, "alt+Return");
    // The window as the X server has it now, full screen or not.
    ASSERT_TRUE(window_geometry(x->display, g));
    const CellMapper box(g);
    const int left = box.box_x + 3, right = box.box_x + box.box_w - 4, top = box.box_y + 3,
              bottom = box.box_y + box.box_h - 4;
    const auto whole = [&](const Image& s) {
      return s.at(left, top) == blue && s.at(right, top) == yellow && s.at(left, bottom) == red &&
             s.at(right, bottom) == red && s.at(box.box_x + box.box_w / 2, box.box_y + box.box_h / 2) == blue;
    };
    EXPECT_TRUE(shot_when(shot, whole)) << "after Alt+Enter " << toggle << " in a window of " << g.w << "x" << g.h
                                        << " at " << g.x << "," << g.y << ": top left " << std::hex
                                        << shot.at(left, top) << ", top right " << shot.at(right, top)
                                        << ", bottom left " << shot.at(left, bottom) << ", bottom right "
                                        << shot.at(right, bottom);
  }
  platform::close_graph();
}

TEST_F(InProcessWindow, KeysTypedOnTheDesktopArriveOnceInPcCodes) {
  // xdotool types through the X server: key-down and text-input events as a keyboard makes them.
  const std::string command = "DISPLAY=" + x->display +
                              " xdotool search --sync --name '^KOLVENTA$' windowfocus --sync key a shift+z space F1 Up "
                              "ctrl+Left Return BackSpace Escape alt+g";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<int> expected = {'a', 'Z', ' ', 0, 59, 0, 72, 0, 115, 13, 8, 27, 0, 34};
  std::vector<int> got;
  for (size_t i = 0; i < expected.size(); ++i) got.push_back(platform::read_key());
  EXPECT_EQ(got, expected);
  // Nothing more: a doubled character would still wait in the buffer, and Alt+Enter (full screen) is
  // the window's own key, not the program's.
  const std::string mark = "DISPLAY=" + x->display + " xdotool key alt+Return m";
  ASSERT_EQ(std::system(mark.c_str()), 0);
  EXPECT_EQ(platform::read_key(), 'm') << "a key was typed twice, or Alt+Enter was passed on";
}

// Ctrl+S and F12 on the desktop save the screen as a picture in the current directory and never reach
// the program: the next key it reads is the one typed after them.
TEST_F(InProcessWindow, CtrlSAndF12SaveTheScreenAndAreNotPassedOn) {
  testsupport::TempDir pictures;
  const e2e_pty::InDirectory in_pictures(pictures.path());
  const std::string command =
      "DISPLAY=" + x->display + " xdotool search --sync --name '^KOLVENTA$' windowfocus --sync key ctrl+s F12 m";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(platform::read_key(), 'm');
  EXPECT_EQ(testsupport::read_file(pictures.file("kolventa-001.png")).substr(1, 3), "PNG");
  EXPECT_EQ(testsupport::read_file(pictures.file("kolventa-002.png")).substr(1, 3), "PNG");
  EXPECT_EQ(testsupport::read_file(pictures.file("kolventa-003.png")), "") << "two keys, two pictures";
}

}  // namespace
