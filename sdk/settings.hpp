#pragma once
// assets/settings.json, read once at launch: the analytics and social stand-ins' part (their
// "analytics" and "social" members, each optional) and the ads' part (mediation_settings.hpp).
//   "analytics": {"dependencyStatus": "Available" | "Missing" | "Disabled" | "Outdated" |
//                 "Updating" | "Other", "rotateBytes": 1024 to 2^30}
//   "social": {"initializes": true | false}
// Tests force a failed dependency check or a failed social start here.
#include <filesystem>
#include <string>
#include <string_view>

#include "sdk/mediation_settings.hpp"
#include "sdk/metrics.hpp"
#include "sdk/social.hpp"

namespace sdk {

struct Settings {
  metrics::Settings analytics;
  social::Settings social;
};

// Empty on success; otherwise "FILE: FIELD: what is wrong". `out` changes only on success.
std::string ParseSettings(std::string_view text, std::string_view fileName, Settings& out);
// Hands each stand-in its part.
void Apply(const Settings& settings);

// The file's parts, each judged on its own: a malformed ads member leaves the analytics alone and
// the other way round (a file that is no JSON at all fails both).
struct SettingsFile {
  Settings services;
  std::string servicesError;  // "FILE: FIELD: what is wrong"; the services then keep their defaults
  mediation::MediationSettingsFile ads;
};
// Reads the file once. Any thread; touches neither the SDKs nor the log. A missing file keeps
// every default.
SettingsFile ReadSettingsFile(const std::filesystem::path& file);
// Hands the analytics and social stand-ins their part, their defaults when it is malformed (logged
// with its error). Returns the error, or an empty text.
std::string ApplyServices(const SettingsFile& file);

}  // namespace sdk
