/*
 * Spaces out interstitials by comparing real time with a single stamp, lastShown. Start sets the
 * stamp and ties both ad events to ResetTime, and CheckTimeAndShowInterstitial reads it before
 * passing the request to AdsManager. A surplus instance marks itself in Awake so that its Start
 * subscribes to nothing.
 */
#include "monetization/time_interstitial_shower.hpp"

#include <cstdio>

#include "monetization/ads_manager.hpp"
#include "monetization/iap_manager.hpp"

namespace ballgate {

void TimeInterstitialShower::Awake() {
  if (instance && instance.get() != this) {
    duplicate_ = true;
    Destroy(*this);  // the component only
    return;
  }
  instance = this;
}

void TimeInterstitialShower::Start() {
  if (duplicate_) return;  // it may start before its destruction takes effect
  // Counting from here makes the first interstitial wait a full interval too.
  lastShown = Time::realtimeSinceStartup;
  using mediation::AdEvents;
  AdEvents::InterstitialHidden().Add(*this, [this](std::string_view id, const mediation::AdInfo& a) { ResetTime(id, a); });
  AdEvents::RewardedReceivedReward().Add(
      *this, [this](std::string_view id, const mediation::Reward& r, const mediation::AdInfo& a) { ResetTime(id, r, a); });
}

bool TimeInterstitialShower::TimeCheck() const { return interval < Time::realtimeSinceStartup - lastShown; }

void TimeInterstitialShower::CheckTimeAndShowInterstitial(std::string_view placement) {
  // Without a purchase manager there is no no-ads purchase to honour.
  if (const IAPManager* iap = IAPManager::instance.get(); iap && iap->isNoAds) return;
  // The comparison is strict: with an interval of 30 and a stamp of 100, a request at 130 is
  // refused and one at 130.5 passes.
  if (!(interval < Time::realtimeSinceStartup - lastShown)) return;
  // Asking does not move the stamp; only the ad events or a direct ResetTime do, so a request that
  // shows nothing can be repeated at once.
  if (AdsManager* ads = AdsManager::instance.get()) ads->ShowInterstitial(placement);
  char line[48];
  std::snprintf(line, sizeof line, "====Interval  %.7g", Time::realtimeSinceStartup - lastShown);
  Log::Info(line);
}

void TimeInterstitialShower::ResetTime() { lastShown = Time::realtimeSinceStartup; }
void TimeInterstitialShower::ResetTime(std::string_view, const mediation::AdInfo&) { ResetTime(); }
void TimeInterstitialShower::ResetTime(std::string_view, const mediation::Reward&, const mediation::AdInfo&) { ResetTime(); }

}  // namespace ballgate
