#pragma once
// Encodes frames into a video file: VP9 in WebM (".webm") or H.264 in MP4 (".mp4"), both from
// Debian's libavcodec. The promotion-clip tool renders with the engine and writes through this.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

struct ClipWriterOptions {
  int width = 256;
  int height = 256;
  int frameRate = 30;
  // Constant quality (lower is better and larger): 0..63 for VP9, 0..51 for H.264.
  int quality = 30;
  // A key frame at least this often (frames); the clip's first frame always is one.
  int keyFrameInterval = 90;
};

class ClipWriter {
 public:
  ClipWriter();
  ~ClipWriter();  // an unfinished file is closed as it stands
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // False, with error() set, when the file cannot be made or the codec is missing.
  bool Open(const std::filesystem::path& file, const ClipWriterOptions& options);
  // One frame of RGBA pixels, width * height * 4 bytes, rows bottom-up (as the renderer reads
  // frames back).
  bool Write(const std::uint8_t* rgba);
  // Flushes the encoder and completes the file.
  bool Finish();
  int framesWritten() const { return frames_; }
  const std::string& error() const { return error_; }

 private:
  bool Drain();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
  int frames_ = 0;
};

}  // namespace engine
