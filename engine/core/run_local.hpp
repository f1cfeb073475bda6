#pragma once
// Class-wide state that lives for one engine run, as a process lives for one launch on a phone:
// made on first use and destroyed when that engine ends (after its objects, before its systems),
// so the next run starts fresh. Main thread only. Without an engine it lives until replaced.
#include <cstdint>
#include <optional>

#include "engine/core/engine.hpp"

namespace engine {

template <class T>
class RunLocal {
 public:
  T& get() {
    Engine* e = Engine::Current();
    const std::uint64_t run = e ? e->runId() : 0;
    if (value_ && run_ == run) return *value_;
    value_.emplace();
    run_ = run;
    if (e) {
      e->AddShutdownHook([this, run] {
        if (run_ == run) value_.reset();
      });
    }
    return *value_;
  }
  T* operator->() { return &get(); }

 private:
  std::optional<T> value_;
  std::uint64_t run_ = 0;
};

}  // namespace engine
