// The headless display: keys from a script, a virtual clock, snapshots and a sound log in a directory.
//
// Implements: now_ms (the virtual clock, from 0), wait_key (types the script's next key, or ends the
// program with status 3 when there is none, 2 when a snapshot or sound.log failed), wait_until (moves the clock on,
// typing timed keys on the way), poll (types timed keys that are due), tone (a line in sound.log), error_box_shown (the
// exit handler's message on standard error), shutdown.
#include "platform/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/snapshot.h"

namespace platform {

namespace {

// When the script's next key (or its end) is typed:
//  - an untimed key only when the program waits for a key with nothing typed ahead;
//  - a timed key (after wait:MS) MS ms after the later of the last read of a byte and the moment the
//    key before it was typed (or the start), during any wait or poll once the clock has got there;
//  - the end of the script only when the program next waits for a key: a wait: after the last key
//    moves the clock on to its time there, and a computation that never waits for a key runs on.
class HeadlessDisplay final : public Display {
 public:
  HeadlessDisplay(KeyScript script, int dir_fd, int sound_fd)
      : script_(std::move(script)), dir_fd_(dir_fd), sound_fd_(sound_fd) {}
  ~HeadlessDisplay() override { shutdown(); }

  int64_t now_ms() override { return clock_; }

  void wait_key() override {
    if (key_waiting()) return;
    if (next_ < script_.keys.size()) {
      const ScriptKey& key = script_.keys[next_];
      if (key.timed) clock_ = std::max(clock_, due(key.wait_ms));
      type_next();
      return;
    }
    if (script_.end_timed) clock_ = std::max(clock_, due(script_.end_wait_ms));
    end_script();
  }

  void wait_until(int64_t deadline_ms, bool stop_on_key) override {
    for (;;) {
      deliver_due();
      if (stop_on_key && key_waiting()) return;
      const int64_t next = next_due();
      if (next < 0 || next > deadline_ms) break;
      clock_ = std::max(clock_, next);
    }
    clock_ = std::max(clock_, deadline_ms);
  }

  void poll() override { deliver_due(); }

