#pragma once
// The engine log: three levels, to standard error and to the log file of the data folder.
// Messages are exactly the texts the game gives. Tests capture the lines with Log::Capture.
// The file is written by a thread of its own, at least once a second and at once after a
// warning or an error, so a crash loses little and no frame waits on the disk.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string message;
};

class Log {
 public:
  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Adds the log file (appending). Returns false, and logs why, when it cannot be opened.
  static bool OpenFile(const std::filesystem::path& file);
  // Writes what is still queued and closes the file.
  static void CloseFile();
  // How long information lines may wait to be written (default 1 s); for files opened after.
  static void SetFileInterval(std::chrono::milliseconds interval);
  // Waits, asking for nothing, until every line so far is in the file; false after `timeout`.
  static bool WaitFileWritten(std::chrono::milliseconds timeout);
  // Standard error output on or off (tests and the headless runner keep it on).
  static void SetConsole(bool on);
  static void SetConsoleLevel(LogLevel minimum);

  // Records every line written while it exists (nested captures each see every line).
  class Capture {
   public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<LogLine>& lines() const { return lines_; }
    bool Contains(LogLevel level, std::string_view text) const;
    bool Contains(std::string_view text) const;
    std::size_t Count(LogLevel level) const;
    void Clear() { lines_.clear(); }

   private:
    friend class Log;
    std::vector<LogLine> lines_;
  };
};

}  // namespace engine
