#pragma once
// Holds the no-ads state. Nothing in the game sets it; a store purchase would.
#include "game/common.hpp"

namespace ballgate {

class IAPManager : public Behaviour {
 public:
  static inline Ref<IAPManager> instance;

  Ref<GameObject> pannelLoading;  // set in the scene; unused
  bool isNoAds = false;           // suppresses the timed interstitials only

  void Awake() override { TakeSlot(instance, this); }
  bool GetIAPStatus() const { return isNoAds; }
};

}  // namespace ballgate
