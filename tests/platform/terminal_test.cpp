// Tests of the terminal display on a pseudo-terminal of the test's own: keys in, changed cells out, the bell, the size
// notice, the restore after a crash.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace {

using namespace platform;

// A pseudo-terminal of 80x25: the display works on its slave side, the test types and reads on the master.
struct Pty {
  int master = -1, slave = -1;
  Pty(int cols = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
    if (master >= 0) fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // Everything the display has written so far.
  std::string output() const {
    std::string out;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  bool raw() const {
    termios t{};
    tcgetattr(slave, &t);
    return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO) && !(t.c_lflag & ISIG);
  }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TerminalDisplay : public ::testing::Test {
 protected:
  Pty pty;
  void SetUp() override {
    ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
    std::string error;
    std::unique_ptr<Display> display = make_terminal_display({pty.slave, pty.slave}, error);
    ASSERT_TRUE(display) << error;
    set_display(std::move(display));
    install_signal_handlers();
    reset_keyboard();
  }
  void TearDown() override { set_display(nullptr); }
  // Lets the display take in input and send a frame (the frame time is waited out first).
  void settle() { display().wait_until(display().now_ms() + 40, false); }
};

TEST_F(TerminalDisplay, RawModeOnTheAlternateScreenAndBackAtShutdown) {
  EXPECT_TRUE(pty.raw());
  settle();
  const std::string start = pty.output();
  EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
  EXPECT_NE(start.find("\x1b[c"), std::string::npos) << "the device attributes are asked for";
  display().shutdown();
  EXPECT_FALSE(pty.raw());
  const std::string end = pty.output();
  EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos) << "the main screen again";
  EXPECT_NE(end.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
  display().shutdown();  // a second time: nothing more is sent
  EXPECT_EQ(pty.output(), "");
}

TEST_F(TerminalDisplay, KeysTypedOnTheTerminalArriveAsPcKeys) {
  pty.type("\x1b[Ax\x03\x1b[1;5C\r");
  display().poll();
  const std::vector<int> expected = {0, 72, 'x', 3, 0, 116, 13};
  for (int byte : expected) {
    ASSERT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), byte);
  }
  EXPECT_FALSE(key_waiting());
  // A lone ESC is the Esc key once the short wait for the rest of a sequence has passed.
  pty.type("\x1b");
  display().poll();
  EXPECT_FALSE(key_waiting()) << "ESC may still be the start of a sequence";
  display().wait_until(display().now_ms() + 2000, true);
  ASSERT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), 27);
}

TEST_F(TerminalDisplay, OnlyTheCellsThatChangedAreSent) {
  settle();
  const std::string first = pty.output();
  EXPECT_GT(count_of(first, " "), 1900u) << "the first frame sends the whole screen";
  screen_block()[(10 * 80 + 20) * 2] = 'Q';
  screen_block()[(10 * 80 + 21) * 2] = 0xB1;  // the shade, as UTF-8
  settle();
  const std::string second = pty.output();
  EXPECT_NE(second.find("\x1b[11;21HQ\xe2\x96\x92"), std::string::npos) << second;
  EXPECT_LT(second.size(), 60u) << "only the two cells: " << second;
  settle();
  EXPECT_EQ(pty.output(), "") << "nothing changed, nothing sent";
  // A colour change of one cell: blue on red is ANSI red (31) on blue (44).
  screen_block()[(0 * 80 + 0) * 2 + 1] = 0x41;
  settle();
  const std::string third = pty.output();
  EXPECT_NE(third.find("\x1b[0;34;41m "), std::string::npos) << third;
}

TEST_F(TerminalDisplay, TheBellRingsOnceBetweenTwoKeys) {
  settle();
  pty.output();
  display().tone(800);
  display().tone(0);
  display().tone(1000);
  EXPECT_EQ(count_of(pty.output(), "\a"), 1u);
  pty.type("k");
  display().poll();
  display().tone(800);
  EXPECT_EQ(count_of(pty.output(), "\a"), 1u) << "a key typed allows the next bell";
}

