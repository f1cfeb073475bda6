#include "sdk/mediation_settings.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.hpp"

namespace mediation {

namespace {

using Json = nlohmann::ordered_json;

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

std::string Shown(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

std::string ParseMediationSettings(std::string_view text, std::string_view fileName, TestNetworkSettings& out) {
  const std::string file(fileName);
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return file + ": not valid JSON";
  if (!j.is_object()) return file + ": must be an object";
  if (!j.contains("ads")) return {};
  const Json& ads = j.at("ads");
  if (!ads.is_object()) return file + ": ads: must be an object";
  TestNetworkSettings read = out;
  for (auto it = ads.begin(); it != ads.end(); ++it) {
    const std::string field = file + ": ads." + it.key();
    if (it.key() == "network") {
      if (!it->is_string() || it->get<std::string>().empty()) return field + ": must be a text that is not empty";
      read.networkName = it->get<std::string>();
      continue;
    }
    if (it.key() == "seed") {
      if (!it->is_number_unsigned()) return field + ": must be a whole number from 0 up";
      read.seed = it->get<std::uint64_t>();
      continue;
    }
    const Number* number = nullptr;
    for (const Number& n : kNumbers) number = it.key() == n.name ? &n : number;
    if (!number) return field + ": unknown field";
    if (!it->is_number()) return field + ": must be a number";
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < number->lo || v > number->hi) {
      return field + ": must be from " + Shown(number->lo) + " to " + Shown(number->hi) + ", found " + Shown(v);
    }
    read.*(number->member) = v;
  }
  if (read.revenueMin > read.revenueMax) return file + ": ads.revenueMin: must not be above ads.revenueMax";
  out = read;
  return {};
}

std::string LoadMediationSettings(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  std::string error;
  std::stringstream text;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = file.string() + ": is not a file";
  } else {
    std::ifstream in(file, std::ios::binary);
    if (in) text << in.rdbuf();
    if (!in) error = file.string() + ": cannot be read";
  }
  TestNetworkSettings settings;
  if (error.empty()) error = ParseMediationSettings(text.str(), file.string(), settings);
  if (!error.empty()) {
    engine::Log::Error(error + "; the game runs without ads");
    MediationSdk::Disable(error);
    return error;
  }
  MediationSdk::Configure(settings);
  return {};
}

}  // namespace mediation
