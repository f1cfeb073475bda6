#pragma once
// Turns a stage number into a track of 5 to 9 segments on the cylinder, and keeps the progress.
#include <array>
#include <climits>
#include <vector>

#include "engine/physics/collider.hpp"
#include "game/common.hpp"

namespace ballgate {

class WallRotator;

// One segment slot: ten prebuilt templates; template i is the layout of stage number i.
class StageList : public Behaviour {
 public:
  void Awake() override;
  void SetStage(Transform& wallRotator, int _stageNum);
  void ResetStage();
  void ReturnStage();
  int placedTemplate() const { return currentStageNum; }

 private:
  int currentStageNum = 0;
  std::vector<Ref<Transform>> stageTrList;
  Transform* Placed() const;  // the template of currentStageNum, if there is one
};

// Names the templates "Stage<slot>-<template>" at start (for the logs).
class StageNameSet : public Behaviour {
 public:
  void Start() override;
};

// Switches between the two ending variants (castle or enemies) by stage number.
class EndingManager : public Behaviour {
 public:
  static inline Ref<EndingManager> instance;
  std::array<Ref<GameObject>, 2> endingSet;

  void Awake() override;
  void SetEnding();
};

class StageManager : public Behaviour {
 public:
  static inline Ref<StageManager> instance;
  static constexpr int kSegmentLength = 18;
  static constexpr int kRoadColliders = 24;

  // 0 or more forces that stage number at launch; the scene sets a negative value for normal play.
  int testStageNum = 0;
  Ref<WallRotator> wallRotator;
  std::vector<Ref<StageList>> stageList;
  std::vector<Ref<BoxCollider>> roadCols;
  Ref<Transform> endingSet;
  int stageNum = 0;
  int stageLength = 0;

  void Awake() override;
  void Start() override;

  void StageSetting();
  int GetStageNum() const { return stageNum; }
  void SetRoadColliderSize(int _stageLength);
  void StageResetting();
  void StageReturn();
  void ClearStage();
  void ResetStage();
  // Raises the stage number (it stays at INT_MAX once there) and stores it.
  void StageLevelUp();
  // The 1-based number analytics report, within the int range.
  static int OneBased(int stage) { return stage < INT_MAX ? stage + 1 : INT_MAX; }

 private:
  static constexpr std::array<int, 7> fixedStageLength = {5, 8, 6, 8, 9, 5, 8};
};

}  // namespace ballgate