// The notice in the program's own language; keys typed while it hides the screen are dropped with the
// bell (replies of the terminal are still taken), and keys count again once the screen is back.
TEST_F(TerminalDisplay, ATerminalSmallerThan80x25ShowsANoticeUntilItIsLarger) {
  settle();
  pty.output();
  pty.resize(60, 20);
  raise(SIGWINCH);
  settle();
  const std::string small = pty.output();
  EXPECT_NE(small.find("Terminal jest za maly: 60 x 20 znakow."), std::string::npos) << small;
  EXPECT_NE(small.find("Potrzeba co najmniej 80 x 25."), std::string::npos) << small;
  EXPECT_NE(small.find("Powieksz okno terminala - program pracuje dalej."), std::string::npos) << small;
  EXPECT_NE(small.find("Klawisze nacisniete teraz sa pomijane."), std::string::npos) << small;
  pty.type("\r\x1b[Bx");
  display().wait_until(display().now_ms() + 100, true);
  EXPECT_FALSE(key_waiting()) << "a key acted on behind the notice";
  EXPECT_EQ(count_of(pty.output(), "\a"), 3u) << "one bell for each key dropped";
  pty.resize(80, 25);
  raise(SIGWINCH);
  settle();
  const std::string again = pty.output();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "the screen is drawn anew";
  EXPECT_EQ(again.find("Terminal jest za maly"), std::string::npos);
  EXPECT_GT(count_of(again, " "), 1900u);
  pty.type("x");
  display().poll();
  ASSERT_TRUE(key_waiting()) << "keys count again with the screen shown";
  EXPECT_EQ(read_key(), 'x');
  EXPECT_FALSE(key_waiting());
}

// After a stop (the shell may have written over the screen meanwhile) the whole screen is drawn anew.
TEST_F(TerminalDisplay, GoingOnAfterAStopDrawsTheScreenAnew) {
  settle();
  pty.output();
  settle();
  EXPECT_EQ(pty.output(), "");
  raise(SIGCONT);
  settle();
  const std::string again = pty.output();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_GT(count_of(again, " "), 1900u);
}

// The cursor follows the console's: its place, shown or hidden, underline or block.
TEST_F(TerminalDisplay, TheCursorTakesThePlaceAndShapeOfTheConsoles) {
  struct Case {
    uint8_t start, end;
    int col, row;          // 1-based, where goto_xy puts it
    const char* expected;  // in the frame that follows
  };
  const Case cases[] = {
      {0, 7, 40, 12, "\x1b[1 q"},     // the full block, moved from the top left
      {6, 7, 1, 1, "\x1b[3 q"},       // the underline of a colour screen
      {0x20, 7, 1, 1, "\x1b[?25l"},   // bit 5: hidden
      {12, 13, 80, 25, "\x1b[?25h"},  // the monochrome underline: shown again, bottom right
  };
  settle();
  pty.output();
  for (const Case& c : cases) {
    set_cursor_shape(c.start, c.end);
    goto_xy(c.col, c.row);
    settle();
    const std::string out = pty.output();
    EXPECT_NE(out.find(c.expected), std::string::npos) << int(c.start) << "-" << int(c.end) << ": " << out;
    if (!(c.start & 0x20)) {
      const std::string place = "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.col) + "H";
      EXPECT_NE(out.find(place), std::string::npos) << int(c.start) << "-" << int(c.end) << ": " << out;
    }
  }
}

// The terminal's settings as stty would show them: the modes and the control characters.
std::string settings(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "unreadable";
  std::string out = std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " + std::to_string(t.c_cflag) +
                    " " + std::to_string(t.c_lflag) + " " + std::to_string(cfgetispeed(&t)) + " " +
                    std::to_string(cfgetospeed(&t)) + " cc";
  for (const cc_t c : t.c_cc) out += " " + std::to_string(c);
  return out;
}

// Every signal whose default action ends the process ends the program with 128 + the signal, the
// terminal's settings as they were before it started and the main screen back.
TEST(TerminalSignals, EverySignalThatEndsTheProcessPutsTheTerminalBack) {
  std::vector<int> signals = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,  SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR,  SIGRTMIN, SIGRTMAX};
  for (const int sig : signals) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const std::string before = settings(pty.slave);
    EXPECT_EXIT(
        {
          install_signal_handlers();
          std::string error;
          std::unique_ptr<Display> display = make_terminal_display({pty.slave, pty.slave}, error);
          if (!display || !pty.raw()) _exit(0);  // a failed start: not the end looked for
          set_display(std::move(display));
          raise(sig);
          read_key();  // the first wait acts on it
          _exit(0);
        },
        ::testing::ExitedWithCode(128 + sig), "")
        << "signal " << sig;
    EXPECT_EQ(settings(pty.slave), before) << "signal " << sig;
    const std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "signal " << sig << " left the alternate screen on";
  }
}

