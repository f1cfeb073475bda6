/*
 * Keeps the gem balance and pulses the ball material's glow. Stage gems gather in memory, can be
 * stored as owed, and reach the balance through PayIn, which clears both. Awake settles any stored
 * debt before Start shows the total.
 */
#include "game/game_manager.hpp"

#include <climits>

#include "presentation/ui_manager.hpp"

namespace ballgate {

namespace {
constexpr const char* kOwedKey = "OwedStageGem";
}

void GameManager::Awake() {
  TakeSlot(instance, this);
  totalGem = ReadStoredInt("TotalGem", 0, 0, kMaxGem);
  PayOwed();
}

void GameManager::PayOwed() {
  const int owed = ReadStoredInt(kOwedKey, 0, 0, INT_MAX);
  if (owed <= 0) {
    // An out-of-range debt reads as 0, and removing the key keeps it from coming up again.
    if (Prefs::HasKey(kOwedKey)) Prefs::DeleteKey(kOwedKey);
    return;
  }
  Log::Info("Paying " + std::to_string(owed) + " gems owed from the last ending");
  PayIn(owed);
}

void GameManager::OweStageGem() {
  if (stageGem > 0) {
    Prefs::SetInt(kOwedKey, stageGem);
  } else {
    Prefs::DeleteKey(kOwedKey);
  }
}

void GameManager::Start() {
  if (auto* ui = UIManager::instance.get()) ui->SetGem(totalGem);
}

void GameManager::OnDisable() {
  // The material is shared: never leave it glowing.
  effectTw.Kill(false);
  effectTw = {};
  if (ballMat) ballMat->SetColor("_EmissionColor", startCol);
}

void GameManager::AddStageGem(int _gemValue) { stageGem += _gemValue; }

void GameManager::StoreTotal() {
  Prefs::SetInt("TotalGem", totalGem);
  Prefs::Save();
}

void GameManager::PayIn(int gems) {
  // Summed in 64 bits, since a debt near INT_MAX would overflow int. A balance of 99990 plus 20
  // gives 100010 and is held at 99999.
  const long long sum = static_cast<long long>(totalGem) + gems;
  totalGem = sum >= kMaxGem ? kMaxGem : static_cast<int>(sum);
  stageGem = 0;
  Prefs::DeleteKey(kOwedKey);  // paid: goes in the same commit as the balance
  StoreTotal();
}

void GameManager::AddGem() {
  Log::Info(std::to_string(stageGem));
  PayIn(stageGem);
}

void GameManager::RVAddGem(int newGem) { PayIn(newGem); }

void GameManager::UpgradeCost(int cost) {
  totalGem -= cost;
  StoreTotal();
}

void GameManager::BallPassEffect() {
  if (!ballMat) return;
  // Going back to startCol first keeps passes in quick succession from adding up their glow.
  if (effectTw.IsActive()) {
    effectTw.Kill(false);
    ballMat->SetColor("_EmissionColor", startCol);
  }
  // Targeted at this behaviour, so the legs die with it; the callbacks hold a weak reference.
  Ref<GameManager> self(this);
  effectTw = tween::BlendableMaterialColor(ballMat, "_EmissionColor", endCol, 0.1f).SetTarget(this).OnComplete([self] {
    GameManager* s = self.get();
    if (!s) return;
    // Storing the 0.3 s return leg in effectTw lets a new pass or OnDisable kill whichever leg is
    // running.
    s->effectTw = tween::BlendableMaterialColor(s->ballMat, "_EmissionColor", s->startCol, 0.3f)
                      .SetTarget(s)
                      .OnComplete([self] {
                        if (GameManager* g = self.get()) g->effectTw = {};
                      });
  });
}

}  // namespace ballgate
