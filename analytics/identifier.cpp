/*
 * Supplies the ids used by the access report and the analytics SDK. Both outcomes of initialize()
 * end in RequestAdvertisingIDCallback(), which records the answer and signals readiness. The
 * custom user id does not wait for that: CustomUser() reads it from the preferences, or mints and
 * stores one.
 */
#include "analytics/identifier.hpp"

#include <algorithm>

#include "engine/core/application.hpp"
#include "engine/core/digest.hpp"
#include "engine/core/log.hpp"
#include "engine/core/prefs.hpp"
#include "engine/core/wall_clock.hpp"

namespace Quillon {

void Identifier::initialize() {
  std::shared_ptr<Identifier> self = shared_from_this();
  const bool asked = engine::Application::RequestAdvertisingIdentifierAsync(
      [self](std::string id, bool tracking, std::string error) {
        self->RequestAdvertisingIDCallback(std::move(id), tracking, std::move(error));
      });
  // A refusal has to count as an answer, or the ready callback would not run and Orbitel would not
  // start the report.
  if (!asked) RequestAdvertisingIDCallback("", false, "");
}

bool Identifier::IsCustomUserId(std::string_view id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Identifier::CustomUser() const {
  if (engine::Prefs::HasKey(Idcu)) {
    std::string stored = engine::Prefs::GetString(Idcu);
    if (IsCustomUserId(stored)) return stored;
    // Outside input: an id of another shape would reach the server and the SDKs as it is.
    engine::Log::Warning("[ORBITEL] The stored PREF_IDCU is not 32 lowercase hexadecimal characters; "
                         "a new custom user id replaces it");
  }
  // The time is part of the hash, so the same device gets a different id at another second; only
  // the stored copy keeps it stable.
  std::string id = HashMd5(ForVendor() + std::to_string(engine::WallClock::UnixSeconds()));
  engine::Prefs::SetString(Idcu, id);
  return id;
}

std::string Identifier::ForVendor() { return engine::Application::deviceUniqueIdentifier(); }

// With nothing stored, tracking counts as permitted.
bool Identifier::TrackingEnabled() const { return engine::Prefs::GetInt(trackingEnabled, 1) == 1; }
void Identifier::TrackingEnabled(bool enabled) { engine::Prefs::SetInt(trackingEnabled, enabled ? 1 : 0); }

std::string Identifier::HashMd5(std::string_view strToEncrypt) {
  // Our texts are UTF-8 already.
  std::string hex = engine::Md5Hex(strToEncrypt);
  if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
  return hex;
}

void Identifier::RequestAdvertisingIDCallback(std::string advertisingId, bool tracking, std::string /*errorMsg*/) {
  // The id and permission are stored before the callback, which may run the report at once and
  // read both.
  forAdvertising = std::move(advertisingId);
  TrackingEnabled(tracking);
  isIdentifierReady = true;
  if (onIdentifierReady) onIdentifierReady();
}

}  // namespace Quillon
