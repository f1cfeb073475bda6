#include "analytics/orbitel.hpp"

#include "analytics/accessor.hpp"
#include "analytics/identifier.hpp"
#include "analytics/referrer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/run_local.hpp"

namespace Quillon {

namespace {
// One launch's companion objects. Shared: a late advertising-id answer keeps a replaced
// identifier alive long enough to mark it, as the platform holds it.
struct OrbitelState {
  std::shared_ptr<Identifier> identifier;
  std::shared_ptr<Referrer> referrer;
  std::shared_ptr<Accessor> accessor;
  bool accessStarted = false;  // the current reporter's Access() has run
};
engine::RunLocal<OrbitelState> g_state;

AccessSettings& Settings() {
  static AccessSettings settings;
  return settings;
}
}  // namespace

void Orbitel::AfterSceneLoad() { initialize(); }

void Orbitel::initialize() {
  engine::Log::Info("[ORBITEL] INIT");
  OrbitelState& s = g_state.get();
  s.accessStarted = false;
  s.identifier = std::make_shared<Identifier>([] { Orbitel::OnIdentifierReady(); });
  s.referrer = std::make_shared<Referrer>([] { Orbitel::OnReferrerReady(); });
  s.accessor = std::make_shared<Accessor>();
  // Local owners: an answer given at once may run the whole readiness chain from in here.
  const std::shared_ptr<Identifier> id = s.identifier;
  const std::shared_ptr<Referrer> ref = s.referrer;
  id->initialize();
  ref->initialize();
}

std::string Orbitel::CustomUserID() {
  if (!g_state.get().identifier) initialize();
  return g_state.get().identifier->CustomUser();
}

void Orbitel::OnIdentifierReady() { TryToSetAccessReady(); }
void Orbitel::OnReferrerReady() { TryToSetAccessReady(); }

void Orbitel::TryToSetAccessReady() {
  if (IsReadyToAccess()) OnAccessReady();
}

bool Orbitel::IsReadyToAccess() {
  const OrbitelState& s = g_state.get();
  return s.identifier && s.referrer && s.identifier->IsIdentifierReady() && s.referrer->IsReferrerReady();
}

void Orbitel::OnAccessReady() {
  OrbitelState& s = g_state.get();
  // Only the first time both current objects are ready: a late answer for a replaced identifier
  // must not start a second report.
  if (s.accessStarted || !s.accessor) return;
  s.accessStarted = true;
  const std::shared_ptr<Accessor> accessor = s.accessor;
  accessor->Access();
}

Identifier* Orbitel::identifier() { return g_state.get().identifier.get(); }
Referrer* Orbitel::referrer() { return g_state.get().referrer.get(); }
Accessor* Orbitel::accessor() { return g_state.get().accessor.get(); }

void Orbitel::Configure(AccessSettings settings) { Settings() = std::move(settings); }
const AccessSettings& Orbitel::settings() { return Settings(); }

}  // namespace Quillon
