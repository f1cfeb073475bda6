#pragma once
// The log file's writer: lines are queued in memory by whoever logs and written to the file by a
// thread of its own, at least once per interval and at once when an urgent line (a warning or an
// error) comes, so a crash or a kill loses at most the last interval of information lines and no
// frame ever waits on the disk.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace engine::detail {

class LogFile {
 public:
  // Appends to `file`; none (with the reason) when it cannot be opened.
  static std::unique_ptr<LogFile> Open(const std::filesystem::path& file, std::chrono::milliseconds interval,
                                       std::string& error);
  ~LogFile();  // writes what is queued, then closes
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // One line, without its end; `urgent` has it written now rather than at the next interval.
  void Append(std::string_view line, bool urgent);
  // Waits, asking for nothing, until every line appended so far is in the file; false when that
  // took longer than `timeout`.
  bool WaitWritten(std::chrono::milliseconds timeout);

 private:
  LogFile(std::FILE* file, std::chrono::milliseconds interval);
  void Run();

  std::FILE* file_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::string queued_, writing_;  // swapped, so both keep their room
  std::uint64_t appended_ = 0, done_ = 0;
  bool urgent_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace engine::detail
