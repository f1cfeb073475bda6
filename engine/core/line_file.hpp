#pragma once
// A file of lines written by a thread of its own: whoever appends only copies the line into a
// queue kept in memory (no allocation once it has its room, never the disk), and the writer
// writes and flushes the queue at least once per interval, at once after an urgent line. So a
// crash or a kill loses at most the last interval of lines that were not urgent, and no frame
// ever waits on the disk. The log file, and the SDK stand-ins' event files (every line urgent),
// are written so.
#include <atomic>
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

namespace engine {

class LineFile {
 public:
  struct Options {
    std::chrono::milliseconds interval{1000};
    // A file that has reached this size is moved aside to "<file>.1" (replacing the last one)
    // before the next line, so it passes the size by one line at most. 0: it grows.
    std::uintmax_t rotateBytes = 0;
  };

  // Appends to `file` (made when missing); none, with the reason, when it cannot be opened.
  static std::unique_ptr<LineFile> Open(const std::filesystem::path& file, Options options, std::string& error);
  // The same, with the file opened (or made) by the writer at the first line: no file appears
  // until something is written, and a file that cannot be opened shows as failed().
  static std::unique_ptr<LineFile> OpenAtFirstLine(const std::filesystem::path& file, Options options);
  ~LineFile();  // writes what is queued, then closes
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // One line, without its end; `urgent` has it written now rather than at the next interval.
  void Append(std::string_view line, bool urgent);
  // Waits, asking for nothing, until every line appended so far is in the file; false when that
  // took longer than `timeout`.
  bool WaitWritten(std::chrono::milliseconds timeout);
  // Opening, a write or a move aside has failed: the disk is full, the folder was taken away...
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  const std::filesystem::path& path() const { return path_; }

 private:
  LineFile(std::FILE* file, std::filesystem::path path, Options options);
  void Measure();
  void Run();
  void Write(std::string_view lines);
  void Rotate();

  std::FILE* file_;
  const std::filesystem::path path_, aside_;
  const Options options_;
  std::uintmax_t size_ = 0;  // the writer's count of the file's bytes
  std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::string queued_, writing_;  // swapped, so both keep their room
  std::uint64_t appended_ = 0, done_ = 0;
  bool urgent_ = false, stop_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

}  // namespace engine
