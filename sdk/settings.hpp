#pragma once
// The analytics and social stand-ins' settings: the "analytics" and "social" members of
// assets/settings.json (its other members belong to other parts of the game), each optional.
//   "analytics": {"dependencyStatus": "Available" | "Missing" | "Disabled" | "Outdated" |
//                 "Updating" | "Other", "rotateBytes": 1024 to 2^30}
//   "social": {"initializes": true | false}
// Tests force a failed dependency check or a failed social start here.
#include <filesystem>
#include <string>
#include <string_view>

#include "sdk/metrics.hpp"
#include "sdk/social.hpp"

namespace sdk {

struct Settings {
  metrics::Settings analytics;
  social::Settings social;
};

// Empty on success; otherwise "FILE: FIELD: what is wrong". `out` changes only on success.
std::string ParseSettings(std::string_view text, std::string_view fileName, Settings& out);
// Reads the file and hands each stand-in its part. A missing file keeps the defaults; a malformed
// one is logged with its error and the defaults stay. Returns the error, or an empty text.
std::string LoadSettings(const std::filesystem::path& file);
// Hands each stand-in its part.
void Apply(const Settings& settings);

}  // namespace sdk
