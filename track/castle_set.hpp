#pragma once
// The ten castles of loose boxes, one shown at a time. A castle stays damaged from stage to stage
// until it breaks; then it is restored, put away, and the next one is shown. The index is stored.
#include <vector>

#include "game/common.hpp"

namespace ballgate {

class BoxChecker;

class CastleSet : public Behaviour {
 public:
  static inline Ref<CastleSet> instance;
  static constexpr int kCastles = 10;
  static constexpr int kStandingLayer = kCastleLayer;  // a box of a standing castle
  static constexpr float kLostBelow = -1.5f;  // boxes that fell this low are cleared on reset

  Ref<BoxChecker> boxChecker;
  std::vector<Vector3> castlePosTemp;  // local positions of the current castle's boxes
  int castleNum = 0;                   // child index of the current castle, 0..9; stored
  bool isCrash = false;                // the current castle broke this stage

  void Awake() override;
  void Start() override;

  // Shows castle `castleNum` and records its boxes' places.
  void CastleSetting();
  void SetBoxCount();
  // The reset listener: clears fallen boxes, or restores a broken castle and shows the next one.
  void CastleResetting();
  void CastleUp();
  void OnCrash() { isCrash = true; }

 private:
  Transform* Castle() const;
};

}  // namespace ballgate
