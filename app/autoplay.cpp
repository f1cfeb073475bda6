/*
 * Plays the game with a bot and returns what was measured. Each pass checks the stop conditions,
 * lets the bot act, runs one engine frame and gives a sample of it to the recorder, whose
 * Observe() ends the loop by returning false. Totals held by the game, ad, review and analytics
 * objects are read once, after the loop.
 */
#include "app/autoplay.hpp"

#include <algorithm>
#include <chrono>

#include "analytics/accessor.hpp"
#include "analytics/orbitel.hpp"
#include "app/bot.hpp"
#include "app/game_view.hpp"
#include "app/run_recorder.hpp"
#include "engine/core/alloc_counter.hpp"
#include "engine/media/video_player.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/game_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/ui_manager.hpp"
#include "sdk/metrics.hpp"
#include "monetization/custom_review_manager.hpp"
#include "monetization/odeeo_ads_manager.hpp"
#include "shell/quillon_splash.hpp"

namespace app {

using namespace ballgate;

namespace {

// Frames the cross-promotion tile's player put on screen (none when the tile removed itself).
std::uint64_t PromoFramesShown() {
  // The manager, the tile or its player may be missing; each case leads to 0.
  const UIManager* ui = UIManager::instance.get();
  const GameObject* tile = ui ? ui->cpIcon.get() : nullptr;
  const engine::VideoPlayer* player = tile ? tile->GetComponent<engine::VideoPlayer>() : nullptr;
  return player ? player->framesShown() : 0;
}

}  // namespace

RunReport RunAutoplay(engine::Engine& engine, const AutoplayOptions& options) {
  RunReport report;
  GameView view;
  view.Attach();
  Bot bot(view, options.seed);
  bot.buyUpgrades = options.buyUpgrades;
  RunRecorder recorder(report, {options.stages, options.maxRetries, options.progress});

  // The load lasts until a frame has shown the start screen (the first one starts the scene and
  // builds the track); frame costs count from then on.
  FrameHistogram micros;
  // Starts from the time the caller already spent loading the scene; the loop adds the frames up
  // to the start screen.
  report.loadMicros = options.sceneLoadMicros;
  bool loaded = false;
  // The splash is up until its canvas is gone.
  engine::Ref<Quillon::QuillonSplash> splash(engine.FindObjectOfType<Quillon::QuillonSplash>());
  const auto wallStart = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  bool going = true;
  while (going) {
    // Tested before the frame limit, so a run that meets both conditions is recorded as "quit".
    if (engine.quitRequested()) {
      recorder.Abandon("quit");
      break;
    }
    // A negative maxFrames means no limit. With 100, exactly 100 frames run and the next pass
    // stops; with 0, none run.
    if (options.maxFrames >= 0 && frames >= options.maxFrames) {
      recorder.Abandon("frame limit");
      break;
    }
    // The view can lose its attachment during the run, and the bot works through it, so it is
    // attached again before the bot acts.
    if (!view.attached()) view.Attach();
    bot.Act();
    // Opened after the bot has acted and read right after Frame(), so allocations by the bot, the
    // sampling and the recorder are not charged to the frame.
    const engine::AllocationScope frameAllocs;
    engine.Frame();
    const std::uint64_t allocs = frameAllocs.count();
    ++frames;
    const FrameSample sample = Sample(view, allocs);
    // Checked after Frame(), so a frame during which the splash disappears is not counted.
    if (splash) report.splash.longestFrameMicros = std::max(report.splash.longestFrameMicros, engine.lastFrameMicros());
    if (loaded) {
      micros.Add(engine.lastFrameMicros());
    } else {
      report.loadMicros += engine.lastFrameMicros();
      // The flag changes after this frame's time was added, so the first frame showing the start
      // screen still counts as loading and the next one opens the histogram.
      loaded = sample.phase == Phase::Start;
    }
    going = recorder.Observe(sample);
  }
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  report.frames = frames;
  report.frameMicros = micros.Stats();
  const engine::SceneLoadStats& gameLoad = engine.lastSceneLoad();
  report.splash.shownAt = gameLoad.activatedAt;
  report.splash.loadSeconds = gameLoad.wallSeconds;
  // These objects may not exist when the run ends; a missing one reports 0.
  report.totalGem = GameManager::instance ? GameManager::instance->GetTotalGem() : 0;
  report.startBallCount = StartBallSet::instance ? StartBallSet::instance->GetStartBallCount() : 0;
  report.promoFramesShown = PromoFramesShown();
  report.audioAds = OdeeoAdsManager::instance ? OdeeoAdsManager::instance->audioAdsShown : 0;
  report.reviewPrompts = CustomReviewManager::instance ? CustomReviewManager::instance->reviewPrompts : 0;
  // Null if the access library was never initialized in this run, and the report's access fields
  // then keep their defaults. A run that ends before the server answers shows "pending".
  if (const Quillon::Accessor* accessor = Quillon::Orbitel::accessor()) {
    report.access.attempts = accessor->attempts();
    report.access.lastResponseCode = accessor->lastResponseCode();
    report.access.result = Quillon::Accessor::ResultText(accessor->result());
  }
  report.analyticsEvents = metrics::Analytics::Counts();
  return report;
}

}  // namespace app
