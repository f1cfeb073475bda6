// The video module on real clips: the committed promotion clips decoded, the player on the
// virtual clock (due frame, loop, stop, a fresh play), broken clips logged once and harmless, and
// the clip writer's files read back.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/engine.hpp"
#include "engine/core/resources.hpp"
#include "engine/media/clip_writer.hpp"
#include "engine/media/video_decoder.hpp"
#include "engine/media/video_player.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/video_frames.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256;
// 256 * 256 * 4 = 262144 bytes for one RGBA frame. The first factor is a size_t, so the whole
// product is computed in that type.
constexpr std::size_t kBytes = std::size_t{kSize} * kSize * 4;

fs::path Clip(const char* name) { return ResourceStore::DefaultRoot() / "promo" / name; }

// Every frame of a clip and its time, decoded in one go.
struct Decoded {
  // Index k in frames and in times is the same picture; times are in seconds from the clip's
  // start.
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<double> times;
};
// Reads until the decoder returns anything but Frame, so an error in mid-clip ends the list early
// just as the end does. Callers therefore check the frame count before they rely on the result.
Decoded DecodeAll(const fs::path& file) {
  VideoDecoder d;
  EXPECT_TRUE(d.Open(file)) << d.error();
  Decoded out;
  std::vector<std::uint8_t> px(kBytes);
  double t = 0;
  while (d.Next(px.data(), kSize, kSize, t) == VideoDecoder::Result::Frame) {
    // Copies the buffer, which the next call to Next overwrites.
    out.frames.push_back(px);
    out.times.push_back(t);
  }
  return out;
}

// Requires all four channels to be zero, not just alpha. An opaque black picture has alpha 255 and
// so does not pass as transparent.
bool Transparent(const Texture& t) {
  return std::all_of(t.pixels().begin(), t.pixels().end(), [](std::uint8_t v) { return v == 0; });
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject& go = CreateGameObject("video");
    player = &go.AddComponent<VideoPlayer>();
    // The same size as the clips, so the texture's bytes can be compared directly with the frames
    // from DecodeAll.
    player->targetTexture = std::make_shared<Texture>(kSize, kSize, 4);
  }
  // Refers to the texture's live pixels, so what it shows changes as the player steps; copy it to
  // keep a picture.
  const std::vector<std::uint8_t>& Shown() const { return player->targetTexture->pixels(); }

  Engine engine;
  VideoPlayer* player = nullptr;
};

}  // namespace

TEST(VideoDecoderTest, CommittedClipsAreThreeSecondLoopsAtThirtyFramesASecond) {
  for (const char* name : {"harbor_hop.webm", "block_tower.webm", "star_drift.webm"}) {
    VideoDecoder d;
    ASSERT_TRUE(d.Open(Clip(name))) << name << ": " << d.error();
    EXPECT_EQ(d.info().width, kSize);
    EXPECT_EQ(d.info().height, kSize);
    EXPECT_DOUBLE_EQ(d.info().frameRate, 30.0);
    EXPECT_NEAR(d.info().length, 3.0, 1e-3);
    std::vector<std::uint8_t> px(kBytes);
    double t = 0;
    int frames = 0;
    while (d.Next(px.data(), kSize, kSize, t) == VideoDecoder::Result::Frame) {
      // frames is still the index of this picture here, counted from 0: the one with index 45 is
      // due at 1.5 s.
      EXPECT_NEAR(t, frames / 30.0, 1e-3) << name;
      ++frames;
    }
    // The loop also stops on a decoding error, so the count is what proves that the clip was read
    // to its end.
    EXPECT_EQ(frames, 90) << name << ": " << d.error();
    ASSERT_TRUE(d.Rewind());
    ASSERT_EQ(d.Next(px.data(), kSize, kSize, t), VideoDecoder::Result::Frame);
    EXPECT_EQ(t, 0.0) << "rewound to the first frame";
  }
}

