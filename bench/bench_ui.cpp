// Frame cost of the UI and input layers: a screen of buttons with labels laid out, raycast and
// drawn every frame, and the touch components following five moving fingers.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/input/drag_rotate.hpp"
#include "engine/input/drag_translate.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_system.hpp"

using namespace engine;

namespace {

// `rows` rows of a panel holding a button with a label and an icon: 4 elements and about 12
// glyphs per row.
void BuildScreen(int rows) {
  Canvas& canvas = CreateCanvas("hud");
  canvas.gameObject().AddComponent<CanvasGroup>();
  for (int i = 0; i < rows; ++i) {
    // Rows start at y = -900 and share 1800 units. 25 rows are 72 apart; 100 rows are only 18
    // apart, so the 60-high panels overlap and a point can hit several of them.
    const float y = -900.f + 1800.f * static_cast<float>(i) / static_cast<float>(rows);
    // Anchored to both sides of the canvas: the width follows the canvas less 40, while the height
    // is fixed at 60.
    RectTransform& panel = CreateRect("panel", canvas.transform(), {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, y}, {-40, 60}});
    panel.gameObject().AddComponent<Image>().SetCornerRadius(20);
    RectTransform& button = CreateRect("button", panel.transform(), {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-10, 0}, {300, 50}});
    button.gameObject().AddComponent<Image>().SetColor({0.2f, 0.7f, 0.3f, 1});
    button.gameObject().AddComponent<Button>();
    // Anchored to all four corners with no extra size, so the label covers its whole button.
    Text& label = CreateRect("label", button.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
                      .gameObject()
                      .AddComponent<Text>();
    label.SetText("Level " + std::to_string(i));
    label.SetFontSize(36);
    // The fourth element of the row. The "elements" counter multiplies the rows by 4, so it must
    // change if a row gains or loses one.
    CreateRect("icon", panel.transform(), {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {10, 0}, {50, 50}}).gameObject().AddComponent<Image>();
  }
}

// The input and UI systems are added before the screen is built, and ten frames run untimed so
// that first-time layout and glyph work stays out of the figures.
void BM_UiFrame(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  auto& ui = engine.AddSystem<UISystem>();
  BuildScreen(static_cast<int>(state.range(0)));
  engine.Step(10);
  std::uint64_t frames = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    // A tap every 20 frames exercises the press and release raycasts too.
    if (frames % 20 == 0) input::Press({400, 480});
    // Press comes before frame 0 of each 20 and release before frame 2, so the finger is down for
    // two whole frames and up for the other eighteen.
    if (frames % 20 == 2) input::Release({400, 480});
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = engine::AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames));
  state.counters["elements"] = static_cast<double>(state.range(0) * 4);
  // The size of the overlay left by the last frame, not a sum over the run.
  state.counters["quads"] = static_cast<double>(ui.overlay().size());
}
BENCHMARK(BM_UiFrame)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RaycastAll(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  engine.AddSystem<UISystem>();
  BuildScreen(static_cast<int>(state.range(0)));
  // The loop below runs no frames, so the layout it queries has to be ready by now. Only the
  // raycast itself is timed.
  engine.Step(2);
  AllocationScope allocs;
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EventSystem::RaycastAll({400.f, 480.f}).size());
    ++n;
  }
  // The guard avoids dividing by zero if the loop never ran.
  state.counters["allocs_per_call"] = n ? static_cast<double>(allocs.count()) / static_cast<double>(n) : 0;
}
BENCHMARK(BM_RaycastAll)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TouchFrame(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  engine.AddSystem<UISystem>();
  auto& cylinder = CreateGameObject("cylinder");
  cylinder.AddComponent<DragRotate>();
  auto& multi = cylinder.AddComponent<MultiFingerDrag>();
  // Takes its touches from the multi-finger component on the other object, so one set of fingers
  // exercises all three touch components.
  CreateGameObject("aim").AddComponent<DragTranslate>().FeedFrom(multi);
  // Fingers 0 to 4 go down 80 apart, at x = 100 to 420, and are never released. The two frames
  // after this let the drags begin before timing starts.
  for (int f = 0; f < 5; ++f) input::Press({100.f + 80.f * float(f), 300}, f);
  engine.Step(2);
  std::uint64_t frames = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    // All fingers shift together by one unit on both axes each frame and jump back after 99, so
    // they stay near their start. In frame 250 t is 50, which puts finger 2 at (310, 350).
    const float t = static_cast<float>(frames % 100);
    for (int f = 0; f < 5; ++f) input::Move({100.f + 80.f * float(f) + t, 300.f + t}, f);
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = engine::AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames));
}
BENCHMARK(BM_TouchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
