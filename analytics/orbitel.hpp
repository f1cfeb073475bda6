#pragma once
// The daily-access library: once per UTC day it tells the studio's server that this installation
// was used, and it mints the stable custom user id that the ads and analytics SDKs are handed.
// Class-wide; the engine's start-up hook runs it after the first scene has loaded. Every log line
// carries the tag "[ORBITEL]".
#include <cstdint>
#include <memory>
#include <string>

#include "analytics/access_settings.hpp"

namespace Quillon {

class Identifier;
class Referrer;
class Accessor;

// The referring ad network (no value 0).
enum class Network : std::int32_t {
  Facebook = 1,
  UnityAds = 2,
  YouAppi = 3,
  AppLovin = 4,
  Mintegral = 5,
  Vungle = 6,
  Admob = 7,
  IronSource = 8,
  AdColony = 9,
  Chartboost = 10,
  Fyber = 11,
  InMobi = 12,
  Tapjoy = 13,
};

class Orbitel {
 public:
  Orbitel() = delete;

  // The start-up hook.
  static void AfterSceneLoad();
  // Builds the three companion objects anew (replacing the previous ones) and starts readiness.
  static void initialize();
  // Runs initialize() first when no identifier exists yet in this run.
  static std::string CustomUserID();

  static void OnIdentifierReady();
  static void OnReferrerReady();
  static void TryToSetAccessReady();
  static bool IsReadyToAccess();
  // The current reporter's Access(), once per set of companion objects.
  static void OnAccessReady();

  // The current companion objects of this run (null before the first initialize()).
  static Identifier* identifier();
  static Referrer* referrer();
  static Accessor* accessor();

  // Deployment settings for the reporters built from now on (the process keeps them).
  static void Configure(AccessSettings settings);
  static const AccessSettings& settings();
};

}  // namespace Quillon
