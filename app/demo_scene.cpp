/*
 * Builds a small tube scene from code and keeps it moving, with a flat overlay drawn on top.
 * BuildDemoScene creates the objects once and hands the moving ones to a DemoMotion component,
 * whose Update then drives them from the engine clock. Tube pieces and gates hang under one
 * rotator and sway together, while balls, box, burst and runners stay outside it. DemoOverlay is
 * independent of the scene and refills its draw list each frame from the screen size.
 */
#include "app/demo_scene.hpp"

#include <cmath>

#include "engine/render/camera.hpp"
#include "engine/render/font.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/trail.hpp"

namespace app {

using namespace engine;

namespace {

MaterialPtr Mat(const char* name, Color c, Color emission = Color::Black()) {
  auto m = std::make_shared<Material>(name, c);
  m->SetColor("_EmissionColor", emission);
  return m;
}

// Moves the demo along: balls roll down the tube and start again, the tube sways as if dragged,
// the box turns, the gate burst goes off, the ball material glows now and then, a runner falls.
class DemoMotion : public Behaviour {
 public:
  std::vector<Ref<Transform>> balls;
  Ref<Transform> rotator, box;
  Ref<GameObject> burst;
  Ref<Animator> faller;
  // Update uses this without a null check, so it must be set before the first frame. The balls
  // share it, which makes them glow together.
  MaterialPtr ballMat;
  Color glow{0.5f, 0.35f, 0.f, 1.f};