// Job control with the test as the shell: the program runs in a process group of its own; a stop puts
// the terminal back as it was found and stops the process, going on takes it again and draws the whole
// screen anew. A SIGSTOP cannot be seen coming: the terminal, set back by the shell meanwhile, is taken
// again when the process goes on. Keys typed after each return reach the program.
TEST(TerminalJobControl, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const std::string before = settings(pty.slave);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    install_signal_handlers();
    std::string error;
    std::unique_ptr<Display> terminal = make_terminal_display({pty.slave, pty.slave}, error);
    if (!terminal) _exit(90);
    set_display(std::move(terminal));
    set_cursor_shape(0x20, 7);  // hidden: a frame of one changed cell is that cell alone
    // Each key read is answered with a frame that shows it.
    for (;;) {
      const uint8_t key = read_key();
      screen_block()[0] = key;
      display().wait_until(display().now_ms() + 40, false);
    }
  }
  setpgid(child, child);
  // Waits for the output to hold `text`, reading on; false after a bound for a broken program.
  std::string out;
  const auto read_until = [&](const std::string& text) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      out += pty.output();
      const size_t at = out.find(text);
      if (at != std::string::npos) {
        out.erase(0, at + text.size());
        return true;
      }
      usleep(5000);
    }
    return false;
  };
  const auto stopped = [&]() {
    int status = 0;
    return waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
  };
  const auto key_reaches = [&](const std::string& key) {
    pty.type(key);
    return read_until(key + "\x1b[?2026l");
  };
  ASSERT_TRUE(read_until("\x1b[?1049h")) << "the program never started";
  ASSERT_TRUE(key_reaches("a"));

  ASSERT_EQ(kill(child, SIGTSTP), 0);
  ASSERT_TRUE(stopped()) << "SIGTSTP did not stop the program";
  EXPECT_TRUE(read_until("\x1b[?25h")) << "the cursor shown before the stop";
  EXPECT_TRUE(read_until("\x1b[?1049l")) << "the main screen again before the stop";
  EXPECT_EQ(settings(pty.slave), before) << "the terminal as it was found, during the stop";
  ASSERT_EQ(kill(child, SIGCONT), 0);
  EXPECT_TRUE(read_until("\x1b[?1049h")) << "the alternate screen again";
  EXPECT_TRUE(read_until("\x1b[2J")) << "the screen drawn anew";
  EXPECT_TRUE(read_until("\x1b[?2026l")) << "the whole frame";
  EXPECT_TRUE(pty.raw()) << "raw mode again";
  EXPECT_TRUE(key_reaches("b")) << "keys reach the program after the stop";

  ASSERT_EQ(kill(child, SIGSTOP), 0);
  ASSERT_TRUE(stopped());
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG;  // as the shell leaves it
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &cooked), 0);
  ASSERT_EQ(kill(child, SIGCONT), 0);
  EXPECT_TRUE(read_until("\x1b[2J")) << "the screen drawn anew after SIGSTOP";
  EXPECT_TRUE(read_until("\x1b[?2026l")) << "the whole frame";
  EXPECT_TRUE(pty.raw()) << "raw mode again after SIGSTOP";
  EXPECT_TRUE(key_reaches("c")) << "keys reach the program after SIGSTOP";

  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_EQ(settings(pty.slave), before) << "the terminal as it was found, at the end";
}

// A crash signal in the middle of the program puts the terminal back before the process dies.
TEST(TerminalCrash, ACrashSignalPutsTheTerminalBack) {
  for (const int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS}) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    EXPECT_DEATH(
        {
          std::string error;
          std::unique_ptr<Display> display = make_terminal_display({pty.slave, pty.slave}, error);
          if (!display || !pty.raw()) _exit(0);  // a failed start: not the death looked for
          set_display(std::move(display));
          raise(sig);
        },
        "")
        << sig;
    EXPECT_FALSE(pty.raw()) << "signal " << sig << " left the terminal raw";
    const std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "signal " << sig << " left the alternate screen on";
  }
}

// When the terminal goes away (its other side closed, as when an ssh connection drops), the program
// ends at once as on SIGHUP, instead of waiting for keys that cannot come.
TEST(TerminalGone, TheEndOfTheInputEndsTheProgram) {
  EXPECT_EXIT(
      {
        Pty pty;
        std::string error;
        std::unique_ptr<Display> display = make_terminal_display({pty.slave, pty.slave}, error);
        if (!display) _exit(0);
        set_display(std::move(display));
        close(pty.master);
        pty.master = -1;
        read_key();
        _exit(0);  // a key that never was
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "the terminal's input ended");
}

}  // namespace
