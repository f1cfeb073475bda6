#pragma once
// Every screen over the 3D scene: the HUD (gem total, shot counter, reticle), the start screen
// with its option panel and switches, the upgrade button, the ending screen with the rewarded
// multiplier and the gem flight, and the fail screen. Gameplay only calls the operations below.
// All waits and tweens run on scaled game time, so an interstitial (time scale 0) holds them.
#include <array>
#include <string_view>
#include <vector>

#include "engine/core/ring_queue.hpp"
#include "engine/render/texture.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/common.hpp"
#include "game/start_ball_set.hpp"

namespace mediation {
struct AdInfo;
}

namespace ballgate {

class UIManager : public Behaviour {
 public:
  static inline Ref<UIManager> instance;
  static constexpr int kMaxStartBalls = StartBallSet::kMaxCount;
  static constexpr int kFirstUpgradeCost = 300;
  static constexpr int kUpgradeCostStep = 200;
  static constexpr float kOptionOpenY = 0.f;
  static constexpr float kOptionClosedY = 500.f;
  static constexpr float kArrowEnd = 350.f;
  // A retry press whose interstitial request shows nothing retries after this much real time.
  static constexpr float kRetryGrace = 0.5f;

  // --- set in the scene ---
  Ref<Transform> target;  // the world point the reticle follows
  Ref<RectTransform> targetPoint;
  Ref<Text> bulletCountText;
  Ref<Text> upgradeCostText;
  Ref<Text> upgradeLevelText;
  Ref<GameObject> bulletCountSet;
  Ref<GameObject> fireGuide;
  Ref<Text> totalGemText;
  Ref<Text> stageGemText;
  Ref<Text> rvGemText;
  Ref<Text> stageLevelText;
  Ref<GameObject> endingSet;
  Ref<GameObject> failSet;
  Ref<GameObject> tutorialSet;
  Ref<GameObject> gemSet;
  Ref<GameObject> optionBtn;
  Ref<GameObject> upgradeBtn;
  Ref<RectTransform> nextBtn;
  Ref<RectTransform> optionBody;
  Ref<RectTransform> endingGem;
  std::array<TexturePtr, 2> upgradeImgs;  // 0: an upgrade can be bought, 1: it cannot
  Ref<RectTransform> gemEffectParent;
  Ref<RectTransform> targetGem;
  Ref<RectTransform> rvSet;
  Ref<RectTransform> rvBtn;
  Ref<RectTransform> arrow;
  Ref<Transform> hapticBtn;  // child 0: the mark shown while haptics are on
  Ref<Transform> audioBtn;   // child 0: the mark shown while audio is on
  Ref<GameObject> cpIcon;
  Ref<GameObject> startStageSet;  // the start screen's stage badge
  Ref<Text> startStageText;       // "STAGE " and the 1-based stage number
  Ref<Image> flashImage;          // full screen, clear until Flash()

  // --- state ---
  std::vector<Ref<RectTransform>> gemEffects;
  std::vector<Vector3> gemEffectsPos;
  RingQueue<Ref<GameObject>> gemQueue;
  tween::Tween optionBodyTw;
  tween::Tween arrowTw;
  RoutineHandle RVTemp;
  float bulletCnt = 0.f;
  bool isOption = false;
  bool isUpgrade = false;
  bool isRVClick = false;
  bool isRVCo = true;
  bool isRvGet = false;
  int upCost = kFirstUpgradeCost;
  int stageGem = 0;
  bool isAudio = true;
  bool isHaptic = true;
  // The swipe tutorial shows on the start screen until the player has passed a first gate; the
  // choice is stored like the audio switch (written at once, saved with the next flush).
  static constexpr const char* kTutorialKey = "TutorialDone";
  bool isTutorialDone = false;

  void Awake() override { TakeSlot(instance, this); }
  void Start() override;

  // --- called by gameplay ---
  void SetGem(int _totalGem);
  void OnStartUI();
  void OffStartUI();
  void SetBullet(int _cnt);
  void OnCannonUI();
  void StartBulletCounting();
  void BulletCounting(float countValue);
  void OffCannonUI();
  void OnEndingSet();
  void OffEndingSet();
  void OnFailUI();
  void OffFailUI();
  // The first ball through a plus or multiply gate: the swipe tutorial is learnt.
  void OnGatePassed();
  // A short white flash over the whole screen (the castle breaking).
  void Flash();

  // --- bound to buttons ---
  void OnOptionBtn();
  void OnOffAudio();
  void OnOffHaptic();
  void FailBtn();
  void OnNextBtn();
  void OnUpgradeBtn();
  void OnRVBtn();

  // --- upgrade and rewarded gems ---
  void UpgradeCheck();
  // The rewarded video granted its reward: pays the multiplied gems.
  void RVAction();
  // The multiplier of the zone the arrow's anchored X stands in.
  static int RVMultiplier(float arrowX);

  // --- ad SDK handlers ---
  void OnDisplay(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnHidden(std::string_view adUnitId, const mediation::AdInfo& adInfo);

  int endingShown = 0;  // how often the ending screen was raised
  int failShown = 0;    // how often the fail screen was raised

 private:
  Routine CustomUpdate();
  Routine EndingUIDelay();
  Routine RVTextCheck();
  Routine OnCancelRV();
  void OnRewardedHidden();
  void FollowStageGems();
  Routine GemAction();
  Routine RetryUnlessShown();

  // Runs the interstitial test of the three places; true when it asked for one.
  bool InterstitialOpportunity();
  // The audio switch silences every sound of the game, and the audio ad with it.
  void ApplyAudioSwitch();
  void ShowUpgradeLevel(int startBallCount);
  void PopNextBtn();
  void StartGemAction();
  void Retry();

  int interstitialsDisplayed_ = 0;
  bool gemFlight_ = false;  // this ending's gem flight has begun
  bool rvAsked_ = false;    // this ending asked for the rewarded video that has not closed yet
  void ShowTotalGem(int value);
  void ShowStartStage();
  int shownGem_ = 0;  // what the HUD counter says
  // The counter climbs from gemFrom_ to gemTo_ as the flying icons land.
  int gemFrom_ = 0, gemTo_ = 0, gemLanded_ = 0, gemFlying_ = 0;
  tween::Tween flashTw_;
  RoutineHandle retryWait_;
};

}  // namespace ballgate
