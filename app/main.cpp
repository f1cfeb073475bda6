// The ballgate executable: plays the game, or runs it headless for tests and balancing.
#include <iostream>

#include "app/cli.hpp"
#include "app/prefs_tool.hpp"
#include "engine/core/engine.hpp"

int main(int argc, char** argv) {
  app::ParseResult parsed = app::Parse(argc, argv);
  if (!parsed.error.empty()) {
    std::cerr << "ballgate: " << parsed.error << "\n";
    return 2;
  }
  const app::Options& o = parsed.options;
  if (o.help) {
    std::cout << app::HelpText();
    return 0;
  }
  if (o.prefsCommand) return app::RunPrefsTool(o, std::cout, std::cerr);

  engine::EngineOptions eo;
  eo.virtualClock = true;
  eo.seed = o.seed;
  eo.dataDir = o.dataDir;
  eo.persistent = true;
  engine::Engine engine(eo);
  engine.BuildScene("Empty", [](engine::Scene&) {});
  std::int64_t frames = engine.Run(o.frames.value_or(600));
  std::cerr << "Ran " << frames << " frames (" << frames / 60.0 << " s of game time), data in "
            << engine.dataDir().string() << "\n";
  return 0;
}
