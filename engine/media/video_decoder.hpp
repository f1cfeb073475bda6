#pragma once
// Decodes a video file frame by frame into RGBA pixels, on whichever thread calls it (the video
// player's worker, the tests). Every failure (a missing or truncated file, data that is no video,
// a codec the build cannot decode) is an error text, never an exception or a crash.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

struct VideoInfo {
  int width = 0, height = 0;
  double frameRate = 0;  // frames per second
  double length = 0;     // seconds, 0 when the file does not say
  std::string codec;
};

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;

  // False, with error() set, when the file cannot be opened or holds no decodable video.
  bool Open(const std::filesystem::path& file);
  void Close();
  bool isOpen() const;
  const VideoInfo& info() const { return info_; }
  const std::string& error() const { return error_; }

  enum class Result { Frame, End, Error };
  // The next frame, scaled to width x height, into `rgba` (width * height * 4 bytes, rows
  // bottom-up like the engine's textures); `seconds` is its time from the clip's start. End after
  // the last frame; Error (error() set) when the data is damaged or the file stops before the length
  // its header gives. Allocates nothing of ours.
  Result Next(std::uint8_t* rgba, int width, int height, double& seconds);
  // Back to the first frame. False (error() set) when the file cannot seek.
  bool Rewind();

 private:
  Result Ended();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  VideoInfo info_;
  std::string error_;
};

}  // namespace engine
