/*
 * Fills the six ad unit ids from a resource and picks, per ad format, the one for the running
 * platform.
 */
#include "monetization/ad_unit_id.hpp"

#include "engine/core/application.hpp"

namespace ballgate {

namespace {
bool OnIOS() { return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer; }
}  // namespace

std::shared_ptr<AdUnitID> AdUnitID::Read(engine::DataReader& data) {
  auto ids = std::make_shared<AdUnitID>();
  // These strings are the field names in the asset and must change together with it.
  ids->iOS_IS_AdUnitID = data.String("iOS_IS_AdUnitID");
  ids->iOS_RV_AdUnitID = data.String("iOS_RV_AdUnitID");
  ids->iOS_BN_AdUnitID = data.String("iOS_BN_AdUnitID");
  ids->AOS_IS_AdUnitID = data.String("AOS_IS_AdUnitID");
  ids->AOS_RV_AdUnitID = data.String("AOS_RV_AdUnitID");
  ids->AOS_BN_AdUnitID = data.String("AOS_BN_AdUnitID");
  return ids;
}

// Returns a reference into this object, valid only while it lives; the id may be empty, which
// callers must test.
const std::string& AdUnitID::interstitialAdUnitId() const { return OnIOS() ? iOS_IS_AdUnitID : AOS_IS_AdUnitID; }
const std::string& AdUnitID::rewardedAdUnitId() const { return OnIOS() ? iOS_RV_AdUnitID : AOS_RV_AdUnitID; }
const std::string& AdUnitID::bannerAdUnitId() const { return OnIOS() ? iOS_BN_AdUnitID : AOS_BN_AdUnitID; }

}  // namespace ballgate
