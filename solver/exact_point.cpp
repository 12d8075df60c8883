// The exact point by rotation: each step turns it by the angle Omega*t moved, with cos and sin of that
// small angle kept for the few angles a run's steps make; cos and sin of Omega*t itself only now and then.
#include "solver/exact_point.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "solver/methods.h"
#include "textui/numtext.h"

namespace solver {

namespace {

constexpr int turn_slots = 8;                // cos and sin of the step angles met last, by their low bits
constexpr long double largest_turn = 0.75L;  // larger angles go to cos and sin of the argument again
constexpr long double unit = 0x1p-64L;       // the units of the bounds

// The point and the turns are kept in fixed point, in units of 2^-62 (`fixed_unit`): a turn is then four integer
// products, where the same in 80-bit reals loads and stores six of them (each load or store of one costs several
// cycles). Rounding to the units costs at most 2 units of 2^-64 a coordinate: an anchored point lies within
// 3 (cos and sin themselves within 1) in each coordinate, 4.3 < anchor_ulps in length; a turn adds its rounding
// and that of its cos and sin (3 each, times |c| + |s| <= sqrt 2), 6.3 a coordinate, 8.9 < turn_ulps in length.
constexpr long double fixed_unit = 0x1p-62L;

int64_t to_fixed(long double v) { return static_cast<int64_t>(std::llrint(v / fixed_unit)); }

long double from_fixed(int64_t v) { return static_cast<long double>(v) * fixed_unit; }

// a * b - c * d of fixed-point values, rounded to the units.
int64_t fixed_dot(int64_t a, int64_t b, int64_t c, int64_t d) {
  const __int128 p = static_cast<__int128>(a) * b - static_cast<__int128>(c) * d;
  return static_cast<int64_t>((p + (static_cast<__int128>(1) << 61)) >> 62);
}

// One step angle with its cos and sin.
struct Turn {
  long double angle = std::numeric_limits<long double>::quiet_NaN();  // the difference of two arguments (exact,
                                                                      // so the turn is by exactly it); NaN: free
  int64_t c = 0, s = 0;                                               // cos and sin of it, fixed point
};

// The exact point carried along the run.
struct {
  bool anchored = false;    // theta, c and s hold
  long double theta = 0;    // Omega*t of the last call
  int64_t c = 0, s = 0;     // the point at theta, fixed point, within anchor_ulps + since_anchor * turn_ulps units
  int since_anchor = 0;     // turns since cos and sin last gave (c, s)
  bool turned = false;      // the last (c, s) came from turning
  int last_turn = 0;        // the slot of the last turn: a run's steps mostly turn by the same angle again
  int64_t turn_count = 0;   // calls served by a turned point since the reset
  int64_t exact_count = 0;  // calls that took cos and sin since the reset
  Turn turns[turn_slots] = {};
  ExactPointTrace trace{};  // made from the fields above when asked for
} state;

// The slot of an angle other than the last one's: two low bytes of its significand.
int slot_of(long double angle) {
  unsigned char bytes[sizeof angle];
  std::memcpy(bytes, &angle, sizeof angle);
  return (bytes[0] ^ bytes[1]) & (turn_slots - 1);
}

const Turn& turn_by(long double angle) {
  Turn* t = &state.turns[state.last_turn];
  if (t->angle == angle) return *t;
  state.last_turn = slot_of(angle);
  t = &state.turns[state.last_turn];
  if (!(t->angle == angle)) {
    t->angle = angle;
    t->c = to_fixed(std::cos(angle));
    t->s = to_fixed(std::sin(angle));
  }
  return *t;
}

// Whether angle = theta - before is exact in floating point and small: the two have the same sign and lie within
// a factor of two of each other (or before is 0). Of two values of one sign the difference is exact when it is at
// most the smaller (it is then at most the larger too); of two signs it is the larger magnitude or more.
bool small_exact_step(long double before, long double theta, long double angle) {
  const long double step = std::fabs(angle);
  return step <= largest_turn && ((step <= std::fabs(before) && step <= std::fabs(theta)) || before == 0);
}

long double from_cos_and_sin(long double Omega, long double theta, long double t, long double x, long double y) {
  state.anchored = true;
  state.theta = theta;
  state.c = to_fixed(std::cos(theta));
  state.s = to_fixed(std::sin(theta));
  state.since_anchor = 0;
  state.turned = false;
  ++state.exact_count;
  return point_error(Omega, t, x, y);
}

// How far the turned point may lie from cos and sin of its argument.
long double turned_bound() { return static_cast<long double>(anchor_ulps + state.since_anchor * turn_ulps) * unit; }

}  // namespace

void reset_exact_point() {
  state.anchored = false;
  state.turned = false;
  state.turn_count = 0;
  state.exact_count = 0;
  for (Turn& t : state.turns) t.angle = std::numeric_limits<long double>::quiet_NaN();
}

TurnedSquare turned_point_square(long double Omega, long double t, long double x, long double y) {
  const long double theta = Omega * t;  // the argument point_error takes
  const long double before = state.theta, angle = theta - before;
  if (!state.anchored || state.since_anchor >= anchor_period || !small_exact_step(before, theta, angle))
    return {from_cos_and_sin(Omega, theta, t, x, y), false};
  const Turn& turn = turn_by(angle);
  const int64_t c = fixed_dot(state.c, turn.c, state.s, turn.s);
  const int64_t s = fixed_dot(state.s, turn.c, -state.c, turn.s);
  state.theta = theta;
  state.c = c;
  state.s = s;
  ++state.since_anchor;
  state.turned = true;
  ++state.turn_count;
  const long double a = x - from_fixed(c), b = y - from_fixed(s);
  return {a * a + b * b, true};
}

TurnedError turned_error_of(long double square) {
  // The turned point lies within the bound of (cos, sin) of theta; the two errors computed from the points then
  // differ by at most that and their own rounding (a few units of the error's last place each).
  const long double error = std::sqrt(square);
  static_assert(turned_farthest_relative == 8 * unit, "the bound's part of the error");
  return {error, turned_bound() + error * 8 * unit, true};
}

TurnedError turned_point_error(long double Omega, long double t, long double x, long double y) {
  const TurnedSquare square = turned_point_square(Omega, t, x, y);
  if (!square.turned) return {square.value, 0, false};
  return turned_error_of(square.value);
}

long double exact_point_error(long double Omega, long double t, long double x, long double y) {
  if (state.turned) {
    --state.turn_count;  // the call is served by cos and sin after all
  }
  return from_cos_and_sin(Omega, Omega * t, t, x, y);
}

long double shown_point_error(long double Omega, long double t, long double x, long double y) {
  const TurnedError e = turned_point_error(Omega, t, x, y);
  if (!e.turned || textui::panel_text_settled(e.error, e.bound)) return e.error;
  return exact_point_error(Omega, t, x, y);
}

const ExactPointTrace& exact_point_trace() {
  // The anchored point has bound 0 in the trace: it is cos and sin themselves.
  state.trace = {from_fixed(state.c), from_fixed(state.s), state.turned ? turned_bound() : 0,
                 state.turned,        state.turn_count,    state.exact_count};
  return state.trace;
}

}  // namespace solver
