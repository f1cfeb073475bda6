#pragma once
// A simple running figure built from round shapes and animated in code, with an animator
// that takes triggers. No model files: the figure stands for a skinned character.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/gameobject.hpp"
#include "engine/core/math.hpp"
#include "engine/render/detail/active_list.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine {

// A small state machine of animation clips. The default one is the runner's: "Run" loops until
// the trigger "Die" moves it to "Fall", which plays once and holds its last pose.
class Animator : public Behaviour {
 public:
  struct State {
    std::string name;
    float length = 1.f;  // seconds
    bool loop = true;
  };
  struct Transition {
    int from = 0, to = 0;
    std::string trigger;
  };

  Animator();

  float speed = 1.f;

  // Sets a trigger; it stays set until a transition uses it. An unknown name is logged and ignored.
  void SetTrigger(std::string_view name);
  bool HasParameter(std::string_view name) const;
  // Back to the default state at its start, triggers cleared.
  void Rebind();

  const std::string& stateName() const { return states_[static_cast<std::size_t>(state_)].name; }
  bool IsInState(std::string_view name) const { return stateName() == name; }
  float stateTime() const { return time_; }
  // Loops count up (1.5 is halfway through the second cycle); a clip that holds stops at 1.
  float normalizedTime() const;

  // Replaces the clips and transitions; state 0 is the default.
  void SetController(std::vector<State> states, std::vector<Transition> transitions);

  void Advance(float dt);
  void Update() override;

 private:
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::vector<std::string> triggerNames_;
  std::vector<bool> triggers_;
  int state_ = 0;
  float time_ = 0;
};

// Draws the figure with one shared material (set it like a skinned mesh's material): round parts
// (spheres stretched into head, body and limbs). It poses itself from the Animator on its object
// or a parent: running in place while "Run" plays; in "Fall" thrown up and back by the hit,
// squashed for an instant, then onto its back. 1.6 units tall, feet at the origin, facing +Z; put it on a child turned
// half a turn to face -Z.
class RunnerRenderer : public Behaviour {
 public:
  struct Part {
    MeshKind mesh;
    Matrix4 world;
  };
  static constexpr int kParts = 6;  // head, torso, two arms, two legs

  MaterialPtr material;
  void SetMaterial(MaterialPtr m) { material = std::move(m); }

  // The parts in world space for the current pose.
  void Pose(std::array<Part, kParts>& out);

  void OnEnable() override { ActiveList<RunnerRenderer>::Add(this, listSlot_); }
  void OnDisable() override { ActiveList<RunnerRenderer>::Remove(this, listSlot_); }

 private:
  friend class ActiveList<RunnerRenderer>;
  ListSlot listSlot_;
  Ref<Animator> animator_;
};

}  // namespace engine
