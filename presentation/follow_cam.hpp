#pragma once
// The game camera. While balls roll it trails one ball from behind and above, smoothed once per
// physics step and always on the track's centre line; when the first ball crosses the goal it
// glides to a fixed framing of the cannon end, after a gold-box finish further back and up to
// frame the gem burst; on every stage reset it snaps back behind the first target.
#include "engine/tween/tween.hpp"
#include "game/common.hpp"

namespace ballgate {

class FollowCam : public Behaviour {
 public:
  static inline Ref<FollowCam> instance;
  static constexpr float kFollowLerp = 0.08f;
  static constexpr float kRampStart = 0.05f;
  static constexpr float kRampStep = 0.001f;
  static constexpr int kRampFrames = 30;
  static constexpr int kBallMask = ballgate::kBallMask;
  static constexpr float kTrackReach = 250.f;  // half the depth searched for a ball to follow

  Ref<Transform> target;        // the ball (or point) followed
  Ref<Transform> firstTarget;   // target at start; followed again after every reset
  Ref<Transform> endingTarget;  // at the cannon end; only its Z is used
  static inline const Vector3 kStartOffset{0.f, 1.6f, -2.5f};  // behind and above the ball; scenes tune it
  Vector3 offSet = kStartOffset;
  Vector3 temp{0.f};
  Vector3 tempPos{0.f};
  bool isFollow = true;
  float lerpTime = kFollowLerp;
  // While following, the camera never rises above this world height: a ball thrown high by a
  // jump would otherwise take it through the tube's roof into the void.
  float followCeiling = 1e30f;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  // Follows `tr`, easing in when it is a new target.
  void SetTarget(Transform& tr);
  // Follows the rearmost ball within 8 units of the camera; keeps the target when there is none.
  void NewTarget();
  // `lost` left play (swallowed, dropped, returned). When it was the followed ball: the rearmost
  // ball near the camera, else the ball nearest to it anywhere along the track; with no ball left
  // the camera holds where it is until the track hands it one or the stage resets.
  void TargetLost(const Transform& lost);
  void EndingCam();
  void GoldBoxCam();
  void ResetCam();
  // Not called by the game: switches following and drops the target.
  void SetFollow(bool follow);

 private:
  Routine LerpTimeDelay();
  Routine ResetDelay();
  void ShowChildren(bool shown);
  void KillFramings();
  tween::Tween moveTw;
  tween::Tween turnTw;
};

}  // namespace ballgate
