// One entry point for the fuzzer and for the suite's replay of its corpus: the text goes through
// every loader of the game's data files (levels, castles, the access report's endpoints, the
// stand-ins' settings). Each must come back with its data or with one short message that starts
// with the file's name; anything else (a crash, an exception, a sanitizer report, a long echo)
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analytics/access_settings.hpp"
#include "scenes/level_data.hpp"
#include "sdk/mediation_settings.hpp"
#include "sdk/settings.hpp"

namespace {

// Long enough for a field path and a cut echo, far too short for an echoed input.
constexpr std::size_t kLongestMessage = 600;

void Expect(bool holds) {
  if (!holds) std::abort();
}

void Outcome(const std::string& error, std::string_view file) {
  if (error.empty()) return;
  Expect(error.rfind(std::string(file) + ": ", 0) == 0);
  Expect(error.size() < kLongestMessage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  ballgate::LevelData level;
  const std::string levels = ballgate::ParseLevels(text, "levels.json", level);
  Outcome(levels, "levels.json");
  Expect(levels.empty() == (level.slots.size() == ballgate::LevelData::kSlots));

  const std::string castles = ballgate::ParseCastles(text, "castles.json", level);
  Outcome(castles, "castles.json");
  if (castles.empty()) {
    Expect(level.castles.size() == ballgate::LevelData::kCastles);
    for (const ballgate::CastleData& c : level.castles) Expect(c.boxes.size() >= 20 && c.boxes.size() <= 60);
  }

  Quillon::AccessSettings access;
  Outcome(Quillon::ParseAccessSettings(text, "access.json", access), "access.json");

  sdk::Settings settings;
  Outcome(sdk::ParseSettings(text, "settings.json", settings), "settings.json");

  mediation::TestNetworkSettings network;
  Outcome(mediation::ParseMediationSettings(text, "settings.json", network), "settings.json");
  return 0;
}
