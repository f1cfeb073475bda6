// What a playing video costs the main thread: the player taking the due frame from the decoding
// thread's ring into its texture (every other frame at 60 fps for a 30 fps clip), and the same
// with the renderer uploading and drawing it in a UI raw image on the offscreen Mesa driver,
// beside the same screen with a still picture. Allocations are counted per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/resources.hpp"
#include "engine/media/video_player.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_system.hpp"

using namespace engine;

namespace {

VideoPlayer& AddPlayer(bool withImage) {
  Canvas& canvas = CreateCanvas("hud");
  RectTransform& rect = CreateRect("video", canvas.transform(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {512, 512}});
  auto& player = rect.gameObject().AddComponent<VideoPlayer>();
  player.clip = VideoClip::Open(ResourceStore::DefaultRoot() / "promo" / "star_drift.webm");
  player.targetTexture = std::make_shared<Texture>(256, 256, 4);
  if (withImage) {
    rect.gameObject().AddComponent<RawImage>().texture = player.targetTexture;
    // A label drawn after it, as on the start screen's tile.
    Text& label = CreateRect("label", canvas.transform(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -300}, {600, 80}})
                      .gameObject()
                      .AddComponent<Text>();
    label.SetText("NEW GAME");
  }
  return player;
}

// Two game frames (one clip frame) per iteration: halve the times for a frame. Between iterations
// the decoding thread is given time to fill its ring, as it has while a real frame is drawn, so
// the frames measured have a decoded frame to take (on a loaded machine the thread may not run at
// once).
template <class Body>
void RunFrames(benchmark::State& state, Engine& engine, VideoPlayer* player, Body&& frame, int restMillis = 0) {
  engine.Step(30);  // warm: ring, texture, upload cache
  std::uint64_t frames = 0, shown = player ? player->framesShown() : 0;
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; player && player->framesBuffered() < 2 && i < 1000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(restMillis));
    state.ResumeTiming();
    AllocationScope scope;
    frame();
    frame();
    allocs += scope.count();
    frames += 2;
  }
  state.counters["allocs_per_frame"] = AllocationsPer(static_cast<double>(allocs), static_cast<double>(frames));
  if (player) {
    state.counters["video_frames_per_frame"] =
        static_cast<double>(player->framesShown() - shown) / static_cast<double>(std::max<std::uint64_t>(frames, 1));
  }
}

// The player alone (headless): the main thread's share of a playing video.
void BM_VideoPlayerFrame(benchmark::State& state) {
  Engine engine;
  VideoPlayer& player = AddPlayer(false);
  player.Play();
  RunFrames(state, engine, &player, [&] { engine.Frame(); });
}
BENCHMARK(BM_VideoPlayerFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

std::unique_ptr<Window> g_window;

void DrawnFrames(benchmark::State& state, bool playing) {
  if (!g_window) {
    state.SkipWithError("no offscreen window");
    return;
  }
  Engine engine;
  engine.AddSystem<UISystem>();
  engine.AddSystem<Renderer>(*g_window);
  VideoPlayer& player = AddPlayer(true);
  if (playing) {
    player.Play();
  } else {
    std::fill(player.targetTexture->pixels().begin(), player.targetTexture->pixels().end(), std::uint8_t{180});
  }
  // The rest between iterations is the rest of a 60 fps frame, in which the software rasteriser
  // finishes drawing: Mesa's llvmpipe finishes every queued draw before a texture is written, so
  // without it the video's upload would wait for the frame before, which a GPU does not.
  RunFrames(state, engine, playing ? &player : nullptr, [&] { engine.Frame(); }, 14);
}

// Drawn by the renderer: the video uploaded into its texture at every new frame ...
void BM_DrawnVideo(benchmark::State& state) { DrawnFrames(state, true); }
// ... against the same screen with the picture standing still.
void BM_DrawnStill(benchmark::State& state) { DrawnFrames(state, false); }
BENCHMARK(BM_DrawnVideo)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_DrawnStill)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);  // draws without a display, as CI does
  WindowOptions wo;
  wo.visible = false;
  wo.vsync = false;
  std::string error;
  g_window = Window::Open(wo, error);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}
