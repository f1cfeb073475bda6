#pragma once
// Plays a video clip into a texture that a UI RawImage (or a material) shows.
//
// A worker thread decodes ahead into a small ring of frames; each frame the player only takes the
// newest decoded frame due on its clock (unscaled game time since Play) and swaps its pixels into
// the texture, so a playing video costs the main thread almost nothing and allocates nothing. A
// frame never waits for the decoder: until a due frame is decoded the texture keeps the one
// before (or nothing, right after Play), and the picture catches up as frames arrive. So which
// frames show depends on the decoder thread's pace; nothing of the game depends on them. Tests
// that want the exact picture for the clock wait between frames (WaitForNextFrame).
//
// Play always starts at the clip's first frame. Stop, and hiding the object, take effect at once:
// the texture turns transparent and no frame of that play shows any more. A clip that cannot be
// played (missing, cut short, damaged, a codec this build cannot decode) is logged once, naming
// the file, and shows nothing; the game goes on.
#include <cstdint>
#include <memory>

#include "engine/core/component.hpp"
#include "engine/media/video_clip.hpp"
#include "engine/render/texture.hpp"

namespace engine {

namespace media_detail {
class DecodeWorker;
}

class VideoPlayer : public Behaviour {
 public:
  VideoPlayer();
  VideoPlayer(const VideoPlayer& other);  // settings only: a copy has its own worker
  ~VideoPlayer() override;

  VideoClipPtr clip;
  bool isLooping = true;
  // Where the frames go, scaled to its size. Made at the clip's size by the first Play when unset.
  TexturePtr targetTexture;

  // From the clip's first frame, also when already playing.
  void Play();
  // At once: the texture is cleared and nothing more of this play is shown.
  void Stop();
  bool isPlaying() const { return playing_; }
  // The frame in the texture: its number since Play (counting on across loops), -1 for none.
  std::int64_t frame() const { return frame_; }
  // Seconds since Play on the player's clock.
  double time() const;
  // Frames put into the texture over the player's life.
  std::uint64_t framesShown() const { return framesShown_; }
  // Frames decoded ahead of the clock, waiting in the ring.
  int framesBuffered() const;
  // Between frames, never inside one: blocks until the frame due at the next frame's clock is
  // decoded (or the play is over), at most `maxSeconds`, so that frame shows exactly what the
  // clock says. True when it came in time (or nothing is playing).
  bool WaitForNextFrame(double maxSeconds = 2.0) const;

  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Clear();
  void Fail(const std::string& why);
  bool EnsureWorker();

  bool playing_ = false;
  double startTime_ = 0;
  std::int64_t frame_ = -1;
  std::uint64_t framesShown_ = 0;
  std::unique_ptr<media_detail::DecodeWorker> worker_;
};

}  // namespace engine