TEST_F(PlayerTest, ShowsTheFrameDueOnTheClockLoopsAndStopsAtOnce) {
  // The reference is decoded separately, so the player is checked against pictures and times it
  // had no part in making.
  const Decoded clip = DecodeAll(Clip("star_drift.webm"));
  ASSERT_EQ(clip.frames.size(), 90u);
  // The frame due at t: the last one whose time has come, the clip running on from its end.
  const double loop = clip.times.back() + 1.0 / 30.0;
  // k counts on across loops: k / 90 is the number of full passes and k % 90 the picture within
  // the clip. At t = 3.05 with a loop of 3 s, k = 91 is due at 3.033 and k = 92 only at 3.067, so
  // the answer is 91. The 1e-6 keeps rounding from delaying a frame due exactly at t.
  auto dueAt = [&](double t) {
    std::int64_t due = -1;
    // 300 frames cover 10 s, well beyond the 200 / 60 = 3.3 s that the loop below plays.
    for (std::int64_t k = 0; k < 300; ++k) {
      if (static_cast<double>(k / 90) * loop + clip.times[static_cast<std::size_t>(k % 90)] <= t + 1e-6) due = k;
    }
    return due;
  };
  player->clip = VideoClip::Open(Clip("star_drift.webm"));
  player->Play();
  EXPECT_TRUE(Transparent(*player->targetTexture)) << "nothing shows before the first frame";

  // The game clock advances 1/60 s a frame, the clip 1/30 s.
  for (int f = 0; f < 200; ++f) {
    StepDecoded(engine, *player);
    // Taken from the player's own clock, not from f, so the check holds whatever time the play's
    // first step starts at.
    const std::int64_t due = dueAt(player->time());
    ASSERT_EQ(player->frame(), due) << "game frame " << f;
    // The player's frame number does not wrap at the loop, so it is reduced to a picture here: 95
    // shows picture 5.
    ASSERT_EQ(Shown(), clip.frames[static_cast<std::size_t>(due % 90)]) << "game frame " << f << ": the picture";
  }
  EXPECT_GT(player->frame(), 90) << "looped past the clip's end";
  EXPECT_TRUE(player->isPlaying());

  player->Stop();
  // No engine step lies between Stop and this check, so Stop itself has to clear the texture.
  EXPECT_TRUE(Transparent(*player->targetTexture)) << "stopped at once";
  EXPECT_EQ(player->frame(), -1);
  // Gives a frame that was already being decoded when the play stopped the chance to arrive; it
  // must be dropped.
  engine.Step(3);
  EXPECT_TRUE(Transparent(*player->targetTexture)) << "no late frame of the stopped play";

  player->Play();
  StepDecoded(engine, *player);
  EXPECT_EQ(player->frame(), 0) << "a fresh play starts at the beginning";
  EXPECT_EQ(Shown(), clip.frames[0]);
}

TEST_F(PlayerTest, HidingStopsAndANonLoopingPlayHoldsItsLastFrame) {
  player->clip = VideoClip::Open(Clip("harbor_hop.webm"));
  player->Play();
  StepDecoded(engine, *player, 10);
  EXPECT_GT(player->frame(), 0);
  player->gameObject().SetActive(false);
  // Again without a step in between: deactivating the object stops the play directly.
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(Transparent(*player->targetTexture)) << "hidden: stopped at once";

  player->gameObject().SetActive(true);
  player->isLooping = false;
  player->Play();
  // 200 game frames are 3.3 s, enough to run past the end of a 3 s clip.
  StepDecoded(engine, *player, 200);
  EXPECT_FALSE(player->isPlaying()) << "a play without loop ends";
  EXPECT_EQ(player->frame(), 89) << "and keeps its last frame";
  EXPECT_FALSE(Transparent(*player->targetTexture));
}

