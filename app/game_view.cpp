/*
 * Turns the running scene into plain values: phase, balls, gates, holes, aim, targets, buttons.
 * Attach caches the ball transforms, and Balls and BallsBetween read that cache, so they find
 * nothing until it has run. The other scene queries look up the singleton slots anew at each call
 * and fall back to a neutral value when a part is missing. Ball, gate, hole and tube angles all
 * come from TubeAngle, so they can be compared directly. The button getters hand out a pointer or
 * null, and ButtonPoint then decides whether it can be tapped.
 */
#include "app/game_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input/drag_rotate.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/ui_manager.hpp"
#include "sdk/mediation.hpp"
#include "sdk/review.hpp"
#include "track/cannon_controller.hpp"
#include "track/castle_set.hpp"
#include "track/enemy_manager.hpp"
#include "track/hazards.hpp"
#include "track/wall_rotator.hpp"

namespace app {

using namespace ballgate;
using engine::Vector2;
using engine::Vector3;

namespace {

// False for null, so the slot of a missing part can be passed straight in; an object under a
// hidden parent counts as hidden too.
bool Shown(const GameObject* go) { return go && go->activeInHierarchy(); }
template <class T>
bool Shown(const Ref<T>& c) {
  return c && c->gameObject().activeInHierarchy();
}

// The sector a box trigger of chord width `chord` spans on a ring of `radius`.
float SectorDegrees(float chord, float radius) {
  // Half the chord over the radius is the sine of half the sector: a chord of 2.2 on a radius of
  // 2.2 gives 2 * asin(0.5), or 60 degrees. The clamp keeps asin defined when the chord exceeds
  // the diameter, which then reads as 180.
  return 2.f * std::asin(std::clamp(chord / (2.f * radius), 0.f, 1.f)) * engine::kRad2Deg;
}

// Reads "+12", "-3" or "X2" as the player does; false for anything else.
bool ReadLabel(const std::string& text, WallState::State& kind, int& number) {
  // A sign with no digit after it is no label.
  if (text.size() < 2) return false;
  switch (text[0]) {
    case '+': kind = WallState::State::plus; break;
    case '-': kind = WallState::State::minus; break;
    case 'X': kind = WallState::State::multiply; break;
    default: return false;
  }
  number = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // The size test runs before the next digit is added, so number ends at 1000009 at most and
    // cannot overflow. On a false return kind and number may already have been written, so the
    // caller has to drop both.
    if (text[i] < '0' || text[i] > '9' || number > 100000) return false;
    number = number * 10 + (text[i] - '0');
  }
  return true;
}

// Groups and Holes both walk the track through here, so neither sees an inactive segment. Without
// a rotator f is not called and their lists stay empty.
template <class F>
void ForEachPlaced(F&& f) {
  WallRotator* rotator = WallRotator::instance.get();
  if (!rotator) return;
  Transform& r = rotator->transform();
  // Child 0 holds the cylinder pieces; the placed segments follow.
  for (int s = 1; s < r.childCount(); ++s) {
    Transform* seg = r.GetChild(s);
    if (seg->gameObject().activeInHierarchy()) f(*seg);
  }
}

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::None: return "none";
    case Phase::Start: return "start";
    case Phase::Rolling: return "rolling";
    case Phase::Cannon: return "cannon";
    case Phase::Ending: return "ending";
    case Phase::Fail: return "fail";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // warn when a new Phase has no case.
  return "?";
}

float WrapDegrees(float a) {
  // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
  // enough: 190 becomes -170, and -180 becomes 180, the end that belongs to the range.
  a = std::fmod(a, 360.f);
  if (a > 180.f) a -= 360.f;
  if (a <= -180.f) a += 360.f;
  return a;
}

// With x first and -y second the angle is measured from straight down: (0, -1) gives 0, (1, 0)
// gives 90 and (-1, 0) gives -90. Depth plays no part.
float TubeAngle(Vector3 p) { return std::atan2(p.x, -p.y) * engine::kRad2Deg; }

// Clears first, so a repeated call does not list a ball twice. Only direct children of the pool
// and the start set are searched; a ball added to them later is missed until the next call.
void GameView::Attach() {
  balls_.clear();
  auto collect = [&](Transform& parent) {
    for (int i = 0; i < parent.childCount(); ++i) {
      Transform* t = parent.GetChild(i);
      // Inactive balls are kept as well. The ball queries test activity at each call, so a pooled
      // ball starts to count as soon as it is switched on.
      if (t->gameObject().GetComponent<BallState>()) balls_.emplace_back(t);
    }
  };
  if (auto* pool = BallPoolingManager::instance.get()) collect(pool->transform());
  if (auto* starts = StartBallSet::instance.get()) collect(starts->transform());
}

