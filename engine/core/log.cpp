#include "engine/core/log.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace engine {

namespace {
// Lines may come from the preferences writer thread too: one lock keeps them whole.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  std::vector<Log::Capture*> captures;
  bool consoleOn = true;
  LogLevel consoleLevel = LogLevel::Info;
  LogState() {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>();
    console = std::make_shared<spdlog::logger>("ballgate", sink);
    console->set_pattern("%^[%l]%$ %v");
    console->set_level(spdlog::level::info);
  }
};
LogState& State() {
  static LogState s;
  return s;
}
spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.consoleOn && level >= s.consoleLevel) s.console->log(ToSpd(level), "{}", message);
  if (s.file) s.file->log(ToSpd(level), "{}", message);  // flushed at warnings and errors
  for (Capture* c : s.captures) c->lines_.push_back({level, std::string(message)});
}

void Log::Info(std::string_view m) { Write(LogLevel::Info, m); }
void Log::Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Log::Error(std::string_view m) { Write(LogLevel::Error, m); }

bool Log::OpenFile(const std::filesystem::path& file) {
  CloseFile();
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(file.string(), false);
    auto logger = std::make_shared<spdlog::logger>("ballgate-file", sink);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
    std::lock_guard lock(State().mutex);
    State().file = logger;
    return true;
  } catch (const std::exception& e) {
    Warning("Cannot open the log file " + file.string() + ": " + e.what());
    return false;
  }
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    s.file->flush();
    s.file.reset();
  }
}

void Log::SetConsole(bool on) {
  std::lock_guard lock(State().mutex);
  State().consoleOn = on;
}
void Log::SetConsoleLevel(LogLevel minimum) {
  std::lock_guard lock(State().mutex);
  State().consoleLevel = minimum;
}

Log::Capture::Capture() {
  std::lock_guard lock(State().mutex);
  State().captures.push_back(this);
}
Log::Capture::~Capture() {
  std::lock_guard lock(State().mutex);
  auto& v = State().captures;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool Log::Capture::Contains(LogLevel level, std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
    return l.level == level && l.message.find(text) != std::string::npos;
  });
}
bool Log::Capture::Contains(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.message.find(text) != std::string::npos; });
}
std::size_t Log::Capture::Count(LogLevel level) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.level == level; }));
}

}  // namespace engine
