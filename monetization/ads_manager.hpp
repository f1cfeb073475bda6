#pragma once
// The one gateway to the ad mediation SDK: starts it with the app's key, the player's id and
// consent, prepares banner, interstitial and rewarded video in a configurable order with a pause
// between formats, reloads after every show, retries failed loads with a growing delay, answers
// readiness, shows on request, runs the reward callback and hands every paid impression's revenue
// to the attribution SDK. Other listeners register with the SDK's events themselves.
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/common.hpp"
#include "monetization/ad_unit_id.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/attribution.hpp"

namespace ballgate {

// Three 2-bit format indices, first in bits 0-1: 0 banner, 1 interstitial, 2 rewarded.
enum class AdLoadingOrder : std::uint8_t {
  Inter_Reward_Banner = 9,
  Inter_Banner_Reward = 33,
  Reward_Inter_Banner = 6,
  Reward_Banner_Inter = 18,
  Banner_Inter_Reward = 36,
  Banner_Reward_Inter = 24,
};

class AdsManager : public Behaviour {
 public:
  static inline Ref<AdsManager> instance;
  // Runs once, when the rewarded video being shown grants its reward.
  using RewardAction = Function<void(), 32>;

  bool showBannerOnLoad = false;
  AdLoadingOrder adLoadingOrder = AdLoadingOrder::Banner_Inter_Reward;
  float delayPerAdType = 3.f;
  Ref<GameObject> pannelLoading;  // loading cover, shown just before an interstitial
  std::shared_ptr<AdUnitID> adUnitIDs;
  RewardAction onRewarded;
  RoutineHandle delayedLoadCoroutine;
  bool isBannerCreated = false;
  std::int32_t retryAttempt_IS = 0;
  std::int32_t retryAttempt_RV = 0;

  void Awake() override;

  bool IsInterstitialReady() const;
  bool IsRewardedReady() const;
  void ShowInterstitial(std::string_view placement);
  // Not ready: a load starts and `action` is dropped (it never runs).
  void ShowRewardedVideo(RewardAction action, std::string_view placement);
  void ShowBanner();
  void HideBannder();

  // Bound in a scene, if at all.
  void LoadInterstitialAtFirst() { LoadInterstitial(); }
  void LoadRewardedAdAtFirst() { LoadRewardedAd(); }
  void LoadBannerAtFirst() { InitializeBannerAds(); }

  void ValidateAdUnitID();
  Routine DelayedAdLoad();
  void InitializeInterstitialAds();
  void InitializeRewardedAds();
  void InitializeBannerAds();
  void LoadInterstitial();
  void LoadRewardedAd();
  void OnSdkInitialized(const mediation::SdkConfiguration& configuration);

  void OnInterstitialLoadedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnInterstitialFailedEvent(std::string_view adUnitId, const mediation::ErrorInfo& errorInfo);
  void InterstitialFailedToDisplayEvent(std::string_view adUnitId, const mediation::ErrorInfo& errorInfo,
                                        const mediation::AdInfo& adInfo);
  void OnInterstitialDismissedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnRewardedAdLoadedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnRewardedAdFailedEvent(std::string_view adUnitId, const mediation::ErrorInfo& errorInfo);
  void OnRewardedAdFailedToDisplayEvent(std::string_view adUnitId, const mediation::ErrorInfo& errorInfo,
                                        const mediation::AdInfo& adInfo);
  void OnRewardedAdDisplayedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnRewardedAdClickedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnRewardedAdDismissedEvent(std::string_view adUnitId, const mediation::AdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(std::string_view adUnitId, const mediation::Reward& reward,
                                       const mediation::AdInfo& adInfo);
  void OnRevenuePaid(std::string_view adUnitID, const mediation::AdInfo& adInfo);

  // The mediation SDK's key: a build setting (BALLGATE_AD_SDK_KEY).
  static std::string_view SdkKey();
  // Seconds before the retry after `attempt` failed loads in a row: 2^attempt, unbounded, but
  // never past the largest finite delay.
  static float RetryDelay(std::int32_t attempt);
  // The resource read when no AdUnitID object is loaded.
  static constexpr const char* kAdUnitResource = "AdUnitIDs.asset";

 private:
  attribution::AdRevenueData revenueRecord_;  // handed to the attribution SDK, reused
  const std::string& InterstitialUnit() const;
  const std::string& RewardedUnit() const;
  const std::string& BannerUnit() const;
};

}  // namespace ballgate
