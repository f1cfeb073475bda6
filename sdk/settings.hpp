#pragma once
// The stand-ins' own settings, read from assets/sdk.json and checked at load (a malformed file
// stops the game with one error naming the file and field). Tests force SDK behaviour here.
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

inline constexpr const char* kSettingsFile = "sdk.json";

// Empty on success; otherwise "FILE: FIELD: what is wrong". `out` changes only on success; a
// folder without the file gives the defaults.
std::string ParseSettings(std::string_view text, std::string_view fileName, Settings& out);
std::string LoadSettings(const std::filesystem::path& assetsDir, Settings& out);
// Hands each stand-in its part.
void Apply(const Settings& settings);

}  // namespace sdk
