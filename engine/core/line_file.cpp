/*
 * Passes lines from the threads that append them to one writer thread through two buffers. Append
 * fills queued_ under the lock; Run swaps it with writing_, lets go of the lock and hands the text
 * to Write, which opens the file if needed, rotates it by size and flushes. Once the thread runs,
 * file_ and size_ belong to it alone until the destructor has joined it, so they are used without
 * the lock.
 */
#include "engine/core/line_file.hpp"

#include <cerrno>
#include <cstring>

#include "engine/core/alloc_counter.hpp"

namespace engine {

namespace {
constexpr std::size_t kRoom = 64 * 1024;  // a busy second of lines without growing
}

std::unique_ptr<LineFile> LineFile::Open(const std::filesystem::path& file, Options options, std::string& error) {
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LineFile>(new LineFile(f, file, options));
}

std::unique_ptr<LineFile> LineFile::OpenAtFirstLine(const std::filesystem::path& file, Options options) {
  return std::unique_ptr<LineFile>(new LineFile(nullptr, file, options));
}

LineFile::LineFile(std::FILE* file, std::filesystem::path path, Options options)
    : file_(file), path_(std::move(path)), aside_(std::filesystem::path(path_).concat(".1")), options_(options) {
  if (file_) Measure();
  queued_.reserve(kRoom);
  writing_.reserve(kRoom);
  // Started last, because Run uses the buffers, the file and its size from then on.
  thread_ = std::thread([this] { Run(); });
}

LineFile::~LineFile() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (file_) std::fclose(file_);
}

void LineFile::Append(std::string_view line, bool urgent) {
  {
    std::lock_guard lock(mutex_);
    queued_.append(line);
    queued_.push_back('\n');
    ++appended_;
    urgent_ = urgent_ || urgent;
  }
  if (urgent) wake_.notify_one();
}

bool LineFile::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Fixed on entry, so lines that others append during the wait do not prolong it.
  const std::uint64_t target = appended_;
  return written_.wait_for(lock, timeout, [&] { return done_ >= target; });
}

void LineFile::Measure() {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : size;
}

void LineFile::Rotate() {
  std::fclose(file_);
  std::error_code ec;
  std::filesystem::rename(path_, aside_, ec);
  file_ = std::fopen(path_.c_str(), "ab");
  size_ = 0;
  if (ec || !file_) failed_ = true;
}

void LineFile::Write(std::string_view lines) {
  // Only a file not opened yet gets here; after a failure no further opening is tried.
  if (!file_ && !failed()) {
    file_ = std::fopen(path_.c_str(), "ab");
    if (file_) Measure();
  }
  if (options_.rotateBytes == 0) {
    if (file_ && std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size()) failed_ = true;
    size_ += lines.size();
  } else {
    // Line by line: the size is looked at before each one.
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
      lines.remove_prefix(line.size());
      // With a limit of 100 and 90 bytes in the file, a line of 20 still goes in; the next one
      // finds 110 and rotates first.
      if (file_ && size_ >= options_.rotateBytes) {
        std::fflush(file_);
        Rotate();
      }
      if (file_ && std::fwrite(line.data(), 1, line.size(), file_) != line.size()) failed_ = true;
      size_ += line.size();
    }
  }
  if (!file_ || std::fflush(file_) != 0) failed_ = true;
}

void LineFile::Run() {
  StopCountingThisThread();  // its work runs beside the frames
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, options_.interval, [&] { return stop_ || urgent_; });
    urgent_ = false;
    const bool last = stop_;
    if (!queued_.empty()) {
      writing_.swap(queued_);
      // Taken under the same lock as the swap, so it counts exactly the lines now in writing_ and
      // those before them.
      const std::uint64_t upTo = appended_;
      // The disk is written without the lock: those who append only ever wait for a swap.
      lock.unlock();
      Write(writing_);
      writing_.clear();
      lock.lock();
      done_ = upTo;
      written_.notify_all();
    }
    // Lines may have been queued during the write; stop_ is still set, so the next wait returns at
    // once and they are written too.
    if (last && queued_.empty()) return;
  }
}

}  // namespace engine
