#include "app/autoplay.hpp"

#include <chrono>
#include <ostream>

#include "app/bot.hpp"
#include "app/game_view.hpp"
#include "engine/core/alloc_counter.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/game_manager.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "sdk/mediation.hpp"
#include "track/box_checker.hpp"
#include "track/cannon_controller.hpp"

namespace app {

using namespace ballgate;

namespace {

// Longest stretch of game time one screen may last before the bot counts as stuck. Firing is
// the long one: a full pool of 1000 shots takes 100 s in the normal mode.
double PhaseLimit(Phase p) {
  switch (p) {
    case Phase::Start: return 30;
    case Phase::Rolling: return 150;
    case Phase::Cannon: return 240;
    case Phase::Ending: return 40;
    case Phase::Fail: return 20;
    case Phase::None: return 5;
  }
  return 60;
}

bool InPlay(Phase p) { return p == Phase::Rolling || p == Phase::Cannon; }

// Watches the phases after every frame and keeps the stage records.
class Recorder {
 public:
  Recorder(GameView& view, RunReport& report, const AutoplayOptions& options)
      : view_(view), report_(report), options_(options) {}

  // After a frame that made `allocations` heap allocations. False once the run should stop.
  bool Observe(Phase before, Phase now, std::uint64_t allocations) {
    const double t = Time::time;
    if (InPlay(before) || InPlay(now)) {
      report_.allocationsDuringPlay += allocations;
      record_.allocations += allocations;
    }
    if (now != before) phaseSince_ = t;
    if (now == Phase::Start && !open_) Begin(t);
    if (before == Phase::Start && now == Phase::Rolling) {
      attemptStart_ = t;
      gemsAtTouch_ = GameManager::instance ? GameManager::instance->GetTotalGem() : 0;
      record_.ballsAtGoal = record_.peakBalls = record_.fastShots = 0;
      record_.castleBroken = false;
    }
    if (InPlay(now) || now == Phase::Ending) {
      if (auto* pool = BallPoolingManager::instance.get()) {
        record_.peakBalls = std::max(record_.peakBalls, pool->GetTotalBallCount());
      }
      if (auto* checker = BoxChecker::instance.get(); checker && !view_.enemyStage()) {
        record_.castleBroken = record_.castleBroken || checker->isClear;
      }
    }
    const CannonController* cannon = CannonController::instance.get();
    if (before == Phase::Rolling && now == Phase::Cannon && cannon) record_.ballsAtGoal = cannon->GetBallCount();
    if (before == Phase::Cannon && now == Phase::Ending && cannon) record_.fastShots = cannon->isFast ? cannon->ballCntTemp : 0;
    if (before == Phase::Ending && now == Phase::Start) {
      const int gems = GameManager::instance ? GameManager::instance->GetTotalGem() : 0;
      record_.stageGems = gems - gemsAtTouch_;
      Finish("cleared", t);
      if (report_.cleared() >= options_.stages) return false;
      Begin(t);
    }
    if (before == Phase::Fail && now == Phase::Start) ++record_.retries;
    if (now == Phase::Fail && record_.retries >= options_.maxRetries) {
      Finish("failed", t);
      report_.outcome = "stage " + std::to_string(report_.stages.back().stage) + " failed " +
                        std::to_string(options_.maxRetries + 1) + " time(s)";
      return false;
    }
    if (t - phaseSince_ > PhaseLimit(now)) {
      report_.outcome = std::string("stuck on the ") + PhaseName(now) + " screen";
      if (open_) Finish("failed", t);
      return false;
    }
    return true;
  }

  // The run stopped for another reason (frame limit, quit) with a stage under way.
  void Abandon(const std::string& why) {
    report_.outcome = why;
    if (open_ && record_.retries + (attemptStart_ > 0 ? 1 : 0) > 0) Finish("failed", Time::time);
  }

 private:
  void Begin(double t) {
    open_ = true;
    record_ = {};
    adsAtBegin_ = mediation::MediationSdk::stats();
    stageStart_ = t;
    attemptStart_ = 0;
    const StageManager* sm = StageManager::instance.get();
    record_.stage = sm ? sm->GetStageNum() : 0;
    record_.length = sm ? sm->stageLength : 0;
    record_.ending = view_.enemyStage() ? "enemy" : "castle";
  }

  void Finish(const char* result, double t) {
    const mediation::AdStats ads = mediation::MediationSdk::stats();
    record_.interstitials = ads.interstitialImpressions - adsAtBegin_.interstitialImpressions;
    record_.rewarded = ads.rewardsGranted - adsAtBegin_.rewardsGranted;
    record_.result = result;
    record_.simSeconds = t - stageStart_;
    report_.stages.push_back(record_);
    open_ = false;
    if (options_.progress) *options_.progress << ProgressLine(record_) << std::endl;
  }

  GameView& view_;
  RunReport& report_;
  const AutoplayOptions& options_;
  StageRecord record_;
  bool open_ = false;
  double stageStart_ = 0, attemptStart_ = 0, phaseSince_ = 0;
  int gemsAtTouch_ = 0;
  mediation::AdStats adsAtBegin_;
};

}  // namespace

RunReport RunAutoplay(engine::Engine& engine, const AutoplayOptions& options) {
  RunReport report;
  GameView view;
  view.Attach();
  Bot bot(view);
  bot.buyUpgrades = options.buyUpgrades;
  Recorder recorder(view, report, options);

  std::vector<double> micros;
  micros.reserve(1 << 16);
  const auto wallStart = std::chrono::steady_clock::now();
  Phase phase = view.phase();
  std::int64_t frames = 0;
  bool going = true;
  while (going) {
    if (engine.quitRequested()) {
      recorder.Abandon("quit");
      break;
    }
    if (options.maxFrames >= 0 && frames >= options.maxFrames) {
      recorder.Abandon("frame limit");
      break;
    }
    if (!view.attached()) view.Attach();
    bot.Act();
    const engine::AllocationScope frameAllocs;
    engine.Frame();
    const std::uint64_t allocs = frameAllocs.count();
    ++frames;
    micros.push_back(engine.lastFrameMicros());
    const Phase now = view.phase();
    going = recorder.Observe(phase, now, allocs);
    phase = now;
  }
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  report.frames = frames;
  report.frameMicros = Summarise(micros);
  report.adRevenueUSD = mediation::MediationSdk::stats().revenueUSD;
  report.totalGem = GameManager::instance ? GameManager::instance->GetTotalGem() : 0;
  report.startBallCount = StartBallSet::instance ? StartBallSet::instance->GetStartBallCount() : 0;
  return report;
}

}  // namespace app
