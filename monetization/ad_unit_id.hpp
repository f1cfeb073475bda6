#pragma once
// The ad unit ids, per platform: a settings asset kept with the app's resources
// ("AdUnitIDs.asset" in assets/). Every id is empty unless the asset sets it.
#include <string>
#include <string_view>

#include "game/common.hpp"

namespace ballgate {

class AdUnitID : public Object {
 public:
  std::string iOS_IS_AdUnitID;
  std::string iOS_RV_AdUnitID;
  std::string iOS_BN_AdUnitID;
  std::string AOS_IS_AdUnitID;
  std::string AOS_RV_AdUnitID;
  std::string AOS_BN_AdUnitID;

  // The ids of the running platform: the iOS ones on an iPhone, the Android ones elsewhere (the
  // desktop stands in for the Android build).
  const std::string& interstitialAdUnitId() const;
  const std::string& rewardedAdUnitId() const;
  const std::string& bannerAdUnitId() const;
};

// Reads the asset's JSON text: an object whose members are the six fields above (texts; any may
// be missing). Returns the error naming `fileName` and the field, or an empty text.
std::string ParseAdUnitIDs(std::string_view text, std::string_view fileName, AdUnitID& out);

}  // namespace ballgate
