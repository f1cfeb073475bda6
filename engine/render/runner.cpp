/*
 * Runs a trigger-driven state machine and turns its state into the matrices of a jointed figure.
 * Update advances the clock of the current state and may switch state; Pose reads the state's name
 * and normalized time and computes the body from them with plain formulas. Pose keeps no animation
 * time of its own, so the figure moves only as its Animator is advanced, and without one it stands
 * still in a slight lean.
 */
#include "engine/render/runner.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"

namespace engine {

Animator::Animator() {
  SetController({{"Run", 0.6f, true}, {"Fall", 0.7f, false}}, {{0, 1, "Die"}});
}

void Animator::SetController(std::vector<State> states, std::vector<Transition> transitions) {
  // At least one state must exist, since state_ is used as an index without a check.
  if (states.empty()) states.push_back({"Idle", 1.f, true});
  states_ = std::move(states);
  transitions_.clear();
  triggerNames_.clear();
  for (auto& t : transitions) {
    if (t.from < 0 || t.to < 0 || t.from >= static_cast<int>(states_.size()) || t.to >= static_cast<int>(states_.size())) {
      Log::Warning("Animator: a transition to or from a state that does not exist was left out");
      continue;
    }
    // A name is registered once, so transitions with the same trigger share one flag. This has to
    // happen before t is moved from on the next line.
    if (!HasParameter(t.trigger)) triggerNames_.push_back(t.trigger);
    transitions_.push_back(std::move(t));
  }
  // triggers_ runs parallel to triggerNames_, index for index.
  triggers_.assign(triggerNames_.size(), false);
  Rebind();
}

bool Animator::HasParameter(std::string_view name) const {
  for (const auto& n : triggerNames_) {
    if (n == name) return true;
  }
  return false;
}

void Animator::SetTrigger(std::string_view name) {
  for (std::size_t i = 0; i < triggerNames_.size(); ++i) {
    if (triggerNames_[i] == name) {
      triggers_[i] = true;
      return;
    }
  }
  Log::Warning("Animator: there is no trigger named \"" + std::string(name) + "\"");
}

void Animator::Rebind() {
  state_ = 0;
  time_ = 0;
  std::fill(triggers_.begin(), triggers_.end(), false);
}

float Animator::normalizedTime() const {
  const State& s = states_[static_cast<std::size_t>(state_)];
  // Run, 0.6 s long, reads 1.5 after 0.9 s; Fall, 0.7 s long, stays at 1 after that time. The
  // lower bound covers a zero length.
  float n = time_ / std::max(s.length, 1e-4f);
  return s.loop ? n : std::min(n, 1.f);
}

void Animator::Advance(float dt) {
  // At most one transition a step, taken by the first whose trigger is set.
  for (const auto& t : transitions_) {
    if (t.from != state_) continue;
    auto it = std::find(triggerNames_.begin(), triggerNames_.end(), t.trigger);
    auto i = static_cast<std::size_t>(it - triggerNames_.begin());
    if (it == triggerNames_.end() || !triggers_[i]) continue;
    // Only the transition taken uses up its trigger; one that fits no transition from the current
    // state stays set for later.
    triggers_[i] = false;
    state_ = t.to;
    time_ = 0;
    break;
  }
  // A state entered in this step already receives the step's time.
  time_ += dt * speed;
}

void Animator::Update() { Advance(Time::deltaTime); }

// --- the figure --------------------------------------------------------------------------------

namespace {
constexpr float kPi = 3.14159265358979f;

Matrix4 Box(Vector3 pivot, float angleX, Vector3 offset, Vector3 size) {
  // A limb hanging from `pivot`, swung about X.
  Matrix4 m = glm::translate(Matrix4(1.f), pivot);
  // The matrices act on the mesh in reverse order: scale, offset from the joint, swing, then move
  // to the pivot. That way the limb turns about its joint and not its middle.
  m = glm::rotate(m, angleX * kDeg2Rad, Vector3(1, 0, 0));
  m = glm::translate(m, offset);
  return glm::scale(m, size);
}
}  // namespace

void RunnerRenderer::Pose(std::array<Part, kParts>& out) {
  // Looked up once and kept; while none is found, each call searches again.
  if (!animator_) animator_ = gameObject().GetComponentInParent<Animator>();
  float swing = 0, bob = 0, fall = 0, lean = 8.f, hop = 0, back = 0, squash = 0;
  if (Animator* a = animator_.get()) {
    if (a->IsInState("Fall")) {
      float t = Clamp01(a->normalizedTime());
      fall = t * t;  // accelerates like a topple
      // The hit throws it up and back before it lands: a clear reaction even in a crowd.
      hop = std::sin(std::min(t * 2.f, 1.f) * kPi) * 0.45f;
      // The phases overlap: the hop peaks at t = 0.25 and ends at 0.5, the slide back ends at
      // 0.625, and the squash is gone by about 0.17.
      back = std::min(t * 1.6f, 1.f) * 0.9f;
      squash = std::max(0.f, 1.f - t * 6.f) * 0.25f;  // flattened by the blow, then springs back
    } else {
      float phase = a->normalizedTime() * 2.f * kPi;
      swing = std::sin(phase);
      // Highest twice per cycle, when the legs pass each other.
      bob = std::fabs(std::cos(phase)) * 0.05f;
    }
  }
  // The whole body tips backwards about a line just above the feet.
  Matrix4 root = transform().localToWorldMatrix();
  const Vector3 pivot(0, 0.12f, 0);
  root = glm::translate(root, pivot + Vector3(0, hop, -back));
  // Blends from an 8 degree forward lean at fall 0 to flat on the back, -90 degrees, at fall 1.
  root = glm::rotate(root, (-90.f * fall + lean * (1.f - fall)) * kDeg2Rad, Vector3(1, 0, 0));
  root = glm::scale(root, Vector3(1.f + squash, 1.f - squash, 1.f + squash));
  // Moving back by the pivot makes the turn and the squash act about it and not about the origin.
  root = glm::translate(root, -pivot + Vector3(0, bob, 0));

  // Round shapes: a big head, an egg of a body, plump limbs.
  float legAngle = 35.f * swing * (1.f - fall);
  // The opposite sign to legAngle makes each arm swing against the leg on its side.
  float armAngle = -45.f * swing * (1.f - fall) + 150.f * fall;
  const Vector3 leg(0.22f, 0.66f, 0.24f), arm(0.17f, 0.52f, 0.17f);
  out[0] = {MeshKind::Sphere, root * Box({0, 1.44f, 0}, 0, {0, 0, 0}, Vector3(0.46f))};
  out[1] = {MeshKind::Sphere, root * Box({0, 0.98f, 0}, 0, {0, 0, 0}, {0.56f, 0.7f, 0.42f})};
  out[2] = {MeshKind::Sphere, root * Box({-0.31f, 1.22f, 0}, armAngle, {0, -0.22f, 0}, arm)};
  // The extra 300 turns -150 into 150 at the end of a fall, so both arms finish at the same angle.
  out[3] = {MeshKind::Sphere, root * Box({0.31f, 1.22f, 0}, -armAngle + 300.f * fall, {0, -0.22f, 0}, arm)};
  out[4] = {MeshKind::Sphere, root * Box({-0.13f, 0.7f, 0}, legAngle, {0, -0.33f, 0}, leg)};
  out[5] = {MeshKind::Sphere, root * Box({0.13f, 0.7f, 0}, -legAngle, {0, -0.33f, 0}, leg)};
}

}  // namespace engine
