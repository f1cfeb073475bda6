// The ballgate executable: plays the game in a window, or lets the bot play it (headless for
// tests and balancing, or drawing screenshots offscreen when the machine has no display).
#include <iostream>

#include "app/autoplay.hpp"
#include "app/cli.hpp"
#include "app/engine_setup.hpp"
#include "app/game_app.hpp"
#include "app/prefs_tool.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"

namespace {

// Screenshots asked for and not all written: says why, and the run fails.
bool ScreenshotsOk(const app::StandardSystems& systems, const app::SetupOptions& setup) {
  if (!systems.renderer || !setup.screenshots.active()) return true;
  const int written = systems.renderer->screenshotsWritten();
  const int failed = systems.renderer->screenshotFailures();
  std::cerr << "Wrote " << written << " screenshot(s) to " << setup.screenshots.folder.string() << "\n";
  if (failed == 0 && written > 0) return true;
  std::cerr << "ballgate: "
            << (failed > 0 ? std::to_string(failed) + " screenshot(s) could not be written"
                           : std::string("no screenshot was due before the run ended"))
            << "\n";
  return false;
}

}  // namespace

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
  // A player's terminal shows the progress lines and what went wrong; the game's routine
  // information lines go to the log file.
  engine::Log::SetConsoleLevel(o.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);

  app::SetupOptions setup;
  setup.windowWidth = o.windowWidth;
  setup.windowHeight = o.windowHeight;
  setup.screenshots.folder = o.screenshotDir;
  setup.screenshots.at = o.shotAt;
  setup.screenshots.every = o.shotEvery.value_or(o.shotAt ? 0.0 : 1.0);
  if (o.headless) setup.display = app::Display::None;
  app::OpenedDisplay display = app::OpenDisplay(setup);
  if (!display.error.empty()) {
    std::cerr << "ballgate: " << display.error << "\n";
    return 1;
  }
  if (!display.notice.empty()) std::cerr << "ballgate: " << display.notice << "\n";
  const app::Display got = display.display;

  // Nobody can play without a window: then the bot plays (unless only a number of frames of the
  // untouched scene was asked for).
  bool autoplay = o.autoplay;
  if (!autoplay && got != app::Display::Window && !o.frames) {
    autoplay = true;
    std::cerr << "ballgate: nobody can play without a window, so the bot plays " << o.stages << " stages"
              << (got == app::Display::Offscreen ? " while the frames are drawn offscreen" : "")
              << ". To play yourself, run on a machine with a display.\n";
  }
  // A window played by a person runs on the real clock; everything else on the virtual clock of
  // exactly 1/60 s a frame, so runs are reproducible from the seed and the input.
  engine::EngineOptions eo;
  eo.virtualClock = autoplay || got != app::Display::Window || setup.screenshots.active();
  eo.seed = o.seed;
  eo.workers = o.workers.value_or(1);
  eo.dataDir = o.dataDir;
  eo.persistent = true;
  engine::Engine engine(eo);
  app::StandardSystems systems = app::AddStandardSystems(engine, setup, std::move(display));
  if (!systems.error.empty()) {
    std::cerr << "ballgate: " << systems.error << "\n";
    return 1;
  }
  engine::Application::targetFrameRate = 60;
  if (std::string error = app::LoadGame(engine, o.testStage); !error.empty()) {
    std::cerr << "ballgate: " << error << "\n";
    return 1;
  }

  if (autoplay) {
    app::AutoplayOptions ao;
    ao.stages = o.stages;
    ao.maxRetries = o.maxRetries;
    ao.maxFrames = o.frames.value_or(-1);
    ao.progress = &std::cerr;
    app::RunReport report = app::RunAutoplay(engine, ao);
    report.drawn = systems.renderer != nullptr;
    std::cout << app::Summary(report);
    if (!o.autoplay) {
      std::cout << "To play yourself: ./run.sh on a machine with a display (drag sideways to turn the tube, "
                   "click to fire, drag to aim). To watch the bot here: --screenshots DIR draws its frames offscreen.\n";
    }
    bool ok = report.ok();
    if (!o.report.empty()) {
      std::string error;
      if (!app::WriteReport(report, o.report, error)) {
        std::cerr << "ballgate: " << error << "\n";
        ok = false;
      }
    }
    ok = ScreenshotsOk(systems, setup) && ok;
    return ok ? 0 : 1;
  }

  // A window runs until it is closed; without one only a number of frames gets here.
  const std::int64_t maxFrames = o.frames.value_or(-1);
  std::int64_t frames = engine.Run(maxFrames);
  std::cerr << "Ran " << frames << " frames (" << frames / 60.0 << " s of game time), data in "
            << engine.dataDir().string() << "\n";
  return ScreenshotsOk(systems, setup) ? 0 : 1;
}
