/*
 * Renders layers into one mono buffer and turns it into a Sound. Add runs an oscillator through
 * the optional low-pass and high-pass, shapes it with gain and envelope, and sums it into the
 * buffer; Notes calls Add once per note. Build works on a copy, so more layers can be added
 * afterwards and built again. The buffer's length is fixed at construction, and what a layer has
 * beyond it is cut off.
 */
#include "engine/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

float EnvelopeAt(const Envelope& e, float t) {
  if (t < 0.f) return 0.f;
  if (t < e.attack) return t / e.attack;
  t -= e.attack;
  if (t < e.hold) return 1.f;
  t -= e.hold;
  // A decay of 0 ends the sound here, before the division below.
  if (e.decay <= 0.f || t >= e.decay) return 0.f;
  const float x = t / e.decay;  // 0..1
  // Close to 0 the exponential form would become 0 / 0, so a straight line stands in.
  if (e.curve <= 1e-3f) return 1.f - x;
  // Exponential fall, shifted so it reaches exactly 0 at the end.
  const float floor = std::exp(-e.curve);
  return (std::exp(-e.curve * x) - floor) / (1.f - floor);
}

float WaveAt(Wave w, float phase, float duty, std::uint32_t& noise) {
  switch (w) {
    case Wave::Sine: return std::sin(kTwoPi * phase);
    case Wave::Square: return phase < duty ? 1.f : -1.f;
    // Rises from -1 at phase 0 to 1 at 0.5, then falls back.
    case Wave::Triangle: return phase < 0.5f ? 4.f * phase - 1.f : 3.f - 4.f * phase;
    case Wave::Saw: return 2.f * phase - 1.f;
    case Wave::Noise:
      // Noise ignores the phase, so a layer's frequency does not change it. The 32-bit state
      // divided by 2^31 spans 0 to 2, and taking 1 off centres it.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<float>(noise) / 2147483648.f - 1.f;
  }
  return 0.f;
}

// One-pole coefficient for a cut-off frequency.
float OnePole(float hz, float rate) { return 1.f - std::exp(-kTwoPi * std::min(hz, rate * 0.45f) / rate); }

}  // namespace

// Twelve notes double the frequency: 81 gives 880 Hz, 57 gives 220 Hz.
float NoteHz(float midiNote) { return 440.f * std::pow(2.f, (midiNote - 69.f) / 12.f); }

SoundSynth::SoundSynth(int sampleRate, float seconds)
    : sampleRate_(std::max(1, sampleRate)),
      mix_(static_cast<std::size_t>(std::max(0.f, seconds) * static_cast<float>(std::max(1, sampleRate))), 0.f) {}

SoundSynth& SoundSynth::Add(const Layer& l) {
  const float rate = static_cast<float>(sampleRate_);
  const std::size_t first = static_cast<std::size_t>(std::max(0.f, l.start) * rate);
  const std::size_t count = static_cast<std::size_t>(std::max(0.f, l.length) * rate);
  if (count == 0) return *this;
  const float endHz = l.freqEnd > 0.f ? l.freqEnd : l.freq;
  const float endLp = l.lowpassEnd > 0.f ? l.lowpassEnd : l.lowpass;
  // Glides are exponential, so they advance by a constant ratio a sample.
  const double span = static_cast<double>(std::max<std::size_t>(count - 1, 1));
  // With count - 1 steps the last sample lands on the end frequency. From 180 to 60 Hz over 9600
  // samples, each step multiplies by about 0.99989.
  const double hzStep = std::pow(static_cast<double>(endHz) / std::max(l.freq, 1e-3f), 1.0 / span);
  const double lpStep = l.lowpass > 0.f ? std::pow(static_cast<double>(endLp) / l.lowpass, 1.0 / span) : 1.0;
  std::uint32_t noise = noiseSeed_;
  // Every layer that has samples moves the seed on, whatever its wave, so inserting one changes
  // the noise of the layers after it.
  noiseSeed_ = noiseSeed_ * 1664525u + 1013904223u;  // the next noise layer differs
  double hz = l.freq, cut = l.lowpass;
  float phase = 0.f, low = 0.f, lowA = 0.f, highIn = 0.f, highOut = 0.f;
  const float hpA = l.highpass > 0.f ? std::exp(-kTwoPi * l.highpass / rate) : 0.f;
  const float vibDepth = l.vibratoCents / 1200.f;
  for (std::size_t i = 0; i < count && first + i < mix_.size(); ++i) {
    const float t = static_cast<float>(i) / rate;
    float f = static_cast<float>(hz);
    // 1200 cents are an octave: a depth of 100 swings the pitch a semitone each way. The glide's
    // own hz stays untouched.
    if (l.vibratoHz > 0.f) f *= std::exp2(vibDepth * std::sin(kTwoPi * l.vibratoHz * t));
    float v = WaveAt(l.wave, phase, l.duty, noise);
    phase += f / rate;
    // Keeping the phase running within 0 to 1 lets the pitch change without a jump in the wave.
    phase -= std::floor(phase);
    if (l.lowpass > 0.f) {
      if (i % 32 == 0) lowA = OnePole(static_cast<float>(cut), rate);  // a sweep is slow next to 32 samples
      low += lowA * (v - low);
      v = low;
    }
    if (l.highpass > 0.f) {
      highOut = hpA * (highOut + v - highIn);
      highIn = v;
      v = highOut;
    }
    mix_[first + i] += v * l.gain * EnvelopeAt(l.env, t);
    hz *= hzStep;
    cut *= lpStep;
  }
  return *this;
}

SoundSynth& SoundSynth::Notes(const Layer& shape, std::initializer_list<float> midiNotes, float step, float from) {
  float at = from;
  for (float note : midiNotes) {
    Layer l = shape;
    l.start = at;
    l.freq = NoteHz(note);
    // A shape gliding from 440 to 220 Hz makes an 880 Hz note end at 440.
    if (shape.freqEnd > 0.f) l.freqEnd = l.freq * shape.freqEnd / shape.freq;
    Add(l);
    at += step;
  }
  return *this;
}

SoundPtr SoundSynth::Build(std::string name, float peak) const {
  std::vector<float> out = mix_;
  float loudest = 0.f;
  for (float s : out) loudest = std::max(loudest, std::fabs(s));
  // The threshold avoids dividing by 0 and keeps a silent mix from being blown up.
  const float scale = loudest > 1e-6f ? std::clamp(peak, 0.f, 1.f) / loudest : 0.f;
  const std::size_t fade = std::min(out.size(), static_cast<std::size_t>(sampleRate_ / 200));  // 5 ms
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] *= scale;
    const std::size_t left = out.size() - i;
    // The last sample has left = 1 and becomes exactly 0. At 48000 Hz the fade covers 240 samples,
    // starting at 239/240.
    if (left <= fade) out[i] *= static_cast<float>(left - 1) / static_cast<float>(fade);
  }
  return std::make_shared<const Sound>(std::move(name), sampleRate_, std::move(out));
}

}  // namespace engine
