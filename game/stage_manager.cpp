/*
 * Lays out the track for a stage number and stores the player's progress. StageSetting picks a
 * length, moves the ending, sizes the road and has one StageList per segment place a template
 * under the wall rotator. A retry only restores the walls of that layout, while ClearStage swaps
 * it for a new one.
 */
#include "game/stage_manager.hpp"

#include <climits>

#include "analytics/events_manager.hpp"
#include "track/wall_state.hpp"
#include "track/wall_rotator.hpp"

namespace ballgate {

// --- StageList -------------------------------------------------------------------------------

void StageList::Awake() {
  stageTrList.clear();
  for (int k = 0; k < 10 && k < transform().childCount(); ++k) stageTrList.emplace_back(transform().GetChild(k));
}

void StageList::SetStage(Transform& wallRotator, int _stageNum) {
  // Stages 0 to 6 use the template with their own number. From 7 on, each segment draws its own
  // from 0 to 6 (the upper bound is exclusive), so one track can mix layouts.
  int t = _stageNum <= 6 ? _stageNum : Random::Range(0, 7);
  currentStageNum = t;
  Transform* tmpl = Placed();
  if (!tmpl) return;
  tmpl->SetParent(&wallRotator, true);
  tmpl->gameObject().SetActive(true);
}

// Null for an index outside the list or a destroyed template; the callers then do nothing.
Transform* StageList::Placed() const {
  if (currentStageNum < 0 || currentStageNum >= static_cast<int>(stageTrList.size())) return nullptr;
  return stageTrList[static_cast<std::size_t>(currentStageNum)].get();
}

void StageList::ResetStage() {
  Transform* tmpl = Placed();
  if (!tmpl) return;
  for (int g = 0; g < tmpl->childCount(); ++g) {
    Transform* group = tmpl->GetChild(g);
    // Walls sit two levels below the template, inside groups, and each is shown again whether or
    // not it has a WallState.
    for (int w = 0; w < group->childCount(); ++w) {
      GameObject& wall = group->GetChild(w)->gameObject();
      if (auto* state = wall.GetComponent<WallState>()) state->ResetWall();
      wall.SetActive(true);
    }
  }
}

// Reverses SetStage and clears the turn the template took on under the rotator. currentStageNum
// stays, so Placed finds the same template until the next SetStage.
void StageList::ReturnStage() {
  Transform* tmpl = Placed();
  if (!tmpl) return;
  tmpl->gameObject().SetActive(false);
  tmpl->SetParent(&transform(), true);
  tmpl->SetRotation(QuaternionIdentity());
}

// --- StageNameSet ----------------------------------------------------------------------------

void StageNameSet::Start() {
  const int n = transform().childCount();
  for (int i = 1; i <= n; ++i) {
    Transform* slot = transform().GetChild(i - 1);
    for (int j = 1; j <= n; ++j) {
      if (Transform* tmpl = slot->GetChild(j - 1)) {
        // Names count from 1 but template indices from 0: index 1 of the third slot becomes
        // "Stage3-2".
        tmpl->gameObject().SetName("Stage" + std::to_string(i) + "-" + std::to_string(j));
      }
    }
  }
}

// --- EndingManager ---------------------------------------------------------------------------

void EndingManager::Awake() { TakeSlot(instance, this); }

void EndingManager::SetEnding() {
  for (auto& v : endingSet) {
    if (v && v->activeSelf()) v->SetActive(false);
  }
  int s = StageManager::instance ? StageManager::instance->GetStageNum() : 0;
  // Stages 1, 3, 6 and 9 show variant 0; stages 2, 4, 5, 7 and 8 show variant 1. Stage 0 needs its
  // own case because 0 % 3 is also 0.
  std::size_t show = s == 0 ? 1 : (s == 1 || s % 3 == 0) ? 0 : 1;
  if (endingSet[show]) endingSet[show]->SetActive(true);
}

// --- StageManager ----------------------------------------------------------------------------

void StageManager::Awake() {
  TakeSlot(instance, this);
  stageNum = testStageNum >= 0 ? testStageNum : ReadStoredInt("GameStageNum", 0, 0, INT_MAX);
}

void StageManager::Start() {
  if (auto* events = EventsManager::instance.get()) events->TryStage(OneBased(stageNum));
  StageSetting();
}

void StageManager::StageSetting() {
  // Stage 3 has 8 segments, which puts the ending at z = 18 * 8 = 144. Awake picks a number of 0
  // or more, as the table index requires.
  const int L = stageNum <= 6 ? fixedStageLength[static_cast<std::size_t>(stageNum)] : Random::Range(5, 10);
  stageLength = L;
  if (endingSet) endingSet->SetPosition({0.f, 0.f, static_cast<float>(kSegmentLength * L)});
  SetRoadColliderSize(L);
  if (wallRotator) wallRotator->CylinderOnOff(L);
  for (int i = 0; i < L && i < static_cast<int>(stageList.size()); ++i) {
    if (wallRotator && stageList[static_cast<std::size_t>(i)]) {
      stageList[static_cast<std::size_t>(i)]->SetStage(wallRotator->transform(), stageNum);
    }
  }
  if (auto* ending = EndingManager::instance.get()) ending->SetEnding();
}

// All road colliders take x and y from the first one. For 8 segments the centre is z = 72 and the
// length 150, so the road reaches 3 units past each end, from -3 to 147.
void StageManager::SetRoadColliderSize(int _stageLength) {
  if (roadCols.empty() || !roadCols[0]) return;
  const Vector3 c = roadCols[0]->center();
  const Vector3 s = roadCols[0]->size();
  for (int i = 0; i < kRoadColliders && i < static_cast<int>(roadCols.size()); ++i) {
    BoxCollider* col = roadCols[static_cast<std::size_t>(i)].get();
    if (!col) continue;
    col->SetCenter({c.x, c.y, 0.5f * kSegmentLength * _stageLength});
    col->SetSize({s.x, s.y, static_cast<float>(kSegmentLength * _stageLength) + 6.f});
  }
}

void StageManager::StageResetting() {
  if (auto* events = EventsManager::instance.get()) events->TryStage(OneBased(stageNum));
  for (int i = 0; i < stageLength && i < static_cast<int>(stageList.size()); ++i) {
    if (auto* slot = stageList[static_cast<std::size_t>(i)].get()) slot->ResetStage();
  }
}

void StageManager::StageReturn() {
  for (int i = 0; i < stageLength && i < static_cast<int>(stageList.size()); ++i) {
    if (auto* slot = stageList[static_cast<std::size_t>(i)].get()) slot->ReturnStage();
  }
}

// The first two steps need the old stageLength and each slot's old template number; StageSetting
// replaces both, so it must come last.
void StageManager::ClearStage() {
  StageResetting();
  StageReturn();
  StageSetting();
}

void StageManager::ResetStage() { StageResetting(); }

void StageManager::StageLevelUp() {
  // The last stage number is played again and again rather than wrapping round.
  if (stageNum < INT_MAX) stageNum += 1;
  Prefs::SetInt("GameStageNum", stageNum);
  Prefs::Save();
  // The raised number equals the 1-based number of the stage just finished: going from 4 to 5
  // reports 5.
  if (auto* events = EventsManager::instance.get()) events->ClearStage(stageNum);
}

}  // namespace ballgate
