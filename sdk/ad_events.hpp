#pragma once
// The ad-mediation events the game listens to. The mediation layer raises them; screens and
// managers add handlers. Like the phone SDK they stand in for, the events are class-wide and
// registrations accumulate: a handler added twice runs twice. Each handler belongs to an owner
// object and is dropped once that owner has been destroyed, so a handler never outlives the
// behaviour it calls (and a new engine starts with none of the last one's handlers).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/function.hpp"
#include "engine/core/object.hpp"

namespace mediation {

// What the mediation layer reports with each ad event.
struct AdInfo {
  double revenue = 0;  // US dollars
  std::string adUnitIdentifier;
  std::string networkName;
  std::string placement;
};

using AdHandler = engine::Function<void(std::string_view adUnitId, const AdInfo& adInfo), 40>;

class AdEvent {
 public:
  void Add(engine::Object& owner, AdHandler handler);
  // Runs the handlers of live owners in the order they were added. Handlers added meanwhile run
  // from the next Raise on.
  void Raise(std::string_view adUnitId, const AdInfo& adInfo);

 private:
  void Prune();
  struct Entry {
    engine::Ref<engine::Object> owner;
    AdHandler handler;
  };
  std::vector<Entry> entries_;
  int raising_ = 0;
};

// The events, one of each for the process (a facade like engine::Time).
struct AdEvents {
  static AdEvent& InterstitialDisplayed();
  static AdEvent& InterstitialHidden();
  static AdEvent& RewardedHidden();
  // An impression was paid for: the revenue (US dollars) is in the ad info.
  static AdEvent& InterstitialRevenuePaid();
  static AdEvent& RewardedRevenuePaid();
  static AdEvent& BannerRevenuePaid();
};

}  // namespace mediation
