#pragma once
// Scene builders written as routines. A builder makes the scene's objects on the main thread in
// parts and yields between them; work that needs no engine object (reading and checking files,
// painting pixels, building triangles, making sounds) goes to the loading thread:
//
//   SceneBuild BuildLevel(Scene&) {
//     auto data = co_await OnLoadingThread([] { return ReadLevel(); });  // off the main thread
//     MakeTrack(*data);
//     co_await NextPart{0.5f};                                            // half of the work done
//     MakeHud(*data);
//   }
//
// In a background load (SceneManager::LoadSceneAsync) the engine resumes the routine at the end of
// each frame for as long as the frame's loading budget lasts (Application::backgroundLoadingMillis);
// a part that has started runs to its end, so parts are kept small. A scene loaded at once
// (Engine::LoadSceneNow, SceneManager::LoadScene) runs its routine to the end inside the call, the
// loading thread's work on the calling thread, and its waits pass at once.
//
// Work handed to the loading thread must not touch engine objects or the log: it returns what it
// made (and what went wrong) to the routine, which continues on the main thread.
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/core/routine.hpp"

namespace engine {

// A boundary between two parts of a build. `progress` (0 to 1, of the builder's own work) is what
// the load reports once the part before it has run; a negative value leaves it as it was.
struct NextPart {
  float progress = -1.f;
};

template <class F>
struct LoadingThreadWork {
  F work;
};
// `co_await OnLoadingThread(f)` runs f() on the loading thread and gives its result.
template <class F>
LoadingThreadWork<F> OnLoadingThread(F work) {
  return {std::move(work)};
}

namespace detail {

// Set by the loading thread once its piece of work has finished (or thrown).
struct WorkFlag {
  std::atomic<bool> done{false};
  void Finish() {
    done.store(true, std::memory_order_release);
    done.notify_all();
  }
  bool finished() const { return done.load(std::memory_order_acquire); }
  void Wait() const { done.wait(false, std::memory_order_acquire); }
};

template <class T>
struct WorkState : WorkFlag {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Value> value;
  std::exception_ptr error;
};

enum class BuildWait : std::uint8_t { None, Part, Frame, Realtime, Work };

using PostWork = std::function<void(std::function<void()>)>;

}  // namespace detail

class SceneBuild {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  template <class F>
  struct WorkAwaiter {
    using T = std::invoke_result_t<F&>;
    promise_type* promise;
    F work;
    std::shared_ptr<detail::WorkState<T>> state = std::make_shared<detail::WorkState<T>>();

    static void Run(F& work, detail::WorkState<T>& s) {
      try {
        if constexpr (std::is_void_v<T>) {
          work();
          s.value.emplace();
        } else {
          s.value.emplace(work());
        }
      } catch (...) {
        s.error = std::current_exception();
      }
    }
    bool await_ready() {
      if (promise->post) return false;
      Run(work, *state);  // loaded at once: the work runs here
      return true;
    }
    void await_suspend(Handle) {
      promise->wait = detail::BuildWait::Work;
      promise->work = state;
      promise->post([s = state, w = std::move(work)]() mutable {
        Run(w, *s);
        s->Finish();
      });
    }
    T await_resume() {
      promise->work.reset();
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
  };

  struct promise_type {
    // Set by the engine: how work reaches the loading thread (empty: run it at once).
    detail::PostWork post;
    detail::BuildWait wait = detail::BuildWait::None;
    std::uint64_t waitFrame = 0;  // NextFrame: the frame it was asked in
    double wake = 0;              // WaitRealtime: realtimeSinceStartup to resume at
    std::shared_ptr<detail::WorkFlag> work;
    float progress = 0.f;
    std::string error;  // what stopped the routine (an exception), if anything

    SceneBuild get_return_object() { return SceneBuild(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(NextPart p) {
      wait = detail::BuildWait::Part;
      if (p.progress >= 0.f) progress = p.progress > 1.f ? 1.f : p.progress;
      return {};
    }
    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(WaitRealtime w);
    template <class F>
    WorkAwaiter<F> await_transform(LoadingThreadWork<F> w) {
      return {this, std::move(w.work)};
    }
  };

  SceneBuild() = default;
  SceneBuild(SceneBuild&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  SceneBuild& operator=(SceneBuild&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  SceneBuild(const SceneBuild&) = delete;
  SceneBuild& operator=(const SceneBuild&) = delete;
  ~SceneBuild() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  // Runs every part now, outside a load: the work for the loading thread runs here and waits pass
  // at once (a builder of one scene used inside another's, or at once). Returns what stopped it.
  std::string RunToEnd() {
    while (!done()) Resume();
    return h_ ? h_.promise().error : std::string();
  }
  bool done() const { return !h_ || h_.done(); }
  promise_type& promise() const { return h_.promise(); }
  // Runs the next part (up to the next boundary or wait).
  void Resume() {
    if (h_ && !h_.done()) {
      h_.promise().wait = detail::BuildWait::None;
      h_.resume();
    }
  }

 private:
  explicit SceneBuild(Handle h) : h_(h) {}
  Handle h_;
};

}  // namespace engine
