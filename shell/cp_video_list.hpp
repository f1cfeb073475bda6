#pragma once
// The cross-promotion list: the promotion videos of our other games with their store links and
// the weights they are drawn with. A resource of the engine's store ("VideoList", a file in
// assets/), read once and kept.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.hpp"
#include "engine/media/video_clip.hpp"

namespace Quillon {

// One entry of the list.
struct VideoAndUrl {
  std::string name;  // used in log messages
  engine::VideoClipPtr videoClip;
  float weight = 1.0f;  // relative chance of being drawn
  std::string iosUrl;
  std::string androidUrl;

  // The store link of the running platform: iosUrl on iOS, androidUrl elsewhere.
  const std::string& url() const;
};

class CPVideoList : public engine::Resource {
 public:
  static constexpr std::string_view kResourceType = "CPVideoList";
  // Reads {"list": [{"name", "videoClip" (a file in assets/), "weight", "iosUrl", "androidUrl"}]}.
  // A weight must be a number of 0 or more; an absent clip or link is left empty (the button
  // drops such entries).
  static std::shared_ptr<CPVideoList> Read(engine::DataReader& data);

  std::vector<VideoAndUrl> list;

  int count() const { return static_cast<int>(list.size()); }
  // Entry i; an index outside the list is a programming error and stops the program.
  VideoAndUrl& operator[](int i);
};

}  // namespace Quillon
