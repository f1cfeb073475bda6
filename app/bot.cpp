#include "app/bot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/time.hpp"
#include "engine/input/inject.hpp"
#include "game/ball_pooling_manager.hpp"
#include "track/aim_point_drag.hpp"
#include "track/cannon_controller.hpp"

namespace app {

using engine::Vector2;
using engine::Vector3;
using State = ballgate::WallState::State;

namespace {

constexpr float kMaxStepPixels = 40.f;  // a brisk but human swipe: 2400 px/s at 60 fps
constexpr float kEdge = 30.f;
constexpr float kMargin = 7.f;          // degrees kept between the stream and a gate's edge
constexpr float kStreamHalf = 24.f;     // the stream's half width around the tube, degrees
// A shot's speed: the cannon's force over one physics step on 1 kg.
float ShotSpeed() { return ballgate::CannonController::kShotForce * engine::Time::fixedDeltaTime; }
constexpr float kRunnerSpeed = 6.f;
constexpr float kStillBox = 0.05f;        // a target box that moved less has not reacted
constexpr double kGiveUpSeconds = 1.0;    // under fire without reacting: aim at another

// What a gate under the stream does to `behind` balls that have yet to pass it. The player reads
// the label: +N adds N (only the first ball counts, so a group already passed adds nothing), -N
// swallows up to N, XN copies every ball that passes into N.
float GateEffect(const GateView& g, float behind, bool reached) {
  switch (g.kind) {
    case State::plus: return reached ? 0.f : static_cast<float>(g.number);
    case State::minus: return -std::min(static_cast<float>(g.number), behind);
    case State::multiply: return behind * static_cast<float>(std::max(0, g.number - 1));
  }
  return 0.f;
}

// The gate whose sector holds the stream at `streamAngle` when the tube turns by `turn` more; a
// stream that reaches over the edge of a gate counts as half through it (and wholly through a
// minus gate).
float GroupEffect(const GroupView& group, float turn, float streamAngle, float behind, bool reached) {
  float effect = 0.f;
  for (const GateView& g : group.gates) {
    const float d = std::fabs(WrapDegrees(g.angle + turn - streamAngle));
    if (d < g.width * 0.5f - kMargin) return GateEffect(g, behind, reached);
    if (d < g.width * 0.5f + kStreamHalf) {
      const float e = GateEffect(g, behind, reached);
      effect = e < 0.f ? std::min(effect, e) : std::max(effect, e * 0.5f);
    }
  }
  return effect;
}

// A 64-bit mix (splitmix's finaliser): nearby keys give unrelated values.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool HoleUnderStream(const HoleView& h, float turn, float streamAngle) {
  return std::fabs(WrapDegrees(h.angle + turn - streamAngle)) < h.width * 0.5f + kStreamHalf;
}

}  // namespace

// --- the finger --------------------------------------------------------------------------------

void Bot::Press(Vector2 p) {
  if (finger_.down) Release();
  engine::input::Press(p);
  finger_ = {true, p, 0};
}

void Bot::Release() {
  if (!finger_.down) return;
  engine::input::Release(finger_.pos);
  finger_.down = false;
}

void Bot::Tap(Vector2 p) {
  Release();
  engine::input::Tap(p);
}

bool Bot::Drag(Vector2 delta) {
  const Vector2 to = finger_.pos + delta;
  const bool inside = to.x > kEdge && to.x < engine::Screen::width - kEdge && to.y > 150.f &&
                      to.y < engine::Screen::height - 150.f;
  if (finger_.down && !inside) {
    Release();  // out of room: lift, and grip again on the far side next frame
    return false;
  }
  if (!finger_.down) {
    const float w = static_cast<float>(engine::Screen::width);
    const float x = delta.x > 0 ? w * 0.2f : delta.x < 0 ? w * 0.8f : w * 0.5f;
    const float y = delta.y > 0 ? engine::Screen::height * 0.3f : engine::Screen::height * 0.55f;
    Press(TrackPoint({x, y}));
    return false;
  }
  if (delta.x == 0.f && delta.y == 0.f) {
    ++finger_.idle;
    return true;
  }
  engine::input::Move(to);
  finger_.pos = to;
  finger_.idle = 0;
  return true;
}

