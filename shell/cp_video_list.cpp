/*
 * Reads the promotion entries from the resource's data and hands them out by checked index.
 * Entries keep the file's order and incomplete ones stay in, as CPButton drops and sorts them
 * later.
 */
#include "shell/cp_video_list.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/core/application.hpp"

namespace Quillon {

const std::string& VideoAndUrl::url() const {
  return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer ? iosUrl : androidUrl;
}

std::shared_ptr<CPVideoList> CPVideoList::Read(engine::DataReader& data) {
  auto out = std::make_shared<CPVideoList>();
  data.ForEach("list", [&](engine::DataReader& e) {
    VideoAndUrl entry;
    entry.name = e.String("name");
    if (const std::filesystem::path clip = e.File("videoClip"); !clip.empty()) entry.videoClip = engine::VideoClip::Open(clip);
    entry.weight = e.Float("weight", 1.0f);
    // The draw in CPButton subtracts weights one by one from a number between 0 and their sum,
    // which works only without negative ones.
    if (entry.weight < 0.f) e.Fail("weight", "must not be negative");
    entry.iosUrl = e.String("iosUrl");
    entry.androidUrl = e.String("androidUrl");
    out->list.push_back(std::move(entry));
  });
  if (!data.Has("list")) data.Fail("list", "missing");
  return out;
}

VideoAndUrl& CPVideoList::operator[](int i) {
  if (i < 0 || i >= count()) {
    std::fprintf(stderr, "fatal: CPVideoList index %d outside its %d entries\n", i, count());
    // abort() need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
  }
  return list[static_cast<std::size_t>(i)];
}

}  // namespace Quillon
