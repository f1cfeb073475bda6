#pragma once
// A tester's buttons: fire the ad and stage-report operations by hand (see BuildAdTestPanel).
#include "game/common.hpp"

namespace ballgate {

class AdTestScript : public Behaviour {
 public:
  void OnClickIS();
  void OnClickRV();
  void OnClickBanner();
  void TryStage(int stageNum);
  void ClearStage(int stageNum);
};

// The panel of five buttons (IS, RV, Banner, Try stage, Clear stage) over the game, on its own
// canvas below the test ads. The stage buttons report the stage on screen (1-based for a try,
// the last cleared for a clear, as the stage spine reports them).
AdTestScript& BuildAdTestPanel();

}  // namespace ballgate
