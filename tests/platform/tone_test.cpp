// Tests of the tone generator: exact length, no offset from silence, short edges, soft starts and stops, blocks.
#include "platform/tone.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int rate = 48000;

platform::ToneSynth make_synth() {
  platform::ToneSynth synth;
  synth.rate = rate;
  return synth;
}

double full_scale(const platform::ToneSynth& synth) { return synth.amplitude * 32767.0; }

// One tone of `hz` from sample `start` to sample `stop` in a block of `count` samples.
std::vector<int16_t> render_tone(int hz, int start, int stop, int count) {
  platform::ToneSynth synth = make_synth();
  std::vector<int16_t> out(count);
  const platform::ToneChange changes[] = {{start, hz}, {stop, 0}};
  platform::tone_render(synth, out.data(), count, changes, 2);
  return out;
}

TEST(Tone, SoundsFromItsStartAndFallsSilentRightAfterItsStop) {
  struct Case {
    int hz, start, stop;
  };
  const Case cases[] = {{1000, 1000, 5800}, {800, 0, 4800}, {1200, 317, 2717}, {2000, 100, 101}};
  const platform::ToneSynth synth = make_synth();
  const int ramp = platform::tone_ramp_samples(synth);
  for (const Case& c : cases) {
    const std::vector<int16_t> out = render_tone(c.hz, c.start, c.stop, 9600);
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      if (out[i] != 0) {
        if (first < 0) first = i;
        last = i;
      }
    }
    EXPECT_EQ(first, c.start) << c.hz << " Hz";
    // The fall begins at the stop's sample and takes the ramp, no more.
    EXPECT_GE(last, c.stop - 1) << c.hz << " Hz";
    EXPECT_LT(last, c.stop + ramp) << c.hz << " Hz";
  }
}

TEST(Tone, WholeTonesAddUpToNoOffset) {
  for (const int hz : {60, 440, 1000, 2731, 4999}) {
    const std::vector<int16_t> out = render_tone(hz, 0, rate, rate + 100);
    double sum = 0;
    for (const int16_t v : out) sum += v;
    const double mean = sum / rate;
    // An offset of more than a thousandth of the amplitude would be a lopsided wave.
    EXPECT_LT(std::fabs(mean), full_scale(make_synth()) * 1e-3) << hz << " Hz";
  }
}

TEST(Tone, EdgesTakeAtMostOneSampleAndThePitchIsRight) {
  for (const int hz : {440, 1000, 2731}) {
    const int count = rate;  // one second
    const std::vector<int16_t> out = render_tone(hz, 0, count, count);
    const double a = full_scale(make_synth());
    const int ramp = platform::tone_ramp_samples(make_synth());
    int edges = 0, run = 0, longest_run = 0;
    const double expected_edges = 2.0 * hz * (count - ramp) / rate;
    int previous_sign = 1;
    for (int i = ramp; i < count; ++i) {
      const bool between = std::abs(out[i]) < a - 1.0;
      run = between ? run + 1 : 0;
      if (run > longest_run) longest_run = run;
      if (!between) {
        const int sign = out[i] > 0 ? 1 : -1;
        if (sign != previous_sign) ++edges;
        previous_sign = sign;
      }
    }
    EXPECT_LE(longest_run, 1) << hz << " Hz: an edge spread over more than one sample";
    // Two edges a period: the count gives the pitch.
    EXPECT_NEAR(edges, expected_edges, 2.0) << hz << " Hz";
  }
}

TEST(Tone, StartsAndStopsWithoutAJump) {
  const platform::ToneSynth synth = make_synth();
  const double a = full_scale(synth);
  const int ramp = platform::tone_ramp_samples(synth);
  // Stops in the middle of a half period and on an edge (1000 Hz: 24 samples a half period).
  for (const int stop : {200 + 48 * 10 + 12, 200 + 48 * 10 + 24}) {
    const std::vector<int16_t> out = render_tone(1000, 200, stop, 2000);
    // Rising: within the ramp no sample is louder than the straight rise from silence allows.
    for (int k = 0; k < ramp; ++k)
      EXPECT_LE(std::abs(out[200 + k]), a * (k + 1) / ramp + 1.0) << "sample " << k << " after the start";
    // Falling: the same from the stop back to silence.
    for (int k = 0; k < ramp + 2; ++k)
      EXPECT_LE(std::abs(out[stop + k]), a * std::fmax(0.0, 1.0 - (k + 1.0) / ramp) + 1.0)
          << "sample " << k << " after the stop at " << stop;
  }
}

TEST(Tone, RenderingInBlocksGivesTheSameSamples) {
  const int count = 4096;
  platform::ToneSynth whole = make_synth();
  std::vector<int16_t> expected(count);
  const platform::ToneChange all[] = {{300, 700}, {1500, 1100}, {2600, 0}, {2700, 500}, {4000, 0}};
  platform::tone_render(whole, expected.data(), count, all, 5);

  platform::ToneSynth blocks = make_synth();
  std::vector<int16_t> got(count);
  for (int start = 0; start < count; start += 512) {
    std::vector<platform::ToneChange> local;
    for (const auto& c : all)
      if (c.offset >= start && c.offset < start + 512) local.push_back({c.offset - start, c.hz});
    platform::tone_render(blocks, got.data() + start, 512, local.data(), static_cast<int>(local.size()));
  }
  for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

TEST(Tone, AChangeOfPitchKeepsTheWaveWhole) {
  // 1000 Hz (48 samples a period), then 500 Hz from three eighths into a period: the wave goes on from
  // that phase, so it turns negative after an eighth of the new period (12 samples), not a half (48).
  platform::ToneSynth synth = make_synth();
  std::vector<int16_t> out(2000);
  const int at = 48 * 5 + 18;
  const platform::ToneChange changes[] = {{0, 1000}, {at, 500}};
  platform::tone_render(synth, out.data(), 2000, changes, 2);
  int first_negative = -1;
  for (int i = at; i < 2000 && first_negative < 0; ++i)
    if (out[i] < 0) first_negative = i;
  EXPECT_EQ(first_negative, at + 12);
}

}  // namespace