Vector2 Bot::TrackPoint(Vector2 preferred) const {
  const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
  const Vector2 tries[] = {preferred, {w * 0.5f, h * 0.42f}, {w * 0.5f, h * 0.3f}, {w * 0.25f, h * 0.45f},
                           {w * 0.75f, h * 0.45f}, {w * 0.5f, h * 0.6f}, {w * 0.15f, h * 0.25f}};
  for (Vector2 p : tries) {
    if (!view_.IsOverUI(p)) return p;
  }
  return preferred;
}

// --- each frame --------------------------------------------------------------------------------

void Bot::Act() {
  // What the tube did since the last frame.
  const float raw = view_.tubeTurn();
  const float step = WrapDegrees(raw - lastTurnRaw_);
  turn_ += step;
  lastTurnRaw_ = raw;

  if (view_.adOnScreen()) {
    WatchAd();
    return;
  }
  adFrames_ = 0;

  const Phase now = view_.phase();
  if (now != phase_) OnPhase(now);
  ++phaseFrames_;
  if (cooldown_ > 0) --cooldown_;

  // A drag the tube never followed (sent while it was still locked) is forgotten once the tube
  // stands still.
  if (std::fabs(step) < 0.01f && std::fabs(asked_ - turn_) > 0.5f && (!finger_.down || finger_.idle > 6)) asked_ = turn_;

  // A card of the phone's own stands over the game and takes every touch: close it first.
  if (engine::Button* close = view_.sdkCloseButton()) {
    Vector2 p;
    if (cooldown_ == 0 && view_.ButtonPoint(close, p)) {
      Tap(p);
      cooldown_ = 20;
    }
    return;
  }

  switch (now) {
    case Phase::Start: StartScreen(); break;
    case Phase::Rolling: Roll(); break;
    case Phase::Cannon: Cannon(); break;
    case Phase::Ending: Ending(); break;
    case Phase::Fail: Failed(); break;
    case Phase::None: break;
  }
}

void Bot::OnPhase(Phase phase) {
  const Phase before = phase_;
  phase_ = phase;
  phaseFrames_ = 0;
  if (phase != Phase::Rolling) Release();
  if (phase == Phase::Fail) Learn();
  if (phase == Phase::Start) {
    NewAttempt(before == Phase::Fail);
    asked_ = turn_;
    hasChoice_ = false;
    tapped_ = false;
    triedRewarded_ = false;
    lastLead_ = 0.f;
    speed_ = 5.f;
  }
  if (phase == Phase::Cannon) {
    hasAimTarget_ = false;
    passedOver_.clear();
  }
}

void Bot::StartScreen() {
  if (phaseFrames_ < 20) return;  // a look at the screen first
  engine::Button* upgrade = view_.upgradeButton();
  Vector2 p;
  if (buyUpgrades && view_.upgradeAffordable() && view_.ButtonPoint(upgrade, p)) {
    if (cooldown_ == 0) {
      Tap(p);
      cooldown_ = 15;
    }
    return;
  }
  if (phaseFrames_ < 40 || cooldown_ > 0 || finger_.down) return;
  // The first touch, on the track: it releases the balls. The finger stays down for the drags.
  Press(TrackPoint({engine::Screen::width * 0.5f, engine::Screen::height * 0.42f}));
}

void Bot::Roll() {
  const BallsView balls = view_.Balls();
  const std::vector<GroupView> groups = view_.Groups();
  Pass(balls, groups);
  if (balls.count > 0) {
    if (lastLead_ != 0.f) speed_ += (std::clamp((balls.lead - lastLead_) * 60.f, 0.f, 20.f) - speed_) * 0.1f;
    lastLead_ = balls.lead;
  }
  const float want = ChooseTurn(balls, groups);
  const float remaining = want - (asked_ - turn_);
  if (std::fabs(remaining) < 1.f) {
    Drag({0.f, 0.f});
    if (finger_.down && finger_.idle > 15) Release();
    return;
  }
  const float ppd = view_.pixelsPerDegree();
  const float px = std::clamp(remaining * ppd, -kMaxStepPixels, kMaxStepPixels);
  if (Drag({px, 0.f})) asked_ += px / ppd;
}

