#include "presentation/ui_manager.hpp"

#include <algorithm>
#include <charconv>
#include <climits>

#include "engine/render/camera.hpp"
#include "engine/tween/shortcuts.hpp"
#include "engine/tween/ui_shortcuts.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/custom_review_manager.hpp"
#include "monetization/odeeo_ads_manager.hpp"
#include "monetization/time_interstitial_shower.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "sdk/ad_events.hpp"

namespace ballgate {

namespace {

using tween::Ease;

constexpr std::string_view kLevelPrefix = "级";
constexpr std::string_view kLevelMax = "Level MAX";
constexpr int kMaxUpgradeCost =
    UIManager::kFirstUpgradeCost + UIManager::kUpgradeCostStep * (UIManager::kMaxStartBalls - StartBallSet::kMinCount);

void Show(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
void Show(const Ref<GameObject>& go, bool on) { Show(go.get(), on); }
template <class C>
void Show(const Ref<C>& c, bool on) {
  if (C* p = c.get()) p->gameObject().SetActive(on);
}
void ShowFirstChild(const Ref<Transform>& t, bool on) {
  if (t && t->childCount() > 0) t->GetChild(0)->gameObject().SetActive(on);
}

// Numbers are written through a stack buffer: the counters change every few frames and must not
// allocate (short texts stay in the string's own storage).
void SetLabel(const Ref<Text>& text, std::string_view prefix, long long value) {
  Text* t = text.get();
  if (!t) return;
  char buf[40];
  const std::size_t n = std::min(prefix.size(), sizeof buf - 24);
  std::copy_n(prefix.data(), n, buf);
  auto end = std::to_chars(buf + n, buf + sizeof buf, value).ptr;
  t->SetText(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}
void SetNumber(const Ref<Text>& text, long long value) { SetLabel(text, {}, value); }
void SetText(const Ref<Text>& text, std::string_view s) {
  if (Text* t = text.get()) t->SetText(s);
}

// The reticle's colour goes through 8-bit channels, as the scene's colour fields do.
void SetAlpha8(const Ref<RectTransform>& rect, std::uint8_t alpha) {
  Image* img = rect ? rect->GetComponent<Image>() : nullptr;
  if (!img) return;
  Color32 c(img->color());
  c.a = alpha;
  img->SetColor(Color(c));
}

int StartBallCount() {
  const StartBallSet* set = StartBallSet::instance.get();
  return set ? set->startBallCount : StartBallSet::kMinCount;
}

int TotalGem() {
  const GameManager* gm = GameManager::instance.get();
  return gm ? gm->GetTotalGem() : 0;
}

// Truncated toward zero, within the range of the label.
long long Truncated(float v) {
  if (!(v > static_cast<float>(LLONG_MIN) && v < static_cast<float>(LLONG_MAX))) return 0;
  return static_cast<long long>(v);
}

}  // namespace

// --- start-up ------------------------------------------------------------------------------

void UIManager::Start() {
  StartRoutine(CustomUpdate());

  gemEffects.clear();
  gemEffectsPos.clear();
  if (RectTransform* parent = gemEffectParent.get()) {
    for (int i = 0; i < parent->transform().childCount(); ++i) {
      Transform* child = parent->transform().GetChild(i);
      gemEffects.emplace_back(child->gameObject().GetComponent<RectTransform>());
      gemEffectsPos.push_back(child->localPosition());
    }
  }
  gemQueue.Reserve(std::max<std::size_t>(1, gemEffects.size()));

  ShowTotalGem(TotalGem());
  isTutorialDone = Prefs::GetInt(kTutorialKey, 0) != 0;
  if (isTutorialDone) Show(tutorialSet, false);
  ShowStartStage();

  upCost = ReadStoredInt("UpradeCost", kFirstUpgradeCost, kFirstUpgradeCost, kMaxUpgradeCost);
  ShowUpgradeLevel(StartBallCount());

  if (Prefs::GetInt("IsAudio", 0) != 0) {
    ShowFirstChild(audioBtn, false);
    isAudio = false;
  }
  ApplyAudioSwitch();
  if (Prefs::GetInt("IsHaptic", 0) != 0) {
    ShowFirstChild(hapticBtn, false);
    isHaptic = false;
    if (auto* haptic = HapticManager::instance.get()) haptic->OffHaptic();
  }

  UpgradeCheck();

  // The events call a handler only while its owner (this) is alive.
  using mediation::AdEvents;
  using mediation::AdInfo;
  AdEvents::InterstitialDisplayed().Add(*this, [this](std::string_view id, const AdInfo& info) { OnDisplay(id, info); });
  AdEvents::InterstitialHidden().Add(*this, [this](std::string_view id, const AdInfo& info) { OnHidden(id, info); });
  AdEvents::RewardedHidden().Add(*this, [this](std::string_view, const AdInfo&) { OnRewardedHidden(); });
  // A video that fails to show is never hidden either: without this the ending would keep its
  // frozen arrow and no continue button for good.
  AdEvents::RewardedDisplayFailed().Add(
      *this, [this](std::string_view, const mediation::ErrorInfo&, const AdInfo&) { OnRewardedHidden(); });
}

Routine UIManager::CustomUpdate() {
  while (true) {
    const Camera* cam = Camera::main();
    if (cam && target && targetPoint) targetPoint->SetPosition(cam->WorldToScreenPoint(target->position()));
    co_await NextFrame{};
  }
}

// --- HUD -----------------------------------------------------------------------------------

void UIManager::SetGem(int _totalGem) { ShowTotalGem(_totalGem); }

void UIManager::ShowTotalGem(int value) {
  shownGem_ = value;
  SetNumber(totalGemText, value);
}

void UIManager::ShowStartStage() {
  const StageManager* stage = StageManager::instance.get();
  SetLabel(startStageText, "STAGE ", stage ? StageManager::OneBased(stage->GetStageNum()) : 1);
}

void UIManager::OnGatePassed() {
  if (isTutorialDone) return;
  isTutorialDone = true;
  Prefs::SetInt(kTutorialKey, 1);
}

void UIManager::Flash() {
  Image* img = flashImage.get();
  if (!img) return;
  flashTw_.Kill(false);
  img->gameObject().SetActive(true);
  Color c = img->color();
  c.a = 0.75f;
  img->SetColor(c);
  Ref<Image> ref(img);
  flashTw_ = tween::To([ref] { return ref ? ref->color().a : 0.f; },
                       [ref](float a) {
                         if (Image* i = ref.get()) {
                           Color col = i->color();
                           col.a = a;
                           i->SetColor(col);
                         }
                       },
                       0.f, 0.35f)
                 .SetEase(Ease::OutQuad)
                 .OnComplete([ref] {
                   if (Image* i = ref.get()) i->gameObject().SetActive(false);
                 });
}

void UIManager::OnStartUI() {
  UpgradeCheck();
  Show(tutorialSet, !isTutorialDone);
  ShowStartStage();
  Show(startStageSet, true);
  Show(optionBtn, true);
  Show(upgradeBtn, true);
  Show(gemSet, true);
  Show(cpIcon, true);
}

void UIManager::OffStartUI() {
  Show(tutorialSet, false);
  Show(startStageSet, false);
  Show(optionBtn, false);
  Show(gemSet, false);
  Show(upgradeBtn, false);
  // A slide still running would carry the panel back in during play.
  optionBodyTw.Kill(false);
  optionBodyTw = {};
  if (optionBody) optionBody->SetAnchoredPosition({0.f, kOptionClosedY});
  isOption = false;
  Show(cpIcon, false);
}

void UIManager::OnOptionBtn() {
  isOption = !isOption;
  optionBodyTw.Kill(false);
  optionBodyTw = {};
  if (!optionBody) return;
  Ref<UIManager> self(this);
  optionBodyTw = tween::AnchoredY(*optionBody, isOption ? kOptionOpenY : kOptionClosedY, 0.2f)
                     .SetEase(Ease::Linear)
                     .OnComplete([self] {
                       if (UIManager* s = self.get()) s->optionBodyTw = {};
                     });
}

void UIManager::OnOffAudio() {
  isAudio = !isAudio;
  Prefs::SetInt("IsAudio", isAudio ? 0 : 1);
  ShowFirstChild(audioBtn, isAudio);
  ApplyAudioSwitch();
}

void UIManager::ApplyAudioSwitch() {
  if (auto* sound = SoundManager::instance.get()) sound->SetAudio(isAudio);
  if (auto* audioAds = OdeeoAdsManager::instance.get()) audioAds->OnAudioSwitch(isAudio);
}

void UIManager::OnOffHaptic() {
  isHaptic = !isHaptic;
  Prefs::SetInt("IsHaptic", isHaptic ? 0 : 1);
  ShowFirstChild(hapticBtn, isHaptic);
  if (auto* haptic = HapticManager::instance.get()) {
    if (isHaptic) {
      haptic->OnHaptic();
    } else {
      haptic->OffHaptic();
    }
  }
}

// --- cannon HUD ----------------------------------------------------------------------------

void UIManager::SetBullet(int _cnt) {
  bulletCnt = static_cast<float>(_cnt);
  SetNumber(bulletCountText, Truncated(bulletCnt));
}

void UIManager::OnCannonUI() {
  Show(targetPoint, true);
  Show(bulletCountSet, true);
  Show(fireGuide, true);
}

void UIManager::StartBulletCounting() {
  Show(fireGuide, false);
  SetAlpha8(targetPoint, 255);
}

void UIManager::BulletCounting(float countValue) {
  bulletCnt -= countValue;
  SetNumber(bulletCountText, Truncated(bulletCnt));
  if (!(bulletCnt > 0.f)) SetText(bulletCountText, "0");
}

void UIManager::OffCannonUI() {
  Show(targetPoint, false);
  Show(bulletCountSet, false);
  SetAlpha8(targetPoint, 100);
}

// --- interstitials -------------------------------------------------------------------------

bool UIManager::InterstitialOpportunity() {
  TimeInterstitialShower* gate = TimeInterstitialShower::instance.get();
  if (!gate || !gate->TimeCheck()) return false;
  const AdsManager* ads = AdsManager::instance.get();
  if (!ads || !ads->IsInterstitialReady()) return false;
  const StageManager* stage = StageManager::instance.get();
  if (!stage || stage->GetStageNum() < 2) return false;
  gate->CheckTimeAndShowInterstitial("IS");
  return true;
}

void UIManager::OnDisplay(std::string_view /*adUnitId*/, const mediation::AdInfo& /*adInfo*/) {
  ++interstitialsDisplayed_;
  Time::timeScale = 0.f;
}

void UIManager::OnHidden(std::string_view /*adUnitId*/, const mediation::AdInfo& /*adInfo*/) { Time::timeScale = 1.f; }

// --- ending screen -------------------------------------------------------------------------

void UIManager::OnEndingSet() {
  ++endingShown;
  InterstitialOpportunity();
  isRVClick = false;
  isRvGet = false;
  gemFlight_ = false;
  rvAsked_ = false;
  GameManager* gm = GameManager::instance.get();
  if (StageManager* stage = StageManager::instance.get()) {
    PrefsBatch ending;  // the raised stage number and the gems it owes: one commit
    if (gm) gm->OweStageGem();
    stage->StageLevelUp();
    SetLabel(stageLevelText, kLevelPrefix, stage->GetStageNum());
  }
  stageGem = gm ? gm->GetStageGem() : 0;
  SetNumber(stageGemText, stageGem);
  StartRoutine(EndingUIDelay());
}

Routine UIManager::EndingUIDelay() {
  co_await Wait{1.f};
  RVTemp = StartRoutine(RVTextCheck());
  Show(endingSet, true);
  PlaySfx(Sfx::StageClear);
  Show(gemSet, true);
  Show(endingGem, true);
  if (endingGem) tween::LocalScale(endingGem->transform(), Vector3(1.f), 0.5f).SetEase(Ease::OutBounce);
  Show(rvSet, true);
  Show(rvBtn, true);
  co_await Wait{1.5f};
  if (isRVClick) co_return;  // the rewarded path owns the screen now
  PopNextBtn();
}

void UIManager::PopNextBtn() {
  if (!nextBtn) return;
  Show(nextBtn, true);
  tween::LocalScale(nextBtn->transform(), Vector3(1.f), 0.3f).SetEase(Ease::Linear);
}

void UIManager::FollowStageGems() {
  // Gems still come after the ending opened (shots in flight, boxes falling): until the player
  // chooses, the screen shows the stage's gems as they are, so it shows what continue pays.
  const GameManager* gm = GameManager::instance.get();
  if (!gm || gm->GetStageGem() == stageGem) return;
  stageGem = gm->GetStageGem();
  SetNumber(stageGemText, stageGem);
}

void UIManager::OnNextBtn() {
  if (gemFlight_) return;
  if (!isRVClick) FollowStageGems();  // after a declined video it still shows the frozen offer
  if (auto* gm = GameManager::instance.get()) gm->AddGem();
  Show(nextBtn, false);
  Show(rvBtn, false);
  Show(rvSet, false);
  StartGemAction();
}

void UIManager::OffEndingSet() {
  StopRoutine(RVTemp);
  rvAsked_ = false;
  arrowTw.Kill(false);
  arrowTw = {};
  if (arrow) arrow->SetAnchoredPosition({0.f, 0.f});
  Show(endingSet, false);
  Show(nextBtn, false);
  if (nextBtn) nextBtn->SetLocalScale(Vector3(0.f));
  if (endingGem) endingGem->SetLocalScale(Vector3(0.f));
}

// --- fail screen ---------------------------------------------------------------------------

void UIManager::OnFailUI() {
  ++failShown;
  Show(failSet, true);
  PlaySfx(Sfx::FailSting);
  InterstitialOpportunity();
}

void UIManager::FailBtn() {
  if (retryWait_.IsRunning()) return;  // already waiting on this press's interstitial
  if (InterstitialOpportunity()) {
    // The retry counts on the interstitial restarting the interval; one that never shows (the
    // no-ads flag, say) would leave every later press asking again, so retry without it.
    retryWait_ = StartRoutine(RetryUnlessShown());
    return;
  }
  Retry();
}

Routine UIManager::RetryUnlessShown() {
  const int shownBefore = interstitialsDisplayed_;
  const double until = Time::realtimeSinceStartup + kRetryGrace;
  co_await WaitUntil{[this, shownBefore, until] {
    return interstitialsDisplayed_ != shownBefore || Time::realtimeSinceStartup + 1e-6 >= until;
  }};
  if (interstitialsDisplayed_ == shownBefore) Retry();
}

void UIManager::Retry() {
  if (auto* events = CustomEventManager::instance.get()) events->OnResetStage();
}

void UIManager::OffFailUI() {
  StopRoutine(retryWait_);
  Show(failSet, false);
}

// --- upgrade -------------------------------------------------------------------------------

void UIManager::UpgradeCheck() {
  isUpgrade = StartBallSet::instance && upCost <= TotalGem() && StartBallCount() < kMaxStartBalls;
  if (GameObject* btn = upgradeBtn.get()) {
    if (Image* img = btn->GetComponent<Image>()) img->SetSprite(upgradeImgs[isUpgrade ? 0 : 1]);
  }
}

void UIManager::OnUpgradeBtn() {
  if (!isUpgrade) return;
  StartBallSet* set = StartBallSet::instance.get();
  GameManager* gm = GameManager::instance.get();
  {
    // The ball, the gems and the next price are stored in one commit: a crash between them would
    // leave a free ball or a price off the 300 + 200 x upgrades line.
    PrefsBatch purchase;
    if (!set || !set->StartBallCountUP()) return;
    if (gm) gm->UpgradeCost(upCost);
    upCost += kUpgradeCostStep;
    Prefs::SetInt("UpradeCost", upCost);
    Prefs::Save();
  }
  ShowTotalGem(TotalGem());
  ShowUpgradeLevel(set->startBallCount);
  UpgradeCheck();
  if (gm) gm->BallPassEffect();
}

void UIManager::ShowUpgradeLevel(int startBallCount) {
  if (startBallCount < kMaxStartBalls) {
    SetNumber(upgradeCostText, upCost);
    SetLabel(upgradeLevelText, kLevelPrefix, startBallCount - 4);
  } else {
    SetText(upgradeCostText, "");
    SetText(upgradeLevelText, kLevelMax);
  }
}

// --- rewarded multiplier -------------------------------------------------------------------

int UIManager::RVMultiplier(float arrowX) {
  if (arrowX < -290.f) return 1;
  if (arrowX < -160.f) return 2;
  if (arrowX < -60.f) return 3;
  if (arrowX < 60.f) return 5;
  if (arrowX < 160.f) return 3;
  if (arrowX < 290.f) return 2;
  return 1;
}

Routine UIManager::RVTextCheck() {
  if (arrow) {
    Ref<UIManager> self(this);
    arrowTw = tween::AnchoredX(*arrow, kArrowEnd, 0.75f).SetEase(Ease::OutSine).OnComplete([self] {
      UIManager* s = self.get();
      if (!s || !s->arrow) return;
      s->arrowTw = tween::AnchoredX(*s->arrow, -kArrowEnd, 1.5f).SetEase(Ease::InOutSine).SetLoops(-1, tween::LoopType::Yoyo);
    });
  }
  int amount = stageGem;
  while (isRVCo) {
    FollowStageGems();
    const float x = arrow ? arrow->anchoredPosition().x : 0.f;
    amount = stageGem * RVMultiplier(x);
    SetNumber(rvGemText, amount);
    co_await Wait{0.02f};
  }
  // Pressed since the last tick: the arrow stops where it is and its amount is the offer.
  arrowTw.Kill(false);
  arrowTw = {};
  stageGem = amount;
  SetNumber(stageGemText, stageGem);
  isRVCo = true;
  co_await Wait{1.f};
  AdsManager* ads = AdsManager::instance.get();
  // No video can start when none is ready any more (it was when the button was pressed), and no
  // hidden event would then bring the continue button back: bring it back here.
  const bool canShow = ads && ads->IsRewardedReady();
  if (ads) {
    Ref<UIManager> self(this);
    rvAsked_ = canShow;
    ads->ShowRewardedVideo(
        [self] {
          if (UIManager* s = self.get()) s->RVAction();
        },
        "RV");
  }
  if (!canShow) StartRoutine(OnCancelRV());
}

void UIManager::OnRVBtn() {
  if (isRVClick) return;
  const AdsManager* ads = AdsManager::instance.get();
  if (!ads || !ads->IsRewardedReady()) return;
  isRVClick = true;
  isRVCo = false;
  Show(nextBtn, false);
}

void UIManager::RVAction() {
  // A reward that comes after the player went on (or after the clear) must not pay or clear again.
  if (gemFlight_) return;
  if (auto* gm = GameManager::instance.get()) gm->RVAddGem(stageGem);
  Show(rvSet, false);
  Show(nextBtn, false);
  isRvGet = true;
  StartGemAction();
}

void UIManager::OnRewardedHidden() {
  // Rewarded videos close elsewhere too (the ad test panel): only the ending that asked for
  // this one gives its continue button back.
  if (!rvAsked_) return;
  rvAsked_ = false;
  StartRoutine(OnCancelRV());
}

Routine UIManager::OnCancelRV() {
  const int ending = endingShown;
  co_await Wait{1.f};
  // The ending may have closed during the wait.
  if (!isRvGet && !gemFlight_ && ending == endingShown) PopNextBtn();
}

// --- gem flight ----------------------------------------------------------------------------

void UIManager::StartGemAction() {
  gemFlight_ = true;
  StartRoutine(GemAction());
}

Routine UIManager::GemAction() {
  gemQueue.Clear();
  for (const Ref<RectTransform>& gem : gemEffects) {
    RectTransform* g = gem.get();
    if (!g) continue;
    g->gameObject().SetActive(true);
    gemQueue.Push(Ref<GameObject>(g->gameObject()));
    tween::LocalScale(g->transform(), Vector3(1.f), 0.3f).SetEase(Ease::OutBack);
    co_await EndOfFrame{};
  }
  Show(endingGem, false);
  co_await Wait{0.3f};

  // The counter climbs to the new total as the icons land.
  gemFrom_ = shownGem_;
  gemTo_ = TotalGem();
  gemLanded_ = 0;
  gemFlying_ = static_cast<int>(gemEffects.size());
  Ref<UIManager> self(this);
  for (const Ref<RectTransform>& gem : gemEffects) {
    RectTransform* g = gem.get();
    if (!g) continue;
    const Vector3 dest = targetGem ? targetGem->position() : g->position();
    // All flights last the same, so they land (and hide) in the order they left.
    tween::RectPosition(*g, dest, 0.8f).SetEase(Ease::InBack).OnComplete([self] {
      UIManager* s = self.get();
      if (!s || s->gemQueue.empty()) return;
      if (GameObject* landed = s->gemQueue.Pop().get()) landed->SetActive(false);
      PlaySfx(Sfx::GemLand);
      s->gemLanded_ = std::min(s->gemLanded_ + 1, s->gemFlying_);
      const long long climbed = static_cast<long long>(s->gemTo_ - s->gemFrom_) * s->gemLanded_ / std::max(1, s->gemFlying_);
      s->ShowTotalGem(s->gemFrom_ + static_cast<int>(climbed));
    });
    co_await EndOfFrame{};
  }
  co_await Wait{1.f};

  // Gems earned after the stage paid (the last shots still flying) are this stage's, not the
  // next one's: the next stage starts with none.
  if (auto* gm = GameManager::instance.get(); gm && gm->GetStageGem() > 0) gm->AddGem();
  ShowTotalGem(TotalGem());
  if (auto* events = CustomEventManager::instance.get()) events->OnClearStage();
  for (std::size_t i = 0; i < gemEffects.size(); ++i) {
    if (RectTransform* g = gemEffects[i].get()) {
      g->transform().SetLocalPosition(gemEffectsPos[i]);
      g->SetLocalScale(Vector3(0.f));
    }
  }
  const StageManager* stage = StageManager::instance.get();
  if (stage && stage->GetStageNum() == 5) {
    if (auto* review = CustomReviewManager::instance.get()) review->StoreReview();
  }
}

}  // namespace ballgate
