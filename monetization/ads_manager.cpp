/*
 * Runs the ad cycle on top of the mediation SDK. Awake configures and starts the SDK, and its
 * initialized event starts a routine that prepares the three formats one after another. Preparing
 * interstitials or rewarded videos registers their handlers and then starts the first load; from
 * there the events keep things going: a closed ad or a failed display loads the next one, and a
 * failed load is retried later. The show methods check initialization, unit id and, for the two
 * full-screen formats, readiness before they call the SDK.
 */
#include "monetization/ads_manager.hpp"

#include <climits>
#include <cmath>

#include "analytics/events_manager.hpp"
#include "analytics/orbitel.hpp"
#include "sdk/attribution.hpp"
#include "sdk/mediation.hpp"

#ifndef BALLGATE_AD_SDK_KEY
#error "BALLGATE_AD_SDK_KEY is a build setting (see CMakeLists.txt)"
#endif

namespace ballgate {

using mediation::AdEvents;
using mediation::AdInfo;
using mediation::ErrorInfo;
using mediation::MediationSdk;

namespace {

// The unit getters return this by reference when there are no ids, so it has to outlive their
// callers.
const std::string kEmpty;

// The player's custom user id, handed to the mediation and attribution SDKs.
std::string CustomUserId() { return Quillon::Orbitel::CustomUserID(); }

// The six orders the enumeration names; any other value would prepare a format twice (and
// register its handlers twice) or not at all.
bool ValidOrder(AdLoadingOrder order) {
  // The enum's underlying type can hold other values, which fall out of the switch to false; 0,
  // for instance, would pick the banner three times.
  switch (order) {
    case AdLoadingOrder::Inter_Reward_Banner:
    case AdLoadingOrder::Inter_Banner_Reward:
    case AdLoadingOrder::Reward_Inter_Banner:
    case AdLoadingOrder::Reward_Banner_Inter:
    case AdLoadingOrder::Banner_Inter_Reward:
    case AdLoadingOrder::Banner_Reward_Inter: return true;
  }
  return false;
}

// Stops at the maximum, since signed overflow is undefined.
std::int32_t Raised(std::int32_t attempt) { return attempt < INT32_MAX ? attempt + 1 : attempt; }

}  // namespace

std::string_view AdsManager::SdkKey() { return BALLGATE_AD_SDK_KEY; }

// One failure gives 2 s, three give 8 s; a count below zero is treated as 0 and gives 1 s.
float AdsManager::RetryDelay(std::int32_t attempt) {
  // 2^127 s is the largest power of two a float holds; past it the delay would be infinite.
  return std::ldexp(1.f, std::clamp(attempt, 0, 127));
}

// --- start-up ------------------------------------------------------------------------------

void AdsManager::Awake() {
  // A second manager leaves before it registers any handler or touches the SDK, so events are not
  // handled twice.
  if (instance && instance.get() != this) {
    Destroy(*this);  // the component only; its object stays
    return;
  }
  instance = this;
  // Room made up front, so names of up to 64 characters need no allocation when an impression is
  // recorded.
  for (std::string* text : {&revenueRecord_.adUnit, &revenueRecord_.network, &revenueRecord_.placement}) text->reserve(64);
  ValidateAdUnitID();
  // Registered before InitializeSdk so the initialized event cannot be missed; key, user id and
  // consent are likewise in place before the SDK starts.
  AdEvents::SdkInitialized().Add(*this, [this](const mediation::SdkConfiguration& c) { OnSdkInitialized(c); });
  attribution::Attribution::SetCustomerUserId(CustomUserId());
  MediationSdk::SetSdkKey(SdkKey());
  MediationSdk::SetUserId(CustomUserId());
  MediationSdk::SetHasUserConsent(true);
  MediationSdk::InitializeSdk();
}

void AdsManager::ValidateAdUnitID() {
  // Ids that are already set win over loaded objects and over the resource file.
  if (adUnitIDs) return;
  const std::vector<std::shared_ptr<AdUnitID>> loaded = engine::Resources::FindObjectsOfTypeAll<AdUnitID>();
  if (loaded.size() == 1) {
    adUnitIDs = loaded.front();
  } else if (loaded.empty()) {
    adUnitIDs = engine::Resources::Load<AdUnitID>(kAdUnitResource);
  } else {
    // adUnitIDs stays null here, so no choice is made between the candidates.
    Log::Error("There should only be 1 Ad unit ID object");
  }
}

void AdsManager::OnSdkInitialized(const mediation::SdkConfiguration& /*configuration*/) {
  mediation::MediatedNetworkSettings::SetDataProcessingOptions({});
  MediationSdk::SetHasUserConsent(true);
  // The handle is cleared by the routine itself when its last step is done.
  delayedLoadCoroutine = StartRoutine(DelayedAdLoad());
}

Routine AdsManager::DelayedAdLoad() {
  using Step = void (AdsManager::*)();
  // Indexed by the 2-bit fields of AdLoadingOrder, so the sequence here and the enum's numbers
  // must change together.
  static constexpr Step kList[3] = {&AdsManager::InitializeBannerAds, &AdsManager::InitializeInterstitialAds,
                                    &AdsManager::InitializeRewardedAds};
  // A local copy: the fallback below leaves the configured field as it was, and changing that
  // field during the pauses does not affect this run.
  AdLoadingOrder order = adLoadingOrder;
  if (!ValidOrder(order)) {
    Log::Warning("adLoadingOrder " + std::to_string(static_cast<int>(order)) +
                 " names no valid order of the three formats; using Banner_Inter_Reward");
    order = AdLoadingOrder::Banner_Inter_Reward;
  }
  // Banner_Inter_Reward is 36, binary 10 01 00: the low pair gives 0 (banner), the middle 1
  // (interstitial), the high 2 (rewarded). The validity check also rules out index 3, which lies
  // past the end of kList.
  const auto bits = static_cast<unsigned>(order);
  (this->*kList[bits & 3u])();
  co_await Wait{delayPerAdType};
  (this->*kList[(bits >> 2) & 3u])();
  co_await Wait{delayPerAdType};
  (this->*kList[(bits >> 4) & 3u])();
  delayedLoadCoroutine = {};
}

// --- preparing the formats -----------------------------------------------------------------

void AdsManager::InitializeInterstitialAds() {
  // Both checks come before any registration, so a refused call leaves no handlers behind and can
  // be repeated.
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you initialize interstitial Ad");
    return;
  }
  if (InterstitialUnit().empty()) {
    Log::Warning("Trying to initialize <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  // The handlers go in ahead of the load at the end, so the first result already finds them.
  AdEvents::InterstitialLoaded().Add(*this, [this](std::string_view id, const AdInfo& a) { OnInterstitialLoadedEvent(id, a); });
  AdEvents::InterstitialLoadFailed().Add(*this, [this](std::string_view id, const ErrorInfo& e) { OnInterstitialFailedEvent(id, e); });
  AdEvents::InterstitialDisplayFailed().Add(
      *this, [this](std::string_view id, const ErrorInfo& e, const AdInfo& a) { InterstitialFailedToDisplayEvent(id, e, a); });
  AdEvents::InterstitialHidden().Add(*this, [this](std::string_view id, const AdInfo& a) { OnInterstitialDismissedEvent(id, a); });
  // Revenue of all three formats goes to the same handler; adInfo tells them apart.
  AdEvents::InterstitialRevenuePaid().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRevenuePaid(id, a); });
  LoadInterstitial();
}

