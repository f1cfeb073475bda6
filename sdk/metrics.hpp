#pragma once
// Our analytics SDK for the desktop: the operations the game calls on the phone's analytics SDK,
// and a behaviour a tester can see. Every event logged (and the other stand-ins' event lines) is
// appended as one JSON line to analytics.jsonl in the data folder, written and flushed at once by
// the file's own thread so that a kill loses at most the lines of that instant and no frame waits
// on the disk; the file is rotated (to analytics.jsonl.1) at 10 MB:
//   {"time":"2026-05-20T12:00:00.000Z","userId":"...","name":"Try","parameters":{"Stage":"Stage 007"}}
// An engine without a data folder keeps only the counts and the latest events. What was logged
// belongs to one engine run (one launch). Logging an event allocates nothing once the run has seen
// its name (and its texts fit the room kept for them).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/function.hpp"

namespace metrics {

// The answer of the dependency check.
enum class DependencyStatus { Available, Missing, Disabled, Outdated, Updating, Other };
const char* StatusName(DependencyStatus status);

// Our names for the predefined events and parameter.
inline constexpr const char* kEventAppOpen = "app_open";
inline constexpr const char* kEventLevelStart = "level_start";
inline constexpr const char* kEventLevelEnd = "level_end";
inline constexpr const char* kParameterLevelName = "level_name";

struct Parameter {
  Parameter() = default;
  Parameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  Parameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
  Parameter(std::string n, double v) : name(std::move(n)), value(v) {}
  std::string name;
  std::variant<std::string, double> value;
  bool operator==(const Parameter&) const = default;
};

struct LoggedEvent {
  std::string time;  // UTC, ISO 8601
  std::string userId;
  std::string name;
  std::vector<Parameter> parameters;
};

// The latest events, oldest first, kept in room made once: recording an event allocates nothing
// while its texts fit the room of the one it replaces (as every event of the game's does).
class RecentEvents {
 public:
  explicit RecentEvents(std::size_t capacity);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const LoggedEvent& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  const LoggedEvent& back() const { return (*this)[count_ - 1]; }

  class Iterator {
   public:
    Iterator(const RecentEvents& events, std::size_t i) : events_(&events), i_(i) {}
    const LoggedEvent& operator*() const { return (*events_)[i_]; }
    const LoggedEvent* operator->() const { return &(*events_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const RecentEvents* events_;
    std::size_t i_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, count_}; }

  // The slot of a new latest event, to be filled in: the oldest one's once full.
  LoggedEvent& Push();

 private:
  std::vector<LoggedEvent> slots_;
  std::size_t head_ = 0, count_ = 0;
};

struct Settings {
  // The status every dependency check answers; Available unless a test forces another.
  DependencyStatus dependencyStatus = DependencyStatus::Available;
  std::uint64_t rotateBytes = 10u << 20;
};
// Process-wide; read by every later check and write.
void Configure(Settings settings);
const Settings& settings();

// Checks the SDK's dependencies on a worker thread and calls `done` there with the status, as the
// phone's may. `done` runs and is destroyed on that thread: hand the result to the main thread
// (engine::MainThreadQueue) and capture nothing the main thread owns.
using CheckDone = engine::Function<void(DependencyStatus), 48>;
void CheckAndFixDependenciesAsync(CheckDone done);
// Blocks until every check started so far has called back, or `seconds` pass; true when none is
// left. For the app before its first scene and for tests; never inside a frame.
bool WaitForChecks(double seconds);

// The SDK's default application object.
class App {
 public:
  static App* DefaultInstance();
  const std::string& name() const { return name_; }

 private:
  std::string name_ = "[DEFAULT]";
};

class Analytics {
 public:
  static void SetUserId(std::string_view id);
  static void LogEvent(std::string_view name);
  static void LogEvent(std::string_view name, std::string_view parameterName, std::string_view value);
  static void LogEvent(std::string_view name, std::span<const Parameter> parameters);

  // This run's events: how many of each name (in the order first seen), and the latest ones.
  static const std::vector<std::pair<std::string, int>>& Counts();
  static int Count(std::string_view name);
  static const RecentEvents& Recent();
  static constexpr std::size_t kRecentEvents = 256;
  // The file this run writes (empty without a data folder).
  static std::filesystem::path FilePath();
  // Blocks until every event logged so far is in the file (tests, tools; never in a frame).
  static bool WaitFileWritten(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

// One line in the same file for another stand-in's event (the social SDK's app activation), so
// testers see it beside the analytics events; counted like them.
void WriteEventLine(std::string_view name, std::span<const Parameter> parameters);

}  // namespace metrics
