/*
 * Decodes video on a background thread into a small ring of pixel buffers that the main thread
 * empties by time. Start and Stop bump a session number under the mutex; Run compares it with its
 * own copy before and after each slow step and discards work for a session that has passed.
 * TakeDue swaps out the newest due frame and frees slots, which wakes the worker when the ring was
 * full. Opening and decoding happen outside the lock, so callers do not wait for them.
 */
#include "engine/media/detail/decode_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "engine/core/alloc_counter.hpp"
#include "engine/media/video_clip.hpp"
#include "engine/media/video_decoder.hpp"

namespace engine::media_detail {

DecodeWorker::DecodeWorker(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  const auto bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
  for (int i = 0; i < kSlots; ++i) {
    pixels_[static_cast<std::size_t>(i)].assign(bytes, 0);
    free_[static_cast<std::size_t>(i)] = i;
  }
  freeCount_ = kSlots;
  // Started last, once the buffers and the free list are filled, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

DecodeWorker::~DecodeWorker() {
  {
    // Changing quit_ under the lock means the worker cannot miss it between testing its condition
    // and going to sleep. The join still waits for a decode in progress.
    std::lock_guard lock(mutex_);
    quit_ = true;
    ++session_;
  }
  workCv_.notify_all();
  thread_.join();
}

// The caller holds mutex_. The wake-up matters when the worker sleeps because all slots were
// taken.
void DecodeWorker::FreeSlot(int slot) {
  free_[static_cast<std::size_t>(freeCount_++)] = slot;
  workCv_.notify_one();
}

void DecodeWorker::Start(std::shared_ptr<const VideoClip> clip, bool loop) {
  {
    std::lock_guard lock(mutex_);
    ++session_;
    clip_ = std::move(clip);
    loop_ = loop;
    play_ = true;
    state_ = State::Playing;  // until the worker says otherwise, frames are on their way
    error_.clear();
    // Empties the ring of the old session. A slot being decoded into is not in the ring; Run
    // returns it when it sees the new session number.
    for (; readyCount_ > 0; --readyCount_, readyHead_ = (readyHead_ + 1) % kSlots) FreeSlot(ready_[readyHead_].slot);
  }
  workCv_.notify_one();
}

void DecodeWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    ++session_;
    play_ = false;
    state_ = State::Idle;
    for (; readyCount_ > 0; --readyCount_, readyHead_ = (readyHead_ + 1) % kSlots) FreeSlot(ready_[readyHead_].slot);
  }
  workCv_.notify_one();
}

int DecodeWorker::ready() const {
  std::lock_guard lock(mutex_);
  return readyCount_;
}

DecodeWorker::State DecodeWorker::state(std::string& error) const {
  std::lock_guard lock(mutex_);
  if (state_ == State::Failed) error = error_;
  // An ended play is over only once its last frames have been taken.
  return state_ == State::Ended && readyCount_ > 0 ? State::Playing : state_;
}

bool DecodeWorker::DueKnown(double seconds) const {
  if (state_ != State::Playing || readyCount_ == kSlots) return true;  // nothing more comes before a take
  // Frames are queued in time order, so the last one decides. For 0.05 s, a ring ending at 0.067
  // settles the matter, while one ending at 0.033 does not: a nearer frame may still come.
  return readyCount_ > 0 && ready_[(readyHead_ + readyCount_ - 1) % kSlots].seconds > seconds + 1e-6;
}

bool DecodeWorker::WaitUntilDecoded(double seconds, double maxWait) const {
  std::unique_lock lock(mutex_);
  return readyCv_.wait_for(lock, std::chrono::duration<double>(maxWait), [&] { return DueKnown(seconds); });
}

bool DecodeWorker::TakeDue(double seconds, std::vector<std::uint8_t>& pixels, Shown& shown) {
  std::lock_guard lock(mutex_);
  int taken = -1;
  while (readyCount_ > 0 && ready_[readyHead_].seconds <= seconds + 1e-6) {
    if (taken >= 0) FreeSlot(taken);  // a newer frame is due: the older one is dropped
    const Ready& r = ready_[readyHead_];
    taken = r.slot;
    shown = {r.index, r.seconds};
    readyHead_ = (readyHead_ + 1) % kSlots;
    --readyCount_;
  }
  if (taken < 0) return false;
  auto& slot = pixels_[static_cast<std::size_t>(taken)];
  // Swapping avoids copying a whole picture under the lock; the caller's old buffer becomes the
  // slot's storage.
  if (pixels.size() == slot.size()) pixels.swap(slot);
  FreeSlot(taken);
  return true;
}

