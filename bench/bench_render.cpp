// Frame cost of drawing a full stage on the offscreen Mesa driver: the tube, 1000 balls, 200
// shots, 30 gates with labels, 100 particle effects, trails and a 2D layer. Draw calls must not
// grow with the number of balls (one instanced draw per mesh and material).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/font.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/trail.hpp"
#include "engine/render/window.hpp"

using namespace engine;

namespace {

// Rebuilds its 2D list from nothing in every late update, so the text layout and the overlay are
// part of each timed frame. The label is centred in the rectangle of the bar, so moving the bar
// moves both.
class Hud : public System, public OverlaySource {
 public:
  DrawList2D list;
  const DrawList2D& overlay() const override { return list; }
  void OnLateUpdate() override {
    list.Clear();
    Quad2D bar;
    bar.kind = QuadKind::Rounded;
    bar.rect = {16, 874, 508, 70};
    bar.radius = 22;
    bar.color = {0, 0, 0, 0.5f};
    list.Add(bar);
    Font::DefaultBold()->AppendQuads("级 12   1234", 34, Color::White(), bar.rect, TextAnchor::MiddleCenter, list);
  }
};

// Moves the balls and shots a little each frame, as play does.
class Roll : public Behaviour {
 public:
  // Units per second along z. The balls keep 5; the shots are set to 20 after the component is
  // added.
  float speed = 5;
  void Update() override {
    Vector3 p = transform().localPosition();
    p.z += speed * Time::deltaTime;
    // Going back to the start keeps every mover inside the 60-unit stretch, so the load stays
    // alike however long the run. A ball at speed 5 needs 12 s for the whole stretch, a shot at 20
    // needs 3 s.
    if (p.z > 60) p.z = 0;
    transform().SetLocalPosition(p);
  }
};

// Each call makes a new material. Objects meant to share an instanced draw must share the returned
// pointer, which is why this is called outside the object loops.
MaterialPtr Mat(Color c) { return std::make_shared<Material>("m", c); }

// Needs a current engine, since everything goes into its scene. The render settings are static, so
// they are reset first and nothing carries over from an earlier run in the same process.
void BuildStage(int balls) {
  RenderSettings::Reset();
  RenderSettings::fog = true;
  RenderSettings::fogColor = {0.46f, 0.78f, 0.93f, 1};
  RenderSettings::fogStartDistance = 12;
  RenderSettings::fogEndDistance = 40;
  auto& cam = CreateGameObject("camera");
  cam.transform().SetPosition({0, -0.3f, -0.5f});
  cam.transform().SetEulerAngles({22, 0, 0});
  // The same colour as the fog, so distant geometry fades into the background without an edge.
  cam.AddComponent<Camera>().backgroundColor = RenderSettings::fogColor;
  auto& sun = CreateGameObject("sun");
  sun.transform().SetEulerAngles({50, -30, 0});
  sun.AddComponent<Light>();

  auto tube = Mat({0.55f, 0.66f, 0.86f});
  for (int i = 0; i < 10; ++i) {
    auto& p = CreateGameObject("piece");
    p.transform().SetPosition({0, 0, -3.f + 6.f * i});
    p.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, tube).piece = {2.5f, 0.25f, 6, 360};
  }
  const Color gateColors[3] = {{0.15f, 0.55f, 1, 0.45f}, {1, 0.2f, 0.2f, 0.45f}, {0.95f, 0.7f, 0.1f, 0.45f}};
  const char* labels[3] = {"+5", "-3", "X2"};
  // Three materials serve all 30 gates, ten gates each. One material per gate would raise the draw
  // calls the benchmark watches.
  MaterialPtr gateMats[3];
  for (int k = 0; k < 3; ++k) {
    gateMats[k] = Mat(gateColors[k]);
    gateMats[k]->transparent = true;
    gateMats[k]->doubleSided = true;
  }
  // Gates stand 2 apart from z = 4 to z = 62 and cycle through three turns, colours and labels.
  // Gate 4 is at z = 12, turned 120 degrees, with the red material and the label "-3".
  for (int i = 0; i < 30; ++i) {
    auto& g = CreateGameObject("gate");
    g.transform().SetPosition({0, 0, 4.f + 2.f * static_cast<float>(i)});
    g.transform().SetEulerAngles({0, 0, 120.f * static_cast<float>(i % 3)});
    g.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, gateMats[i % 3]).piece = {1.1f, 1.4f, 0.12f, 100};
    // A child of the gate, so the local offset below turns with it and the label stays at the same
    // place on its gate.
    auto& l = CreateGameObject("label", &g.transform());
    l.transform().SetLocalPosition({0, -1.75f, -0.1f});
    auto& t = l.AddComponent<TextMesh>(labels[i % 3]);
    t.size = 0.6f;
    t.outlineWidth = 0.1f;
  }
  auto ballMat = Mat({1, 0.78f, 0.1f});
  // Nine columns from x = -1.2 to 1.2, spread evenly over z from 0 to just under 60. Ball 500 of
  // 1000 is in column 5, at x = 0.3 and z = 30. With 100 balls the spacing in z is 0.6, with 1000
  // it is 0.06.
  for (int i = 0; i < balls; ++i) {
    auto& b = CreateGameObject("ball");
    // The same stretch of track whatever the number, so only the crowding changes.
    b.transform().SetPosition({-1.2f + 0.3f * static_cast<float>(i % 9), -1.9f, 60.f * static_cast<float>(i) / static_cast<float>(balls)});
    b.transform().SetLocalScale(Vector3(0.6f));
    b.AddComponent<MeshRenderer>(MeshKind::Sphere, ballMat);
    b.AddComponent<Roll>();
    // The trails grow with the balls: 2 for 100 balls, 20 for 1000. Compare the two runs with that
    // in mind.
    if (i % 50 == 0) b.AddComponent<TrailRenderer>();
  }
  auto shotMat = Mat({0.9f, 0.9f, 1});
  // Twenty columns from x = -2 to 1.8, with z rising 0.3 per shot up to 59.7, so the shots start
  // inside the stretch that Roll wraps.
  for (int i = 0; i < 200; ++i) {
    auto& s = CreateGameObject("shot");
    s.transform().SetPosition({-2.f + 0.2f * static_cast<float>(i % 20), 0.5f, 0.3f * static_cast<float>(i)});
    s.transform().SetLocalScale(Vector3(0.25f));
    s.AddComponent<MeshRenderer>(MeshKind::Sphere, shotMat);
    s.AddComponent<Roll>().speed = 20;
  }
  for (int i = 0; i < 100; ++i) {
    auto& fx = CreateGameObject("fx");
    fx.transform().SetPosition({-2.f + 0.04f * static_cast<float>(i), -1.5f, 3.f + 0.5f * static_cast<float>(i)});
    auto& ps = fx.AddComponent<ParticleSystem>();
    // Looping keeps the effects emitting through the whole run. At a rate of 20 and a lifetime of
    // 0.5 each holds about 10 particles, so some 1000 are alive at once.
    ps.loop = true;
    ps.rate = 20;
    ps.lifetime = 0.5f;
    ps.Play();
  }
}

