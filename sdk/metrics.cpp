#include "sdk/metrics.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/application.hpp"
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
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
};
Checks& InFlight() {
  static Checks* checks = new Checks;
  return *checks;
}

// One launch's events and its file.
struct RunState {
  std::string userId;
  std::vector<std::pair<std::string, int>> counts;
  std::deque<LoggedEvent> recent;
  std::optional<sdk::JsonLinesFile> file;  // made at the first event, with this run's limit
};
engine::RunLocal<RunState> g_run;

void Write(RunState& s, const LoggedEvent& e) {
  if (!s.file) s.file.emplace(kFileName, Config().rotateBytes);
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const Parameter& p : e.parameters) {
    if (const auto* text = std::get_if<std::string>(&p.value)) {
      params[p.name] = *text;
    } else {
      params[p.name] = std::get<double>(p.value);
    }
  }
  s.file->Append({{"time", e.time}, {"userId", e.userId}, {"name", e.name}, {"parameters", std::move(params)}});
}

void Record(std::string_view name, std::span<const Parameter> parameters) {
  RunState& s = g_run.get();
  LoggedEvent e{sdk::UtcTimestamp(), s.userId, std::string(name),
                std::vector<Parameter>(parameters.begin(), parameters.end())};
  auto it = std::find_if(s.counts.begin(), s.counts.end(), [&](const auto& c) { return c.first == name; });
  if (it == s.counts.end()) {
    s.counts.emplace_back(std::string(name), 1);
  } else {
    ++it->second;
  }
  Write(s, e);
  s.recent.push_back(std::move(e));
  if (s.recent.size() > Analytics::kRecentEvents) s.recent.pop_front();
}

}  // namespace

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
  const DependencyStatus status = Config().dependencyStatus;
  Checks& checks = InFlight();
  {
    std::lock_guard lock(checks.mutex);
    ++checks.running;
  }
  std::thread([status, done = std::move(done)]() mutable {
    done(status);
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
  return checks.done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return checks.running == 0; });
}

App* App::DefaultInstance() {
  static App app;
  return &app;
}

void Analytics::SetUserId(std::string_view id) { g_run.get().userId = std::string(id); }

void Analytics::LogEvent(std::string_view name) { Record(name, {}); }

void Analytics::LogEvent(std::string_view name, std::string_view parameterName, std::string_view value) {
  const Parameter p{std::string(parameterName), std::string(value)};
  Record(name, std::span<const Parameter>(&p, 1));
}

void Analytics::LogEvent(std::string_view name, std::span<const Parameter> parameters) { Record(name, parameters); }

const std::vector<std::pair<std::string, int>>& Analytics::Counts() { return g_run.get().counts; }

int Analytics::Count(std::string_view name) {
  for (const auto& [n, count] : g_run.get().counts) {
    if (n == name) return count;
  }
  return 0;
}

const std::deque<LoggedEvent>& Analytics::Recent() { return g_run.get().recent; }

std::filesystem::path Analytics::FilePath() {
  const std::filesystem::path dir = engine::Application::persistentDataPath();
  return dir.empty() ? dir : dir / kFileName;
}

void WriteEventLine(std::string_view name, std::span<const Parameter> parameters) { Record(name, parameters); }

}  // namespace metrics
