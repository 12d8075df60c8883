// The window display's sound: tone changes queued with their time, rendered as samples by the audio callback.
#include "platform/window_audio.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sdl_calls.h"
#include "platform/tone.h"

namespace platform {

namespace {

// Tone changes waiting for the audio callback, each with the time it was asked for.
struct ToneEvent {
  int64_t at_us;
  int hz;
};
constexpr int tone_queue_size = 64;

// The device (0 when silent), its generator and the queue of tone changes; the generator and the queue
// are guarded by the device's lock because the callback runs on the audio thread.
struct {
  SDL_AudioDeviceID audio = 0;
  ToneSynth synth;
  ToneEvent queue[tone_queue_size]{};
  int queue_head = 0, queue_count = 0;
  double stream_us = 0.0;   // the clock time that the next sample rendered stands for
  double latency_us = 0.0;  // how far behind the clock the samples are placed
} state;

int64_t clock_now_us() {
  return static_cast<int64_t>(static_cast<long double>(sdl().GetPerformanceCounter()) * 1000000.0L /
                              static_cast<long double>(sdl().GetPerformanceFrequency()));
}

// The audio thread: places each waiting tone change at its sample, then renders the block.
void audio_callback(void*, Uint8* stream, int length) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(int16_t));
  const double now = static_cast<double>(clock_now_us());
  const double us_per_sample = 1000000.0 / state.synth.rate;
  // While quiet the samples follow the clock; a stream that fell far behind (a stalled device) catches up.
  if ((!tone_sounding(state.synth) && state.queue_count == 0) || state.stream_us < now - 4 * state.latency_us)
    state.stream_us = now - state.latency_us;
  ToneChange changes[tone_queue_size];
  int change_count = 0;
  while (state.queue_count > 0) {
    const ToneEvent& event = state.queue[state.queue_head];
    const double offset = (static_cast<double>(event.at_us) - state.stream_us) / us_per_sample;
    if (offset >= count) break;
    changes[change_count++] = ToneChange{offset < 0 ? 0 : static_cast<int>(offset), event.hz};
    state.queue_head = (state.queue_head + 1) % tone_queue_size;
    --state.queue_count;
  }
  tone_render(state.synth, out, count, changes, change_count);
  state.stream_us += count * us_per_sample;
}

// False when this machine plainly has no way to sound (no sound device, no sound server, no driver
// asked for): trying then only fills the terminal with the sound library's complaints.
bool audio_worth_trying() {
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
  if (access("/dev/snd", F_OK) == 0) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  const std::string dir = runtime;
  return access((dir + "/pulse/native").c_str(), F_OK) == 0 || access((dir + "/pipewire-0").c_str(), F_OK) == 0;
}

}  // namespace

void open_window_audio() {
  if (!audio_worth_trying()) return;
  if (sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no audio: the program runs silent
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;  // about 21 ms a block: few wake-ups while quiet, little delay before a tone
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  state.audio = sdl().OpenAudioDevice(nullptr, 0, &want, &have,
                                      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (state.audio == 0) {
    sdl().QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  state.synth = ToneSynth{};
  state.synth.rate = have.freq;
  // Two blocks behind the clock: a change asked for since the last callback still finds its sample.
  state.latency_us = 2.0 * have.samples * 1000000.0 / have.freq;
  state.queue_head = state.queue_count = 0;
  sdl().PauseAudioDevice(state.audio, 0);
}

void window_tone(int hz) {
  if (state.audio == 0) return;
  sdl().LockAudioDevice(state.audio);
  const ToneEvent event{clock_now_us(), hz > 0 ? hz : 0};
  if (state.queue_count == tone_queue_size) {
    // A full queue keeps its earlier changes; the newest one takes the last place.
    state.queue[(state.queue_head + state.queue_count - 1) % tone_queue_size] = event;
  } else {
    state.queue[(state.queue_head + state.queue_count) % tone_queue_size] = event;
    ++state.queue_count;
  }
  sdl().UnlockAudioDevice(state.audio);
}

void close_window_audio() {
  if (state.audio == 0) return;
  sdl().CloseAudioDevice(state.audio);
  state.audio = 0;
}

}  // namespace platform
