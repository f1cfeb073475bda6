// The ads manager over the mediation SDK stand-in, on the virtual clock with the test network
// forced per case: start-up, the loading order, retries, shows, rewards, the banner, revenue.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/monetization/ads_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace ads_testing;

namespace {

// One frame of the virtual clock, which is also how long the network takes to answer by default.
constexpr double kFrame = 1.0 / 60.0;

// The moments at which an event was heard, in order. The size of the result doubles as the number
// of times it happened.
std::vector<double> Times(const SdkWorld& w, const std::string& what) {
  std::vector<double> out;
  for (const Heard& h : w.heard) {
    if (h.what == what) out.push_back(h.at);
  }
  return out;
}

}  // namespace

TEST(AdsManagerTest, StartUpHandsTheSdkItsKeyUserAndConsent) {
  AdsWorld w;
  EXPECT_EQ(AdsManager::instance.get(), w.ads.get());
  EXPECT_EQ(w.ads->adUnitIDs->interstitialAdUnitId(), "is-unit");
  EXPECT_EQ(AdsManager::SdkKey().size(), 86u);
  EXPECT_TRUE(MediationSdk::hasUserConsent());
  // Zero here and one after the first frame: creating the managers does not make this call yet,
  // Start does.
  EXPECT_EQ(MediatedNetworkSettings::dataProcessingCalls(), 0);
  w.Start();
  EXPECT_TRUE(MediationSdk::IsInitialized()) << "the key of the build is valid";
  EXPECT_EQ(MediatedNetworkSettings::dataProcessingCalls(), 1);
  EXPECT_EQ(MediatedNetworkSettings::lastDataProcessingOptions(), "") << "an empty list";
  EXPECT_EQ(MediationSdk::userId(), attribution::Attribution::customerUserId()) << "one custom user id for both";
}

TEST(AdsManagerTest, FormatsArePreparedInTheChosenOrderDelayPerAdTypeApart) {
  struct Case {
    AdLoadingOrder order;
    const char* first;
    const char* second;
    const char* third;
  };
  // The last row casts a number that is no enumerator, to reach the fallback; it is the one row
  // that must log a warning.
  const Case cases[] = {
      {AdLoadingOrder::Banner_Inter_Reward, "Banner", "Interstitial", "Rewarded"},
      {AdLoadingOrder::Banner_Reward_Inter, "Banner", "Rewarded", "Interstitial"},
      {AdLoadingOrder::Inter_Reward_Banner, "Interstitial", "Rewarded", "Banner"},
      {AdLoadingOrder::Inter_Banner_Reward, "Interstitial", "Banner", "Rewarded"},
      {AdLoadingOrder::Reward_Inter_Banner, "Rewarded", "Interstitial", "Banner"},
      {AdLoadingOrder::Reward_Banner_Inter, "Rewarded", "Banner", "Interstitial"},
      {static_cast<AdLoadingOrder>(63), "Banner", "Interstitial", "Rewarded"},  // names no format: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    AdsWorld w;
    // Set before Start, because the first frame already prepares the first format.
    w.ads->adLoadingOrder = c.order;
    Log::Capture log;
    w.Start();
    // The formats are prepared at 0, 3 and 6 s, so 6.1 s just covers the load of the third.
    w.Seconds(6.1);
    EXPECT_EQ(log.Count(LogLevel::Warning), static_cast<int>(c.order) == 63 ? 1u : 0u);
    // A load asked for now arrives a frame later on this network.
    const std::string expected[] = {c.first, c.second, c.third};
    for (int i = 0; i < 3; ++i) {
      const std::vector<double> loaded = Times(w, expected[i] + std::string("Loaded"));
      ASSERT_EQ(loaded.size(), 1u) << expected[i];
      // For the third format this is 3.0 * 2 + 1/60, about 6.017 s after initialisation.
      EXPECT_NEAR(loaded[0] - w.initialisedAt, 3.0 * i + kFrame, 1e-6) << expected[i];
    }
  }
  // With the defaults: the banner exists at the SDK-initialised moment, hidden.
  AdsWorld w;
  w.Start();
  EXPECT_TRUE(w.ads->isBannerCreated);
  w.Seconds(1);
  // Created does not mean visible: without a call to ShowBanner nothing appears on screen.
  EXPECT_EQ(MediationSdk::bannerOnScreen(), nullptr);
}