  void tone(int hz) override {
    if (sound_fd_ < 0) return;
    const std::string line = std::to_string(clock_) + " " + std::to_string(hz < 0 ? 0 : hz) + "\n";
    if (::write(sound_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      // Named once: the tones after it are lost as well, and the end's status says so.
      if (!sound_failed_) std::fprintf(stderr, "kolventa: cannot write sound.log: %s\n", std::strerror(errno));
      sound_failed_ = true;
    }
  }

  int exit_status(int status) override { return status == 0 && (snap_failed_ || sound_failed_) ? 2 : status; }

  // Whoever runs a script sees on standard error why the program ended in an error box, which only
  // a snapshot would show.
  void error_box_shown(const char* message, const char* second_line) override {
    std::fprintf(stderr, "kolventa: %s%s%s\n", message, *second_line ? " " : "", second_line);
  }

  void shutdown() override {
    if (sound_fd_ >= 0) ::close(sound_fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    sound_fd_ = dir_fd_ = -1;
  }

 private:
  // The clock at which a key waiting `wait_ms` is due.
  int64_t due(int64_t wait_ms) const { return std::max<int64_t>(last_read_ms(), last_typed_) + wait_ms; }

  // The clock at which the next timed key is due, -1 when the next key is untimed or none is left.
  int64_t next_due() const {
    if (next_ < script_.keys.size()) {
      const ScriptKey& key = script_.keys[next_];
      return key.timed ? due(key.wait_ms) : -1;
    }
    return -1;
  }

  void deliver_due() {
    for (int64_t at = next_due(); at >= 0 && at <= clock_; at = next_due()) type_next();
  }

  void type_next() {
    const ScriptKey& key = script_.keys[next_++];
    take_snaps(key.snaps);
    type_key(key.key);  // into a full buffer the key is lost, as on a PC
    last_typed_ = clock_;
  }

  void take_snaps(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::string error;
      if (dir_fd_ < 0 || !write_snapshot(dir_fd_, name, clock_, error)) {
        std::fprintf(stderr, "kolventa: snapshot %s: %s\n", name.c_str(), error.c_str());
        snap_failed_ = true;
      }
    }
  }

  [[noreturn]] void end_script() {
    take_snaps(script_.end_snaps);
    std::fputs("kolventa: key script ended\n", stderr);
    halt_at_once(snap_failed_ || sound_failed_ ? 2 : 3);
  }

  KeyScript script_;
  size_t next_ = 0;            // the script's next key
  int64_t clock_ = 0;          // the virtual clock, ms
  int64_t last_typed_ = 0;     // the clock when the last key was typed (0: the start)
  bool snap_failed_ = false;   // a snapshot could not be written: the program's end gives status 2
  bool sound_failed_ = false;  // a tone could not be written in sound.log: the same
  int dir_fd_;                 // the snapshot directory
  int sound_fd_;               // sound.log in it
};

// The script's name as messages show it.
std::string script_name(const std::string& path) {
  return path == "-" ? std::string("(standard input)") : escaped_excerpt(path, 4096);
}

// The script's bytes, at most max_script_bytes of them: a longer script (or /dev/zero) is refused
// after reading one byte more, so that no input can take more memory than that.
bool read_script(const std::string& path, std::string& text, std::string& error) {
  const std::string name = script_name(path);
  // A named pipe holds the open, and a pipe the reads, until its writer comes: an ending signal that
  // comes meanwhile ends the program here, as it would later.
  int fd = STDIN_FILENO;
  while (path != "-" && (fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) check_signals();
  if (fd < 0) {
    error = "cannot read the key script " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = "cannot read the key script " + name + ": it is a directory";
    return false;
  }
  // Read in pieces and kept as it comes: a buffer of the whole limit, filled with zeros first, would cost
  // every start 256 page faults for a script of a few bytes.
  std::string bytes;
  char piece[16384];
  int read_errno = 0;
  while (bytes.size() <= max_script_bytes) {
    const size_t want = std::min(sizeof piece, max_script_bytes + 1 - bytes.size());
    const ssize_t n = ::read(fd, piece, want);
    if (n < 0 && errno == EINTR) {
      check_signals();
      continue;
    }
    if (n < 0) read_errno = errno;
    if (n <= 0) break;
    bytes.append(piece, static_cast<size_t>(n));
  }
  const size_t got = bytes.size();
  if (fd != STDIN_FILENO) ::close(fd);
  if (read_errno != 0) {
    error = "cannot read the key script " + name + ": " + std::strerror(read_errno);
    return false;
  }
  if (got > max_script_bytes) {
    error = "key script " + name + " is longer than " + std::to_string(max_script_bytes) +
            " bytes, the most a script may be";
    return false;
  }
  bytes.resize(got);
  text = std::move(bytes);
  return true;
}

}  // namespace

std::unique_ptr<Display> make_headless_display(const HeadlessOptions& options, std::string& error) {
  const int mode = options.start_mode;
  if (!((mode >= mode_bw40 && mode <= mode_co80) || mode == mode_mono)) {
    error = "text mode " + std::to_string(mode) + " is not one of 0, 1, 2, 3 and 7";
    return nullptr;
  }
  std::string text;
  if (!read_script(options.keys_path, text, error)) return nullptr;
  KeyScript script;
  std::string parse_error;
  if (!parse_key_script(text, script, parse_error)) {
    error = "key script " + script_name(options.keys_path) + ", " + parse_error;
    return nullptr;
  }
  const std::string& dir = options.snap_dir.empty() ? std::string(".") : options.snap_dir;
  const std::string shown = escaped_excerpt(dir, 4096);  // a message never sends the path's control bytes raw
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot make the snapshot directory " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    error = "cannot open the snapshot directory " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  ::unlinkat(dir_fd, "sound.log", 0);  // a link standing there is replaced, never written through
  const int sound_fd = ::openat(dir_fd, "sound.log", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (sound_fd < 0) {
    error = "cannot write in the snapshot directory " + shown + ": " + std::strerror(errno);
    ::close(dir_fd);
    return nullptr;
  }
  init_console(options.start_mode);
  reset_keyboard();
  return std::make_unique<HeadlessDisplay>(std::move(script), dir_fd, sound_fd);
}

}  // namespace platform