void AdsManager::InitializeRewardedAds() {
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you initialize rewarded Ad");
    return;
  }
  if (RewardedUnit().empty()) {
    Log::Warning("Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  AdEvents::RewardedLoaded().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRewardedAdLoadedEvent(id, a); });
  AdEvents::RewardedLoadFailed().Add(*this, [this](std::string_view id, const ErrorInfo& e) { OnRewardedAdFailedEvent(id, e); });
  AdEvents::RewardedDisplayFailed().Add(
      *this, [this](std::string_view id, const ErrorInfo& e, const AdInfo& a) { OnRewardedAdFailedToDisplayEvent(id, e, a); });
  AdEvents::RewardedDisplayed().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRewardedAdDisplayedEvent(id, a); });
  AdEvents::RewardedClicked().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRewardedAdClickedEvent(id, a); });
  AdEvents::RewardedHidden().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRewardedAdDismissedEvent(id, a); });
  // Only this event runs the player's reward. The hidden event merely loads the next video, so
  // closing one without earning the reward pays nothing.
  AdEvents::RewardedReceivedReward().Add(*this, [this](std::string_view id, const mediation::Reward& r, const AdInfo& a) {
    OnRewardedAdReceivedRewardEvent(id, r, a);
  });
  AdEvents::RewardedRevenuePaid().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRevenuePaid(id, a); });
  LoadRewardedAd();
}

