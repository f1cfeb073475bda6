#pragma once
// A sound designer's first pass, in code: short layers of sine, square, triangle, saw or noise,
// each with a pitch glide, an attack-hold-decay envelope, vibrato and one-pole filters, summed
// into one Sound at load. Deterministic: the same recipe gives the same samples on every run.
//
//   SoundSynth s(48000, 0.25f);
//   s.Add({.wave = Wave::Sine, .length = 0.2f, .freq = 180, .freqEnd = 60, .env = {.decay = 0.18f}});
//   SoundPtr thud = s.Build("thud", 0.8f);
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/audio/sound.hpp"

namespace engine {

enum class Wave : std::uint8_t { Sine, Square, Triangle, Saw, Noise };

// Rises linearly over `attack`, holds, then falls exponentially to silence over `decay` (its
// steepness `curve`: 0 is a straight line, higher drops faster at first). Seconds.
struct Envelope {
  float attack = 0.002f;
  float hold = 0.f;
  float decay = 0.2f;
  float curve = 5.f;
};

struct Layer {
  Wave wave = Wave::Sine;
  float start = 0.f;      // seconds into the sound
  float length = 0.2f;    // seconds; the envelope ends by then
  float freq = 440.f;     // Hz at the start
  float freqEnd = 0.f;    // Hz at the end (exponential glide); 0 keeps `freq`
  float gain = 0.5f;
  Envelope env;
  float duty = 0.5f;          // square wave: share of the period spent high
  float vibratoHz = 0.f;
  float vibratoCents = 0.f;
  float lowpass = 0.f;        // Hz, one pole; 0 is off
  float lowpassEnd = 0.f;     // Hz at the end; 0 keeps `lowpass`
  float highpass = 0.f;       // Hz, one pole; 0 is off
};

// Frequency of a MIDI note number (69 is A4 = 440 Hz).
float NoteHz(float midiNote);

class SoundSynth {
 public:
  SoundSynth(int sampleRate, float seconds);

  SoundSynth& Add(const Layer& layer);
  // One layer per note, `step` seconds apart, each a copy of `shape` at that note's pitch (its
  // glide kept as a ratio).
  SoundSynth& Notes(const Layer& shape, std::initializer_list<float> midiNotes, float step, float from = 0.f);
  // The summed layers scaled so the loudest sample is `peak` (a silent recipe stays silent),
  // with a few milliseconds of fade at the end so nothing clicks.
  SoundPtr Build(std::string name, float peak = 0.8f) const;

  int sampleRate() const { return sampleRate_; }

 private:
  int sampleRate_;
  std::vector<float> mix_;
  std::uint32_t noiseSeed_ = 0x9E3779B9u;
};

}  // namespace engine
