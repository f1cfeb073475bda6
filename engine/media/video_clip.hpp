#pragma once
// A video clip asset: a file (in assets/) whose header is read once when the clip is opened, so
// that playing it later never waits on the disk on the main thread.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/media/video_decoder.hpp"

namespace engine {

class VideoClip {
  struct Key {};

 public:
  VideoClip(Key, std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the header. A clip that cannot be read still exists: ok() is false and a player that is
  // asked to play it logs why, once, and shows nothing.
  static std::shared_ptr<VideoClip> Open(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const VideoInfo& info() const { return info_; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }
  double frameRate() const { return info_.frameRate; }
  double length() const { return info_.length; }

 private:
  friend class VideoPlayer;
  std::filesystem::path file_;
  VideoInfo info_;
  std::string error_;
  bool failureLogged_ = false;  // main thread only
};

using VideoClipPtr = std::shared_ptr<VideoClip>;

}  // namespace engine