void AdsManager::InitializeBannerAds() {
  if (BannerUnit().empty()) {
    Log::Warning("Trying to initialize <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you initialize Banner Ad");
    return;
  }
  // Revenue is the one banner event handled here; banner loads have no retry in this class.
  AdEvents::BannerRevenuePaid().Add(*this, [this](std::string_view id, const AdInfo& a) { OnRevenuePaid(id, a); });
  MediationSdk::CreateBanner(BannerUnit(), mediation::BannerPosition::BottomCenter);
  // Must be set before the call below: ShowBanner only notes the wish in showBannerOnLoad while
  // this is false, and the banner would stay hidden.
  isBannerCreated = true;
  if (showBannerOnLoad) ShowBanner();
}

void AdsManager::LoadInterstitial() {
  if (InterstitialUnit().empty()) {
    Log::Warning("Trying to initialize <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (MediationSdk::IsInitialized()) {
    // The result comes back through the loaded or load-failed event, which clears or raises the
    // retry count.
    MediationSdk::LoadInterstitial(InterstitialUnit());
    return;
  }
  AdEvents::SdkInitialized().Add(*this, [this](const mediation::SdkConfiguration&) {
    InitializeInterstitialAds();
    LoadInterstitial();
  });
}

void AdsManager::LoadRewardedAd() {
  if (RewardedUnit().empty()) {
    Log::Warning("Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (MediationSdk::IsInitialized()) {
    MediationSdk::LoadRewardedAd(RewardedUnit());
    return;
  }
  AdEvents::SdkInitialized().Add(*this, [this](const mediation::SdkConfiguration&) {
    InitializeRewardedAds();
    LoadRewardedAd();
  });
}

// --- load results --------------------------------------------------------------------------

void AdsManager::OnInterstitialLoadedEvent(std::string_view, const AdInfo&) { retryAttempt_IS = 0; }

void AdsManager::OnInterstitialFailedEvent(std::string_view, const ErrorInfo&) {
  // Raised before the delay is computed, so failures in a row wait 2, 4, 8 s and so on until a
  // successful load sets the count back to 0.
  retryAttempt_IS = Raised(retryAttempt_IS);
  Invoke(&AdsManager::LoadInterstitial, RetryDelay(retryAttempt_IS));
}

void AdsManager::InterstitialFailedToDisplayEvent(std::string_view, const ErrorInfo&, const AdInfo&) {
  // The cover went up just before the show; without this a failed display would leave it over the
  // game.
  if (GameObject* cover = pannelLoading.get()) cover->SetActive(false);
  LoadInterstitial();
}

void AdsManager::OnInterstitialDismissedEvent(std::string_view, const AdInfo&) {
  if (GameObject* cover = pannelLoading.get()) cover->SetActive(false);
  // A shown interstitial is used up, so the next one is requested as soon as this one closes.
  LoadInterstitial();
}

void AdsManager::OnRewardedAdLoadedEvent(std::string_view, const AdInfo&) { retryAttempt_RV = 0; }

void AdsManager::OnRewardedAdFailedEvent(std::string_view, const ErrorInfo&) {
  // Counted apart from interstitials, so failures of one format do not lengthen the waits of the
  // other.
  retryAttempt_RV = Raised(retryAttempt_RV);
  Invoke(&AdsManager::LoadRewardedAd, RetryDelay(retryAttempt_RV));
}

void AdsManager::OnRewardedAdFailedToDisplayEvent(std::string_view, const ErrorInfo&, const AdInfo&) { LoadRewardedAd(); }
void AdsManager::OnRewardedAdDisplayedEvent(std::string_view, const AdInfo&) {}
void AdsManager::OnRewardedAdClickedEvent(std::string_view, const AdInfo&) {}
// Leaves onRewarded alone, so a reward event that arrives after the close still finds its action.
void AdsManager::OnRewardedAdDismissedEvent(std::string_view, const AdInfo&) { LoadRewardedAd(); }

void AdsManager::OnRewardedAdReceivedRewardEvent(std::string_view, const mediation::Reward&, const AdInfo&) {
  // Taken out before it runs: a callback that shows the next video sets a new one of its own.
  RewardAction action = std::move(onRewarded);
  // A moved-from callable need not be empty, so it is cleared explicitly; a repeated reward event
  // then has nothing to run.
  onRewarded = nullptr;
  if (action) action();
}

void AdsManager::OnRevenuePaid(std::string_view, const AdInfo& adInfo) {
  // One record, rewritten for each impression: its texts keep their room.
  attribution::AdRevenueData& record = revenueRecord_;
  // Platform and currency are the same for every impression; the other fields are overwritten from
  // adInfo, so nothing of the previous impression remains in them.
  record.adPlatform.assign("AppLovin");
  record.currency.assign("USD");
  record.revenue = adInfo.revenue;
  record.adUnit.assign(adInfo.adUnitIdentifier);
  record.network.assign(adInfo.networkName);
  record.placement.assign(adInfo.placement);
  attribution::Attribution::LogAdRevenue(record);
}

// --- readiness and shows -------------------------------------------------------------------

bool AdsManager::IsInterstitialReady() const {
  // The SDK is asked only once it is initialized and the unit has an id. Unlike the show methods
  // this refuses without logging, so it can be polled.
  if (InterstitialUnit().empty() || !MediationSdk::IsInitialized()) return false;
  return MediationSdk::IsInterstitialReady(InterstitialUnit());
}

bool AdsManager::IsRewardedReady() const {
  if (RewardedUnit().empty() || !MediationSdk::IsInitialized()) return false;
  return MediationSdk::IsRewardedAdReady(RewardedUnit());
}

void AdsManager::ShowInterstitial(std::string_view placement) {
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you showing Interstitial Ad");
    return;
  }
  if (InterstitialUnit().empty()) {
    Log::Warning("Trying to show <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (!IsInterstitialReady()) {
    // This request is not remembered: the load only helps a later call, and the caller has to ask
    // again.
    LoadInterstitial();
    return;
  }
  // Raised only after all checks have passed, because only the hidden and display-failed events
  // take it down again.
  if (GameObject* cover = pannelLoading.get()) cover->SetActive(true);
  // Without an events manager the impression still shows; only its analytics placement is lost.
  if (EventsManager* events = EventsManager::instance.get()) events->interstitialPlacement.assign(placement);
  MediationSdk::ShowInterstitial(InterstitialUnit());
}

void AdsManager::ShowRewardedVideo(RewardAction action, std::string_view placement) {
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you showing Rewarded Ad");
    return;
  }
  if (RewardedUnit().empty()) {
    Log::Warning("Trying to show <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (!IsRewardedReady()) {
    LoadRewardedAd();
    return;
  }
  // Noted before the show, so the placement is in place when the impression's events arrive.
  if (EventsManager* events = EventsManager::instance.get()) events->rewardedPlacement.assign(placement);
  // Stored only once the video is about to show; it replaces an action left by an earlier video
  // that ended without a reward.
  onRewarded = std::move(action);
  MediationSdk::ShowRewardedAd(RewardedUnit());
}

void AdsManager::ShowBanner() {
  if (!MediationSdk::IsInitialized()) {
    Log::Warning("Please initialize MaxSDK before you showing banner Ad");
    return;
  }
  if (BannerUnit().empty()) {
    Log::Warning("Trying to show <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  if (isBannerCreated) {
    MediationSdk::ShowBanner(BannerUnit());
  } else {
    // Too early to show: the wish is kept, and InitializeBannerAds acts on it once the banner
    // exists.
    showBannerOnLoad = true;
  }
}

void AdsManager::HideBannder() {
  if (BannerUnit().empty()) {
    Log::Warning("Trying to hide <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!");
    return;
  }
  MediationSdk::HideBanner(BannerUnit());
}

// Without unit ids (none found, or more than one) every unit reads as empty: nothing loads or
// shows, and each refusal is logged as for an empty id.
const std::string& AdsManager::InterstitialUnit() const { return adUnitIDs ? adUnitIDs->interstitialAdUnitId() : kEmpty; }
// Looked up on every call, so replacing adUnitIDs takes effect at once; the reference must not be
// kept beyond that object's life.
const std::string& AdsManager::RewardedUnit() const { return adUnitIDs ? adUnitIDs->rewardedAdUnitId() : kEmpty; }
const std::string& AdsManager::BannerUnit() const { return adUnitIDs ? adUnitIDs->bannerAdUnitId() : kEmpty; }

}  // namespace ballgate
