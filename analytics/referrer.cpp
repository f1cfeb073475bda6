/*
 * Keeps the referring network as an integer in the preferences and signals readiness.
 */
#include "analytics/referrer.hpp"

#include "engine/core/prefs.hpp"

namespace Quillon {

std::optional<Network> Referrer::Network() const {
  if (!engine::Prefs::HasKey(referrer)) return std::nullopt;
  return static_cast<Quillon::Network>(engine::Prefs::GetInt(referrer));
}

void Referrer::Network(std::optional<Quillon::Network> value) {
  if (value) engine::Prefs::SetInt(referrer, static_cast<std::int32_t>(*value));
}

void Referrer::CompleteFind() {
  // Raised before the callback, because Orbitel::IsReadyToAccess() checks it from there.
  isReferrerReady = true;
  if (onReferrerReady) onReferrerReady();
}

}  // namespace Quillon