  void Update() override {
    const float t = static_cast<float>(Time::time);
    for (std::size_t i = 0; i < balls.size(); ++i) {
      Transform* b = balls[i].get();
      if (!b) continue;
      Vector3 p = b->localPosition();
      p.z += 4.5f * Time::deltaTime;
      // A lap runs from z 1 to 17 at 4.5 units a second, about 3.6 seconds. The ball restarts at
      // exactly 1, so the overshoot is dropped and the spacing between balls can shift slightly.
      if (p.z > 17.f) {
        p.z = 1.f;
        if (auto* trail = b->gameObject().GetComponent<TrailRenderer>()) trail->Clear();  // no streak back
      }
      b->SetLocalPosition(p);
      // Spin is derived from position, not accumulated, so it always matches the distance rolled.
      b->SetLocalRotation(Euler(p.z * 120.f, 0, 0));
    }
    if (rotator) rotator->SetLocalEulerAngles({0, 0, 18.f * std::sin(t * 0.7f)});
    if (box) box->SetLocalEulerAngles({0, t * 60.f, 0});
    // True in the frame where the two-second cycle wraps, first near t = 1.5. With 0.02 s frames,
    // t = 1.51 leaves 0.01 and fires; t = 1.53 leaves 0.03 and does not.
    if (burst && std::fmod(t + 0.5f, 2.f) < Time::deltaTime) burst->SetActive(true);
    float pulse = std::fmod(t, 3.f);
    // Fades from full glow to black over the first 0.4 s of every 3 s; at 0.1 s three quarters of
    // the glow is left.
    ballMat->SetColor("_EmissionColor", pulse < 0.4f ? glow * (1.f - pulse / 0.4f) : Color::Black());
    if (Animator* a = faller.get()) {
      float cycle = std::fmod(t, 4.f);
      if (cycle < Time::deltaTime) a->Rebind();
      // The window is one frame wide, centred on 2 s, because an exact comparison would rarely
      // match. Rebind at the cycle's start readies the runner to fall again.
      if (std::fabs(cycle - 2.f) < Time::deltaTime * 0.5f) a->SetTrigger("Die");
    }
  }
};

GameObject& Make(const char* name, MeshKind kind, MaterialPtr mat, Vector3 pos, Vector3 scale,
                 Transform* parent = nullptr) {
  auto& go = CreateGameObject(name, parent);
  go.transform().SetLocalPosition(pos);
  go.transform().SetLocalScale(scale);
  go.AddComponent<MeshRenderer>(kind, std::move(mat));
  return go;
}

// One gate: a sector of a ring across the tube, with its label near the wall at the sector's middle.
void Gate(Transform& rotator, float angle, float z, const char* label, Color color) {
  auto& gate = CreateGameObject(label, &rotator);
  gate.transform().SetLocalPosition({0, 0, z});
  // Turning the parent carries wall and label together, so both are placed as if the gate were at
  // the bottom of the tube.
  gate.transform().SetLocalEulerAngles({0, 0, angle});
  auto wall = Mat("gate", {color.r, color.g, color.b, 0.45f}, color * 0.25f);
  wall->transparent = true;
  wall->doubleSided = true;
  auto& sector = Make("wall", MeshKind::CylinderPiece, wall, {0, 0, 0}, Vector3(1.f), &gate.transform());
  sector.GetComponent<MeshRenderer>()->piece = {1.1f, 1.4f, 0.12f, 100.f};
  auto& text = CreateGameObject("label", &gate.transform());
  // Slightly nearer the camera than the wall's origin, so the label is not buried in it.
  text.transform().SetLocalPosition({0, -1.75f, -0.1f});
  auto& tm = text.AddComponent<TextMesh>(label);
  tm.size = 0.6f;
  tm.outlineWidth = 0.1f;
  tm.outlineColor = {0.05f, 0.05f, 0.12f, 1};
}

}  // namespace

void BuildDemoScene(Scene&) {
  const Color sky{0.46f, 0.78f, 0.93f, 1};
  RenderSettings::Reset();
  RenderSettings::fog = true;
  // Same colour as the camera background, so the far end of the tube fades into it.
  RenderSettings::fogColor = sky;
  RenderSettings::fogStartDistance = 12;
  RenderSettings::fogEndDistance = 34;

  // Behind the first ball, pitched down, inside the tube.
  auto& cam = CreateGameObject("Main Camera");
  cam.transform().SetPosition({0, -0.3f, -0.5f});
  cam.transform().SetEulerAngles({22, 0, 0});
  cam.AddComponent<Camera>().backgroundColor = sky;
  auto& sun = CreateGameObject("Sun");
  sun.transform().SetEulerAngles({50, -30, 0});
  sun.AddComponent<Light>().intensity = 0.75f;

  auto& rotator = CreateGameObject("Rotator");
  auto tubeA = Mat("tube", {0.55f, 0.66f, 0.86f});
  auto tubeB = Mat("tube-stripe", {0.42f, 0.56f, 0.80f});
  for (int i = 0; i < 6; ++i) {
    auto& piece = Make("piece", MeshKind::CylinderPiece, i % 2 ? tubeB : tubeA, {0, 0, -3.f + 6.f * i}, Vector3(1.f),
                       &rotator.transform());
    // The length of 6 equals the step between pieces, so they join end to end.
    piece.GetComponent<MeshRenderer>()->piece = {2.5f, 0.25f, 6.f, 360.f};
  }
  Gate(rotator.transform(), 0, 7.f, "+5", {0.15f, 0.55f, 1.f});
  Gate(rotator.transform(), 105, 7.f, "X2", {0.95f, 0.7f, 0.1f});
  Gate(rotator.transform(), -105, 7.f, "-3", {1.f, 0.2f, 0.2f});

  auto& motion = CreateGameObject("Demo").AddComponent<DemoMotion>();
  motion.rotator = &rotator.transform();
  motion.ballMat = Mat("ball", {1.f, 0.78f, 0.1f});
  motion.ballMat->glossiness = 0.7f;
  for (int i = 0; i < 6; ++i) {
    float z = 1.5f + 2.6f * static_cast<float>(i);
    // x cycles through -0.45, 0 and 0.45, while z runs from 1.5 to 14.5, short of the wrap at 17.
    auto& ball = Make("ball", MeshKind::Sphere, motion.ballMat, {0.45f * ((i % 3) - 1.f), -1.9f, z}, Vector3(0.6f));
    motion.balls.emplace_back(&ball.transform());
    if (i == 2) {
      auto& trail = ball.AddComponent<TrailRenderer>();
      trail.startWidth = 0.35f;
      trail.time = 0.35f;
      trail.startColor = {1.f, 0.9f, 0.4f, 0.8f};
    }
  }
  auto& box = Make("box", MeshKind::Box, Mat("crate", {0.78f, 0.5f, 0.3f}), {1.3f, -1.65f, 11.f}, Vector3(0.8f));
  motion.box = &box.transform();

  auto& burst = CreateGameObject("burst");
  burst.transform().SetPosition({0, -1.6f, 7.f});
  // Switched off before the particle system is added; DemoMotion turns it on later.
  burst.SetActive(false);
  auto& ps = burst.AddComponent<ParticleSystem>();
  ps.burstCount = 40;
  ps.speed = 3.5f;
  ps.startSize = 0.22f;
  ps.startColor = {1.f, 1.f, 0.85f, 1.f};
  ps.endColor = {1.f, 0.8f, 0.3f, 0.f};
  ps.gravity = 0.5f;
  motion.burst = &burst;

  auto runnerMat = Mat("runner", {0.9f, 0.25f, 0.45f});
  for (int i = 0; i < 3; ++i) {
    auto& enemy = CreateGameObject("enemy");
    enemy.transform().SetPosition({-1.f + static_cast<float>(i), -2.2f, 15.f});
    auto& anim = enemy.AddComponent<Animator>();
    // Speeds of 0.9, 1.0 and 1.1 keep the three runners out of step.
    anim.speed = 0.9f + 0.1f * static_cast<float>(i);
    auto& figure = CreateGameObject("figure", &enemy.transform());
    figure.transform().SetLocalEulerAngles({0, 180, 0});
    figure.transform().SetLocalScale(Vector3(0.7f));
    figure.AddComponent<RunnerRenderer>().material = runnerMat;
    if (i == 1) motion.faller = &anim;
  }
}

// --- the 2D layer -------------------------------------------------------------------------------

DemoOverlay::DemoOverlay() { list_.Reserve(64); }

void DemoOverlay::OnLateUpdate() {
  list_.Clear();
  // Only width sets the scale: at 1080 wide s is 2 and every size doubles, whatever the height.
  const float s = static_cast<float>(Screen::width) / 540.f;  // laid out for the default window
  const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
  Quad2D bar;
  bar.kind = QuadKind::Rounded;
  // y counts up from the bottom edge, so this leaves a 16-unit margin above the bar.
  bar.rect = {16 * s, h - 86 * s, w - 32 * s, 70 * s};
  bar.radius = 22 * s;
  bar.color = {0.05f, 0.1f, 0.2f, 0.55f};
  list_.Add(bar);
  Font* font = Font::DefaultBold().get();
  if (!font) return;
  font->AppendQuads("级 1", 34 * s, Color::White(), {40 * s, h - 86 * s, 200 * s, 70 * s}, TextAnchor::MiddleLeft,
                    list_);
  font->AppendQuads("120", 34 * s, {1.f, 0.85f, 0.2f, 1.f}, {w - 240 * s, h - 86 * s, 200 * s, 70 * s},
                    TextAnchor::MiddleRight, list_);
  Quad2D button;
  button.kind = QuadKind::Rounded;
  button.rect = {w / 2 - 150 * s, 90 * s, 300 * s, 84 * s};
  // Half the button's height, which makes its ends full half circles.
  button.radius = 42 * s;
  button.color = {1.f, 0.55f, 0.15f, 0.95f};
  list_.Add(button);
  font->AppendQuads("TAP TO START", 32 * s, Color::White(), button.rect, TextAnchor::MiddleCenter, list_, 2 * s,
                    {0.45f, 0.2f, 0.f, 1.f});
}

}  // namespace app
