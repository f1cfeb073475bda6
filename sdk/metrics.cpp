/*
 * Keeps the analytics events of one engine run and answers the dependency check on worker threads.
 * Every way of logging ends in Record, which counts the name, has Write append a JSON line, and
 * copies the event into a ring of recent ones. That state hangs on g_run, while the settings and
 * the number of running checks are shared by the whole process.
 */
#include "sdk/metrics.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/application.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/run_local.hpp"
#include "sdk/json_lines.hpp"

namespace metrics {

namespace {

constexpr const char* kFileName = "analytics.jsonl";

Settings& Config() {
  static Settings s;
  return s;
}

// Checks in flight. Never destroyed: a worker may still be finishing while the process exits.
struct Checks {
  // Guards running; done is signalled after each decrease.
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
};
Checks& InFlight() {
  static Checks* checks = new Checks;
  return *checks;
}

// Room kept for an event's texts, so recording one allocates nothing.
constexpr std::size_t kNames = 32;       // distinct event names in a run
constexpr std::size_t kParameters = 8;   // of one event
constexpr std::size_t kLineRoom = 1024;  // one event's line

// One launch's events and its file.
struct RunState {
  RunState() : recent(Analytics::kRecentEvents) {
    counts.reserve(kNames);
    line.Reserve(kLineRoom);
    params.Reserve(kLineRoom);
    userId.reserve(64);
  }
  std::string userId;
  std::vector<std::pair<std::string, int>> counts;
  RecentEvents recent;
  engine::JsonWriter line, params;         // the event being written, reused
  std::optional<sdk::JsonLinesFile> file;  // made at the first event, with this run's limit
};
engine::RunLocal<RunState> g_run;

void Write(RunState& s, std::string_view time, std::string_view name, std::span<const Parameter> parameters) {
  // The size limit is taken only here, so Configure has to run before a run's first event for its
  // rotateBytes to apply to that run's file.
  if (!s.file) s.file.emplace(kFileName, Config().rotateBytes);
  s.params.Clear();
  // The parameters are built in their own writer first, because the line below nests them whole
  // under "parameters". A value that is not text must be a double, the variant's only other
  // alternative.
  for (const Parameter& p : parameters) {
    if (const auto* text = std::get_if<std::string>(&p.value)) {
      s.params.Add(p.name, *text);
    } else {
      s.params.Add(p.name, std::get<double>(p.value));
    }
  }
  s.line.Clear();
  s.line.Add("time", time).Add("userId", s.userId).Add("name", name).Add("parameters", s.params);
  s.file->Append(s.line.view());
}

void Record(std::string_view name, std::span<const Parameter> parameters) {
  RunState& s = g_run.get();
  char stamp[sdk::kStampSize];
  // One stamp serves both the file's line and the recent event, so the two agree. The view points
  // into the local buffer, so it must be copied to outlive this call.
  const std::string_view time(stamp, sdk::UtcTimestamp(stamp, sizeof stamp));
  // A linear search keeps counts in the order names were first seen, which Counts() promises, and
  // compares without building a string.
  auto it = std::find_if(s.counts.begin(), s.counts.end(), [&](const auto& c) { return c.first == name; });
  if (it == s.counts.end()) {
    s.counts.emplace_back(std::string(name), 1);
  } else {
    ++it->second;
  }
  Write(s, time, name, parameters);
  // The slot may still hold the event it replaces, so each field must be overwritten. Assigning
  // into the old strings reuses their room, and resize drops surplus parameters of the old event.
  LoggedEvent& e = s.recent.Push();
  e.time.assign(time);
  e.userId.assign(s.userId);
  e.name.assign(name);
  e.parameters.resize(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    e.parameters[i].name.assign(parameters[i].name);
    e.parameters[i].value = parameters[i].value;
  }
}

}  // namespace

// At least one slot is made even for capacity 0, because Push and operator[] take a remainder by
// the slot count.
RecentEvents::RecentEvents(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {
  for (LoggedEvent& e : slots_) {
    e.time.reserve(32);
    e.userId.reserve(64);
    e.name.reserve(32);
    e.parameters.reserve(kParameters);
  }
}

LoggedEvent& RecentEvents::Push() {
  // Until the ring is full head_ stays 0 and slots fill in order: with 4 slots and 2 events this
  // returns slot 2 and count_ becomes 3.
  if (count_ < slots_.size()) return slots_[(head_ + count_++) % slots_.size()];
  // Once full, the oldest slot becomes the newest and only head_ moves. With 256 slots and head_
  // at 255, slot 255 is reused and head_ wraps to 0, so index 255 is again the latest event.
  LoggedEvent& oldest = slots_[head_];
  head_ = (head_ + 1) % slots_.size();
  return oldest;
}

// The settings reader matches its text against these names, so they must agree with the choices
// listed there.
const char* StatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::Missing: return "Missing";
    case DependencyStatus::Disabled: return "Disabled";
    case DependencyStatus::Outdated: return "Outdated";
    case DependencyStatus::Updating: return "Updating";
    default: return "Other";
  }
}

