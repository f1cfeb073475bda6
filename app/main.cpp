// The ballgate executable: plays the game in a window, or runs it headless for tests and balancing,
// or draws screenshots (offscreen when the machine has no display).
#include <cmath>
#include <iostream>

#include "app/cli.hpp"
#include "app/demo_scene.hpp"
#include "app/engine_setup.hpp"
#include "app/prefs_tool.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/renderer.hpp"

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

  app::SetupOptions setup;
  setup.windowWidth = o.windowWidth;
  setup.windowHeight = o.windowHeight;
  setup.screenshots.folder = o.screenshotDir;
  setup.screenshots.at = o.shotAt;
  setup.screenshots.every = o.shotEvery.value_or(o.shotAt ? 0.0 : 1.0);
  if (o.headless) setup.display = app::Display::None;
  // Decided before the engine exists: play in a window runs on the real clock, everything else
  // (headless, screenshots) on the virtual clock of exactly 1/60 s a frame.
  app::DisplayChoice choice = app::ChooseDisplay(setup);
  if (!choice.notice.empty()) std::cerr << "ballgate: " << choice.notice << "\n";
  setup.display = choice.display;

  engine::EngineOptions eo;
  eo.virtualClock = choice.display != app::Display::Window || setup.screenshots.active();
  eo.seed = o.seed;
  eo.dataDir = o.dataDir;
  eo.persistent = true;
  engine::Engine engine(eo);
  app::StandardSystems systems = app::AddStandardSystems(engine, setup);
  if (!systems.error.empty()) {
    std::cerr << "ballgate: " << systems.error << "\n";
    return 1;
  }
  if (!systems.notice.empty()) std::cerr << "ballgate: " << systems.notice << "\n";
  engine.AddSystem<app::DemoOverlay>();
  engine::Application::targetFrameRate = 60;
  engine.BuildScene("Demo", app::BuildDemoScene);

  // A window runs until it is closed; runs nobody watches stop by themselves.
  std::int64_t maxFrames = -1;
  if (o.frames) {
    maxFrames = *o.frames;
  } else if (systems.display != app::Display::Window) {
    maxFrames = o.shotAt && !o.shotEvery ? static_cast<std::int64_t>(std::ceil(*o.shotAt * 60.0 - 1e-6)) + 1 : 600;
  }
  std::int64_t frames = engine.Run(maxFrames);
  std::cerr << "Ran " << frames << " frames (" << frames / 60.0 << " s of game time), data in "
            << engine.dataDir().string() << "\n";
  if (systems.renderer && setup.screenshots.active()) {
    const int written = systems.renderer->screenshotsWritten();
    const int failed = systems.renderer->screenshotFailures();
    std::cerr << "Wrote " << written << " screenshot(s) to " << setup.screenshots.folder.string() << "\n";
    if (failed > 0 || written == 0) {
      std::cerr << "ballgate: " << (failed > 0 ? std::to_string(failed) + " screenshot(s) could not be written"
                                               : std::string("no screenshot was due before the run ended"))
                << "\n";
      return 1;
    }
  }
  return 0;
}
