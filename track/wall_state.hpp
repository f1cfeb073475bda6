#pragma once
// One gate wall: "+", "-" or "X" with its number.
#include "game/common.hpp"

namespace ballgate {

class WallState : public Behaviour {
 public:
  enum class State : std::int32_t { plus = 0, minus = 1, multiply = 2 };

  State myState = State::plus;
  bool isPassed = false;
  int calcValueTemp = 0;
  int mulLevel = 0;
  int calcValue = 0;

  void OnEnable() override { calcValueTemp = calcValue; }

  void ResetWall() {
    isPassed = false;
    if (myState == State::minus) calcValue = calcValueTemp;
  }
};

}  // namespace ballgate
