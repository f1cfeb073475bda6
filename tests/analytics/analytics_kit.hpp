#pragma once
// The events manager in test worlds of other subsystems, and what they read of its events.
#include <string>
#include <variant>
#include <vector>

#include "analytics/events_manager.hpp"
#include "analytics/orbitel.hpp"
#include "sdk/metrics.hpp"

namespace ballgate::testing {

// The "Stage" texts of this run's `eventName` analytics events ("Try", "Clear"), in order.
inline std::vector<std::string> StagesLogged(const char* eventName) {
  std::vector<std::string> stages;
  for (const metrics::LoggedEvent& e : metrics::Analytics::Recent()) {
    if (e.name == eventName && !e.parameters.empty()) stages.push_back(std::get<std::string>(e.parameters[0].value));
  }
  return stages;
}
// How many attempts have been reported.
inline std::size_t Tries() { return static_cast<std::size_t>(metrics::Analytics::Count("Try")); }

// The events manager as the app makes it (ready before the scene reports to it), with the daily
// access report switched off: these worlds try other subsystems and send nothing.
inline EventsManager& StartAnalytics(engine::Engine& engine) {
  Quillon::AccessSettings off;
  off.enabled = false;
  Quillon::Orbitel::Configure(off);
  return StartEventsManager(engine);
}

}  // namespace ballgate::testing
