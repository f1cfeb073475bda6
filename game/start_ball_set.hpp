#pragma once
// The starting balls of a stage, their count and its upgrade; and the two speed zones.
#include <vector>

#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/common.hpp"

namespace ballgate {

class StartBallSet : public Behaviour {
 public:
  static inline Ref<StartBallSet> instance;
  static constexpr int kMinCount = 5;
  static constexpr int kMaxCount = 20;

  int startBallCount = kMinCount;

  void Awake() override;
  void Start() override;

  int GetStartBallCount() const { return startBallCount; }
  // The first valid touch: physics takes over every starting ball, hidden ones included.
  void StartBall();
  // One more starting ball, up to 20. False (nothing changed) at the cap.
  bool StartBallCountUP();
  void ResetStartBall();

 private:
  std::vector<Ref<Rigidbody>> startBalls;
  std::vector<Vector3> startBallPos;
};

// Speeds up the balls in a box zone below and behind it (polled 10 times a second).
class BallPusher : public Behaviour {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine BallPush();
  Wait wait{0.1f};
  Vector3 offSet{0.f, -2.f, -1.8f};
  Vector3 size{3.f, 6.f, 4.f};
};

// Slows down balls running too fast along the track (polled 5 times a second).
class BallStoper : public Behaviour {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine BallStop();
  Wait wait{0.2f};
  Vector3 size{1.5f, 2.f, 2.5f};
};

}  // namespace ballgate
