#pragma once
// The gem economy (stored balance and the running stage's gems) and the ball glow.
#include "engine/render/material.hpp"
#include "engine/tween/shortcuts.hpp"
#include "engine/tween/tween.hpp"
#include "game/common.hpp"

namespace ballgate {

class GameManager : public Behaviour {
 public:
  static inline Ref<GameManager> instance;
  static constexpr int kMaxGem = 99999;

  MaterialPtr ballMat;
  Color endCol = Color::White();
  Color startCol = Color::White();
  tween::Tween effectTw;

  void Awake() override;
  void Start() override;
  void OnDisable() override;

  void AddStageGem(int _gemValue);
  int GetStageGem() const { return stageGem; }
  int GetTotalGem() const { return totalGem; }
  // Pays the stage gems into the balance (capped), clears them and stores the balance.
  void AddGem();
  // Pays `newGem` in place of the stage gems.
  void RVAddGem(int newGem);
  void UpgradeCost(int cost);
  // The ending has opened: the stage's plain gems are stored as owed, so closing the game before
  // they are paid does not lose them. The caller's flush stores them with the stage number.
  void OweStageGem();
  // A short additive pulse of the ball material's emission colour.
  void BallPassEffect();

 private:
  void StoreTotal();
  // Gems owed by an ending closed before they were paid are paid at launch.
  void PayOwed();
  // Adds `gems` to the total (capped), clears the stage gems and stores the total.
  void PayIn(int gems);
  int totalGem = 0;
  int stageGem = 0;
};

}  // namespace ballgate
