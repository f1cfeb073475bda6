#pragma once
// The test network's settings from the settings file: its "ads" member, an object with
// "network" (text), "loadSeconds", "fill", "displayFailure", "revenueMin", "revenueMax",
// "bannerRefreshSeconds" (numbers) and "seed" (a whole number), each optional. The file's other
// members belong to other parts of the game.
#include <filesystem>
#include <string>
#include <string_view>

#include "sdk/mediation.hpp"

namespace mediation {

// Fills `out` from the file's text; returns the error naming `fileName` and the field, or an
// empty text. `out` is left alone on an error.
std::string ParseMediationSettings(std::string_view text, std::string_view fileName, TestNetworkSettings& out);

// Reads the file and configures the SDK of the running engine. A malformed file (or one that
// cannot be read) is logged with its error and the run has no ads; a missing file keeps the
// defaults. Returns the error, or an empty text.
std::string LoadMediationSettings(const std::filesystem::path& file);

// The same in two steps, for a background load: reading touches neither the SDK nor the log (any
// thread); applying configures the SDK (its test cards need the fonts, so it comes once they are
// in) and logs the error.
struct MediationSettingsFile {
  bool present = false;  // a missing file keeps the defaults
  TestNetworkSettings settings;
  std::string error;
};
MediationSettingsFile ReadMediationSettings(const std::filesystem::path& file);
std::string ApplyMediationSettings(const MediationSettingsFile& read);

}  // namespace mediation
