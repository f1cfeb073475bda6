#pragma once
// Our ad mediation SDK for the desktop. It mediates one test network whose fill, load time,
// display failures and revenue are settings (TestNetworkSettings, from the settings file), and
// shows real test ads that a player and a tester see and use, drawn above everything else:
//   - interstitial: a full-screen card ("Test ad", the unit id, the network) whose close button
//     appears after 3 s;
//   - rewarded video: a full-screen card with a 5 s countdown bar; the reward comes when the bar
//     ends, and the close button (there from 1 s on) then hides it; closing earlier gives none;
//   - banner: a bar at the bottom centre, created hidden, shown and hidden on request.
// A full-screen card takes every touch while it is shown.
//
// Timing runs on real time (Time::realtimeSinceStartup), so an ad goes on while the game's time
// scale is 0. Every event is raised on the main thread from the SDK's own step in the frame's
// Update, never from inside the call that caused it. Draws (fill, failures, revenue) come from
// the SDK's own seeded stream, so ads never change the game a --seed gives.
//
// The state belongs to the running engine: a new engine starts with a fresh, uninitialised SDK.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/ad_events.hpp"

namespace engine {
class Button;
class RectTransform;
}  // namespace engine

namespace mediation {

enum class AdFormat : std::uint8_t { Interstitial, Rewarded, Banner };
enum class BannerPosition : std::uint8_t { TopCenter, BottomCenter };

struct TestNetworkSettings {
  std::string networkName = "Test Network";
  double loadSeconds = 1.5;      // from a load request to its result
  double fill = 0.9;             // chance that a load brings an ad
  double displayFailure = 0.02;  // chance that a show fails
  double revenueMin = 0.002;     // US dollars per impression, drawn uniformly
  double revenueMax = 0.02;
  double bannerRefreshSeconds = 30;  // a shown banner loads a new ad this often
  // The SDK's stream; unset: derived from the game's seed, so --seed replays the ads too.
  std::optional<std::uint64_t> seed;
};

// What the SDK did in this run (testers' panel, the autoplay report, tests).
struct AdStats {
  int loadRequests = 0;
  int loadFailures = 0;
  int displayFailures = 0;
  int interstitialImpressions = 0;
  int rewardedImpressions = 0;
  int rewardsGranted = 0;
  int bannerImpressions = 0;
  double revenueUSD = 0;  // of every paid impression
};

// Error codes of the failure events.
inline constexpr int kErrorNoFill = 204;
inline constexpr int kErrorNotReady = -24;
inline constexpr int kErrorDisplayFailed = -23;

// Card timings, real seconds.
inline constexpr double kInterstitialCloseAfter = 3.0;
inline constexpr double kRewardedSeconds = 5.0;
inline constexpr double kRewardedCloseAfter = 1.0;

class MediationSdk {
 public:
  // --- set-up ---
  // Replaces the test network's settings (and reseeds the stream).
  static void Configure(const TestNetworkSettings& settings);
  static const TestNetworkSettings& settings();
  // No ads this run (a malformed settings file): initialising never completes.
  static void Disable(std::string_view reason);
  static void SetSdkKey(std::string_view key);
  static void SetUserId(std::string_view userId);
  static const std::string& userId();
  static void SetHasUserConsent(bool consent);
  static bool hasUserConsent();
  // Raises the SDK-initialised event a frame later, when the key is valid (86 letters, digits,
  // "-" or "_"); with a missing or malformed key it logs an error (never the key) and stays off.
  static void InitializeSdk();
  static bool IsInitialized();
  // As if every cached ad had expired: nothing is ready until the next load (testers, tests).
  static void ExpireLoadedAds();

  // --- full-screen ads ---
  static void LoadInterstitial(std::string_view adUnitId);
  static bool IsInterstitialReady(std::string_view adUnitId);
  static void ShowInterstitial(std::string_view adUnitId, std::string_view placement = {}, std::string_view customData = {});
  static void LoadRewardedAd(std::string_view adUnitId);
  static bool IsRewardedAdReady(std::string_view adUnitId);
  static void ShowRewardedAd(std::string_view adUnitId, std::string_view placement = {}, std::string_view customData = {});

  // --- banner ---
  // The banner view exists from here on, hidden until shown; it loads at once.
  static void CreateBanner(std::string_view adUnitId, BannerPosition position);
  static void ShowBanner(std::string_view adUnitId);
  static void HideBanner(std::string_view adUnitId);

  // --- what the desktop shows ---
  static bool IsShowingFullscreenAd();
  static std::optional<AdFormat> showingFormat();
  // The close button of the card on screen while a player can tap it, else null.
  static engine::Button* closeButton();
  // A rewarded video on screen whose bar has run out: its reward is granted.
  static bool rewardShown();
  // The banner while it is on screen, else null.
  static engine::RectTransform* bannerOnScreen();
  static AdStats stats();
};

// The one network the SDK mediates has a data-processing setting of its own. Here it changes
// nothing and only records the call, so a tester can see it was made.
class MediatedNetworkSettings {
 public:
  static void SetDataProcessingOptions(std::initializer_list<std::string_view> options);
  static int dataProcessingCalls();
  static const std::string& lastDataProcessingOptions();  // comma-joined
};

}  // namespace mediation