void BM_RenderStage(benchmark::State& state) {
  const int balls = static_cast<int>(state.range(0));
  WindowOptions wo;
  wo.visible = false;
  wo.vsync = false;
  std::string error;
  // Declared before the engine so that it is destroyed after it: the renderer is given a reference
  // to this window.
  auto window = Window::Open(wo, error);
  if (!window) {
    state.SkipWithError(("no OpenGL window: " + error).c_str());
    return;
  }
  Engine engine;
  engine.AddSystem<Hud>();
  auto& renderer = engine.AddSystem<Renderer>(*window);
  BuildStage(balls);
  engine.Step(60);  // warm up: starts, buffers, glyphs
  std::uint64_t frames = 0, allocs = 0;
  for (auto _ : state) {
    // Opened anew for each frame and read after glFinish, so it covers the frame and the driver's
    // work on this thread but not the bookkeeping of the benchmark loop.
    AllocationScope frame;
    engine.Frame();
    glFinish();  // count the drawing, not just queueing it
    allocs += frame.count();
    ++frames;
  }
  // Read once after the loop, not summed over the frames; only the allocations are an average.
  const RenderStats& s = renderer.stats();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["instances"] = s.meshInstances;
  state.counters["glyphs"] = s.glyphs;
  state.counters["particles"] = s.particles;
  state.counters["allocs_per_frame"] = engine::AllocationsPer(static_cast<double>(allocs), static_cast<double>(frames));
}
BENCHMARK(BM_RenderStage)->ArgName("balls")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 leaves a value already in the environment alone, so another driver can be
  // chosen from outside. It has to run before a benchmark opens its window.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);  // draws without a display, as CI does
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
