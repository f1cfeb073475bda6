/*
 * Runs the steps that end or restart a stage, calling the stage and UI managers around the stage
 * events. Each manager is looked up when needed and skipped if absent, while the events fire
 * regardless.
 */
#include "game/custom_event_manager.hpp"

#include "analytics/events_manager.hpp"
#include "game/stage_manager.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

void CustomEventManager::Awake() {
  TakeSlot(instance, this);
  // The one-time first-launch report: the marker goes first, whether or not the report goes out.
  if (Prefs::GetInt("ClearZero", 0) == 0) {
    Prefs::SetInt("ClearZero", 10);
    Prefs::Save();
    if (auto* events = EventsManager::instance.get()) events->ClearStage(0);
  }
}

void CustomEventManager::OnClearStage() {
  if (auto* ui = UIManager::instance.get()) ui->OffEndingSet();
  // Both events fire while the finished stage's templates are still in place; ClearStage then
  // returns them and lays out the next track.
  ClearStageEvent.Invoke();
  ResetStageEvent.Invoke();
  if (auto* stage = StageManager::instance.get()) stage->ClearStage();
  if (auto* ui = UIManager::instance.get()) ui->OnStartUI();
}

void CustomEventManager::OnFailStage() {
  if (auto* stage = StageManager::instance.get()) stage->ResetStage();
  FailStageEvent.Invoke();
}

void CustomEventManager::OnResetStage() {
  if (auto* ui = UIManager::instance.get()) ui->OffFailUI();
  if (auto* stage = StageManager::instance.get()) stage->ResetStage();
  ResetStageEvent.Invoke();
  if (auto* ui = UIManager::instance.get()) ui->OnStartUI();
  Application::CollectGarbage();
}

}  // namespace ballgate
