#pragma once
// The test network's settings from the settings file: its "ads" member, an object with
// "network" (text), "loadSeconds", "fill", "displayFailure", "revenueMin", "revenueMax",
// "bannerRefreshSeconds" (numbers) and "seed" (a whole number), each optional. The file's other
// members belong to other parts of the game.
#include <string>
#include <string_view>

#include "sdk/mediation.hpp"

namespace mediation {

// Fills `out` from the file's text; returns the error naming `fileName` and the field, or an
// empty text. `out` is left alone on an error.
std::string ParseMediationSettings(std::string_view text, std::string_view fileName, TestNetworkSettings& out);

// The ads' part of the settings file (sdk::ReadSettingsFile reads it). Applying configures the SDK
// of the running engine (its test cards need the fonts, so it comes once they are in); a malformed
// part (or a file that cannot be read) is logged with its error and the run has no ads; a missing
// file keeps the defaults.
struct MediationSettingsFile {
  bool present = false;  // a missing file keeps the defaults
  TestNetworkSettings settings;
  std::string error;
};
// Returns the error, or an empty text.
std::string ApplyMediationSettings(const MediationSettingsFile& read);

}  // namespace mediation
