/*
 * Decides what happens to a ball that touches a gate: a minus gate takes it, a plus gate spawns
 * more over several frames, a multiply gate copies it on the spot. Plus and multiply gates share
 * PassReaction, which marks the gate and settles its siblings, so entering one closes the plus and
 * minus choices of the group. calcValue is both the label and the working number; a minus gate
 * counts it down, and calcValueTemp keeps its start.
 */
#include "track/wall_state.hpp"

#include <charconv>
#include <string_view>

#include "engine/physics/physics.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/feedback_manager.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

void WallState::OnEnable() {
  // Saves the start count, so calcValue must be set before the gate is enabled; a used-up minus
  // gate must pass through ResetWall first, or the spent count would be saved instead.
  calcValueTemp = calcValue;
  WriteLabel();
}

char WallState::Prefix(State s) {
  switch (s) {
    case State::plus: return '+';
    case State::minus: return '-';
    case State::multiply: return 'X';
    default: return '\0';
  }
}

void WallState::WriteLabel() {
  const char prefix = Prefix(myState);
  if (prefix == '\0') return;
  TextMesh* text = myText.get();
  if (!text) return;
  // Built in place: a counting minus gate relabels on every ball and must not allocate.
  char buf[16];
  // At most 12 of the 16 characters are used: the prefix and up to 11 for a 32-bit int with its
  // own sign.
  buf[0] = prefix;
  auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, calcValue);
  (void)ec;  // an int always fits
  text->SetText(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void WallState::OnTriggerEnter(Collider& other) {
  BallState* ball = other.gameObject().GetComponent<BallState>();
  if (!ball) return;
  if (myState == State::minus) {
    MinusPass(*ball);
    return;
  }
  Rigidbody* rb = ball->myRb ? ball->myRb.get() : other.attachedRigidbody();
  if (!rb) return;
  switch (myState) {
    case State::plus:
      if (isPassed) return;  // only the first ball through a plus gate counts
      PassReaction(*ball);
      // The routine outlives this call, so it holds a Ref that it can test before each use.
      StartRoutine(PlusAction(Ref<Rigidbody>(rb)));
      ShowPassed();
      PlusBallEffect();
      break;
    case State::multiply:
      if (!isPassed) {
        PassReaction(*ball);
        ShowPassed();
        PlusBallEffect();
      }
      MultiplyPass(*ball, *rb);
      break;
    default: break;
  }
}

void WallState::MinusPass(BallState& ball) {
  const Vector3 ballPos = ball.transform().position();
  if (auto* pool = BallPoolingManager::instance.get()) pool->ReturnBall(ball);
  calcValue -= 1;
  WriteLabel();
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnBallEffect(ballPos);
  PlaySfx(Sfx::MinusThud);
  // With a count of 3, the third ball brings it to 0 and goes on to close the gate.
  if (calcValue > 0) return;

  // Used up: the camera takes a ball standing in the gate, if its own may have just gone.
  const Vector3 pos = transform().position();
  auto found = Physics::OverlapBox(pos, {1, 1, 1}, QuaternionIdentity(), kBallMask);
  if (!found.empty()) {
    Transform& next = found.front()->transform();
    if (auto* fx = ParticleManager::instance.get()) fx->SpawnEffect(pos);
    if (auto* cam = FollowCam::instance.get()) cam->SetTarget(next);
  }
  gameObject().SetActive(false);
}

// An X3 gate adds two copies to the ball itself, each at the ball's position and velocity; a value
// of 1 or less adds none.
void WallState::MultiplyPass(BallState& ball, Rigidbody& rb) {
  // Copies carry mulLevel + 1, so a copy re-entering this gate is not copied again.
  if (ball.GetCurrentLevel() > mulLevel) return;
  PlaySfx(Sfx::MultiplySparkle);
  auto* pool = BallPoolingManager::instance.get();
  if (!pool) return;
  for (int k = 0; k < calcValue - 1; ++k) {
    BallState* copy = pool->GetBall();
    if (!copy) continue;  // an empty pool launches fewer copies
    copy->SetBallStateValue(rb.position(), rb.velocity(), mulLevel + 1);
    copy->gameObject().SetActive(true);
  }
}

void WallState::PassReaction(BallState& ball) {
  if (auto* haptic = HapticManager::instance.get()) haptic->OnMediumHaptic();
  if (auto* gm = GameManager::instance.get()) gm->BallPassEffect();
  isPassed = true;
  // Covers this gate too, but leaves multiply siblings open and does not mark them, which is why
  // isPassed is set directly above.
  OtherPassCheck();
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnEffect(transform().position());
  if (auto* cam = FollowCam::instance.get()) cam->SetTarget(ball.transform());
  if (auto* ui = UIManager::instance.get()) ui->OnGatePassed();
}

void WallState::ShowPassed() {
  if (GameObject* effect = passEffect.get()) effect->SetActive(true);
}

void WallState::OtherPassCheck() {
  Transform* group = transform().parent();
  if (!group) return;
  // The count is read again at every step.
  for (int i = 0; i < group->childCount(); ++i) {
    GameObject& sibling = group->GetChild(i)->gameObject();
    WallState* wall = sibling.GetComponent<WallState>();
    if (!wall) continue;
    if (wall->myState == State::minus) sibling.SetActive(false);
    else if (wall->myState == State::plus) wall->isPassed = true;
  }
}

Routine WallState::PlusAction(Ref<Rigidbody> tempRb) {
  const EndOfFrame frameEnd;
  // Height and z stay at the point of entry for all batches, while the velocity is read anew for
  // each ball.
  Vector3 spawnPos = tempRb ? tempRb->position() : transform().position();
  // +8 takes eight frames of one ball, +20 four frames of five.
  const int divValue = calcValue <= 10 ? 1 : kPlusBatch;
  // Above 10 the remainder of a division by 5 is not added: +12 adds 10.
  for (int i = calcValue / divValue; i >= 1; --i) {
    for (int k = 0; k < divValue; ++k) {
      spawnPos.x = Random::Range(-0.1f, 0.1f);
      auto* pool = BallPoolingManager::instance.get();
      BallState* ball = pool ? pool->GetBall() : nullptr;
      if (!ball) continue;
      const Vector3 velocity = tempRb ? tempRb->velocity() : Vector3(0.f);
      // A fifth slower than the leading ball, so the new ones fall behind it; level 0 lets any
      // gate with a mulLevel of 0 or more copy them.
      ball->SetBallStateValue(spawnPos, velocity * 0.8f, 0);
      ball->gameObject().SetActive(true);
      if (auto* feedback = FeedbackManager::instance.get()) feedback->PopBall(ball->transform());
    }
    PlaySfx(Sfx::PlusTick);
    co_await frameEnd;
  }
}

void WallState::PlusBallEffect() {
  const Vector3 centre = transform().position() + Vector3(0, 0, -1) * 2.f;
  for (Collider* c : Physics::OverlapBox(centre, {3, 3, 3}, QuaternionIdentity(), kBallMask)) {
    Rigidbody* rb = c->attachedRigidbody();
    if (!rb) continue;
    const float x = c->transform().position().x;
    // A ball at x = 0.2 is pushed by 70 and one at x = -0.2 by -70; exactly on the centre line
    // there is no push.
    rb->AddForce({x * kSidePush, 0, 0}, ForceMode::Force);
  }
}

void WallState::ResetWall() {
  isPassed = false;
  // Only minus gates use up their number. The object's active state stays as it is.
  if (myState == State::minus) {
    calcValue = calcValueTemp;
    WriteLabel();
  }
}

}  // namespace ballgate