// Asks for less than phase() does: the cannon and the stage are not checked here, so phase() can
// still be None when this is true.
bool GameView::attached() const { return !balls_.empty() && WallRotator::instance && UIManager::instance; }

// The order of the tests sets the priority: the fail screen beats everything, then the reached
// goal, then the ending screen, and only then does the first touch tell Start from Rolling.
Phase GameView::phase() const {
  const UIManager* ui = UIManager::instance.get();
  const WallRotator* rotator = WallRotator::instance.get();
  const CannonController* cannon = CannonController::instance.get();
  const StageManager* stage = StageManager::instance.get();
  // A scene that has woken but not started has no track yet: the frame it is shown in.
  if (!ui || !rotator || !cannon || !stage || stage->stageLength <= 0) return Phase::None;
  if (Shown(ui->failSet.get())) return Phase::Fail;
  if (cannon->GoalCheck()) {
    // Firing is over once the first tap fired and the shot counter went away.
    const bool over = cannon->isTouch && !Shown(ui->bulletCountSet.get());
    // The whole || expression is the condition of the ?:, so either sign of the end gives Ending.
    // Cannon therefore covers both the wait for the first tap and the shooting after it.
    return over || Shown(ui->endingSet.get()) ? Phase::Ending : Phase::Cannon;
  }
  // The ending screen counts even when GoalCheck is false; without this line that moment would
  // read as Start or Rolling.
  if (Shown(ui->endingSet.get())) return Phase::Ending;
  return rotator->isFirstTouch ? Phase::Start : Phase::Rolling;
}

float GameView::tubeTurn() const {
  const WallRotator* rotator = WallRotator::instance.get();
  if (!rotator) return 0.f;
  // Turns the straight-down direction by the rotator's rotation and reads where it lands, so an
  // unturned tube gives 0.
  return TubeAngle(rotator->transform().rotation() * Vector3(0.f, -1.f, 0.f));
}

namespace {
// What a drag fed by the scene's multi-finger drag gets of a finger's movement (a drag reading
// the fingers itself gets it all).
float FingerScale(const engine::DragBehaviour* drag) {
  const WallRotator* rotator = WallRotator::instance.get();
  const auto* touch = rotator ? rotator->touchSet.get() : nullptr;
  // Falling back to 1 for a scale near zero keeps the result away from zero, so it cannot wipe out
  // the drag setting it is multiplied with.
  if (!drag || drag->readsInput || !touch || std::fabs(touch->deltaScale) < 1e-4f) return 1.f;
  return touch->deltaScale;
}
}  // namespace

// The inverse of the degrees turned per pixel: 0.25 with a finger scale of 0.5 makes 0.125, so 8
// pixels a degree. A negative setting keeps its sign. The fallback of 4 matches the default of
// 0.25.
float GameView::pixelsPerDegree() const {
  const WallRotator* rotator = WallRotator::instance.get();
  const auto* drag = rotator ? rotator->rotateDrag.get() : nullptr;
  const float dpp = (drag ? drag->degreesPerPixel : 0.25f) * FingerScale(drag);
  return std::fabs(dpp) > 1e-4f ? 1.f / dpp : 4.f;
}

// With no live ball, lead stays at -1e9 and tail at 1e9, so check count before using either.
BallsView GameView::Balls() const {
  BallsView v;
  for (const auto& ref : balls_) {
    const Transform* t = ref.get();
    // A ball counts only while it is active and on the ball layer; BallsBetween applies the same
    // test, and the two must stay alike for their counts to agree.
    if (!t || !t->gameObject().activeInHierarchy() || t->gameObject().layer() != BallState::kBallLayer) continue;
    const float z = t->position().z;
    ++v.count;
    v.lead = std::max(v.lead, z);
    v.tail = std::min(v.tail, z);
  }
  return v;
}

int GameView::BallsBetween(float zFrom, float zTo, float* medianAngle) const {
  // Scratch storage kept between calls to save allocations; each call overwrites it.
  std::vector<float>& angles = angles_;
  angles.clear();
  for (const auto& ref : balls_) {
    const Transform* t = ref.get();
    if (!t || !t->gameObject().activeInHierarchy() || t->gameObject().layer() != BallState::kBallLayer) continue;
    const Vector3 p = t->position();
    // The far end is excluded, so adjoining ranges count a ball on their border once.
    if (p.z >= zFrom && p.z < zTo) angles.push_back(TubeAngle(p));
  }
  // Without balls the median is set to 0, which is also a real angle; the returned count tells the
  // two apart.
  if (medianAngle) {
    *medianAngle = 0.f;
    if (!angles.empty()) {
      auto mid = angles.begin() + static_cast<std::ptrdiff_t>(angles.size() / 2);
      // Puts only the middle element in its sorted place, which is cheaper than a full sort. An
      // even count takes the upper middle: -10, 0, 20, 30 gives 20.
      std::nth_element(angles.begin(), mid, angles.end());
      *medianAngle = *mid;
    }
  }
  return static_cast<int>(angles.size());
}

