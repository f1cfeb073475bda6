#pragma once
// The gateway to analytics. (Stage reports only, for now.)
#include <vector>

#include "game/common.hpp"

namespace ballgate {

class EventsManager : public Behaviour {
 public:
  static inline Ref<EventsManager> instance;

  void Awake() override { TakeSlot(instance, this); }

  // 1-based stage numbers.
  void TryStage(int stageNum) { tries.push_back(stageNum); }
  void ClearStage(int stageNum) { clears.push_back(stageNum); }

  std::vector<int> tries;
  std::vector<int> clears;
};

}  // namespace ballgate
