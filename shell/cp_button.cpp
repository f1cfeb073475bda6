#include "shell/cp_button.hpp"

#include <algorithm>

#include "engine/core/application.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/button.hpp"

namespace Quillon {

using namespace engine;

void CPButton::Awake() {
  if (!_videoList) _videoList = Resources::Load<CPVideoList>("VideoList");
  if (!_vp) _vp = GetComponent<VideoPlayer>();

  if (_videoList) {
    std::vector<VideoAndUrl>& list = _videoList->list;
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i].androidUrl.empty() || !list[i].videoClip) {
        Log::Warning("Removing " + list[i].name + " because it does not contain store url or video");
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Heaviest first. A strict order: a comparison that calls entries less than 1 apart equal one
    // way round and not the other is no ordering a sort may be given.
    std::stable_sort(list.begin(), list.end(), [](const VideoAndUrl& a, const VideoAndUrl& b) { return a.weight > b.weight; });
  }
  if (!_videoList || _videoList->list.empty()) {
    Log::Error("No CP video and url found!");
    Destroy(gameObject());
    return;
  }
  if (auto* button = gameObject().GetComponentInChildren<Button>()) button->onClick.AddListener(this, &CPButton::linkToStore);
}

void CPButton::OnEnable() { shuffleVideo(); }

void CPButton::OnDisable() { stopPlayback(); }

void CPButton::OnApplicationFocus(bool focusStatus) {
  if (focusStatus) {
    shuffleVideo();
  } else {
    stopPlayback();
  }
}

void CPButton::shuffleVideo() {
  // A button that found no entry is on its way out: nothing to draw or play.
  if (!_videoList || _videoList->list.empty()) return;
  const std::vector<VideoAndUrl>& list = _videoList->list;
  float total = 0.f;
  for (const VideoAndUrl& e : list) total += e.weight;
  float r = Random::Range(0.f, total);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (r < list[i].weight) {
      _mediaIndex = static_cast<int>(i);
      break;
    }
    r -= list[i].weight;
  }
  if (_mediaIndex < 0 || _mediaIndex >= _videoList->count()) return;
  if (VideoPlayer* vp = _vp.get()) {
    vp->clip = (*_videoList)[_mediaIndex].videoClip;
    vp->Play();
  }
}

void CPButton::linkToStore() {
  if (!_videoList || _mediaIndex < 0 || _mediaIndex >= _videoList->count()) return;
  Application::OpenURL((*_videoList)[_mediaIndex].androidUrl);
}

void CPButton::stopPlayback() {
  if (VideoPlayer* vp = _vp.get()) vp->Stop();
}

}  // namespace Quillon
