/*
 * Gives the process a single instance of each ad event and defines the AdEvents accessors that
 * hand them out. A function-local static struct holds them, and a macro writes each accessor as a
 * return of the member with the same name, so whoever adds a handler and whoever raises the event
 * reach the same SdkEvent object. Registration order, owner checks and pruning are left to
 * SdkEvent.
 */
#include "sdk/ad_events.hpp"

namespace mediation {

namespace {
// Every event made at the first use of any, when the game starts its ads, so none is made (with
// its handlers' room) during play.
struct All {
  InitEvent SdkInitialized;
  AdEvent InterstitialLoaded;
  AdErrorEvent InterstitialLoadFailed;
  AdEvent InterstitialDisplayed;
  AdDisplayErrorEvent InterstitialDisplayFailed;
  AdEvent InterstitialClicked;
  AdEvent InterstitialHidden;
  AdEvent InterstitialRevenuePaid;
  AdEvent RewardedLoaded;
  AdErrorEvent RewardedLoadFailed;
  AdEvent RewardedDisplayed;
  AdDisplayErrorEvent RewardedDisplayFailed;
  AdEvent RewardedClicked;
  AdEvent RewardedHidden;
  RewardEvent RewardedReceivedReward;
  AdEvent RewardedRevenuePaid;
  AdEvent BannerLoaded;
  AdErrorEvent BannerLoadFailed;
  AdEvent BannerClicked;
  AdEvent BannerRevenuePaid;
};
All& Events() {
  static All all;
  return all;
}
}  // namespace

// Name is both the accessor and the member, so a new event needs a member in All, a declaration in
// AdEvents and a line below. The three types must agree, or the accessor does not compile.
#define BALLGATE_AD_EVENT(Type, Name) \
  Type& AdEvents::Name() { return Events().Name; }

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
