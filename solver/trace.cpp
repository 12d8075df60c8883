// The trace file: a buffered CSV writer and an exact, fast decimal form of 80-bit reals with 21 digits.
#include "solver/trace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "solver/methods.h"

namespace solver {

namespace {

// Powers of ten for the fast decimal form, 10^q ~ P * 2^F with P the first 128 bits (cut, never rounded
// up, so the true power lies in [P, P + 1) * 2^F).
constexpr int lowest_power = -330;
constexpr int highest_power = 370;
struct Power {
  unsigned __int128 p;
  int f;
};

// The run hands its points over in chunks; worker threads turn each chunk into text and write the
// chunks in the order they were made, so that the run pays only for storing three reals a step.
constexpr size_t chunk_points = 4096;
constexpr int most_workers = 3;
// At the end after an ending signal, a file that takes nothing for this long is let go of.
constexpr int end_stall_ms = 1500;

struct Point {
  long double t, x, y;
};

struct Chunk {
  uint64_t sequence = 0;  // its place in the file
  std::string prefix;     // "run,method,omega,h,p,tmax," of its run
  long double Omega = 1;  // its run's Omega, for the error
  long long first_step = 0;
  size_t count = 0;
  Point points[chunk_points];
  std::string text;  // made by a worker
};

struct {
  int fd = -1;                                 // the trace file, -1 when there is none (or it ended)
  std::string path;                            // its name, for the message of a failed write
  int runs = 0;                                // runs traced so far
  std::vector<Power> powers;                   // lowest_power..highest_power, made when the trace first opens
  bool exit_close = false;                     // close_trace runs when the process ends
  std::vector<std::unique_ptr<Chunk>> chunks;  // every chunk there is
  Chunk* current = nullptr;                    // the chunk the run fills
  std::vector<std::thread> workers;
  // Shared with the workers, under `lock`:
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Chunk*> free_chunks;
  std::deque<Chunk*> to_write;  // in order of their sequence
  uint64_t submitted = 0;       // chunks handed over
  uint64_t written = 0;         // chunks done (written or dropped after a failure), in order
  bool stopping = false;
  bool abandoned = false;  // let go of at an ending signal: the workers leave without writing more
  int failure = 0;         // errno of the first failed write, 0 while all went well
} state;

// Big numbers as 32-bit limbs, least significant first: just enough to make the table.
using Big = std::vector<uint32_t>;

int bit_length(const Big& b) {
  for (size_t i = b.size(); i-- > 0;)
    if (b[i]) return static_cast<int>(i * 32) + 32 - __builtin_clz(b[i]);
  return 0;
}

bool bit(const Big& b, int i) { return (b[static_cast<size_t>(i) / 32] >> (i % 32)) & 1; }

// The first 128 bits of b (b's bit length L >= 1), and L - 128.
Power top_bits(const Big& b) {
  const int length = bit_length(b);
  unsigned __int128 p = 0;
  for (int i = length - 1; i >= length - 128; --i) p = (p << 1) | (i >= 0 && bit(b, i) ? 1 : 0);
  return Power{p, length - 128};
}

void multiply_small(Big& b, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& limb : b) {
    const uint64_t v = static_cast<uint64_t>(limb) * m + carry;
    limb = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  if (carry) b.push_back(static_cast<uint32_t>(carry));
}

void divide_small(Big& b, uint32_t d) {
  uint64_t rest = 0;
  for (size_t i = b.size(); i-- > 0;) {
    const uint64_t v = (rest << 32) | b[i];
    b[i] = static_cast<uint32_t>(v / d);
    rest = v % d;
  }
}

void make_powers() {
  state.powers.assign(highest_power - lowest_power + 1, Power{0, 0});
  Big b{1};
  for (int q = 0; q <= highest_power; ++q) {
    state.powers[static_cast<size_t>(q - lowest_power)] = top_bits(b);
    multiply_small(b, 10);
  }
  // 10^-n as floor(2^K / 10^n): nested floors of divisions by 10 are the floor of the whole division.
  const int k = 128 + 8 + 4 * -lowest_power;
  Big x(static_cast<size_t>(k / 32 + 1), 0);
  x[static_cast<size_t>(k / 32)] = 1u << (k % 32);
  for (int n = 1; n <= -lowest_power; ++n) {
    divide_small(x, 10);
    Power pw = top_bits(x);
    pw.f -= k;
    state.powers[static_cast<size_t>(-n - lowest_power)] = pw;
  }
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// (The fast form's helpers go unused in the browser build, whose reals are 128-bit.)
[[maybe_unused]] char* eight_digits(char* out, uint32_t v) {
  for (int i = 3; i >= 0; --i) {
    std::memcpy(out + 2 * i, digit_pairs + 2 * (v % 100), 2);
    v /= 100;
  }
  return out + 8;
}

size_t fallback_text(long double v, char* out) {
  const int n = std::snprintf(out, 32, "%.20Le", v);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// N = round(m * 2^e2 * 10^q) as a 128-bit integer; false when the rounding cannot be told from the
// 128-bit power (within 2^64 of a half) or q is outside the table.
[[maybe_unused]] bool scaled(uint64_t m, int e2, int q, unsigned __int128& n) {
  if (q < lowest_power || q > highest_power) return false;
  const Power& pw = state.powers[static_cast<size_t>(q - lowest_power)];
  const unsigned __int128 lo = static_cast<unsigned __int128>(m) * static_cast<uint64_t>(pw.p);
  const unsigned __int128 hi = static_cast<unsigned __int128>(m) * static_cast<uint64_t>(pw.p >> 64);
  const uint64_t w0 = static_cast<uint64_t>(lo);
  const unsigned __int128 top = hi + (lo >> 64);  // the product's bits 64..191
  const int shift = -(e2 + pw.f) - 64;            // the units place within `top`
  if (shift < 2 || shift > 120) return false;
  const unsigned __int128 one = 1;
  const unsigned __int128 fraction = top & ((one << shift) - 1);
  const unsigned __int128 half = one << (shift - 1);
  // The true product lies in [product, product + m): up to 2^64 above, one unit of `top`'s last place.
  if (fraction + 1 == half || (fraction == half && w0 == 0)) return false;
  n = (top >> shift) + (fraction >= half ? 1 : 0);
  return true;
}

}  // namespace

size_t real21_text(long double v, char* out) {
#if LDBL_MANT_DIG != 64
  // The fast form reads the x87 80-bit layout; the browser build's 128-bit reals take the exact one.
  return fallback_text(v, out);
#else
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  uint64_t m = 0;
  std::memcpy(&m, bytes, 8);
  const int sign_exponent = bytes[8] | (bytes[9] << 8);
  const int biased = sign_exponent & 0x7FFF;
  char* p = out;
  if (sign_exponent & 0x8000) *p++ = '-';
  if (biased == 0 && m == 0) {
    std::memcpy(p, "0.00000000000000000000e+00", 26);
    return static_cast<size_t>(p - out) + 26;
  }
  if (biased == 0 || biased == 0x7FFF || !(m >> 63) || state.powers.empty()) return fallback_text(v, out);
  const int e2 = biased - 16383 - 63;        // v = m * 2^e2
  int d = ((biased - 16383) * 78913) >> 18;  // floor(log2 of v * log10 of 2): the decimal exponent or one less
  unsigned __int128 n = 0;
  constexpr uint64_t e16 = 10000000000000000ull;
  const unsigned __int128 e21 = static_cast<unsigned __int128>(100000) * e16;
  if (!scaled(m, e2, 20 - d, n)) return fallback_text(v, out);
  if (n >= e21) {
    ++d;
    if (!scaled(m, e2, 20 - d, n)) return fallback_text(v, out);
    if (n >= e21) return fallback_text(v, out);
  }
  if (n == e21) {  // rounded up to the next power
    n = e21 / 10;
    ++d;
  }
  // n has 21 digits: the first five as (n / 2^6) / (10^16 / 2^6), exact since 2^6 divides 10^16.
  const uint64_t high = static_cast<uint64_t>(n >> 6) / (e16 >> 6);
  const uint64_t low = static_cast<uint64_t>(n - static_cast<unsigned __int128>(high) * e16);
  *p++ = static_cast<char>('0' + high / 10000);
  *p++ = '.';
  const uint32_t next4 = static_cast<uint32_t>(high % 10000);
  std::memcpy(p, digit_pairs + 2 * (next4 / 100), 2);
  std::memcpy(p + 2, digit_pairs + 2 * (next4 % 100), 2);
  p += 4;
  p = eight_digits(p, static_cast<uint32_t>(low / 100000000));
  p = eight_digits(p, static_cast<uint32_t>(low % 100000000));
  *p++ = 'e';
  *p++ = d < 0 ? '-' : '+';
  unsigned e = static_cast<unsigned>(d < 0 ? -d : d);
  if (e >= 1000) {
    *p++ = static_cast<char>('0' + e / 1000);
    e %= 1000;
    *p++ = static_cast<char>('0' + e / 100);
    e %= 100;
  } else if (e >= 100) {
    *p++ = static_cast<char>('0' + e / 100);
    e %= 100;
  }
  std::memcpy(p, digit_pairs + 2 * e, 2);
  p += 2;
  return static_cast<size_t>(p - out);
#endif
}

namespace {

size_t integer_text(long long v, char* out) {
  char digits[24];
  size_t n = 0;
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  size_t at = 0;
  if (v < 0) out[at++] = '-';
  while (n) out[at++] = digits[--n];
  return at;
}

void report_failure(int err) {
  std::fprintf(stderr, "kolventa: the trace %s cannot be written (%s); it ends here\n", state.path.c_str(),
               std::strerror(err));
}

bool write_all(int fd, const std::string& text, int& err) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void format_chunk(Chunk& c) {
  c.text.resize(c.count * (c.prefix.size() + 24 + 5 * 32));
  char* p = c.text.data();
  for (size_t i = 0; i < c.count; ++i) {
    const Point& pt = c.points[i];
    std::memcpy(p, c.prefix.data(), c.prefix.size());
    p += c.prefix.size();
    p += integer_text(c.first_step + static_cast<long long>(i), p);
    *p++ = ',';
    p += real21_text(pt.t, p);
    *p++ = ',';
    p += real21_text(pt.x, p);
    *p++ = ',';
    p += real21_text(pt.y, p);
    *p++ = ',';
    p += real21_text(point_radius(pt.x, pt.y), p);
    *p++ = ',';
    p += real21_text(point_error(c.Omega, pt.t, pt.x, pt.y), p);
    *p++ = '\n';
  }
  c.text.resize(static_cast<size_t>(p - c.text.data()));
}

void work() {
  for (;;) {
    Chunk* c = nullptr;
    int fd = -1;
    {
      std::unique_lock<std::mutex> hold(state.lock);
      state.changed.wait(hold, [] { return state.stopping || !state.to_write.empty(); });
      if (state.to_write.empty() || state.abandoned) return;
      c = state.to_write.front();
      state.to_write.pop_front();
      fd = state.fd;
    }
    format_chunk(*c);
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait(hold, [c] { return state.written == c->sequence || state.abandoned; });
    if (state.abandoned) return;
    if (state.failure == 0) {
      // Only the chunk whose turn it is gets here: the writes keep their order without the lock.
      hold.unlock();
      int err = 0;
      const bool ok = write_all(fd, c->text, err);
      hold.lock();
      if (!ok) state.failure = err;
    }
    ++state.written;
    state.free_chunks.push_back(c);
    state.changed.notify_all();
  }
}

// Waits under `hold` until `done`; false as soon as an ending signal has come, which the caller acts on.
template <typename Done>
bool wait_for_workers(std::unique_lock<std::mutex>& hold, Done done) {
  while (!state.changed.wait_for(hold, std::chrono::milliseconds(50), done)) {
    platform::take_held_signals();
    if (platform::signal_pending()) return false;
  }
  return true;
}

// Lets go of the trace at the program's end: the waiting workers leave (the condition may not be destroyed at
// the end under a waiter); one held in its write stays there until the process ends.
void let_go() {
  state.abandoned = true;
  state.stopping = true;
  state.changed.notify_all();
  for (std::thread& w : state.workers) w.detach();
  state.workers.clear();
  state.fd = -1;
}

// Waits under `hold` until every chunk handed over is written, at the program's end after an ending signal: as
// long as the workers get on with it. A file that takes nothing for end_stall_ms (a pipe whose reader has stopped
// reading) or a second signal lets go of the rest, so that the program still ends.
void write_out_at_signal_end(std::unique_lock<std::mutex>& hold) {
  uint64_t seen = state.written;
  auto last_progress = std::chrono::steady_clock::now();
  while (
      !state.changed.wait_for(hold, std::chrono::milliseconds(50), [] { return state.written == state.submitted; })) {
    const auto now = std::chrono::steady_clock::now();
    platform::take_held_signals();
    if (state.written != seen) {
      seen = state.written;
      last_progress = now;
    } else if (platform::signal_pending() || now - last_progress > std::chrono::milliseconds(end_stall_ms)) {
      let_go();
      return;
    }
  }
}

// Hands the chunk being filled to the workers and takes a free one for the points that follow. An ending signal
// that comes while no chunk is free (the workers are behind, or held by a file that takes nothing) ends the
// program from here; its end writes out what was handed over (flush_trace).
void submit_current() {
  Chunk* c = state.current;
  if (c == nullptr || c->count == 0) return;
  std::unique_lock<std::mutex> hold(state.lock);
  c->sequence = state.submitted++;
  state.to_write.push_back(c);
  state.current = nullptr;  // handed over
  state.changed.notify_all();
  while (!wait_for_workers(hold, [] { return !state.free_chunks.empty(); })) {
    hold.unlock();
    platform::check_signals();
    hold.lock();
  }
  Chunk* next = state.free_chunks.front();
  state.free_chunks.pop_front();
  hold.unlock();
  next->prefix = c->prefix;
  next->Omega = c->Omega;
  next->first_step = c->first_step + static_cast<long long>(c->count);
  next->count = 0;
  state.current = next;
}

void stop_workers() {
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.stopping = true;
  }
  state.changed.notify_all();
  for (std::thread& w : state.workers) w.join();
  state.workers.clear();
}

void start_workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  const int count = cores > 2 ? (cores - 1 < most_workers ? static_cast<int>(cores - 1) : most_workers) : 1;
  state.chunks.clear();
  state.free_chunks.clear();
  state.to_write.clear();
  for (int i = 0; i < 2 * count + 2; ++i) {
    state.chunks.push_back(std::make_unique<Chunk>());
    state.free_chunks.push_back(state.chunks.back().get());
  }
  state.current = state.free_chunks.front();
  state.free_chunks.pop_front();
  state.current->count = 0;
  state.submitted = state.written = 0;
  state.stopping = false;
  state.abandoned = false;
  state.failure = 0;
  // The workers take no signal: the program's handlers run on its own thread.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  for (int i = 0; i < count; ++i) state.workers.emplace_back(work);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

bool open_trace(const std::string& path, std::string& error) {
  close_trace();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the trace " + path + ": " + std::strerror(errno);
    return false;
  }
  state.fd = fd;
  state.path = path;
  state.runs = 0;
  if (state.powers.empty()) make_powers();
  struct stat info {};
  int err = 0;
  if (::fstat(fd, &info) == 0 && info.st_size == 0 && !write_all(fd, trace_header, err)) {
    report_failure(err);
    ::close(fd);
    state.fd = -1;
    return true;  // the program goes on without the trace
  }
  start_workers();
  if (!state.exit_close) state.exit_close = std::atexit(close_trace) == 0;
  return true;
}

bool trace_open() { return state.fd >= 0; }

void trace_run_start(int method, long double Omega, long double h, long double P, long double Tmax, long double t,
                     long double x, long double y) {
  if (state.fd < 0) return;
  submit_current();
  ++state.runs;
  char text[6 * 32];
  char* p = text;
  p += integer_text(state.runs, p);
  *p++ = ',';
  p += integer_text(method, p);
  *p++ = ',';
  p += real21_text(Omega, p);
  *p++ = ',';
  p += real21_text(h, p);
  *p++ = ',';
  if (method == 3) p += real21_text(P, p);
  *p++ = ',';
  p += real21_text(Tmax, p);
  *p++ = ',';
  Chunk& c = *state.current;
  c.prefix.assign(text, static_cast<size_t>(p - text));
  c.Omega = Omega;
  c.first_step = 0;
  c.count = 0;
  c.points[c.count++] = Point{t, x, y};
}

void trace_step(long double t, long double x, long double y) {
  if (state.fd < 0) return;
  Chunk& c = *state.current;
  c.points[c.count++] = Point{t, x, y};
  if (c.count == chunk_points) submit_current();
}

void flush_trace() {
  if (state.fd < 0) return;
  submit_current();
  int failure = 0;
  {
    std::unique_lock<std::mutex> hold(state.lock);
    if (platform::ending_signal() != 0) {
      write_out_at_signal_end(hold);
      if (state.fd < 0) return;
    } else {
      while (!wait_for_workers(hold, [] { return state.written == state.submitted; })) {
        hold.unlock();
        platform::check_signals();  // the program ends, and its end writes out the rest
        hold.lock();
      }
    }
    failure = state.failure;
  }
  if (failure == 0) return;
  report_failure(failure);
  stop_workers();
  ::close(state.fd);
  state.fd = -1;
}

void close_trace() {
  flush_trace();
  if (state.fd < 0) return;
  stop_workers();
  ::close(state.fd);
  state.fd = -1;
}

}  // namespace solver
