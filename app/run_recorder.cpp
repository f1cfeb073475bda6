/*
 * Turns per-frame samples of the game into one record per stage and decides when an autoplay run
 * ends. Sample copies the managers' state into a plain struct; Observe compares its screen with
 * the previous one, and the change between them drives the record. Begin opens a record on a start
 * screen, retries continue in that same record, and Finish appends it to the report. Samples must
 * arrive in frame order, since durations, ad counts and gem gains are differences against values
 * kept from earlier ones.
 */
#include "app/run_recorder.hpp"

#include <algorithm>
#include <ostream>

#include "engine/core/time.hpp"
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

}  // namespace

FrameSample Sample(const GameView& view, std::uint64_t allocations) {
  FrameSample s;
  s.phase = view.phase();
  s.time = engine::Time::time;
  s.allocations = allocations;
  // A manager that does not exist leaves its fields at FrameSample's defaults.
  if (const auto* pool = BallPoolingManager::instance.get()) s.ballsInPlay = pool->GetTotalBallCount();
  if (const auto* cannon = CannonController::instance.get()) {
    s.shotsLoaded = cannon->GetBallCount();
    s.fast = cannon->isFast;
    s.fastShots = cannon->ballCntTemp;
  }
  s.enemyStage = view.enemyStage();
  // Needs enemyStage from the line above: isClear counts as a broken castle only where the stage
  // does not end in an enemy.
  if (const auto* checker = BoxChecker::instance.get()) s.castleBroken = !s.enemyStage && checker->isClear;
  if (const auto* gm = GameManager::instance.get()) s.totalGem = gm->GetTotalGem();
  if (const auto* starts = StartBallSet::instance.get()) s.startBalls = starts->GetStartBallCount();
  if (const auto* sm = StageManager::instance.get()) {
    s.stage = sm->GetStageNum();
    s.length = sm->stageLength;
  }
  const mediation::AdStats ads = mediation::MediationSdk::stats();
  s.interstitials = ads.interstitialImpressions;
  s.rewarded = ads.rewardsGranted;
  s.adRevenueUSD = ads.revenueUSD;
  return s;
}

bool RunRecorder::Observe(const FrameSample& s) {
  const Phase before = phase_, now = s.phase;
  const double t = s.time;
  phase_ = now;
  lastTime_ = t;
  // Stored before any Finish below, which subtracts the stage's opening counts from these totals.
  interstitials_ = s.interstitials;
  rewarded_ = s.rewarded;
  report_.adRevenueUSD = s.adRevenueUSD;
  // The frames that enter and leave play count too: both Start to Rolling and Cannon to Ending.
  if (InPlay(before) || InPlay(now)) {
    report_.allocationsDuringPlay += s.allocations;
    record_.allocations += s.allocations;
  }
  if (now != before) phaseSince_ = t;
  // After a failed attempt the record is still open, so the new start screen does not wipe its
  // retries and allocations.
  if (now == Phase::Start && !open_) Begin(s);
  // The first touch clears what describes the last attempt only; retries, allocations and the
  // start time cover all attempts and stay.
  if (before == Phase::Start && now == Phase::Rolling) {
    attempted_ = true;
    gemsAtTouch_ = s.totalGem;
    record_.startBalls = s.startBalls;
    record_.ballsAtGoal = record_.peakBalls = record_.fastShots = 0;
    record_.castleBroken = false;
  }
  if (InPlay(now) || now == Phase::Ending) {
    record_.peakBalls = std::max(record_.peakBalls, s.ballsInPlay);
    record_.castleBroken = record_.castleBroken || s.castleBroken;
  }
  if (before == Phase::Rolling && now == Phase::Cannon) {
    // Loaded with every ball in play at the crossing, inside the frame: balls may have come and
    // gone in it, so the load itself is a count of balls in play at once.
    record_.ballsAtGoal = s.shotsLoaded;
    record_.peakBalls = std::max(record_.peakBalls, s.shotsLoaded);
  }
  if (before == Phase::Cannon && now == Phase::Ending) record_.fastShots = s.fast ? s.fastShots : 0;
  if (before == Phase::Ending && now == Phase::Start) {
    // With 120 gems at the touch and 170 back on the start screen, the stage paid 50.
    record_.stageGems = s.totalGem - gemsAtTouch_;
    Finish("cleared", t);
    if (report_.cleared() >= limits_.stages) return false;
    Begin(s);
  }
  if (before == Phase::Fail && now == Phase::Start) ++record_.retries;
  // Retries grow on leaving the fail screen, so with maxRetries 3 the fourth failure finds 3 and
  // gives up: four attempts, hence the + 1 in the message.
  if (now == Phase::Fail && record_.retries >= limits_.maxRetries) {
    Finish("failed", t);
    report_.outcome = "stage " + std::to_string(report_.stages.back().stage) + " failed " +
                      std::to_string(limits_.maxRetries + 1) + " time(s)";
    return false;
  }
  if (t - phaseSince_ > PhaseLimit(now)) {
    report_.outcome = std::string("stuck on the ") + PhaseName(now) + " screen";
    if (open_) Finish("failed", t);
    return false;
  }
  return true;
}

// There is no sample here, so the stage ends at the last observed time. One neither touched nor
// retried leaves no record.
void RunRecorder::Abandon(const std::string& why) {
  report_.outcome = why;
  // Played at least once: it counts, neither cleared nor failed.
  if (open_ && (attempted_ || record_.retries > 0)) Finish("unfinished", lastTime_);
}

void RunRecorder::Begin(const FrameSample& s) {
  open_ = true;
  attempted_ = false;
  record_ = {};
  stageStart_ = s.time;
  interstitialsAtBegin_ = s.interstitials;
  rewardedAtBegin_ = s.rewarded;
  record_.stage = s.stage;
  record_.length = s.length;
  record_.ending = s.enemyStage ? "enemy" : "castle";
}

void RunRecorder::Finish(const char* result, double t) {
  record_.result = result;
  record_.simSeconds = t - stageStart_;
  record_.interstitials = interstitials_ - interstitialsAtBegin_;
  record_.rewarded = rewarded_ - rewardedAtBegin_;
  report_.stages.push_back(record_);
  open_ = false;
  // Reads record_ after the push, which copied it; endl flushes, so the line shows while the run
  // goes on.
  if (limits_.progress) *limits_.progress << ProgressLine(record_) << std::endl;
}

}  // namespace app