float Bot::ChooseTurn(const BallsView& balls, const std::vector<GroupView>& groups) {
  if (balls.count == 0) return 0.f;
  const std::vector<HoleView> holes = view_.Holes();
  const float n = static_cast<float>(balls.count);

  // The parts of the track some balls have still to pass, each with the balls before it and the
  // angle those balls roll at.
  struct Ahead {
    const GroupView* group = nullptr;
    const HoleView* hole = nullptr;
    float behind = 0, stream = 0;
    bool reached = false;
  };
  std::vector<Ahead> ahead;
  float leadStream = 0.f;
  view_.BallsBetween(balls.lead - 3.f, balls.lead + 1.f, &leadStream);
  auto streamAt = [&](float z) {
    float angle = 0.f;
    return view_.BallsBetween(z - 4.f, z, &angle) > 0 ? angle : leadStream;
  };

  const GroupView* current = nullptr;
  bool holdForMultiply = false;
  for (const GroupView& g : groups) {
    if (g.z > balls.lead) {
      current = &g;
      break;
    }
    if (g.z < balls.tail) continue;
    Ahead a;
    a.group = &g;
    a.behind = static_cast<float>(view_.BallsBetween(-1e9f, g.z));
    a.stream = streamAt(g.z);
    a.reached = true;
    // Balls still pass a multiply gate that stands under them: worth holding the turn for.
    if (a.behind >= std::max(2.f, n * 0.05f) && GroupEffect(g, 0.f, a.stream, a.behind, true) > 0.f) holdForMultiply = true;
    ahead.push_back(a);
  }
  const float commitDistance = std::max(3.f, speed_ * 0.55f + 1.f);
  const bool commit = current && (current->z - balls.lead < commitDistance || !holdForMultiply);
  if (commit) {
    Ahead a;
    a.group = current;
    a.behind = n;
    a.stream = leadStream;
    ahead.push_back(a);
  }
  const float horizon = commit ? current->z : balls.lead + 6.f;
  for (const HoleView& h : holes) {
    const float end = h.z + h.length * 0.5f;
    if (end < balls.tail || h.z - h.length * 0.5f > horizon) continue;
    Ahead a;
    a.hole = &h;
    a.behind = static_cast<float>(view_.BallsBetween(-1e9f, end));
    a.stream = h.z - h.length * 0.5f > balls.lead ? leadStream : streamAt(end);
    ahead.push_back(a);
  }
  if (ahead.empty()) return hasChoice_ ? WrapDegrees(chosenTurn_ - turn_) : 0.f;

  // Where the stream runs through the tube's own sectors after turning by `turn` more.
  const float tube = view_.tubeTurn();
  auto tubeAngle = [&](float stream, float turn) { return WrapDegrees(stream - tube - turn); };
  auto score = [&](float turn) {
    float total = n;
    float keep = 1.f;  // what earlier attempts say of these ways through
    for (const Ahead& a : ahead) {
      if (a.group) {
        const float effect = GroupEffect(*a.group, turn, a.stream, a.behind, a.reached);
        // A retry's whim values some gains above others; it never makes a loss look smaller.
        total += effect > 0.f && whimAmount_ > 0.f ? effect * Whim(a.group->z, tubeAngle(a.stream, turn)) : effect;
        // The group ahead, and what lies too close behind it to turn away from once past it.
        const float to = a.reached ? a.group->z : a.group->z + commitDistance;
        if (!lessons_.empty()) keep = std::min(keep, Remembered(a.group->z, to, tubeAngle(a.stream, turn)));
      } else if (HoleUnderStream(*a.hole, turn, a.stream)) {
        total -= a.behind * 0.7f;
      }
    }
    total *= keep;
    const float pool = static_cast<float>(ballgate::BallPoolingManager::kBallPoolSize);
    float value = std::min(total, pool);
    if (value < 1.f) value -= pool;  // no ball left: the stage fails
    return value - 0.01f * std::fabs(turn);
  };

  // The turns worth a look: centring each gate or gap of the group ahead, staying, the last
  // choice, and a sweep round the tube (for dodging holes).
  float candidates[128];
  int count = 0;
  auto add = [&](float t) {
    if (count < 128) candidates[count++] = WrapDegrees(t);
  };
  add(0.f);
  if (hasChoice_) add(chosenTurn_ - turn_);
  for (const Ahead& a : ahead) {
    if (!a.group) continue;
    const auto& gates = a.group->gates;
    for (std::size_t i = 0; i < gates.size(); ++i) {
      // The gate's middle, and the nearest turns that keep the whole stream inside it.
      const GateView& g = gates[i];
      add(a.stream - g.angle);
      const float inset = std::max(0.f, g.width * 0.5f - kStreamHalf);
      add(a.stream - g.angle - inset);
      add(a.stream - g.angle + inset);
      // The gap after this gate, if the next one round the tube leaves room for the stream: its
      // middle and its two ends, the stream clear of both gates.
      float nextStart = 1e9f;
      const float end = g.angle + g.width * 0.5f;
      for (const GateView& o : gates) {
        float start = o.angle - o.width * 0.5f;
        while (start < end - 1e-3f) start += 360.f;
        nextStart = std::min(nextStart, start);
      }
      const float clear = kStreamHalf + 6.f;
      if (nextStart - end > 2.f * clear) {
        add(a.stream - (end + nextStart) * 0.5f);
        add(a.stream - (end + clear));
        add(a.stream - (nextStart - clear));
      }
    }
    if (gates.empty()) add(a.stream);
  }
  for (int k = 0; k < 36; ++k) add(-180.f + 10.f * static_cast<float>(k));

  float best = 0.f, bestScore = -std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    const float s = score(candidates[i]) + (hasChoice_ && i == 1 ? 0.5f : 0.f);  // keep a choice unless beaten
    if (s > bestScore) bestScore = s, best = candidates[i];
  }
  chosenTurn_ = turn_ + best;
  hasChoice_ = true;
  return best;
}

