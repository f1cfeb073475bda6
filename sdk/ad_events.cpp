#include "sdk/ad_events.hpp"

namespace mediation {

#define BALLGATE_AD_EVENT(Type, Name) \
  Type& AdEvents::Name() {            \
    static Type event;                \
    return event;                     \
  }

BALLGATE_AD_EVENT(InitEvent, SdkInitialized)

BALLGATE_AD_EVENT(AdEvent, InterstitialLoaded)
BALLGATE_AD_EVENT(AdErrorEvent, InterstitialLoadFailed)
BALLGATE_AD_EVENT(AdEvent, InterstitialDisplayed)
BALLGATE_AD_EVENT(AdDisplayErrorEvent, InterstitialDisplayFailed)
BALLGATE_AD_EVENT(AdEvent, InterstitialClicked)
BALLGATE_AD_EVENT(AdEvent, InterstitialHidden)
BALLGATE_AD_EVENT(AdEvent, InterstitialRevenuePaid)

BALLGATE_AD_EVENT(AdEvent, RewardedLoaded)
BALLGATE_AD_EVENT(AdErrorEvent, RewardedLoadFailed)
BALLGATE_AD_EVENT(AdEvent, RewardedDisplayed)
BALLGATE_AD_EVENT(AdDisplayErrorEvent, RewardedDisplayFailed)
BALLGATE_AD_EVENT(AdEvent, RewardedClicked)
BALLGATE_AD_EVENT(AdEvent, RewardedHidden)
BALLGATE_AD_EVENT(RewardEvent, RewardedReceivedReward)
BALLGATE_AD_EVENT(AdEvent, RewardedRevenuePaid)

BALLGATE_AD_EVENT(AdEvent, BannerLoaded)
BALLGATE_AD_EVENT(AdErrorEvent, BannerLoadFailed)
BALLGATE_AD_EVENT(AdEvent, BannerClicked)
BALLGATE_AD_EVENT(AdEvent, BannerRevenuePaid)

#undef BALLGATE_AD_EVENT

}  // namespace mediation
