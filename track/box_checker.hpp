#pragma once
// The trigger in the pit that counts the castle boxes falling into it, 10 stage gems each. At 90 %
// of the castle's boxes, while the cannon still has shots, the castle breaks: the standing boxes
// are blown apart, the gold box is shown and the cannon switches to fast mode.
#include "game/common.hpp"

namespace ballgate {

class BoxChecker : public Behaviour {
 public:
  static inline Ref<BoxChecker> instance;
  static constexpr int kBoxGem = 10;

  Ref<GameObject> goldBox;
  bool isClear = false;  // the castle broke this stage; further boxes are ignored
  int targetCount = 0;   // boxes needed: 90 % of the castle's, rounded down
  int passCount = 0;     // boxes counted; carries over from stage to stage until the castle breaks

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(Collider& other) override;

  void ResetBoxChecker();
  void SetTargetInfo(int count) { targetCount = NinetyPercent(count); }

  // ⌊count × 9 / 10⌋.
  static int NinetyPercent(int count) { return count * 9 / 10; }

 private:
  void Break();
};

}  // namespace ballgate
