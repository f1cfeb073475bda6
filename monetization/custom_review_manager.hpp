#pragma once
// Asks the in-app review API for the store's rating dialog (after the fifth clear).
#include "game/common.hpp"

namespace ballgate {

class CustomReviewManager : public Behaviour {
 public:
  static inline Ref<CustomReviewManager> instance;

  void Awake() override { TakeSlot(instance, this); }

  // Starts a new requireRate sequence.
  void StoreReview();

  int reviewRequests = 0;  // how often the rating dialog was asked for
  int reviewPrompts = 0;   // how often a request came back and the dialog was launched

 private:
  Routine requireRate();
};

}  // namespace ballgate
