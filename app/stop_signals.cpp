/*
 * Notes a stop signal in an atomic that StopOnSignal polls at the end of each frame.
 */
#include "app/stop_signals.hpp"

#include <atomic>
#include <csignal>

#include "engine/core/engine.hpp"

namespace app {

namespace {
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Only stores the number: a handler may interrupt code at any point, so the quit request waits for
// OnEndOfFrame.
void OnStop(int signal) { g_signal.store(signal, std::memory_order_relaxed); }
}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // the second Ctrl-C gets the default: an immediate end
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int StopSignal() { return g_signal.load(std::memory_order_relaxed); }

void StopOnSignal::OnEndOfFrame() {
  if (StopSignal() != 0) engine_.RequestQuit();
}

}  // namespace app
