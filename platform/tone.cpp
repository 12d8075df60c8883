// The speaker's sound as samples: a square wave from a phase accumulator, with short edges and soft starts and stops.
#include "platform/tone.h"

#include <cassert>
#include <cmath>

namespace platform {

// This module keeps no state of its own: each generator's state is the caller's ToneSynth.

namespace {

// The integral of the square wave (+1 on the first half period, -1 on the second) from 0 to `x`.
// It is periodic with period 1, since a whole period adds up to zero.
double square_integral(double x) {
  const double f = x - std::floor(x);
  return f < 0.5 ? f : 1.0 - f;
}

}  // namespace

int tone_ramp_samples(const ToneSynth& synth) { return synth.rate / 1000 > 0 ? synth.rate / 1000 : 1; }

bool tone_sounding(const ToneSynth& synth) { return synth.hz > 0 || synth.level > 0.0; }

void tone_render(ToneSynth& synth, int16_t* out, int count, const ToneChange* changes, int change_count) {
  assert(synth.rate > 0 && out != nullptr && count >= 0 && "tone_render needs a rate and an output block");
  const double step = 1.0 / tone_ramp_samples(synth);
  int next = 0;
  for (int i = 0; i < count; ++i) {
    while (next < change_count && changes[next].offset <= i) {
      const int hz = changes[next].hz > 0 ? changes[next].hz : 0;
      // A tone that starts from silence starts at the beginning of its period; a change of pitch
      // while sounding keeps the phase, so the wave has no jump.
      if (hz > 0 && synth.level == 0.0) synth.phase = 0.0;
      synth.hz = hz;
      ++next;
    }
    const bool on = synth.hz > 0;
    synth.level = on ? std::fmin(1.0, synth.level + step) : std::fmax(0.0, synth.level - step);
    if (synth.level == 0.0 && !on) {
      out[i] = 0;
      continue;
    }
    if (on) synth.pitch_hz = synth.hz;
    // Frequencies at or above half the rate cannot be shown as a wave; they are held just below it.
    const double inc = std::fmin(static_cast<double>(synth.pitch_hz) / synth.rate, 0.49);
    const double average = (square_integral(synth.phase + inc) - square_integral(synth.phase)) / inc;
    synth.phase += inc;
    synth.phase -= std::floor(synth.phase);
    out[i] = static_cast<int16_t>(std::lround(average * synth.level * synth.amplitude * 32767.0));
  }
}

}  // namespace platform
