#pragma once
// The gateway to analytics. (Stage reports only, for now.)
#include <string>
#include <vector>

#include "game/common.hpp"

namespace ballgate {

class EventsManager : public Behaviour {
 public:
  static inline Ref<EventsManager> instance;

  // Placements of the last rewarded video and interstitial shown; the ads manager writes them.
  std::string rewardedPlacement = "RV";
  std::string interstitialPlacement = "IS";

  void Awake() override { TakeSlot(instance, this); }

  // 1-based stage numbers.
  void TryStage(int stageNum) { tries.push_back(stageNum); }
  void ClearStage(int stageNum) { clears.push_back(stageNum); }

  std::vector<int> tries;
  std::vector<int> clears;
};

}  // namespace ballgate