TEST_F(PlayerTest, BrokenClipsAreLoggedOnceByNameAndShowNothing) {
  TempDir dir;
  const fs::path good = Clip("star_drift.webm");
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
  // closed before its path is returned.
  auto write = [&](const char* name, const std::string& content) {
    std::ofstream(dir.path() / name, std::ios::binary) << content;
    return dir.path() / name;
  };
  std::string damaged = bytes;
  // Overwrites up to 4000 bytes from the middle on and leaves the beginning intact, so the file
  // still starts like a real clip. The second bound keeps a short file from being overrun.
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 4000 && i < damaged.size(); ++i) damaged[i] = 'x';
  const fs::path cases[] = {
      dir.path() / "missing.webm",
      write("empty.webm", ""),
      write("text.webm", "this is not a video\n"),
      write("header_only.webm", bytes.substr(0, 300)),
      write("cut_short.webm", bytes.substr(0, bytes.size() / 2)),
      write("damaged.webm", damaged),
  };
  for (const fs::path& file : cases) {
    // A new capture for each file, so the count below covers this clip alone.
    Log::Capture cap;
    player->clip = VideoClip::Open(file);
    for (int round = 0; round < 3; ++round) {  // played again and again, as the start screen does
      player->Play();
      // 150 game frames are 2.5 s, which gives a clip that starts well time to run into its bad
      // part.
      StepDecoded(engine, *player, 150);
    }
    // One error after three plays: the failure is logged per clip, not per play. As an ASSERT it
    // also guarantees that lines()[0] below exists.
    ASSERT_EQ(cap.Count(LogLevel::Error), 1u) << file.filename() << ": logged once";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Cannot play the video " + file.string())) << cap.lines()[0].message;
    EXPECT_FALSE(player->isPlaying()) << file.filename();
    EXPECT_TRUE(Transparent(*player->targetTexture)) << file.filename() << ": shows nothing";
  }
}

TEST(ClipWriterTest, WritesVp9AndH264ThatDecodeBackToTheirColours) {
  TempDir dir;
  const Color32 colours[] = {{230, 40, 40, 255}, {40, 200, 60, 255}, {40, 70, 220, 255}};
  // The two names differ only in extension, and the options set no format, so the extension is
  // what selects it.
  for (const char* name : {"solid.webm", "solid.mp4"}) {
    ClipWriter w;
    ClipWriterOptions o;
    o.width = 64;
    o.height = 32;
    ASSERT_TRUE(w.Open(dir.path() / name, o)) << w.error();
    std::vector<std::uint8_t> px(64 * 32 * 4);
    for (const Color32& c : colours) {
      for (int i = 0; i < 10; ++i) {
        for (std::size_t p = 0; p < px.size(); p += 4) {
          // The bottom half (rows first in the buffer) is black: the picture must not come back upside down.
          const bool bottom = p < px.size() / 2;
          px[p] = bottom ? 0 : c.r;
          px[p + 1] = bottom ? 0 : c.g;
          px[p + 2] = bottom ? 0 : c.b;
          px[p + 3] = 255;
        }
        ASSERT_TRUE(w.Write(px.data())) << w.error();
      }
    }
    // Finish completes the file and has to come before the decoder opens it.
    ASSERT_TRUE(w.Finish()) << w.error();

    VideoDecoder d;
    ASSERT_TRUE(d.Open(dir.path() / name)) << d.error();
    EXPECT_EQ(d.info().width, 64);
    double t = 0;
    for (int f = 0; f < 30; ++f) {
      ASSERT_EQ(d.Next(px.data(), 64, 32, t), VideoDecoder::Result::Frame) << name << " frame " << f << d.error();
      // Ten frames were written per colour, so frames 0 to 9 are red, 10 to 19 green and 20 to 29
      // blue.
      const Color32& c = colours[f / 10];
      // Row 28 and row 3 of 32, both in the middle column, lie well away from the edge at row 16,
      // where lossy compression blends the two halves.
      const std::uint8_t* top = &px[(28 * 64 + 32) * 4];
      const std::uint8_t* bottom = &px[(3 * 64 + 32) * 4];
      // Both codecs are lossy, so a channel may be off by up to 12.
      EXPECT_NEAR(top[0], c.r, 12) << name << " frame " << f;
      EXPECT_NEAR(top[1], c.g, 12) << name << " frame " << f;
      EXPECT_NEAR(top[2], c.b, 12) << name << " frame " << f;
      EXPECT_LT(bottom[0] + bottom[1] + bottom[2], 40) << name << " frame " << f;
    }
    EXPECT_EQ(d.Next(px.data(), 64, 32, t), VideoDecoder::Result::End);
  }
  ClipWriter w;
  // An extension the writer does not support is refused on opening, and the error names the file.
  EXPECT_FALSE(w.Open(dir.path() / "clip.gif", {}));
  EXPECT_NE(w.error().find("clip.gif"), std::string::npos);
}
