// Renders the three promotion clips with the engine, offscreen, and encodes them as VP9 in WebM:
//   ./build/promo_clips [OUT_DIR]      (default: the source tree's assets/promo/)
// Every run makes the same pictures, so anyone can remake the committed clips.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/media/clip_writer.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/ui/ui_system.hpp"
#include "tools/promo_clips/promo_scenes.hpp"

#ifndef BALLGATE_PROMO_DIR
#define BALLGATE_PROMO_DIR "assets/promo"
#endif

namespace {

bool RenderClip(engine::Window& window, int index, const std::filesystem::path& file) {
  engine::Engine engine;  // virtual clock: every frame the same on every run
  engine.AddSystem<engine::UISystem>();
  auto& renderer = engine.AddSystem<engine::Renderer>(window);
  if (!renderer.ok()) {
    std::fprintf(stderr, "promo_clips: the renderer failed\n");
    return false;
  }
  const auto pose = promo::BuildPromoScene(index);
  engine::ClipWriter writer;
  engine::ClipWriterOptions options;
  options.width = options.height = promo::kSize;
  options.frameRate = promo::kFrameRate;
  options.quality = 12;  // near the rendered pictures: a few hundred kilobytes a clip
  if (!writer.Open(file, options)) {
    std::fprintf(stderr, "promo_clips: %s\n", writer.error().c_str());
    return false;
  }
  for (int k = 0; k < promo::kFrames; ++k) {
    pose(static_cast<float>(k) / promo::kFrameRate);
    renderer.CaptureNextFrame();
    engine.Step(1);
    const engine::FrameImage& img = renderer.capturedFrame();
    if (img.width != promo::kSize || img.height != promo::kSize || !writer.Write(img.rgba.data())) {
      std::fprintf(stderr, "promo_clips: frame %d of %s: %s\n", k, file.c_str(),
                   writer.error().empty() ? "the frame was not drawn at its size" : writer.error().c_str());
      return false;
    }
  }
  if (!writer.Finish()) {
    std::fprintf(stderr, "promo_clips: %s\n", writer.error().c_str());
    return false;
  }
  std::printf("%s: %d frames, %ju bytes\n", file.c_str(), writer.framesWritten(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path out = argc > 1 ? argv[1] : BALLGATE_PROMO_DIR;
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  engine::UseOffscreenDriver();
  engine::WindowOptions wo;
  wo.width = wo.height = promo::kSize;
  wo.visible = false;
  wo.vsync = false;
  std::string why;
  auto window = engine::Window::Open(wo, why);
  if (!window) {
    std::fprintf(stderr, "promo_clips: cannot open an offscreen window: %s\n", why.c_str());
    return 1;
  }
  for (int i = 0; i < static_cast<int>(promo::Games().size()); ++i) {
    if (!RenderClip(*window, i, out / promo::Games()[static_cast<std::size_t>(i)].fileName)) return 1;
  }
  return 0;
}
