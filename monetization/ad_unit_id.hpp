#pragma once
// The ad unit ids, per platform: a settings asset kept with the app's resources (the resource
// "AdUnitIDs.asset" in assets/, of type "AdUnitID"). Every id is empty unless the asset sets it.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/resources.hpp"

namespace ballgate {

class AdUnitID : public engine::Resource {
 public:
  static constexpr std::string_view kResourceType = "AdUnitID";
  // The six ids of the file; a field of the wrong kind fails the load, naming it.
  static std::shared_ptr<AdUnitID> Read(engine::DataReader& data);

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

}  // namespace ballgate