// --- learning from a failed attempt ------------------------------------------------------------

void Bot::Pass(const BallsView& balls, const std::vector<GroupView>& groups) {
  if (balls.count == 0) return;
  for (const GroupView& g : groups) {
    if (g.z <= lastLead_ || g.z > balls.lead) continue;
    float stream = 0.f;
    view_.BallsBetween(balls.lead - 3.f, balls.lead + 1.f, &stream);
    // The gate the stream went into, or the stream itself where it passed beside every gate: the
    // sector of the tube that leads through the same.
    Passage p{g.z, WrapDegrees(stream - view_.tubeTurn()), kStreamHalf, balls.count};
    for (const GateView& gate : g.gates) {
      if (std::fabs(WrapDegrees(gate.angle - stream)) < gate.width * 0.5f) {
        p.tubeAngle = WrapDegrees(gate.angle - view_.tubeTurn());
        p.halfWidth = gate.width * 0.5f + kStreamHalf;  // a stream over its edge goes through it too
      }
    }
    passages_.push_back(p);
  }
}

void Bot::Learn() {
  // The balls live as the lead passed each group, against those at the next group (none after the
  // last: the stage failed). Where the most went is where the attempt went wrong, and the way it
  // took through the group before is what put the stream there: the lead may well have found the
  // gap in time, the balls behind it could not.
  int worstDrop = 0;
  std::size_t worst = passages_.size();
  for (std::size_t i = 0; i < passages_.size(); ++i) {
    const int after = i + 1 < passages_.size() ? passages_[i + 1].balls : 0;
    const int drop = passages_[i].balls - after;
    if (drop > 0 && drop >= worstDrop) worstDrop = drop, worst = i;
  }
  if (worst == passages_.size()) return;
  const float kept = 1.f - static_cast<float>(worstDrop) / static_cast<float>(passages_[worst].balls);
  const Passage& way = passages_[worst > 0 ? worst - 1 : 0];
  lessons_.push_back({way.z, way.tubeAngle, way.halfWidth, kept});
}

