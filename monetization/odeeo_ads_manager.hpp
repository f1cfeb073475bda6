#pragma once
// The audio-ad gateway: starts the audio-ad SDK, makes one audio logo ad whose button sits in the
// top-left corner, mutes it while an interstitial is on screen and offers it after every other
// interstitial closed (the first, third, fifth ...). Driven only by the mediation SDK's
// interstitial events. The start screen's audio switch keeps it muted while sound is off.
#include "game/common.hpp"
#include "sdk/audio_ads.hpp"

namespace ballgate {

class OdeeoAdsManager : public Behaviour {
 public:
  static inline Ref<OdeeoAdsManager> instance;

  Ref<audioad::AudioAdUnit> adUnit;
  int adCount = 0;  // interstitials closed since start

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

  // Shows the audio ad when the SDK is up, one is available and adCount is even.
  bool CustomShowAudioAd();
  void CustomHideAudioAd();
  // The audio switch: off keeps the ad muted, also after an interstitial.
  void OnAudioSwitch(bool audioOn);

  int audioAdsShown = 0;  // how often CustomShowAudioAd showed one

 private:
  void OnInterstitialHidden();
  void ApplyMute();
  bool interstitialShown_ = false;
  bool audioOn_ = true;
};

}  // namespace ballgate
