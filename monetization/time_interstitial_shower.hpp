#pragma once
// The interval gate in front of interstitials. (For now only what the screens call: the time
// test, and requests that are counted but show nothing.)
#include <string_view>

#include "game/common.hpp"

namespace ballgate {

class TimeInterstitialShower : public Behaviour {
 public:
  static inline Ref<TimeInterstitialShower> instance;

  float interval = 0.f;  // real seconds
  double lastShown = 0;  // real-time stamp of the last reset

  void Awake() override { TakeSlot(instance, this); }
  void Start() override { lastShown = Time::realtimeSinceStartup; }

  bool TimeCheck() const { return interval < Time::realtimeSinceStartup - lastShown; }
  void CheckTimeAndShowInterstitial(std::string_view /*placement*/) { ++requests; }

  int requests = 0;  // how often an interstitial was asked for
};

}  // namespace ballgate