TEST(AdsManagerTest, FailedLoadsRetryAfter2_4_8_16SecondsAndASuccessStartsOver) {
  TestNetworkSettings n = Certain();
  n.fill = 0;
  AdsWorld w(n);
  w.ads->adLoadingOrder = AdLoadingOrder::Inter_Reward_Banner;
  // Puts the second format far beyond the end of the test, so nothing but the interstitial is
  // loading.
  w.ads->delayPerAdType = 1e6f;  // the interstitial alone
  w.Start();
  // Requests go out at about 0, 2, 6, 14 and 30 s, which makes five failures in 30.5 s. The next
  // retry would come 32 s after the fifth and falls outside the window.
  w.Seconds(2 + 4 + 8 + 16 + 0.5);
  // The network answers a frame after each request.
  std::vector<double> failed = Times(w, "InterstitialLoadFailed");
  ASSERT_EQ(failed.size(), 5u);
  // ldexp(1, i) is 2 to the power i, so the gaps are 2, 4, 8 and 16 s, each with one frame added
  // for the answer.
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(failed[i] - failed[i - 1], std::ldexp(1.0, i) + kFrame, 1e-6) << "retry " << i;
  EXPECT_EQ(w.ads->retryAttempt_IS, 5);

  MediationSdk::Configure(Certain());  // the network fills again: the retry after 32 s succeeds
  // The fifth failure came shortly after 30 s, so its retry is due shortly after 62 s and this
  // wait ends at 62.5 s.
  w.Seconds(32);
  EXPECT_TRUE(w.ads->IsInterstitialReady());
  EXPECT_EQ(w.ads->retryAttempt_IS, 0);

  // The next failure waits 2 s again.
  n.seed = 3;
  MediationSdk::Configure(n);
  // The loaded ad has to go first, so that the load below is a new request and meets a network
  // that fills nothing.
  MediationSdk::ExpireLoadedAds();
  w.ads->LoadInterstitial();
  // Long enough for the sixth failure after one frame and the seventh 2 s later, but not for the 4
  // s retry after that. Without the reset by the success, the first wait would be far longer than
  // 2 s.
  w.Seconds(2.1);
  failed = Times(w, "InterstitialLoadFailed");
  ASSERT_EQ(failed.size(), 7u);
  EXPECT_NEAR(failed[6] - failed[5], 2.0 + kFrame, 1e-6);
}

