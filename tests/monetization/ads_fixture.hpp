#pragma once
// The monetization managers over the real mediation SDK stand-in: an events manager, the ads
// manager with three unit ids, the interval gate and the purchase manager, created as a scene
// creates them, plus the SDK fixture's event recorder.
#include <functional>

#include "tests/analytics/analytics_kit.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/iap_manager.hpp"
#include "monetization/time_interstitial_shower.hpp"
#include "sdk/attribution.hpp"
#include "tests/monetization/test_ad_units.hpp"
#include "tests/sdk/sdk_fixture.hpp"

namespace ads_testing {

using namespace ballgate;
using namespace sdk_testing;

struct AdsSetup {
  bool units = true;                   // one AdUnitID object (none: the manager looks for the resource)
  bool emptyIds = false;               // its three ids empty
  bool eventsManager = true;
  std::function<void()> beforeCreation;  // runs before the managers are created
};

struct AdsWorld : SdkWorld {
  explicit AdsWorld(const TestNetworkSettings& network = Certain(), const AdsSetup& setup = {}) : SdkWorld(network) {
    if (setup.units) {
      if (setup.emptyIds) {
        ballgate::testing::AddTestAdUnits("TestAdUnitIDs", "", "", "");
      } else {
        ballgate::testing::AddTestAdUnits("TestAdUnitIDs");
      }
    }
    if (setup.beforeCreation) setup.beforeCreation();
    if (setup.eventsManager) events = &ballgate::testing::StartAnalytics(engine);
    GameObject& m = CreateGameObject("Monetization");
    ads = &m.AddComponent<AdsManager>();
    gate = &m.AddComponent<TimeInterstitialShower>();
    iap = &m.AddComponent<IAPManager>();
  }

  // The first frame: the SDK-initialised event, and the first format prepared.
  void Start() {
    engine.Frame();
    initialisedAt = Time::realtimeSinceStartup;
  }
  // Lets every format be prepared and loaded (the default order takes 6 s).
  void Prepared() {
    Start();
    Seconds(ads->delayPerAdType * 2 + 0.1);
  }

  Ref<EventsManager> events;
  Ref<AdsManager> ads;
  Ref<TimeInterstitialShower> gate;
  Ref<IAPManager> iap;
  double initialisedAt = 0;
};

}  // namespace ads_testing
