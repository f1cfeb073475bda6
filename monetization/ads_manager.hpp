#pragma once
// The gateway to the ad mediation SDK. (For now only what the screens ask of it: nothing is
// loaded until the ads work lands, so no ad is ready and nothing is shown.)
#include <string_view>

#include "game/common.hpp"

namespace ballgate {

class AdsManager : public Behaviour {
 public:
  static inline Ref<AdsManager> instance;
  // Runs once, when the rewarded video grants its reward.
  using RewardAction = Function<void(), 32>;

  RewardAction onRewarded;

  void Awake() override { TakeSlot(instance, this); }

  bool IsInterstitialReady() const { return interstitialReady; }
  bool IsRewardedReady() const { return rewardedReady; }
  // Not ready: nothing is shown and the action is dropped.
  void ShowRewardedVideo(RewardAction action, std::string_view /*placement*/) {
    if (!rewardedReady) return;
    onRewarded = std::move(action);
    ++rewardedShown;
  }

  bool interstitialReady = false;
  bool rewardedReady = false;
  int rewardedShown = 0;  // how often a rewarded video was shown
};

}  // namespace ballgate
