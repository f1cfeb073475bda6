#pragma once
// Ctrl-C and SIGTERM end a run cleanly instead of at once: the frame under way ends, the engine
// is asked to quit, and the caller saves, writes its summary and report (outcome "interrupted")
// and exits with 128 + the signal (130 or 143). A second signal ends the process at once.
#include "engine/core/system.hpp"

namespace engine {
class Engine;
}

namespace app {

// Installed before the window opens, so the window layer leaves them in place.
void InstallStopSignals();
// The signal received since the handlers were installed, or 0.
int StopSignal();
// 130 for SIGINT, 143 for SIGTERM.
inline int ExitCodeFor(int signal) { return 128 + signal; }

// Asks the engine to quit at the end of the frame in which a stop signal arrived.
class StopOnSignal : public engine::System {
 public:
  explicit StopOnSignal(engine::Engine& engine) : engine_(engine) {}
  void OnEndOfFrame() override;

 private:
  engine::Engine& engine_;
};

}  // namespace app