TEST(AdsManagerTest, TheRetryDelayGrowsWithoutBoundButNeverOverflows) {
  EXPECT_EQ(AdsManager::RetryDelay(1), 2.f);
  EXPECT_EQ(AdsManager::RetryDelay(4), 16.f);
  EXPECT_EQ(AdsManager::RetryDelay(30), std::ldexp(1.f, 30));
  // 2 to the power 127 is the largest power of two a float can hold and the next one is infinite,
  // so from 128 on the delay has to be held at a finite value.
  for (std::int32_t n : {127, 128, 1000, INT32_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(std::isfinite(AdsManager::RetryDelay(n)));
    EXPECT_GE(AdsManager::RetryDelay(n), std::ldexp(1.f, 127));
  }
  AdsWorld w;
  // Adding one to INT32_MAX would overflow a signed integer, which is undefined behaviour. The
  // handler must keep the count where it is and still schedule the retry, which IsInvoking shows.
  w.ads->retryAttempt_RV = INT32_MAX;
  w.ads->OnRewardedAdFailedEvent("rv-unit", {kErrorNoFill, "No Fill"});
  EXPECT_EQ(w.ads->retryAttempt_RV, INT32_MAX) << "the count saturates";
  EXPECT_TRUE(w.ads->IsInvoking());
}

TEST(AdsManagerTest, ShowingAnInterstitialThatIsNotReadyStartsALoadAndLeavesTheCover) {
  TestNetworkSettings n = Certain(1.5);
  AdsWorld w(n);
  GameObject& cover = CreateGameObject("Loading");
  cover.SetActive(false);
  w.ads->pannelLoading = &cover;
  w.Prepared();
  MediationSdk::ExpireLoadedAds();
  // Read after the ads have expired and just before the show, so the difference of one is the load
  // the show itself asks for.
  const int loads = MediationSdk::stats().loadRequests;
  Log::Capture log;
  w.ads->ShowInterstitial("IS");
  EXPECT_EQ(MediationSdk::stats().loadRequests, loads + 1);
  EXPECT_FALSE(cover.activeSelf());
  EXPECT_TRUE(log.lines().empty()) << "nothing is logged";
  // Slightly longer than the 1.5 given to Certain, so the load started by the refused show has
  // arrived.
  w.Seconds(1.6);
  ASSERT_TRUE(w.ads->IsInterstitialReady());

  // Ready: the cover goes up, the placement is written, the card shows; closing it reloads.
  w.ads->ShowInterstitial("ending");
  EXPECT_TRUE(cover.activeSelf());
  EXPECT_EQ(w.events->interstitialPlacement, "ending");
  EXPECT_TRUE(MediationSdk::IsShowingFullscreenAd());
  w.Seconds(3);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_FALSE(cover.activeSelf());
  w.Seconds(1.6);
  EXPECT_TRUE(w.ads->IsInterstitialReady()) << "reloaded after the close";
  // The placement goes to the events manager, as checked above, while the SDK's own record of the
  // show stays without one.
  EXPECT_EQ(w.Last("InterstitialDisplayed")->ad.placement, "") << "no placement is passed to the SDK";
}

TEST(AdsManagerTest, ARewardRunsTheCallbackOfItsOwnShowOnce) {
  AdsWorld w(Certain(1.5));
  w.Prepared();
  int paid = 0, dropped = 0;

  // Not ready: a load starts and the callback is dropped for good.
  MediationSdk::ExpireLoadedAds();
  // The callback is not kept for the ad that this call starts loading. The reward raised by hand
  // below and the reward of the next show both leave dropped at 0.
  w.ads->ShowRewardedVideo([&dropped] { ++dropped; }, "RV");
  EXPECT_FALSE(MediationSdk::IsShowingFullscreenAd());
  w.Seconds(1.6);
  ASSERT_TRUE(w.ads->IsRewardedReady()) << "the load it started";
  AdEvents::RewardedReceivedReward().Raise("rv-unit", {}, {});
  w.ads->ShowRewardedVideo(nullptr, "panel");  // a show without a callback (the test panel)
  w.Seconds(5.1);
  // One event was raised by hand and one came from the show without a callback.
  EXPECT_EQ(w.Count("RewardedReceivedReward"), 2);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(w.events->rewardedPlacement, "panel");
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());

  // Ready: the reward at the end of the bar runs the callback, a second reward event does not.
  w.Seconds(1.6);
  w.ads->ShowRewardedVideo([&paid] { ++paid; }, "RV");
  w.Seconds(5.1);
  EXPECT_EQ(paid, 1);
  // The callback was used up by the first reward, so a repeated event finds nothing to run and
  // paid stays at 1.
  AdEvents::RewardedReceivedReward().Raise("rv-unit", {}, {});
  EXPECT_EQ(paid, 1);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_EQ(w.events->rewardedPlacement, "RV");

  // Closed before the reward: the callback stays until the next show replaces it.
  w.Seconds(1.6);
  // Adds 10 and not 1, so a wrong run of this callback could be told from a second run of the
  // earlier one.
  w.ads->ShowRewardedVideo([&paid] { paid += 10; }, "RV");
  // The earlier shows were given 5.1 s to reach the reward; closing after 1.1 s comes before it.
  w.Seconds(1.1);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_EQ(paid, 1);
  // Closing does not clear the stored callback, so it is still set here although it has not run.
  EXPECT_TRUE(bool(w.ads->onRewarded));
}

