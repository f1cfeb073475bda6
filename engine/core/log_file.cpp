/*
 * Queues log lines in memory and has one thread write them to an open file. Append adds to queued_
 * under the lock, and Run swaps that buffer with writing_ and writes it unlocked, after each
 * interval or when woken by an urgent line or the destructor. WaitWritten compares two running
 * counts of lines, appended_ and done_.
 */
#include "engine/core/detail/log_file.hpp"

#include <cerrno>
#include <cstring>

namespace engine::detail {

namespace {
constexpr std::size_t kRoom = 64 * 1024;  // a busy second of lines without growing
}

std::unique_ptr<LogFile> LogFile::Open(const std::filesystem::path& file, std::chrono::milliseconds interval,
                                       std::string& error) {
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(f, interval));
}

LogFile::LogFile(std::FILE* file, std::chrono::milliseconds interval) : file_(file), interval_(interval) {
  queued_.reserve(kRoom);
  writing_.reserve(kRoom);
  thread_ = std::thread([this] { Run(); });
}

LogFile::~LogFile() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Closed only after the join, as the thread uses the file until it ends.
  std::fclose(file_);
}

void LogFile::Append(std::string_view line, bool urgent) {
  {
    std::lock_guard lock(mutex_);
    queued_.append(line);
    queued_.push_back('\n');
    ++appended_;
    urgent_ = urgent_ || urgent;
  }
  if (urgent) wake_.notify_one();
}

bool LogFile::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = appended_;
  return written_.wait_for(lock, timeout, [&] { return done_ >= target; });
}

void LogFile::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, interval_, [&] { return stop_ || urgent_; });
    // Cleared before the write, so an urgent line arriving during it sets the flag again and the
    // next wait ends at once.
    urgent_ = false;
    const bool last = stop_;
    if (!queued_.empty()) {
      writing_.swap(queued_);
      const std::uint64_t upTo = appended_;
      // The disk is written without the lock: loggers only ever wait for a swap.
      lock.unlock();
      std::fwrite(writing_.data(), 1, writing_.size(), file_);
      std::fflush(file_);
      writing_.clear();
      lock.lock();
      done_ = upTo;
      written_.notify_all();
    }
    if (last && queued_.empty()) return;
  }
}

}  // namespace engine::detail