// Walks segment, group, gate. A child of a segment is a group only if one of its own children has
// a WallState, which leaves out holes and scenery without one.
std::vector<GroupView> GameView::Groups() const {
  std::vector<GroupView> out;
  ForEachPlaced([&](Transform& seg) {
    for (int g = 0; g < seg.childCount(); ++g) {
      Transform* group = seg.GetChild(g);
      GroupView view;
      bool any = false;
      for (int k = 0; k < group->childCount(); ++k) {
        Transform* gate = group->GetChild(k);
        const auto* ws = gate->gameObject().GetComponent<WallState>();
        if (!ws) continue;
        any = true;
        // Taken before the activity test, so a group whose gates are all switched off still has
        // its depth and is returned with an empty gate list.
        view.z = gate->position().z;
        if (!gate->gameObject().activeInHierarchy()) continue;
        GateView gv;
        // A gate whose label is missing or unreadable is left out, since its effect cannot be
        // told.
        if (!ws->myText || !ReadLabel(ws->myText->text(), gv.kind, gv.number)) continue;
        gv.angle = TubeAngle(gate->position());
        const auto* box = gate->gameObject().GetComponent<BoxCollider>();
        gv.width = box ? SectorDegrees(box->size().x, 2.2f) : 90.f;
        view.gates.push_back(gv);
      }
      if (any) out.push_back(std::move(view));
    }
  });
  std::sort(out.begin(), out.end(), [](const GroupView& a, const GroupView& b) { return a.z < b.z; });
  return out;
}

std::vector<HoleView> GameView::Holes() const {
  std::vector<HoleView> out;
  ForEachPlaced([&](Transform& seg) {
    for (int i = 0; i < seg.childCount(); ++i) {
      Transform* t = seg.GetChild(i);
      if (!t->gameObject().activeInHierarchy() || !t->gameObject().GetComponent<Hole>()) continue;
      const auto* box = t->gameObject().GetComponent<BoxCollider>();
      if (!box) continue;
      // Depth and angle come from the middle of the trigger box in world space, as the box may sit
      // away from the object's own origin.
      const Vector3 floor = t->TransformPoint(box->center());
      HoleView h;
      h.z = floor.z;
      h.length = box->size().z;
      h.angle = TubeAngle(floor);
      h.width = SectorDegrees(box->size().x, 2.2f);
      out.push_back(h);
    }
  });
  std::sort(out.begin(), out.end(), [](const HoleView& a, const HoleView& b) { return a.z < b.z; });
  return out;
}

Vector3 GameView::cannonPosition() const {
  const CannonController* c = CannonController::instance.get();
  return c ? c->transform().position() : Vector3(0.f);
}

Vector3 GameView::aimPoint() const {
  const CannonController* c = CannonController::instance.get();
  return c && c->targetPoint ? c->targetPoint->position() : Vector3(0.f);
}

// Without a cannon or its drag the finger scale is 1, leaving the bare kGain.
float GameView::aimGain() const {
  const CannonController* c = CannonController::instance.get();
  return AimPointDrag::kGain * FingerScale(c ? c->targetDrag.get() : nullptr);
}

bool GameView::fireGuideShown() const {
  const UIManager* ui = UIManager::instance.get();
  return ui && Shown(ui->fireGuide.get());
}

bool GameView::firing() const {
  const CannonController* c = CannonController::instance.get();
  const UIManager* ui = UIManager::instance.get();
  // Uses the same two signs as phase(): once tapped, a visible shot counter means firing and a
  // hidden one means it is over.
  return c && ui && c->isTouch && Shown(ui->bulletCountSet.get());
}

bool GameView::enemyStage() const { return ActiveEnemyManager() != nullptr; }

