/*
 * Reads the "ads" object of a JSON settings text into TestNetworkSettings, then hands the outcome
 * to the mediation SDK. Parsing and applying are separate steps joined only by
 * MediationSettingsFile, so the file can be read early and applied once the engine is ready.
 */
#include "sdk/mediation_settings.hpp"

#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"

namespace mediation {

namespace {

struct Number {
  const char* name;
  double TestNetworkSettings::*member;
  double lo, hi;
};

constexpr Number kNumbers[] = {
    {"loadSeconds", &TestNetworkSettings::loadSeconds, 0, 3600},
    {"fill", &TestNetworkSettings::fill, 0, 1},
    {"displayFailure", &TestNetworkSettings::displayFailure, 0, 1},
    {"revenueMin", &TestNetworkSettings::revenueMin, 0, 1000},
    {"revenueMax", &TestNetworkSettings::revenueMax, 0, 1000},
    {"bannerRefreshSeconds", &TestNetworkSettings::bannerRefreshSeconds, 1, 86400},
};

void Read(const engine::json::Object& root, TestNetworkSettings& s) {
  if (!root.Has("ads")) return;  // the file's other members belong to other parts of the game
  const engine::json::Object ads(root.Required("ads"), "ads");
  ads.OnlyKnown({"network", "loadSeconds", "fill", "displayFailure", "revenueMin", "revenueMax", "bannerRefreshSeconds",
                 "seed"});
  s.networkName = ads.Text("network", s.networkName);
  if (s.networkName.empty()) engine::json::Fail(ads.Field("network"), "must not be empty");
  // The value s already holds goes in as the fallback, so a number the file omits stays as it was.
  for (const Number& n : kNumbers) s.*(n.member) = ads.Number(n.name, n.lo, n.hi, s.*(n.member));
  // This has to follow the loop, when both ends are final. A file that gives only revenueMin is
  // measured against the revenueMax already in s; equal values pass.
  if (s.revenueMin > s.revenueMax) engine::json::Fail(ads.Field("revenueMin"), "must not be above ads.revenueMax");
  if (ads.Has("seed")) s.seed = static_cast<std::uint64_t>(ads.Integer("seed", 0, 999999));
}

}  // namespace

std::string ParseMediationSettings(std::string_view text, std::string_view fileName, TestNetworkSettings& out) {
  // Read changes this copy field by field, so an error halfway through cannot leave the caller
  // with a mixture.
  TestNetworkSettings read = out;
  std::string error = engine::json::Load(text, fileName, [&](const engine::json::Object& root) { Read(root, read); });
  if (error.empty()) out = read;
  return error;
}

std::string ApplyMediationSettings(const MediationSettingsFile& read) {
  if (!read.present) return {};
  if (!read.error.empty()) {
    engine::Log::Error(read.error + "; the game runs without ads");
    MediationSdk::Disable(read.error);
    return read.error;
  }
  MediationSdk::Configure(read.settings);
  return {};
}

}  // namespace mediation
