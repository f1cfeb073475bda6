#include "engine/media/video_player.hpp"

#include <algorithm>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/media/detail/decode_worker.hpp"

namespace engine {

namespace {
// The next frame's clock runs this far ahead of the last one's: exactly a frame on the virtual
// clock; on the real clock the last frame's length is the best guess.
double FrameAhead() {
  const Engine* e = Engine::Current();
  return e && e->virtualClock() ? Engine::kVirtualFrame : static_cast<double>(Time::unscaledDeltaTime);
}
}  // namespace

VideoPlayer::VideoPlayer() = default;
VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Behaviour(other), clip(other.clip), isLooping(other.isLooping), targetTexture(other.targetTexture) {}
VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::WaitForNextFrame(double maxSeconds) const {
  if (!playing_ || !worker_) return true;
  return worker_->WaitUntilDecoded(time() + FrameAhead(), maxSeconds);
}

int VideoPlayer::framesBuffered() const { return worker_ && playing_ ? worker_->ready() : 0; }

double VideoPlayer::time() const { return playing_ ? Time::unscaledTime - startTime_ : 0.0; }

bool VideoPlayer::EnsureWorker() {
  if (!targetTexture) {
    targetTexture = std::make_shared<Texture>(std::max(clip->width(), 1), std::max(clip->height(), 1), 4);
    targetTexture->name = "video " + clip->file().filename().string();
  }
  if (targetTexture->channels() != 4) {
    Fail("its target texture is not RGBA");
    return false;
  }
  if (!worker_ || worker_->width() != targetTexture->width() || worker_->height() != targetTexture->height()) {
    worker_.reset();  // joins the old thread before the new one starts
    worker_ = std::make_unique<media_detail::DecodeWorker>(targetTexture->width(), targetTexture->height());
  }
  return true;
}

void VideoPlayer::Play() {
  frame_ = -1;
  if (!clip) {
    Stop();
    return;
  }
  if (!clip->ok()) {
    Fail(clip->error());
    return;
  }
  if (!EnsureWorker()) return;
  Clear();
  worker_->Start(clip, isLooping);
  startTime_ = Time::unscaledTime;
  playing_ = true;
}

void VideoPlayer::Stop() {
  if (worker_) worker_->Stop();
  playing_ = false;
  frame_ = -1;
  Clear();
}

void VideoPlayer::Clear() {
  if (!targetTexture) return;
  std::fill(targetTexture->pixels().begin(), targetTexture->pixels().end(), std::uint8_t{0});
  targetTexture->Touch();
}

void VideoPlayer::Fail(const std::string& why) {
  if (clip && !clip->failureLogged_) {
    clip->failureLogged_ = true;
    Log::Error("Cannot play the video " + clip->file().string() + ": " + why);
  }
  // A clip found broken while playing is not tried again: its next plays show nothing at once.
  if (clip && clip->error_.empty()) clip->error_ = why;
  Stop();
}

void VideoPlayer::LateUpdate() {
  if (!playing_ || !worker_ || !targetTexture) return;
  media_detail::DecodeWorker::Shown shown;
  if (worker_->TakeDue(time(), targetTexture->pixels(), shown)) {
    targetTexture->Touch();
    frame_ = shown.index;
    ++framesShown_;
  }
  std::string error;
  switch (worker_->state(error)) {
    case media_detail::DecodeWorker::State::Failed: Fail(error); break;
    case media_detail::DecodeWorker::State::Ended: playing_ = false; break;  // the last frame stays
    default: break;
  }
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnDestroy() { worker_.reset(); }

}  // namespace engine
