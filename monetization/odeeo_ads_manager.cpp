/*
 * Turns interstitial events into audio-ad playback. Start sets up the SDK and the ad unit, then
 * subscribes; from there the displayed and hidden events drive both the mute state and adCount.
 * The mute state is worked out afresh from two flags in ApplyMute, so the interstitial and the
 * audio switch cannot overwrite each other's wish.
 */
#include "monetization/odeeo_ads_manager.hpp"

#include "sdk/ad_events.hpp"

#ifndef BALLGATE_AUDIO_AD_APP_KEY
#define BALLGATE_AUDIO_AD_APP_KEY ""
#endif

namespace ballgate {

void OdeeoAdsManager::Awake() {
  if (instance && instance.get() != this) {
    SetEnabled(false);  // never starts
    Destroy(*this);
    return;
  }
  instance = this;
}

void OdeeoAdsManager::Start() {
  using audioad::AudioAdSdk;
  AudioAdSdk::Initialize(BALLGATE_AUDIO_AD_APP_KEY);
  adUnit = &AudioAdSdk::CreateAdUnit(audioad::AdUnitType::AudioLogoAd);
  using mediation::AdEvents;
  using mediation::AdInfo;
  AdEvents::InterstitialDisplayed().Add(*this, [this](std::string_view, const AdInfo&) {
    interstitialShown_ = true;
    ApplyMute();
  });
  AdEvents::InterstitialHidden().Add(*this, [this](std::string_view, const AdInfo&) { OnInterstitialHidden(); });
  AudioAdSdk::SetLogLevel(audioad::LogLevel::None);
  adUnit->SetInteractionButton(audioad::IconPosition::TopLeft, 0, 150, 64, Color(1, 1, 1, 1), false);
  adUnit->SetSoundFading(true, 0.1f);
  // OnAudioSwitch may have run before the unit existed and then only stored its flag; this call
  // brings the new unit in line.
  ApplyMute();
}

void OdeeoAdsManager::OnInterstitialHidden() {
  interstitialShown_ = false;
  ApplyMute();
  // The count is tested before it is raised: closes 1, 2 and 3 see 0, 1 and 2, so the first and
  // third offer an ad. An offer that finds no ad still uses up its turn.
  if (adCount % 2 == 0) CustomShowAudioAd();
  adCount += 1;
}

bool OdeeoAdsManager::CustomShowAudioAd() {
  audioad::AudioAdUnit* unit = adUnit.get();
  if (!audioad::AudioAdSdk::IsInitialized() || !unit || !unit->IsAdAvailable() || adCount % 2 != 0) return false;
  unit->ShowAd();
  ++audioAdsShown;
  return true;
}

void OdeeoAdsManager::CustomHideAudioAd() {
  if (audioad::AudioAdUnit* unit = adUnit.get()) unit->HideAd();
}

void OdeeoAdsManager::OnApplicationPause(bool paused) { audioad::AudioAdSdk::OnApplicationPause(paused); }

void OdeeoAdsManager::OnAudioSwitch(bool audioOn) {
  audioOn_ = audioOn;
  ApplyMute();
}

void OdeeoAdsManager::ApplyMute() {
  // Muted while an interstitial is on screen, whatever else holds; after it, muted only while
  // the player has switched sound off.
  if (audioad::AudioAdUnit* unit = adUnit.get()) unit->SetMute(interstitialShown_ || !audioOn_);
}

}  // namespace ballgate
