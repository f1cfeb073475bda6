/*
 * Keeps delayed actions in the order scheduled, and runs and removes those whose due time has
 * come. The free functions work on the current engine's list, and without an engine return 0 or
 * false.
 */
#include "engine/core/delay.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"

namespace engine {

std::uint64_t Delays::Schedule(double due, DelayedAction action) {
  const std::uint64_t id = nextId_++;
  entries_.push_back({id, due, std::move(action)});
  return id;
}

bool Delays::Cancel(std::uint64_t id) {
  return std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }) > 0;
}

void Delays::Run(double now) {
  for (std::size_t i = 0; i < entries_.size();) {
    if (now + 1e-6 < entries_[i].due) {
      ++i;
      continue;
    }
    // Taken out of the list before the call, since the action may itself schedule or cancel and so
    // move the entries.
    DelayedAction action = std::move(entries_[i].action);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    action();
  }
}

std::uint64_t DelayRealtime(double seconds, DelayedAction action) {
  Engine* e = Engine::Current();
  if (!e) return 0;
  return e->delays().Schedule(Time::realtimeSinceStartup + std::max(0.0, seconds), std::move(action));
}

bool CancelDelay(std::uint64_t id) {
  Engine* e = Engine::Current();
  return e && e->delays().Cancel(id);
}

}  // namespace engine
