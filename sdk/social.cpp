/*
 * Keeps two states apart: the settings last for the whole process, while the initialised flag
 * belongs to one engine run and is set when Init completes.
 */
#include "sdk/social.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/run_local.hpp"
#include "sdk/metrics.hpp"

namespace social {

namespace {
Settings& Config() {
  static Settings s;
  return s;
}

struct RunState {
  bool initialized = false;
};
engine::RunLocal<RunState> g_run;

void Complete(const InitCallback& onInitComplete) {
  // Set before the callback, so that IsInitialized() already answers for this start inside it.
  g_run.get().initialized = Config().initializes;
  if (onInitComplete) onInitComplete();
}
}  // namespace

void Configure(Settings settings) { Config() = settings; }

bool IsInitialized() { return g_run.get().initialized; }

void Init(InitCallback onInitComplete) {
  engine::Engine* e = engine::Engine::Current();
  // No engine, no queue: the callback then runs inside Init.
  if (!e) {
    Complete(onInitComplete);
    return;
  }
  e->mainThreadQueue()->Post([cb = std::move(onInitComplete)] { Complete(cb); });
}

void ActivateApp() { metrics::WriteEventLine("social_activate_app", {}); }

}  // namespace social
