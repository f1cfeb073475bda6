#include "sdk/metrics.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/application.hpp"
#include "engine/core/date_time.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/run_local.hpp"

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
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState() {
    if (file) std::fclose(file);
  }
  std::string userId;
  std::vector<std::pair<std::string, int>> counts;
  std::deque<LoggedEvent> recent;
  std::filesystem::path path;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
  bool opened = false;
  bool warned = false;
};
engine::RunLocal<RunState> g_run;

void Warn(RunState& s, const std::string& what) {
  if (s.warned) return;
  s.warned = true;
  engine::Log::Warning("Analytics: " + what + "; events are counted but not written");
}

bool Open(RunState& s) {
  if (s.opened) return s.file != nullptr;
  s.opened = true;
  const std::filesystem::path dir = engine::Application::persistentDataPath();
  if (dir.empty()) return false;
  s.path = dir / kFileName;
  s.file = std::fopen(s.path.c_str(), "ab");
  if (!s.file) {
    Warn(s, "cannot write " + s.path.string() + " (" + std::strerror(errno) + ")");
    return false;
  }
  std::error_code ec;
  s.size = std::filesystem::file_size(s.path, ec);
  if (ec) s.size = 0;
  return true;
}

void Rotate(RunState& s) {
  std::fclose(s.file);
  s.file = nullptr;
  std::error_code ec;
  std::filesystem::rename(s.path, s.path.string() + ".1", ec);  // replaces the older one
  s.file = std::fopen(s.path.c_str(), "ab");
  s.size = 0;
  if (!s.file) Warn(s, "cannot write " + s.path.string() + " (" + std::strerror(errno) + ")");
}

void Write(RunState& s, const LoggedEvent& e) {
  if (!Open(s)) return;
  engine::JsonWriter params;
  for (const Parameter& p : e.parameters) {
    if (const auto* text = std::get_if<std::string>(&p.value)) {
      params.Add(p.name, *text);
    } else {
      params.Add(p.name, std::get<double>(p.value));
    }
  }
  engine::JsonWriter line;
  line.Add("time", e.time).Add("userId", e.userId).Add("name", e.name).Add("parameters", params);
  const std::string text = line.Compact() + "\n";
  if (s.size > 0 && s.size + text.size() > Config().rotateBytes) Rotate(s);
  if (!s.file) return;
  if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size() || std::fflush(s.file) != 0) {
    Warn(s, "writing " + s.path.string() + " failed (" + std::strerror(errno) + ")");
    return;
  }
  s.size += text.size();
}

void Record(std::string_view name, std::span<const Parameter> parameters) {
  RunState& s = g_run.get();
  LoggedEvent e{engine::DateTime::UtcNow().Iso8601(), s.userId, std::string(name),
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