void Configure(Settings settings) { Config() = settings; }
const Settings& settings() { return Config(); }

void CheckAndFixDependenciesAsync(CheckDone done) {
  // Read on the calling thread, so a later Configure does not alter a check already started.
  const DependencyStatus status = Config().dependencyStatus;
  Checks& checks = InFlight();
  {
    std::lock_guard lock(checks.mutex);
    // Counted before the thread exists; otherwise a WaitForChecks called straight afterwards could
    // see zero and return too early.
    ++checks.running;
  }
  std::thread([status, done = std::move(done)]() mutable {
    done(status);
    // The callback and its captures are destroyed before the count drops, so when WaitForChecks
    // returns true no finished check still holds them.
    done = nullptr;
    Checks& c = InFlight();
    {
      std::lock_guard lock(c.mutex);
      --c.running;
    }
    c.done.notify_all();
  }).detach();
}

bool WaitForChecks(double seconds) {
  Checks& checks = InFlight();
  std::unique_lock lock(checks.mutex);
  // The condition is tested before sleeping, so with nothing running this returns true at once. On
  // a timeout the result is the condition's value at that moment.
  return checks.done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return checks.running == 0; });
}

App* App::DefaultInstance() {
  static App app;
  return &app;
}

void Analytics::SetUserId(std::string_view id) { g_run.get().userId.assign(id); }

void Analytics::LogEvent(std::string_view name) { Record(name, {}); }

void Analytics::LogEvent(std::string_view name, std::string_view parameterName, std::string_view value) {
  const Parameter p{std::string(parameterName), std::string(value)};
  Record(name, std::span<const Parameter>(&p, 1));
}

void Analytics::LogEvent(std::string_view name, std::span<const Parameter> parameters) { Record(name, parameters); }

// This is the live list: an event with a new name may move its elements, so keep no iterator or
// element reference across a logging call.
const std::vector<std::pair<std::string, int>>& Analytics::Counts() { return g_run.get().counts; }

int Analytics::Count(std::string_view name) {
  for (const auto& [n, count] : g_run.get().counts) {
    if (n == name) return count;
  }
  return 0;
}

const RecentEvents& Analytics::Recent() { return g_run.get().recent; }

std::filesystem::path Analytics::FilePath() {
  const std::filesystem::path dir = engine::Application::persistentDataPath();
  // An empty folder stays an empty path; joining the name to it would point into the working
  // directory.
  return dir.empty() ? dir : dir / kFileName;
}

bool Analytics::WaitFileWritten(std::chrono::milliseconds timeout) {
  RunState& s = g_run.get();
  // Before the run's first event there is no file and nothing to wait for, which counts as
  // written.
  return !s.file || s.file->WaitWritten(timeout);
}

void WriteEventLine(std::string_view name, std::span<const Parameter> parameters) { Record(name, parameters); }

}  // namespace metrics