TEST(AdsManagerTest, AnEarlyShowBannerShowsItOnCreationAndHideBeforeDoesNotCancel) {
  AdsWorld w;
  w.ads->adLoadingOrder = AdLoadingOrder::Inter_Reward_Banner;  // the banner last, 6 s in
  w.Start();
  // The banner does not exist yet, so the call only leaves a request in showBannerOnLoad, which is
  // honoured on creation.
  w.ads->ShowBanner();
  EXPECT_TRUE(w.ads->showBannerOnLoad);
  // Hiding before creation leaves that request standing; a later reader should not expect the two
  // calls to cancel out.
  w.ads->HideBannder();
  EXPECT_TRUE(w.ads->showBannerOnLoad);
  // 5.9 s and then 0.2 s fall on either side of the 6 s at which the third format is prepared.
  w.Seconds(5.9);
  EXPECT_FALSE(w.ads->isBannerCreated);
  w.Seconds(0.2);
  EXPECT_TRUE(w.ads->isBannerCreated);
  EXPECT_NE(MediationSdk::bannerOnScreen(), nullptr);
  // Once the banner exists, hiding and showing take effect at once.
  w.ads->HideBannder();
  EXPECT_EQ(MediationSdk::bannerOnScreen(), nullptr);
  w.ads->ShowBanner();
  EXPECT_NE(MediationSdk::bannerOnScreen(), nullptr);
}

TEST(AdsManagerTest, RevenueGoesToAttributionOncePerRegistration) {
  for (int prepared : {1, 2}) {
    SCOPED_TRACE(prepared);
    AdsWorld w;
    w.Prepared();
    // Runs once when prepared is 2 and not at all when it is 1. Handlers add up, so a second
    // preparation makes a second revenue record for the same ad.
    for (int i = 1; i < prepared; ++i) w.ads->InitializeInterstitialAds();  // registers its handlers again
    w.engine.Frame();
    const int before = attribution::Attribution::adRevenueRecords();
    w.ads->ShowInterstitial("IS");
    w.engine.Frame();
    // The SDK raises the event once in both cases; only the number of handlers that answer it
    // differs.
    EXPECT_EQ(w.Count("InterstitialRevenuePaid"), 1);
    EXPECT_EQ(attribution::Attribution::adRevenueRecords(), before + prepared);
  }
}

TEST(AdsManagerTest, ASecondAdsManagerDestroysOnlyItsOwnComponent) {
  AdsWorld w;
  GameObject& other = CreateGameObject("MoreAds");
  AdsManager& second = other.AddComponent<AdsManager>();
  // The Ref turns false when the component is destroyed, which the plain reference cannot show.
  // The reference must not be used after the frames run by Prepared.
  Ref<AdsManager> secondRef(second);
  w.Prepared();
  EXPECT_FALSE(secondRef) << "destroyed";
  EXPECT_TRUE(other.IsAlive());
  EXPECT_EQ(AdsManager::instance.get(), w.ads.get());
  const int before = attribution::Attribution::adRevenueRecords();
  w.ads->ShowInterstitial("IS");
  w.engine.Frame();
  // A surviving registration of the second manager would make this before + 2.
  EXPECT_EQ(attribution::Attribution::adRevenueRecords(), before + 1) << "the first one's registrations alone";
  EXPECT_EQ(w.Count("SdkInitialized"), 1);
}

