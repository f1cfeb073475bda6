#pragma once
// Marks its object to survive changes of scene: for objects that live as long as the app runs.
#include "game/common.hpp"

namespace Quillon {

class DonDestroyObj : public engine::Behaviour {
 public:
  void Awake() override { ballgate::SceneManager::DontDestroyOnLoad(gameObject()); }
};

}  // namespace Quillon
