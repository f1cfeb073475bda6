#pragma once
// The three stage events and the operations that end or restart a stage.
#include "game/common.hpp"

namespace ballgate {

class CustomEventManager : public Behaviour {
 public:
  static inline Ref<CustomEventManager> instance;

  Event<> ResetStageEvent;
  Event<> ClearStageEvent;
  Event<> FailStageEvent;

  void Awake() override;

  // The gem flight of the ending screen ends here: close the ending, clear, reset, build the next.
  void OnClearStage();
  // For a scene binding; nothing in the game calls it.
  void OnFailStage();
  // The retry of the fail screen: replay the same stage.
  void OnResetStage();
};

}  // namespace ballgate
