#pragma once
// The real scene of a level on a headless engine with the bot looking at it, for the bot's tests
// and the game benchmark. Sound is mixed as in a headless run (no device). Counts the heap
// allocations of the frames it steps.
#include <cstdint>
#include <utility>

#include "app/bot.hpp"
#include "app/game_view.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/alloc_counter.hpp"
#include "tests/scenes/scene_world.hpp"

namespace ballgate::testkit {
using namespace engine;  // tests reach past the game's own names

struct BotWorld {
  BotWorld(const LevelData& level, int testStage, int storedGems = 0, engine::EngineOptions options = {})
      : botSeed(options.seed.value_or(0)),
        world(level, testStage, std::move(options), [storedGems](Engine& e) {
          e.AddSystem<engine::AudioSystem>();
          if (storedGems > 0) Prefs::SetInt("TotalGem", storedGems);
        }) {
    view.Attach();
  }
  // The bot acts, then one frame.
  void Step() {
    bot.Act();
    const engine::AllocationScope frameAllocs;
    engine.Frame();
    allocs += frameAllocs.count();
  }
  // Steps until `done` holds, at most a minute of game time.
  template <class Done>
  bool PlayUntil(Done done) {
    for (int f = 0; f < 60 * 60; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  std::uint64_t botSeed;  // the bot's whims on retries, from the run's seed as in a real run
  scenetest::SceneWorld world;
  Engine& engine = world.engine;
  app::GameView view;
  app::Bot bot{view, botSeed};
  std::uint64_t allocs = 0;
};

}  // namespace ballgate::testkit
