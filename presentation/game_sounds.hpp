#pragma once
// The game's sounds, synthesised at load (a first pass at each, tuned by ear): what each event of
// a stage sounds like. SoundManager plays them; nothing else needs these recipes.
#include <array>
#include <cstdint>

#include "engine/audio/sound.hpp"

namespace ballgate {

enum class Sfx : std::uint8_t {
  PlusTick,         // a bright tick per ball a plus gate adds
  MinusThud,        // a low thud per ball a minus gate swallows
  MultiplySparkle,  // a sparkle per ball through a multiply gate
  CannonShot,
  BoxHit,           // a shot knocks a castle box (also the gold box and a runner, pitched)
  CastleBreak,
  GoldBoxOpen,
  GemLand,          // a gem icon lands in the counter
  ButtonClick,
  StageClear,       // the jingle of the ending screen
  FailSting,
};
inline constexpr int kSfxCount = 11;

// Every sound, in Sfx order, at `sampleRate`; each is named after its event.
std::array<engine::SoundPtr, kSfxCount> MakeGameSounds(int sampleRate);

}  // namespace ballgate
