#include "presentation/game_sounds.hpp"

#include "engine/audio/synth.hpp"

namespace ballgate {

using engine::Layer;
using engine::NoteHz;
using engine::SoundPtr;
using engine::SoundSynth;
using engine::Wave;

namespace {

// A glassy tick: a high sine with a quieter octave and a breath of noise for the edge.
SoundPtr PlusTick(int rate) {
  SoundSynth s(rate, 0.09f);
  s.Add({.wave = Wave::Sine, .length = 0.09f, .freq = NoteHz(91), .gain = 0.6f, .env = {.attack = 0.001f, .decay = 0.07f}});
  s.Add({.wave = Wave::Triangle, .length = 0.05f, .freq = NoteHz(103), .gain = 0.2f, .env = {.attack = 0.001f, .decay = 0.04f}});
  s.Add({.wave = Wave::Noise, .length = 0.008f, .gain = 0.25f, .env = {.attack = 0.0005f, .decay = 0.007f}, .highpass = 4000});
  return s.Build("plus tick", 0.5f);
}

// Something soft swallowed: a sine falling from 150 to 50 Hz and a muffled knock.
SoundPtr MinusThud(int rate) {
  SoundSynth s(rate, 0.22f);
  s.Add({.wave = Wave::Sine, .length = 0.22f, .freq = 150, .freqEnd = 50, .gain = 0.9f, .env = {.attack = 0.002f, .decay = 0.2f, .curve = 4}});
  s.Add({.wave = Wave::Noise, .length = 0.04f, .gain = 0.35f, .env = {.attack = 0.001f, .decay = 0.035f}, .lowpass = 700});
  return s.Build("minus thud", 0.75f);
}

// A quick glitter: three high partials one after another, a wobble, and a hiss on top.
SoundPtr MultiplySparkle(int rate) {
  SoundSynth s(rate, 0.26f);
  const Layer bell{.wave = Wave::Sine, .length = 0.2f, .freq = NoteHz(91), .gain = 0.5f,
                   .env = {.attack = 0.002f, .decay = 0.18f}, .vibratoHz = 30, .vibratoCents = 15};
  s.Notes(bell, {91, 98, 103}, 0.025f);
  s.Add({.wave = Wave::Noise, .length = 0.12f, .gain = 0.12f, .env = {.attack = 0.01f, .decay = 0.1f}, .highpass = 7000});
  return s.Build("multiply sparkle", 0.45f);
}

// A pop with body: a noise burst closing from bright to dull over a falling low thump.
SoundPtr CannonShot(int rate) {
  SoundSynth s(rate, 0.25f);
  s.Add({.wave = Wave::Noise, .length = 0.18f, .gain = 0.8f, .env = {.attack = 0.001f, .decay = 0.16f}, .lowpass = 5000, .lowpassEnd = 300});
  s.Add({.wave = Wave::Sine, .length = 0.22f, .freq = 130, .freqEnd = 45, .gain = 0.9f, .env = {.attack = 0.001f, .decay = 0.2f}});
  return s.Build("cannon shot", 0.6f);
}

// A hollow wooden knock.
SoundPtr BoxHit(int rate) {
  SoundSynth s(rate, 0.12f);
  s.Add({.wave = Wave::Triangle, .length = 0.1f, .freq = 340, .freqEnd = 210, .gain = 0.8f, .env = {.attack = 0.001f, .decay = 0.08f}});
  s.Add({.wave = Wave::Sine, .length = 0.1f, .freq = 710, .freqEnd = 520, .gain = 0.25f, .env = {.attack = 0.001f, .decay = 0.05f}});
  s.Add({.wave = Wave::Noise, .length = 0.03f, .gain = 0.5f, .env = {.attack = 0.0005f, .decay = 0.025f}, .lowpass = 2500});
  return s.Build("box hit", 0.6f);
}

// The castle comes down: a long rumble, a deep boom and a scatter of boxes knocking together.
SoundPtr CastleBreak(int rate) {
  SoundSynth s(rate, 1.4f);
  s.Add({.wave = Wave::Noise, .length = 1.3f, .gain = 0.7f, .env = {.attack = 0.004f, .decay = 1.25f, .curve = 3}, .lowpass = 3000, .lowpassEnd = 180});
  s.Add({.wave = Wave::Sine, .length = 0.9f, .freq = 95, .freqEnd = 32, .gain = 1.f, .env = {.attack = 0.003f, .decay = 0.85f, .curve = 3}});
  constexpr float kKnocks[][2] = {{0.06f, 300}, {0.13f, 240}, {0.2f, 380}, {0.29f, 200}, {0.37f, 330}, {0.48f, 260}, {0.62f, 220}};
  for (const auto& k : kKnocks) {
    s.Add({.wave = Wave::Triangle, .start = k[0], .length = 0.09f, .freq = k[1], .freqEnd = k[1] * 0.65f, .gain = 0.35f,
           .env = {.attack = 0.001f, .decay = 0.08f}});
  }
  return s.Build("castle break", 0.85f);
}

// Treasure: a rising bell arpeggio over a shimmer.
SoundPtr GoldBoxOpen(int rate) {
  SoundSynth s(rate, 1.3f);
  const Layer bell{.wave = Wave::Sine, .length = 0.7f, .freq = NoteHz(84), .gain = 0.5f, .env = {.attack = 0.003f, .decay = 0.65f, .curve = 4}};
  s.Notes(bell, {84, 88, 91, 96}, 0.09f);
  // A quieter, slightly inharmonic partial on every note makes it ring like metal.
  Layer ring = bell;
  ring.gain = 0.12f;
  ring.env.decay = 0.35f;
  for (int i = 0; i < 4; ++i) {
    const float notes[] = {84, 88, 91, 96};
    ring.start = 0.09f * static_cast<float>(i);
    ring.freq = NoteHz(notes[i]) * 2.76f;
    s.Add(ring);
  }
  s.Add({.wave = Wave::Noise, .start = 0.05f, .length = 1.1f, .gain = 0.1f, .env = {.attack = 0.2f, .decay = 0.85f}, .highpass = 6000});
  return s.Build("gold box open", 0.7f);
}

// A coin into the purse: two bright notes a fourth apart.
SoundPtr GemLand(int rate) {
  SoundSynth s(rate, 0.2f);
  const Layer coin{.wave = Wave::Sine, .length = 0.16f, .freq = NoteHz(88), .gain = 0.6f, .env = {.attack = 0.001f, .decay = 0.15f}};
  s.Notes(coin, {88, 93}, 0.035f);
  s.Add({.wave = Wave::Square, .start = 0.035f, .length = 0.06f, .freq = NoteHz(93), .gain = 0.06f, .env = {.attack = 0.001f, .decay = 0.05f}});
  return s.Build("gem land", 0.4f);
}

// A short soft click.
SoundPtr ButtonClick(int rate) {
  SoundSynth s(rate, 0.05f);
  s.Add({.wave = Wave::Sine, .length = 0.04f, .freq = 1100, .freqEnd = 650, .gain = 0.8f, .env = {.attack = 0.0005f, .decay = 0.035f}});
  s.Add({.wave = Wave::Noise, .length = 0.006f, .gain = 0.3f, .env = {.attack = 0.0003f, .decay = 0.005f}, .highpass = 3000});
  return s.Build("button click", 0.45f);
}

// A bright four-note run up to a held major chord.
SoundPtr StageClear(int rate) {
  SoundSynth s(rate, 1.5f);
  const Layer lead{.wave = Wave::Square, .length = 0.16f, .freq = NoteHz(79), .gain = 0.35f,
                   .env = {.attack = 0.004f, .hold = 0.05f, .decay = 0.1f}, .duty = 0.25f, .lowpass = 3500};
  s.Notes(lead, {67, 72, 76, 79}, 0.11f);
  const Layer chord{.wave = Wave::Triangle, .length = 1.0f, .freq = NoteHz(72), .gain = 0.35f,
                    .env = {.attack = 0.01f, .hold = 0.2f, .decay = 0.75f, .curve = 3}, .vibratoHz = 5.5f, .vibratoCents = 8};
  for (float note : {72.f, 76.f, 79.f, 84.f}) {
    Layer l = chord;
    l.start = 0.44f;
    l.freq = NoteHz(note);
    s.Add(l);
  }
  Layer top = lead;
  top.start = 0.44f;
  top.length = 0.9f;
  top.freq = NoteHz(84);
  top.env = {.attack = 0.005f, .hold = 0.15f, .decay = 0.7f, .curve = 3};
  top.vibratoHz = 5.5f;
  top.vibratoCents = 12;
  s.Add(top);
  return s.Build("stage clear", 0.75f);
}

// Wah-wah: three falling notes and a long sagging last one, through a closing filter.
SoundPtr FailSting(int rate) {
  SoundSynth s(rate, 1.35f);
  const Layer horn{.wave = Wave::Saw, .length = 0.22f, .freq = NoteHz(67), .gain = 0.5f,
                   .env = {.attack = 0.01f, .hold = 0.08f, .decay = 0.12f}, .lowpass = 1800, .lowpassEnd = 700};
  s.Notes(horn, {67, 66, 65}, 0.24f);
  s.Add({.wave = Wave::Saw, .start = 0.72f, .length = 0.6f, .freq = NoteHz(64), .freqEnd = NoteHz(62.5f), .gain = 0.5f,
         .env = {.attack = 0.01f, .hold = 0.2f, .decay = 0.38f, .curve = 3}, .vibratoHz = 6, .vibratoCents = 30, .lowpass = 1600,
         .lowpassEnd = 400});
  return s.Build("fail sting", 0.7f);
}

}  // namespace

std::array<SoundPtr, kSfxCount> MakeGameSounds(int rate) {
  return {PlusTick(rate), MinusThud(rate), MultiplySparkle(rate), CannonShot(rate), BoxHit(rate), CastleBreak(rate),
          GoldBoxOpen(rate), GemLand(rate), ButtonClick(rate), StageClear(rate), FailSting(rate)};
}

}  // namespace ballgate
