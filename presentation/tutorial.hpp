#pragma once
// The pointing hands of the tutorials. Each animates exactly while its object is shown: the
// start-screen hand sweeps sideways, the fire-guide hand traces a path of 13 points.
#include <array>

#include "engine/tween/tween.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/common.hpp"

namespace ballgate {

// On the hand of the start-screen tutorial.
class TutorialHand : public Behaviour {
 public:
  Ref<RectTransform> myRt;
  tween::Tween temp;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

// On the fire guide: child 0 is the hand, children 1 to 13 mark the points of its path.
class FireTutorial : public Behaviour {
 public:
  static constexpr int kPathPoints = 13;

  Ref<RectTransform> hand;
  std::array<Vector3, kPathPoints> pathPos{};
  tween::Tween temp;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  int pathCount = 0;  // points found; fewer than 13 only in a scene that lacks children
};

}  // namespace ballgate