void Bot::NewAttempt(bool sameStage) {
  if (sameStage) {
    ++attempt_;
  } else {
    ++stagesBegun_;
    attempt_ = 0;
    lessons_.clear();
  }
  passages_.clear();
  // The first attempt plays it straight; each retry has a whim of its own, a little stronger each
  // time, drawn from the run's seed, the stage's place in the run and the attempt.
  whimSeed_ = Mix(seed_ ^ Mix(static_cast<std::uint64_t>(stagesBegun_) * 1009u + static_cast<std::uint64_t>(attempt_)));
  whimAmount_ = std::min(0.3f, 0.15f * static_cast<float>(attempt_));
}

float Bot::Whim(float z, float tubeAngle) const {
  // One value per group and 30-degree sector of the tube, steady through the attempt.
  const auto zKey = static_cast<std::uint64_t>(std::lround(z * 4.f) + 4096);
  const auto sector = static_cast<std::uint64_t>(std::lround((tubeAngle + 180.f) / 30.f) % 12);
  const std::uint64_t h = Mix(whimSeed_ ^ (zKey * 16u + sector));
  const float unit = static_cast<float>(h >> 40) / static_cast<float>(1u << 24);  // [0, 1)
  return 1.f + whimAmount_ * (unit * 2.f - 1.f);
}

float Bot::Remembered(float fromZ, float toZ, float tubeAngle) const {
  float keep = 1.f;
  for (const Lesson& l : lessons_) {
    if (l.z > fromZ - 0.25f && l.z < toZ + 0.25f && std::fabs(WrapDegrees(tubeAngle - l.tubeAngle)) < l.halfWidth) {
      keep = std::min(keep, l.kept);
    }
  }
  return keep;
}

// --- the cannon ---------------------------------------------------------------------------------

void Bot::Cannon() {
  if (!tapped_) {
    if (view_.fireGuideShown() && phaseFrames_ > 6) {
      Tap(TrackPoint({engine::Screen::width * 0.5f, engine::Screen::height * 0.4f}));
      tapped_ = true;
      aimSync_ = aimAsked_ = view_.aimPoint();
    }
    return;
  }
  if (!view_.firing()) return;
  const Vector3 at = view_.aimPoint();
  Vector3 target;
  if (!ChooseAim(target)) {
    Drag({0.f, 0.f});
    return;
  }
  // Drags settle over a few frames: count what was asked and not yet seen.
  const Vector3 pending = aimAsked_ - at;
  if (finger_.down && finger_.idle > 6 && glm::length(pending) > 0.05f && glm::length(at - aimSync_) < 1e-4f) {
    aimAsked_ = at;
  }
  aimSync_ = at;
  const Vector3 remaining = target - aimAsked_;
  const float gain = view_.aimGain();
  Vector2 px{std::clamp(remaining.x / gain, -kMaxStepPixels, kMaxStepPixels),
             std::clamp(remaining.y / gain, -kMaxStepPixels, kMaxStepPixels)};
  if (std::fabs(remaining.x) < 0.05f) px.x = 0.f;
  if (std::fabs(remaining.y) < 0.05f) px.y = 0.f;
  if (Drag(px)) aimAsked_ += Vector3(px.x * gain, px.y * gain, 0.f);
}