// The worker's loop. It holds the lock except while opening, rewinding or decoding, and handles a
// session change before it decodes anything.
void DecodeWorker::Run() {
  pthread_setname_np(pthread_self(), "video-decode");
  StopCountingThisThread();  // its work runs beside the frames, at its own pace
  VideoDecoder decoder;
  std::shared_ptr<const VideoClip> opened;  // the clip the decoder holds open
  std::uint64_t running = 0;                // the session being decoded
  bool active = false, loop = false;
  double offset = 0, passEnd = 0, frameTime = 1.0 / 30.0;
  std::int64_t index = 0, passFrames = 0;

  std::unique_lock lock(mutex_);
  for (;;) {
    workCv_.wait(lock, [&] { return quit_ || session_ != running || (active && freeCount_ > 0); });
    if (quit_) break;

    if (session_ != running) {  // a new play, or a stop
      running = session_;
      active = play_;
      // The decoder and `opened` are kept through a stop, so playing the same clip again can
      // rewind.
      if (!active) continue;
      std::shared_ptr<const VideoClip> clip = clip_;
      loop = loop_;
      lock.unlock();
      // The same clip again only goes back to its start: no file is opened on a replay.
      const bool ok = clip && (clip == opened && decoder.isOpen() ? decoder.Rewind() : decoder.Open(clip->file()));
      opened = ok ? clip : nullptr;
      lock.lock();
      // `opened` already matches the decoder here, so the next session can still reuse it.
      if (session_ != running) continue;  // replaced while opening
      if (!ok) {
        state_ = State::Failed;
        error_ = clip ? decoder.error() : "no clip";
        active = false;
        readyCv_.notify_all();
        continue;
      }
      frameTime = decoder.info().frameRate > 0 ? 1.0 / decoder.info().frameRate : 1.0 / 30.0;
      offset = passEnd = 0;
      index = passFrames = 0;
      continue;
    }

    // Off the free list and not yet in the ring, the slot belongs to this thread alone while
    // unlocked.
    const int slot = free_[static_cast<std::size_t>(--freeCount_)];
    std::uint8_t* dst = pixels_[static_cast<std::size_t>(slot)].data();
    lock.unlock();
    double t = 0;
    VideoDecoder::Result r = decoder.Next(dst, width_, height_, t);
    // A pass without a single frame ends the play, so an empty clip does not loop.
    if (r == VideoDecoder::Result::End && loop && passFrames > 0) {
      // Three frames at 30 per second end at 0.1, so the second pass puts its first frame at 0.1
      // and its next at 0.133.
      offset = passEnd;
      passFrames = 0;
      r = decoder.Rewind() ? decoder.Next(dst, width_, height_, t) : VideoDecoder::Result::Error;
    }
    lock.lock();
    if (session_ != running) {  // stopped or replaced meanwhile: nobody sees this frame
      // Put back without FreeSlot's notification: the only thread that waits for free slots is
      // this one.
      free_[static_cast<std::size_t>(freeCount_++)] = slot;
      continue;
    }
    switch (r) {
      case VideoDecoder::Result::Frame: {
        const double at = offset + std::max(t, 0.0);
        // The tail wraps round: head 3 with 2 ready writes entry 5 % 4 = 1. It cannot overrun, as
        // there are no more slots than entries.
        ready_[static_cast<std::size_t>((readyHead_ + readyCount_) % kSlots)] = {slot, at, index++};
        ++readyCount_;
        ++passFrames;
        // The last frame needs its own duration too, or the next pass would start on top of it.
        passEnd = std::max(passEnd, at + frameTime);
        break;
      }
      case VideoDecoder::Result::End:
        free_[static_cast<std::size_t>(freeCount_++)] = slot;
        state_ = State::Ended;
        active = false;
        break;
      case VideoDecoder::Result::Error:
        free_[static_cast<std::size_t>(freeCount_++)] = slot;
        state_ = State::Failed;
        error_ = decoder.error();
        active = false;
        break;
    }
    // Any of the three results can settle a WaitUntilDecoded, so it is woken each time.
    readyCv_.notify_all();
  }
}

}  // namespace engine::media_detail