TEST(AdsManagerTest, RefusalsAreLoggedAsWarningsWithTheirMessages) {
  struct Case {
    const char* what;
    bool initialised;
    std::function<void(AdsManager&)> call;
    const char* message;
  };
  // Each row is one refused call and the single warning it must log. Preparing the banner occurs
  // twice without the SDK: with unit ids it asks for initialisation, with empty ids it names the
  // empty unit, so the id is checked first there. Hiding the banner and the two load calls also
  // report an empty id when the SDK is not initialised.
  const Case cases[] = {
      {"show IS", false, [](AdsManager& a) { a.ShowInterstitial("IS"); }, "Please initialize MaxSDK before you showing Interstitial Ad"},
      {"show RV", false, [](AdsManager& a) { a.ShowRewardedVideo(nullptr, "RV"); }, "Please initialize MaxSDK before you showing Rewarded Ad"},
      {"show BN", false, [](AdsManager& a) { a.ShowBanner(); }, "Please initialize MaxSDK before you showing banner Ad"},
      {"prepare IS", false, [](AdsManager& a) { a.InitializeInterstitialAds(); }, "Please initialize MaxSDK before you initialize interstitial Ad"},
      {"prepare RV", false, [](AdsManager& a) { a.InitializeRewardedAds(); }, "Please initialize MaxSDK before you initialize rewarded Ad"},
      {"prepare BN", false, [](AdsManager& a) { a.InitializeBannerAds(); }, "Please initialize MaxSDK before you initialize Banner Ad"},
      {"show IS", true, [](AdsManager& a) { a.ShowInterstitial("IS"); }, "Trying to show <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!"},
      {"show RV", true, [](AdsManager& a) { a.ShowRewardedVideo(nullptr, "RV"); }, "Trying to show <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!"},
      {"show BN", true, [](AdsManager& a) { a.ShowBanner(); }, "Trying to show <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!"},
      {"hide BN", false, [](AdsManager& a) { a.HideBannder(); }, "Trying to hide <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!"},
      {"prepare IS", true, [](AdsManager& a) { a.InitializeInterstitialAds(); }, "Trying to initialize <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!"},
      {"load IS", false, [](AdsManager& a) { a.LoadInterstitial(); }, "Trying to initialize <color=blue>Interstitial</color> Ad with EMPTY Ad Unit ID!"},
      {"prepare RV", true, [](AdsManager& a) { a.InitializeRewardedAds(); }, "Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!"},
      {"load RV", false, [](AdsManager& a) { a.LoadRewardedAd(); }, "Trying to initialize <color=blue>Rewarded</color> Ad with EMPTY Ad Unit ID!"},
      {"prepare BN", false, [](AdsManager& a) { a.InitializeBannerAds(); }, "Trying to initialize <color=blue>Banner</color> Ad with EMPTY Ad Unit ID!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.initialised ? " (initialised)" : ""));
    // "Please initialize" cases have unit ids and no SDK; the empty-unit ones the reverse.
    AdsSetup setup;
    // The message decides the set-up, so a new row needs no extra field as long as its text
    // contains "EMPTY" exactly when the ids should be empty.
    setup.emptyIds = std::string(c.message).find("EMPTY") != std::string::npos;
    // Disabling has to come before the managers are created; the fixture calls this hook just
    // ahead of them.
    if (!c.initialised) setup.beforeCreation = [] { MediationSdk::Disable("a test"); };
    AdsWorld w(Certain(), setup);
    // Keeps the second and third format from being prepared during the case, where they could log
    // warnings of their own.
    w.ads->delayPerAdType = 1e6f;
    w.Start();
    ASSERT_EQ(MediationSdk::IsInitialized(), c.initialised);
    // The capture starts after Start, so whatever preparing the first format logs is not counted
    // and the one line expected below belongs to the call.
    Log::Capture log;
    c.call(*w.ads);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.message));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(MediationSdk::IsShowingFullscreenAd());
  }
  // Readiness refuses silently.
  AdsSetup empty;
  empty.emptyIds = true;
  AdsWorld w(Certain(), empty);
  w.Prepared();
  Log::Capture log;
  // The "or" inside EXPECT_FALSE requires both calls to return false.
  EXPECT_FALSE(w.ads->IsInterstitialReady() || w.ads->IsRewardedReady());
  EXPECT_TRUE(log.lines().empty());
}