std::vector<Vector3> GameView::StandingBoxes() const {
  std::vector<Vector3> out;
  const CastleSet* set = CastleSet::instance.get();
  if (!set || !set->gameObject().activeInHierarchy()) return out;
  const Transform& st = set->transform();
  const float top = st.position().y;  // the platform's top
  for (int c = 0; c < st.childCount(); ++c) {
    const Transform* castle = st.GetChild(c);
    if (!castle->gameObject().activeInHierarchy()) continue;
    for (int b = 0; b < castle->childCount(); ++b) {
      const Transform* box = castle->GetChild(b);
      const GameObject& go = box->gameObject();
      if (!go.activeInHierarchy() || go.layer() != CastleSet::kStandingLayer) continue;
      const Vector3 p = box->position();
      // Up on the platform and at rest: a box already flying off is no target.
      const auto* rb = go.GetComponent<Rigidbody>();
      // The offset is along the world axes and ignores any turn of the platform. With the top at y
      // = 2, a box at 1.8 passes the height test and one at 1.6 does not. A box without a
      // Rigidbody counts as at rest.
      const Vector3 local = p - st.position();
      if (p.y > top - 0.3f && std::fabs(local.x) < 4.5f && std::fabs(local.z) < 4.f &&
          (!rb || glm::length(rb->velocity()) < 1.f)) {
        out.push_back(p);
      }
    }
  }
  return out;
}

std::vector<Vector3> GameView::RunningEnemies() const {
  std::vector<Vector3> out;
  EnemyManager* em = ActiveEnemyManager();
  if (!em) return out;
  for (const auto& e : em->enemies) {
    const Enemy* enemy = e.get();
    // An enemy whose collider is missing or disabled is no longer a target, even while its object
    // is still active.
    if (!enemy || !enemy->gameObject().activeInHierarchy() || !enemy->myBox || !enemy->myBox->enabled()) continue;
    out.push_back(enemy->transform().position());
  }
  return out;
}

// Takes null, so a getter's result can be passed in unchecked. The point is valid only when this
// returns true: it is written before the last test and may then lie on a covered button.
bool GameView::ButtonPoint(engine::Button* button, Vector2& point) const {
  if (!button || !button->IsInteractableInHierarchy()) return false;
  const auto* rect = button->gameObject().GetComponent<RectTransform>();
  if (!rect) return false;
  const engine::Rect r = rect->screenRect();
  // Still popping in: a player waits for it to settle.
  if (std::fabs(button->transform().localScale().x - 1.f) > 0.02f || r.width < 4.f || r.height < 4.f) return false;
  point = {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  // The event system must find this very button at its middle; anything else there would take the
  // tap.
  return engine::EventSystem::ButtonAt(point) == button;
}

engine::Button* GameView::upgradeButton() const {
  const UIManager* ui = UIManager::instance.get();
  return ui && ui->upgradeBtn ? ui->upgradeBtn->GetComponent<engine::Button>() : nullptr;
}

bool GameView::upgradeAffordable() const {
  const UIManager* ui = UIManager::instance.get();
  if (!ui || !Shown(ui->upgradeBtn.get())) return false;
  const auto* image = ui->upgradeBtn->GetComponent<Image>();
  // Affordability is read from the face the button wears, not worked out from gems and cost, so it
  // holds only as long as the UI keeps sprite 0 for the affordable state.
  return image && ui->upgradeImgs[0] && image->sprite() == ui->upgradeImgs[0];
}

engine::Button* GameView::nextButton() const {
  const UIManager* ui = UIManager::instance.get();
  return ui && ui->nextBtn ? ui->nextBtn->gameObject().GetComponent<engine::Button>() : nullptr;
}

engine::Button* GameView::rewardedButton() const {
  const UIManager* ui = UIManager::instance.get();
  return ui && ui->rvBtn ? ui->rvBtn->gameObject().GetComponent<engine::Button>() : nullptr;
}

engine::Button* GameView::retryButton() const {
  const UIManager* ui = UIManager::instance.get();
  // Found by searching below the fail screen rather than through a slot of its own, so another
  // button added there could be returned instead.
  return ui && ui->failSet ? ui->failSet->GetComponentInChildren<engine::Button>() : nullptr;
}

int GameView::offeredMultiplier() const {
  const UIManager* ui = UIManager::instance.get();
  // Without the arrow the offer is 1, which leaves a reward unmultiplied.
  return ui && ui->arrow ? UIManager::RVMultiplier(ui->arrow->anchoredPosition().x) : 1;
}

engine::Button* GameView::sdkCloseButton() const { return review::ReviewManager::NotNowButton(); }

bool GameView::IsOverUI(Vector2 point) const { return engine::EventSystem::IsPointerOverUI(point); }

bool GameView::adOnScreen() const { return mediation::MediationSdk::IsShowingFullscreenAd(); }
// Tests only the format; adOnScreen tells whether an ad is up.
bool GameView::adIsRewardedVideo() const {
  return mediation::MediationSdk::showingFormat() == mediation::AdFormat::Rewarded;
}
engine::Button* GameView::adCloseButton() const { return mediation::MediationSdk::closeButton(); }
bool GameView::adRewardShown() const { return mediation::MediationSdk::rewardShown(); }

}  // namespace app
