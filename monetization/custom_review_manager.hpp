#pragma once
// Asks the store for its rating dialog. (For now the request is only counted.)
#include "game/common.hpp"

namespace ballgate {

class CustomReviewManager : public Behaviour {
 public:
  static inline Ref<CustomReviewManager> instance;

  void Awake() override { TakeSlot(instance, this); }

  void StoreReview() { ++reviewRequests; }

  int reviewRequests = 0;  // how often the rating dialog was asked for
};

}  // namespace ballgate