TEST(AdsManagerTest, UnitIdsComeFromTheOneLoadedObjectOrTheResource) {
  // Two loaded objects: an error, and no unit at all.
  {
    AdsSetup two;
    // The fixture has already added its own unit object when the hook runs, so this one makes two.
    two.beforeCreation = [] { ballgate::testing::AddTestAdUnits("MoreAdUnitIDs", "other"); };
    // Opened before the world is built, because the error is logged while the managers are being
    // created.
    Log::Capture log;
    AdsWorld w(Certain(), two);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "There should only be 1 Ad unit ID object"));
    EXPECT_FALSE(w.ads->adUnitIDs);
    w.Prepared();
    // Prepared runs past the moments of all three formats, so zero means that none of them asked
    // for a load.
    EXPECT_EQ(MediationSdk::stats().loadRequests, 0);
  }
  // None loaded: the resource of the assets folder.
  {
    AdsSetup none;
    none.units = false;
    AdsWorld w(Certain(), none);
    ASSERT_TRUE(w.ads->adUnitIDs);
    EXPECT_FALSE(w.ads->adUnitIDs->interstitialAdUnitId().empty());
    EXPECT_FALSE(w.ads->adUnitIDs->rewardedAdUnitId().empty());
    EXPECT_FALSE(w.ads->adUnitIDs->bannerAdUnitId().empty());
    // The object read from the resource is now the one loaded, which also rules out a second copy.
    EXPECT_EQ(engine::Resources::FindObjectsOfTypeAll<AdUnitID>().size(), 1u);
  }
}

TEST(AdsManagerTest, AMalformedUnitFileIsNamedAndTheGameRunsWithoutAds) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A value of the wrong type, an object of another type, JSON that is not an object, and JSON cut
  // short. Only the first can name the field; the others must at least name the file.
  const Case cases[] = {
      {R"({"type": "AdUnitID", "AOS_IS_AdUnitID": 5})", "AdUnitIDs.asset: AOS_IS_AdUnitID: "},
      {R"({"type": "VideoList", "AOS_IS_AdUnitID": "x"})", "AdUnitIDs.asset: "},
      {"[1, 2]", "AdUnitIDs.asset: "},
      {R"({"type": "AdUnitID", "AOS_IS_AdUnitID": )", "AdUnitIDs.asset: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    std::ofstream(dir.path() / "AdUnitIDs.asset") << c.text;
    AdsSetup none;
    none.units = false;
    // Points the resources at the temporary folder before the ads manager looks for its units
    // there. The lambda holds dir by reference, which works because dir outlives the world.
    none.beforeCreation = [&dir] { engine::Resources::SetRoot(dir.path()); };
    Log::Capture log;
    AdsWorld w(Certain(), none);
    bool named = false;
    // Searches all lines for an error that contains the expected text, so other messages logged
    // during creation do not matter.
    for (const LogLine& l : log.lines()) named = named || (l.level == LogLevel::Error && l.message.find(c.error) != std::string::npos);
    EXPECT_TRUE(named);
    EXPECT_FALSE(w.ads->adUnitIDs);
    w.Prepared();
    EXPECT_EQ(MediationSdk::stats().loadRequests, 0) << "no ads";
  }
}

TEST(AdsManagerTest, WithoutAnEventsManagerTheAdStillShows) {
  AdsSetup setup;
  setup.eventsManager = false;
  AdsWorld w(Certain(), setup);
  w.Prepared();
  // ShowInterstitial writes the placement to the events manager when there is one; here there is
  // none, and the ad must appear all the same.
  w.ads->ShowInterstitial("IS");
  EXPECT_TRUE(MediationSdk::IsShowingFullscreenAd());
}
