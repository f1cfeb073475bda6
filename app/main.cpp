// The ballgate executable: plays the game in a window, or lets the bot play it (headless for
// tests and balancing, or drawing screenshots offscreen when the machine has no display).
#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/autoplay.hpp"
#include "app/cli.hpp"
#include "app/engine_setup.hpp"
#include "app/game_app.hpp"
#include "app/prefs_tool.hpp"
#include "app/services.hpp"
#include "app/stop_signals.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/render/renderer.hpp"
#include "sdk/audio_ads.hpp"
#include "sdk/review.hpp"
#include "scenes/level_data.hpp"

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

// Hands the last changes to the store, waits for its writer and says what could not be stored.
std::string SaveProgress(engine::Engine& engine) {
  engine.prefs().Save();
  engine.prefs().WaitForWrites();
  return engine.prefs().SaveProblem();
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
  if (o.prefsCommand && o.prefsHelp) {
    std::cout << app::PrefsHelpText();
    return 0;
  }
  if (o.prefsCommand) return app::RunPrefsTool(o, std::cout, std::cerr);
  // A report or screenshot that cannot be written is found now, not after the whole run.
  if (std::string error = app::OutputsError(o); !error.empty()) {
    std::cerr << "ballgate: " << error << "\n";
    return 2;
  }
  // A player's terminal shows the progress lines and what went wrong; the game's routine
  // information lines go to the log file.
  engine::Log::SetConsoleLevel(o.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
  app::InstallStopSignals();

  app::SetupOptions setup;
  setup.windowWidth = o.windowWidth;
  setup.windowHeight = o.windowHeight;
  setup.screenshots.folder = o.screenshotDir;
  setup.screenshots.at = o.shotAt;
  setup.screenshots.every = o.shotEvery.value_or(o.shotAt.empty() ? 1.0 : 0.0);
  if (o.headless) setup.display = app::Display::None;
  app::OpenedDisplay display = app::OpenDisplay(setup);
  if (!display.error.empty()) {
    std::cerr << "ballgate: " << display.error << "\n";
    return 1;
  }
  if (!display.notice.empty()) std::cerr << "ballgate: " << display.notice << "\n";
  const app::Display got = display.display;

  // Nobody can play without a window: then the bot plays (unless only a number of frames of the
  // untouched scene was asked for, without any of the bot's options).
  bool autoplay = o.autoplay;
  if (!autoplay && got != app::Display::Window && (!o.frames || !o.botOnlyOption.empty())) {
    autoplay = true;
    std::cerr << "ballgate: nobody can play without a window, so the bot plays " << o.stages << (o.stages == 1 ? " stage" : " stages")
              << (got == app::Display::Offscreen ? " while the frames are drawn offscreen" : "")
              << ". To play yourself, run on a machine with a display.\n";
  }
  if (std::string error = app::BotOptionsError(o, autoplay); !error.empty()) {
    std::cerr << "ballgate: " << error << "\n";
    return 2;
  }
  // Without --seed the clock picks one; it is printed and logged, so the run can be repeated.
  const std::uint64_t seed =
      o.seed.value_or(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // A window played by a person runs on the real clock; everything else on the virtual clock of
  // exactly 1/60 s a frame, so runs are reproducible from the seed and the input.
  engine::EngineOptions eo;
  eo.virtualClock = autoplay || got != app::Display::Window || setup.screenshots.active();
  eo.seed = seed;
  eo.workers = o.workers.value_or(1);
  eo.dataDir = o.dataDir;
  eo.persistent = true;
  engine::Engine engine(eo);
  engine::Log::Info("Random seed " + std::to_string(seed) + (o.seed ? "" : " (from the clock)"));
  if (o.testStage) {
    // A tester's run plays on a copy of the saved progress: the store's values stay readable, and
    // nothing this run changes is written back.
    engine.prefs().Close();
    std::cerr << "ballgate: stage " << *o.testStage
              << " is a test run on a copy of the saved progress; nothing of it is stored\n";
  }
  app::StandardSystems systems = app::AddStandardSystems(engine, setup, std::move(display));
  if (!systems.error.empty()) {
    std::cerr << "ballgate: " << systems.error << "\n";
    return 1;
  }
  engine.AddSystem<app::StopOnSignal>(engine);
  engine::Application::targetFrameRate = 60;
  audioad::AudioAdSdk::settings().fill = static_cast<float>(o.audioAdFill);
  review::ReviewManager::settings().forcedError = o.reviewError;
  app::ServiceOptions services;
  services.assetsDir = ballgate::DefaultAssetsDir();
  services.accessUrl = o.accessUrl;
  app::StartedServices started = app::StartServices(engine, services);
  if (!started.error.empty()) {
    std::cerr << "ballgate: " << started.error << "\n";
    return 1;
  }
  const auto loadStart = std::chrono::steady_clock::now();
  const std::shared_ptr<const std::string> loadError =
      app::StartGame(engine, {o.testStage, o.adTestPanel, std::move(started.adSettings)});
  // Malformed level data is found while the game scene loads behind the splash: the run stops
  // there with the one line that names the file and the field.
  auto loadFailed = [&] {
    if (loadError->empty()) return false;
    std::cerr << "ballgate: " << *loadError << "\n";
    return true;
  };

  if (autoplay) {
    app::AutoplayOptions ao;
    ao.stages = o.stages;
    ao.maxRetries = o.maxRetries;
    ao.seed = seed;
    ao.maxFrames = o.frames.value_or(-1);
    ao.progress = &std::cerr;
    ao.sceneLoadMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - loadStart).count();
    app::RunReport report = app::RunAutoplay(engine, ao);
    if (loadFailed()) return 1;
    report.drawn = systems.renderer != nullptr;
    report.seed = seed;
    const int signal = app::StopSignal();
    if (signal != 0) report.outcome = "interrupted";
    report.progressProblem = SaveProgress(engine);
    std::cout << app::Summary(report);
    if (!o.autoplay) {
      std::cout << "To play yourself: ./run.sh on a machine with a display (drag sideways to turn the tube, "
                   "click to fire, drag to aim). To watch the bot here: --screenshots DIR draws its frames offscreen.\n";
    }
    bool ok = report.ok() && report.progressProblem.empty();
    if (!o.report.empty()) {
      std::string error;
      if (!app::WriteReport(report, o.report, error)) {
        std::cerr << "ballgate: " << error << "\n";
        ok = false;
      }
    }
    ok = ScreenshotsOk(systems, setup) && ok;
    if (signal != 0) return app::ExitCodeFor(signal);
    return ok ? 0 : 1;
  }

  // A window runs until it is closed; without one only a number of frames gets here.
  const std::int64_t maxFrames = o.frames.value_or(-1);
  const auto runStart = std::chrono::steady_clock::now();
  std::int64_t frames = engine.Run(maxFrames);
  if (loadFailed()) return 1;
  const double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
  char line[160];
  std::snprintf(line, sizeof line, "Ran %lld frames in %.1f s (%.1f s of game time, seed %llu)",
                static_cast<long long>(frames), realSeconds, engine::Time::time, static_cast<unsigned long long>(seed));
  std::cerr << line << ", data in " << engine.dataDir().string() << "\n";
  const std::string unsaved = SaveProgress(engine);
  if (!unsaved.empty()) std::cerr << "ballgate: progress was not saved: " << unsaved << "\n";
  const bool ok = ScreenshotsOk(systems, setup) && unsaved.empty();
  if (const int signal = app::StopSignal(); signal != 0) return app::ExitCodeFor(signal);
  return ok ? 0 : 1;
}
