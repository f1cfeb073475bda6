#pragma once
// The video player's decoding thread and its ring of frames.
//
// Every slot of the ring belongs to exactly one side at a time: free (nobody writes it), the
// worker's while it decodes into it (outside the lock), or ready (the main thread may take it).
// Slots change hands only under the mutex, so the pixels need no further guarding. Each play is a
// session with its own number; a frame decoded for a session that has since been stopped or
// replaced goes back to the free slots unseen, which is what makes Stop take effect at once.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class VideoClip;
}

namespace engine::media_detail {

class DecodeWorker {
 public:
  static constexpr int kSlots = 4;

  // Frames are scaled to width x height (the player's texture).
  DecodeWorker(int width, int height);
  ~DecodeWorker();  // stops the session and joins the thread
  DecodeWorker(const DecodeWorker&) = delete;
  DecodeWorker& operator=(const DecodeWorker&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // A new session from the first frame of `clip` (the previous one ends at once).
  void Start(std::shared_ptr<const VideoClip> clip, bool loop);
  void Stop();

  struct Shown {
    std::int64_t index = -1;  // frame number in the session, counting on across loops
    double seconds = 0;       // its time in the session
  };
  // Takes the newest frame decoded and due at `seconds` of the session into `pixels` (swapped with
  // the slot's, which must be as large) and frees the older due ones. Never waits: a frame not yet
  // decoded is not due. False when no new frame was due.
  bool TakeDue(double seconds, std::vector<std::uint8_t>& pixels, Shown& shown);
  // Blocks until the frame due at `seconds` is known (a later frame is decoded, the ring is full or
  // the session is over), at most `maxWait` seconds; true when it is. Only ever called between
  // frames (tests and tools that want exact pictures on the virtual clock).
  bool WaitUntilDecoded(double seconds, double maxWait) const;

  // Frames decoded ahead and waiting in the ring.
  int ready() const;

  enum class State { Idle, Playing, Ended, Failed };
  // The session's state; `error` is set when it failed.
  State state(std::string& error) const;

 private:
  struct Ready {
    int slot;
    double seconds;
    std::int64_t index;
  };
  void Run();
  bool DueKnown(double seconds) const;  // under the lock
  void FreeSlot(int slot);

  const int width_, height_;
  mutable std::mutex mutex_;
  std::condition_variable workCv_;   // the worker waits for a free slot or a command
  mutable std::condition_variable readyCv_;  // a wait between frames, for a frame
  std::array<std::vector<std::uint8_t>, kSlots> pixels_;
  std::array<int, kSlots> free_{};
  int freeCount_ = 0;
  std::array<Ready, kSlots> ready_{};
  int readyHead_ = 0, readyCount_ = 0;

  std::uint64_t session_ = 0;  // bumped by every Start and Stop
  std::shared_ptr<const VideoClip> clip_;
  bool loop_ = false;
  bool play_ = false;
  State state_ = State::Idle;
  std::string error_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace engine::media_detail
