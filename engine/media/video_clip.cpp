/*
 * Opens a clip by probing its file with a short-lived decoder and keeping just the header facts or
 * the error text.
 */
#include "engine/media/video_clip.hpp"

namespace engine {

std::shared_ptr<VideoClip> VideoClip::Open(std::filesystem::path file) {
  auto clip = std::make_shared<VideoClip>(Key{}, std::move(file));
  VideoDecoder probe;
  if (probe.Open(clip->file_)) {
    clip->info_ = probe.info();
  } else {
    clip->error_ = probe.error();
  }
  return clip;
}

}  // namespace engine
