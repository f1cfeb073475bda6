#pragma once
// One gate wall: "+", "-" or "X" with its number. A plus gate adds balls behind the first ball
// through it, a minus gate swallows balls until its counter runs out, a multiply gate copies every
// eligible ball that passes it. The walls of one group are siblings under one parent.
#include <cstdint>

#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/text_mesh.hpp"
#include "game/common.hpp"

namespace ballgate {

class BallState;

class WallState : public Behaviour {
 public:
  enum class State : std::int32_t { plus = 0, minus = 1, multiply = 2 };
  static char Prefix(State s);  // the sign its label starts with; '\0' for no known state
  static constexpr int kBallMask = ballgate::kBallMask;  // live balls only
  static constexpr int kPlusBatch = 5;      // plus gates above 10 spawn this many per frame
  static constexpr float kSidePush = 350.f;

  State myState = State::plus;
  bool isPassed = false;
  int calcValueTemp = 0;
  int mulLevel = 0;
  int calcValue = 0;
  Ref<TextMesh> myText;
  Ref<GameObject> passEffect;

  void OnEnable() override;
  void OnTriggerEnter(Collider& other) override;

  // Removes the minus gates of this gate's group and spends its plus gates.
  void OtherPassCheck();
  // Spawns a plus gate's balls behind `tempRb`: one per frame up to +10, else 5 per frame.
  Routine PlusAction(Ref<Rigidbody> tempRb);
  // Pushes the balls just behind the gate sideways, away from the centre line.
  void PlusBallEffect();
  void ResetWall();
  void PassCheck() { isPassed = true; }
  State GetMyState() const { return myState; }

 private:
  void MinusPass(BallState& ball);
  void MultiplyPass(BallState& ball, Rigidbody& rb);
  void PassReaction(BallState& ball);
  void ShowPassed();
  // The prefix followed by calcValue; a state outside the enumeration leaves the label alone.
  void WriteLabel();
};

}  // namespace ballgate
