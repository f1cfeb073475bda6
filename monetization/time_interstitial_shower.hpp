#pragma once
// The interval gate in front of interstitials: it remembers when the last full-screen ad ended
// (an interstitial closed, or a rewarded video granted its reward), tells callers whether the
// interval has passed, and forwards an interstitial request only when it has and the no-ads flag
// is off. Times are real time since start-up, so the gate runs on while the game is paused.
#include <string_view>

#include "game/common.hpp"
#include "sdk/ad_events.hpp"

namespace ballgate {

class TimeInterstitialShower : public Behaviour {
 public:
  static inline Ref<TimeInterstitialShower> instance;

  float interval = 0.f;  // real seconds
  double lastShown = 0;  // real-time stamp of the last reset

  void Awake() override;
  void Start() override;

  // True when more than `interval` real seconds have passed since the last reset.
  bool TimeCheck() const;
  void CheckTimeAndShowInterstitial(std::string_view placement);
  void SetInterval(float newInterval) { interval = newInterval; }
  void ResetTime();
  void ResetTime(std::string_view adUnitID, const mediation::AdInfo& adInfo);
  void ResetTime(std::string_view adUnitId, const mediation::Reward& reward, const mediation::AdInfo& adInfo);

 private:
  bool duplicate_ = false;
};

}  // namespace ballgate
