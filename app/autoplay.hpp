#pragma once
// An autoplay run: the bot plays the loaded game scene frame by frame on the engine's clock while
// the run records each stage (see run_report.hpp), the game's own work per frame and the heap
// allocations of the frames of play (from a stage's first touch to the end of its firing).
#include <cstdint>
#include <iosfwd>

#include "app/run_report.hpp"
#include "engine/core/engine.hpp"

namespace app {

struct AutoplayOptions {
  int stages = 3;
  int maxRetries = 3;           // retries of one stage; past them the run gives up on it
  std::int64_t maxFrames = -1;  // negative: no limit
  bool buyUpgrades = true;
  std::uint64_t seed = 0;       // the run's seed: the bot's whims on retries come from it
  std::ostream* progress = nullptr;  // one line per stage played
  double sceneLoadMicros = 0;  // building the scene before the run, counted into the report's load
};

// Plays until `stages` stages are cleared, a stage fails past its retries, the bot is stuck, the
// frame limit is reached or the engine is asked to quit. The game scene must be loaded.
RunReport RunAutoplay(engine::Engine& engine, const AutoplayOptions& options);

}  // namespace app
