// The speaker's sound as samples: a square wave from a phase accumulator, with short edges and soft starts and stops.
#pragma once

#include <cstdint>

namespace platform {

// The tone generator's state; the window's audio callback owns one and feeds it changes.
struct ToneSynth {
  int rate = 48000;        // samples a second
  int hz = 0;              // the tone asked for, 0 for none
  int pitch_hz = 0;        // the pitch sounding, kept through the fall after a stop
  double phase = 0.0;      // position in the wave's period, 0 <= phase < 1
  double level = 0.0;      // the envelope: 0 silent .. 1 full
  double amplitude = 0.2;  // of full scale, at full level
};

// A change of tone inside the block being rendered: from sample `offset` on, the tone is `hz` (0 stops it).
struct ToneChange {
  int offset;
  int hz;
};

// How many samples the envelope takes to rise from silence or to fall back to it (about 1 ms).
int tone_ramp_samples(const ToneSynth& synth);

// Renders `count` samples into `out`, applying `changes` (sorted by offset, offsets 0..count-1) as it goes.
// A tone starts at phase 0 and its envelope rises from its first sample; a stop lets the envelope fall
// from that sample, so a tone sounds for exactly the samples between its start and its stop. Each sample
// is the average of the ideal square wave over the sample's span: edges take at most one sample, and
// whole periods add up to zero (no offset from silence).
void tone_render(ToneSynth& synth, int16_t* out, int count, const ToneChange* changes, int change_count);

// True while the generator makes sound (a tone, or the fall after one).
bool tone_sounding(const ToneSynth& synth);

}  // namespace platform
