// The error of a run's point as the panel shows it, with the exact point carried along by rotation.
#pragma once

#include <cstdint>

namespace solver {

// Forgets the exact point: the next call starts from cos and sin again (at the start of every run).
void reset_exact_point();

// A value whose panel text is the text of point_error(Omega, t, x, y) (solver/methods.h), for the steps of a
// run. The exact point (cos(Omega*t), sin(Omega*t)) of the last call is turned by the angle the argument
// really moved since, and taken from cos and sin again after `anchor_period` turns, when the argument jumps,
// and whenever the error computed from the turned point lies too near a change of its panel text to be
// shown: then the value is point_error's own.
long double shown_point_error(long double Omega, long double t, long double x, long double y);

// The two halves of shown_point_error, for a caller that knows more about the text shown: the error from the
// turned point with how far it may lie from point_error's (`turned` false: it is point_error's own, from cos
// and sin, the point anchored again), and then, for the same point where that is not enough, point_error's own
// with the point anchored again at its argument.
struct TurnedError {
  long double error;
  long double bound;  // |error - point_error(...)| <= bound
  bool turned;
};
TurnedError turned_point_error(long double Omega, long double t, long double x, long double y);
long double exact_point_error(long double Omega, long double t, long double x, long double y);

// turned_point_error in two steps, for a caller that may know the text from the square alone: turned_point_square
// turns the point and gives the square a*a + b*b whose root is the turned error (`turned` true), or point_error's
// own error (`turned` false, the point anchored again); turned_error_of then gives what turned_point_error would.
struct TurnedSquare {
  long double value;
  bool turned;
};
TurnedSquare turned_point_square(long double Omega, long double t, long double x, long double y);
TurnedError turned_error_of(long double square);

inline constexpr int anchor_period = 1024;

// How far the turned point may lie from (cos, sin) of the argument after k turns since the last anchor:
// (anchor_ulps + k * turn_ulps) units of 2^-64, as the length of the difference.
inline constexpr int anchor_ulps = 8;
inline constexpr int turn_ulps = 16;

// The farthest a turned error lies from point_error's, for any turned point: turned_farthest + error *
// turned_farthest_relative, at least the bound turned_point_error gives.
inline constexpr long double turned_farthest = (anchor_ulps + anchor_period * turn_ulps) * 0x1p-64L;
inline constexpr long double turned_farthest_relative = 8 * 0x1p-64L;

// What the last call used, and how the calls went since the last reset (for tests and measurements).
struct ExactPointTrace {
  long double c, s;   // the point the last error was computed from
  long double bound;  // how far (c, s) may lie from (cos, sin) of Omega*t, as the length of the difference
  bool turned;        // (c, s) came from turning the point before, not from cos and sin
  int64_t turns;      // calls served by a turned point
  int64_t exact;      // calls that took cos and sin (anchors, jumps, texts too near a change)
};
const ExactPointTrace& exact_point_trace();

}  // namespace solver