bool Bot::ChooseAim(Vector3& aim) {
  const Vector3 cannon = view_.cannonPosition();
  const Vector3 at = view_.aimPoint();
  // Where a shot aimed at `p` crosses the aim point's depth (shots fly straight).
  auto through = [&](Vector3 p) {
    const float dz = p.z - cannon.z;
    const float t = dz > 0.5f ? (at.z - cannon.z) / dz : 1.f;
    Vector3 a = cannon + (p - cannon) * t;
    a.y -= 0.1f;  // shots fly 0.1 above the aim point
    return a;
  };
  if (view_.enemyStage()) {
    const std::vector<Vector3> runners = view_.RunningEnemies();
    const Vector3* nearest = nullptr;
    for (const Vector3& r : runners) {
      if (r.z > cannon.z + 1.f && (!nearest || r.z < nearest->z)) nearest = &r;
    }
    if (!nearest) return false;
    Vector3 p = *nearest;
    p.z -= kRunnerSpeed * (glm::length(p - cannon) / ShotSpeed() + 0.1f);  // lead the runner
    aim = through(p);
    aim.y = at.y;  // normal shots fly flat on these stages
  } else {
    const std::vector<Vector3> boxes = view_.StandingBoxes();
    if (boxes.empty()) return false;
    const double now = engine::Time::time;
    auto near = [](const Vector3& a, const Vector3& b) { return glm::length(a - b) < 0.5f; };
    // Keep on a box while it stands and reacts. One that has not moved for a second under fire
    // (another box shields it, or the shots graze past it) is left for the others, as a person
    // would; when every box has been left, they are all worth another try.
    const Vector3* pick = nullptr;
    if (hasAimTarget_) {
      for (const Vector3& b : boxes) {
        if (near(b, aimTarget_) && (!pick || glm::length(b - aimTarget_) < glm::length(*pick - aimTarget_))) pick = &b;
      }
      if (pick && glm::length(*pick - targetRest_) > kStillBox) {
        targetRest_ = *pick;
        targetSince_ = now;
      } else if (pick && now - targetSince_ > kGiveUpSeconds) {
        passedOver_.push_back(*pick);
        pick = nullptr;
      }
    }
    if (!pick) {
      auto left = [&](const Vector3& b) {
        return std::any_of(passedOver_.begin(), passedOver_.end(), [&](const Vector3& p) { return near(p, b); });
      };
      if (std::all_of(boxes.begin(), boxes.end(), left)) passedOver_.clear();
      // Then the next, high ones first (they fall off easiest) and near the aim (less to drag).
      float bestScore = -1e9f;
      for (const Vector3& b : boxes) {
        if (left(b)) continue;
        const float s = b.y - 0.35f * std::fabs(through(b).x - at.x);
        if (s > bestScore) bestScore = s, pick = &b;
      }
      targetRest_ = *pick;
      targetSince_ = now;
    }
    aimTarget_ = *pick;
    hasAimTarget_ = true;
    aim = through(*pick);
  }
  aim.x = std::clamp(aim.x, ballgate::AimPointDrag::kMinX, ballgate::AimPointDrag::kMaxX);
  aim.y = std::clamp(aim.y, ballgate::AimPointDrag::kMinY, ballgate::AimPointDrag::kMaxY);
  aim.z = at.z;
  return true;
}

// --- screens ------------------------------------------------------------------------------------

void Bot::Ending() {
  Vector2 p;
  if (!triedRewarded_ && view_.offeredMultiplier() == 5 && view_.ButtonPoint(view_.rewardedButton(), p)) {
    Tap(p);
    triedRewarded_ = true;
    cooldown_ = 20;
    return;
  }
  if (cooldown_ == 0 && view_.ButtonPoint(view_.nextButton(), p)) {
    Tap(p);
    cooldown_ = 60;
  }
}

void Bot::WatchAd() {
  Release();
  // A rewarded video is watched to its reward; then it is closed as an interstitial is, a moment
  // after its close button has appeared.
  engine::Button* close = view_.adCloseButton();
  if (!close || (view_.adIsRewardedVideo() && !view_.adRewardShown())) {
    adFrames_ = 0;
    return;
  }
  Vector2 p;
  if (++adFrames_ >= 20 && view_.ButtonPoint(close, p)) Tap(p);
}

void Bot::Failed() {
  Vector2 p;
  if (phaseFrames_ > 30 && cooldown_ == 0 && view_.ButtonPoint(view_.retryButton(), p)) {
    Tap(p);
    cooldown_ = 60;
  }
}

}  // namespace app
