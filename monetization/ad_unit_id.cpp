#include "monetization/ad_unit_id.hpp"

#include <nlohmann/json.hpp>

namespace ballgate {

namespace {
bool OnIOS() { return Application::platform() == RuntimePlatform::IPhonePlayer; }
}  // namespace

const std::string& AdUnitID::interstitialAdUnitId() const { return OnIOS() ? iOS_IS_AdUnitID : AOS_IS_AdUnitID; }
const std::string& AdUnitID::rewardedAdUnitId() const { return OnIOS() ? iOS_RV_AdUnitID : AOS_RV_AdUnitID; }
const std::string& AdUnitID::bannerAdUnitId() const { return OnIOS() ? iOS_BN_AdUnitID : AOS_BN_AdUnitID; }

std::string ParseAdUnitIDs(std::string_view text, std::string_view fileName, AdUnitID& out) {
  const std::string file(fileName);
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
  if (j.is_discarded()) return file + ": not valid JSON";
  if (!j.is_object()) return file + ": must be an object";
  struct Field {
    const char* name;
    std::string AdUnitID::*member;
  };
  static constexpr Field kFields[] = {
      {"iOS_IS_AdUnitID", &AdUnitID::iOS_IS_AdUnitID}, {"iOS_RV_AdUnitID", &AdUnitID::iOS_RV_AdUnitID},
      {"iOS_BN_AdUnitID", &AdUnitID::iOS_BN_AdUnitID}, {"AOS_IS_AdUnitID", &AdUnitID::AOS_IS_AdUnitID},
      {"AOS_RV_AdUnitID", &AdUnitID::AOS_RV_AdUnitID}, {"AOS_BN_AdUnitID", &AdUnitID::AOS_BN_AdUnitID},
  };
  AdUnitID read;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Field* field = nullptr;
    for (const Field& f : kFields) field = it.key() == f.name ? &f : field;
    if (!field) return file + ": " + it.key() + ": unknown field";
    if (!it->is_string()) return file + ": " + it.key() + ": must be a text";
    read.*(field->member) = it->get<std::string>();
  }
  for (const Field& f : kFields) out.*(f.member) = read.*(f.member);
  return {};
}

}  // namespace ballgate
