/*
 * Sends each message to the console, to the log file and to the captures alive at that moment.
 * Info, Warning and Error go through Write, which holds the lock of the one LogState throughout,
 * so the three see lines in the same order. OpenFile, CloseFile and the setters change that state
 * under the same lock. It is not recursive, so code that holds it must not log.
 */
#include "engine/core/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "engine/core/line_file.hpp"

namespace engine {

namespace {
// Lines may come from the preferences writer thread too: one lock keeps them whole.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> console;
  std::unique_ptr<LineFile> file;
  std::chrono::milliseconds fileInterval{1000};
  // Not owned: a Capture enters itself when built and takes itself out when destroyed.
  std::vector<Log::Capture*> captures;
  bool consoleOn = true;
  LogLevel consoleLevel = LogLevel::Info;
  LogState() {
    // The _st sink does no locking of its own and relies on the mutex that Write holds.
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_st>();
    console = std::make_shared<spdlog::logger>("ballgate", sink);
    console->set_pattern("%^[%l]%$ %v");
    console->set_level(spdlog::level::info);
  }
};
LogState& State() {
  // Built at first use, so logging already works while other static objects are being constructed.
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

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

// "[2024-05-01 12:00:00.123] [info] message", built on the stack: logging allocates nothing.
void AppendToFile(LineFile& file, LogLevel level, std::string_view message) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The remainder is the part within the second: 1714564800123 % 1000 = 123.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char line[1024];
  // The bracket stays open here; the next step adds the milliseconds and closes it.
  std::size_t n = std::strftime(line, sizeof line, "[%Y-%m-%d %H:%M:%S", &tm);
  n += static_cast<std::size_t>(std::snprintf(line + n, sizeof line - n, ".%03d] [%s] ", static_cast<int>(millis), LevelName(level)));
  // An info line has a prefix of 33 characters, which leaves 991 for the message.
  const std::size_t room = sizeof line - n;
  if (message.size() <= room) {
    std::copy(message.begin(), message.end(), line + n);
    // Append copies the line before it returns, so a view of the stack buffer is enough. The
    // urgency test relies on LogLevel being declared from least to most severe.
    file.Append(std::string_view(line, n + message.size()), level >= LogLevel::Warning);
  } else {
    std::string whole(line, n);  // a long message: rare, allowed to allocate
    whole.append(message);
    file.Append(whole, level >= LogLevel::Warning);
  }
}
}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // The message is passed as an argument, not as the format, so braces in it are printed as they
  // are.
  if (s.consoleOn && level >= s.consoleLevel) s.console->log(ToSpd(level), "{}", message);
  if (s.file) AppendToFile(*s.file, level, message);
  // Captures get every line, whatever the console's switch and level.
  for (Capture* c : s.captures) c->lines_.push_back({level, std::string(message)});
}

void Log::Info(std::string_view m) { Write(LogLevel::Info, m); }
void Log::Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Log::Error(std::string_view m) { Write(LogLevel::Error, m); }

bool Log::OpenFile(const std::filesystem::path& file) {
  // The old file is finished first, so opening the same path again appends after its last lines.
  CloseFile();
  std::string error;
  std::unique_ptr<LineFile> opened = LineFile::Open(file, {State().fileInterval, 0}, error);
  if (!opened) {
    // Logged without the lock, which Write takes itself. The old file is already closed, so this
    // reaches only the console and the captures.
    Warning("Cannot open the log file " + file.string() + ": " + error);
    return false;
  }
  std::lock_guard lock(State().mutex);
  State().file = std::move(opened);
  return true;
}

void Log::CloseFile() {
  std::unique_ptr<LineFile> closing;
  {
    std::lock_guard lock(State().mutex);
    // The move leaves no file behind, so lines logged from here on skip it.
    closing = std::move(State().file);
  }
  // Its writer finishes what is queued and stops here, outside the lock.
}

void Log::SetFileInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(State().mutex);
  State().fileInterval = interval;
}

bool Log::WaitFileWritten(std::chrono::milliseconds timeout) {
  LogState& s = State();
  // Held during the wait so that the file cannot be closed meanwhile; other threads' log calls
  // wait as well. Without a file the answer is true at once.
  std::lock_guard lock(s.mutex);
  return !s.file || s.file->WaitWritten(timeout);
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
  // Removed by address, since captures need not end in the reverse order of their start.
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
