// The drawing components on their own: no OpenGL, as in a headless run.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/trail.hpp"

using namespace engine;

namespace {

// Expected values fix the conventions: the screen is 540 x 960, its centre is (270, 480), y grows
// upwards, and z carries the depth along the view direction in world units.
TEST(CameraTest, WorldToScreenPointAndBack) {
  Engine engine;
  auto& go = CreateGameObject("camera");
  auto& cam = go.AddComponent<Camera>();
  ASSERT_EQ(Camera::main(), &cam);
  // At depth 5 the view reaches top * 5, about 2.89, above the axis. Sideways that shrinks by 540
  // / 960 to about 1.62, which is where the right edge case gets its x.
  const float top = std::tan(30.f * kDeg2Rad);  // half the vertical field of view of 60
  struct Case {
    Vector3 position, euler, world, screen;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {270, 480, 5}},
      {{0, 0, 0}, {0, 0, 0}, {0, top * 5, 5}, {270, 960, 5}},            // top edge
      {{0, 0, 0}, {0, 0, 0}, {top * 5 * 540 / 960, 0, 5}, {540, 480, 5}},  // right edge
      {{0, 0, 0}, {0, 90, 0}, {4, 0, 0}, {270, 480, 4}},                  // turned to +X
      {{0, 0, 0}, {0, 0, 0}, {0, 0, -3}, {270, 480, -3}},                 // behind: negative depth
      // The follow camera's pose: 22 degrees down, behind and above the first ball.
      {{0, 1.6f, -0.5f}, {22, 0, 0}, Vector3(0, 1.6f, -0.5f) + Euler(22, 0, 0) * Vector3(0, 0, 7), {270, 480, 7}},
  };
  for (const auto& c : cases) {
    go.transform().SetPosition(c.position);
    go.transform().SetEulerAngles(c.euler);
    Vector3 s = cam.WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 0.01f);
    EXPECT_NEAR(s.y, c.screen.y, 0.01f);
    EXPECT_NEAR(s.z, c.screen.z, 1e-4f);
    // The way back is checked only for points in front of the camera, so the case with depth -3
    // stops at the projection.
    if (c.screen.z > 0) {
      Vector3 back = cam.ScreenToWorldPoint(s);
      EXPECT_NEAR(glm::distance(back, c.world), 0, 1e-3f);
      Ray ray = cam.ScreenPointToRay({s.x, s.y});
      // The cross product of two parallel vectors is zero, so its length measures how far the ray
      // strays from the line between the camera and the point.
      EXPECT_NEAR(glm::length(glm::cross(ray.direction, glm::normalize(c.world - c.position))), 0, 1e-4f);
    }
  }
  go.SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

// Order goes by when a camera was enabled, not by when it was created: once a is switched off and
// on again it queues behind b, so b stays main.
TEST(CameraTest, TheFirstEnabledCameraIsMain) {
  Engine engine;
  auto& a = CreateGameObject("a").AddComponent<Camera>();
  auto& b = CreateGameObject("b").AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), &a);
  a.SetEnabled(false);
  EXPECT_EQ(Camera::main(), &b);
  a.SetEnabled(true);
  EXPECT_EQ(Camera::main(), &b);
}

// Closed meshes enclose their volume with outward-facing triangles: the signed volume is only right
// when every triangle is wound the same way (culling would hide the wrong side otherwise).
float SignedVolume(const MeshData& m) {
  // Summed in double, so that adding up many small terms costs little precision.
  double v = 0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vector3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
            c = m.vertices[m.indices[i + 2]].position;
    // Each triangle spans a tetrahedron with the origin, whose signed volume is a . (b x c) / 6.
    // It counts as positive where (b - a) x (c - a) points away from the origin, so over a closed
    // surface the parts outside the mesh cancel out.
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return static_cast<float>(v);
}

// A CylinderPiece lists inner radius, wall thickness, length and arc in degrees: {2, 0.5, 3, 360}
// has an outer radius of 2.5 and a volume of pi * (6.25 - 4) * 3, about 21.2, and an arc of 90
// leaves a quarter of that. Round shapes get wider tolerances because flat triangles only
// approximate them.
TEST(MeshTest, ClosedMeshesAreWoundOutwards) {
  const float pi = 3.14159265f;
  struct Case {
    MeshKind kind;
    CylinderPiece piece;
    float volume, tolerance;
  };
  const Case cases[] = {
      {MeshKind::Sphere, {}, pi / 6, 0.02f},
      {MeshKind::Box, {}, 1, 1e-5f},
      {MeshKind::CylinderPiece, {2, 0.5f, 3, 360}, pi * (2.5f * 2.5f - 4) * 3, 0.3f},
      {MeshKind::CylinderPiece, {2, 0.5f, 3, 90}, pi * (2.5f * 2.5f - 4) * 3 / 4, 0.1f},
      {MeshKind::CylinderPiece, {0, 2, 0.2f, 120}, pi * 4 * 0.2f / 3, 0.01f},  // a pie slice
      {MeshKind::Cone, {}, pi * 0.25f / 3, 0.01f},
      {MeshKind::Pyramid, {}, 1.f / 3, 1e-4f},  // a square base of 1 x 1, 1 high
  };
  for (const auto& c : cases) {
    MeshData m = BuildMesh(c.kind, c.piece);
    EXPECT_NEAR(SignedVolume(m), c.volume, c.tolerance) << static_cast<int>(c.kind) << " arc " << c.piece.arcDegrees;
  }
}

// A wall thickness of 0 asks for a single open surface instead of a closed solid, so the signed
// volume can't judge it; normals and winding are compared directly.
TEST(MeshTest, OpenTubeFacesItsAxisAndSpreadsAroundTheBottom) {
  MeshData m = BuildMesh(MeshKind::CylinderPiece, {2.5f, 0, 6, 180});
  // Stops here on an empty mesh, since the loops below would then check nothing.
  ASSERT_FALSE(m.indices.empty());
  float lowest = 0;
  for (const auto& v : m.vertices) {
    // Vector2 drops z, which leaves the distance from the tube's axis.
    EXPECT_NEAR(glm::length(Vector2(v.position)), 2.5f, 1e-4f);
    EXPECT_LT(glm::dot(v.normal, v.position), 0) << "normals point at the axis";
    EXPECT_LE(v.position.y, 1e-4f) << "a half pipe is the lower half";
    EXPECT_LE(std::fabs(v.position.z), 3.0001f);
    lowest = std::min(lowest, v.position.y);
  }
  EXPECT_NEAR(lowest, -2.5f, 1e-4f);
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]], &c = m.vertices[m.indices[i + 2]];
    // The winding has to agree with the stored normals, or culling would remove the very side that
    // is lit.
    EXPECT_GT(glm::dot(glm::cross(b.position - a.position, c.position - a.position), a.normal), 0);
  }
  EXPECT_TRUE(BuildMesh(MeshKind::CylinderPiece, {2.5f, 0, 0, 360}).indices.empty()) << "no length, no mesh";
}

// Needs a live Engine. The object is deactivated before the component is added, so the template
// itself is not shown, and without randomness every particle lives exactly the given lifetime.
GameObject& BurstTemplate(int count, float lifetime) {
  auto& go = CreateGameObject("burst");
  go.SetActive(false);
  auto& ps = go.AddComponent<ParticleSystem>();
  ps.burstCount = count;
  ps.lifetime = lifetime;
  ps.lifetimeRandomness = 0;
  return go;
}

TEST(ParticleTest, BurstPlaysWhenShownAndHidesItselfWhenDone) {
  Engine engine;
  auto& tmpl = BurstTemplate(12, 0.5f);
  auto& fx = Instantiate(tmpl);
  auto& ps = *fx.GetComponent<ParticleSystem>();
  EXPECT_FALSE(ps.isPlaying());
  for (int round = 0; round < 2; ++round) {  // a ring reuses the same effect
    fx.transform().SetPosition({float(round) * 3, 1, 0});
    fx.SetActive(true);
    // The burst is out as soon as the object is activated, before any step.
    EXPECT_EQ(ps.particleCount(), 12);
    // In the second round the effect has moved to x = 3, so particles placed from the earlier
    // position would fail here.
    EXPECT_NEAR(glm::distance(ps.WorldPosition(ps.particles()[0]), fx.transform().position()), 0, 1e-4f);
    engine.StepSeconds(0.45);
    EXPECT_TRUE(fx.activeSelf());
    EXPECT_GT(ps.particleCount(), 0);
    // 0.45 + 0.1 = 0.55 s passes the lifetime of 0.5 s, so the last particle is gone and the
    // object has switched itself off.
    engine.StepSeconds(0.1);
    EXPECT_FALSE(fx.activeSelf()) << "round " << round;
    EXPECT_EQ(ps.particleCount(), 0);
  }
  // Effects never draw from the game's random stream.
  Random::InitState(7);
  int expected = Random::Range(0, 1000000);
  Random::InitState(7);
  // Showing the effect emits a burst between seeding and drawing; a single draw by it from the
  // shared stream would change the next number.
  fx.SetActive(true);
  EXPECT_EQ(Random::Range(0, 1000000), expected);
}

TEST(ParticleTest, LoopingEmitterPlaysUntilStopped) {
  Engine engine;
  auto& go = CreateGameObject("muzzle");
  go.SetActive(false);  // configured before it is first shown, as a scene builder does
  auto& ps = go.AddComponent<ParticleSystem>();
  ps.loop = true;
  ps.playOnEnable = false;
  ps.rate = 60;
  ps.lifetime = 0.5f;
  ps.lifetimeRandomness = 0;
  ps.gravity = 1;
  go.SetActive(true);
  engine.Step(10);
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_TRUE(go.activeSelf()) << "an emitter that was never played does not hide";
  ps.Play();
  engine.StepSeconds(1.0);
  EXPECT_TRUE(ps.isEmitting());
  EXPECT_NEAR(ps.particleCount(), 30, 2);  // rate x lifetime
  // Stop ends the emission only. The youngest particle may still have its full 0.5 s to live,
  // hence the wait of 0.55 s below.
  ps.Stop();
  EXPECT_TRUE(ps.isPlaying()) << "particles already out live on";
  engine.StepSeconds(0.55);
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_TRUE(go.activeSelf()) << "looping emitters keep their object";
}

TEST(AnimatorTest, DieTriggerFallsAndRebindRunsAgain) {
  Engine engine;
  auto& enemy = CreateGameObject("enemy");
  auto& anim = enemy.AddComponent<Animator>();
  auto& figure = CreateGameObject("figure", &enemy.transform());
  figure.transform().SetLocalEulerAngles({0, 180, 0});  // faces -Z, the way the enemy runs
  auto& runner = figure.AddComponent<RunnerRenderer>();
  std::array<RunnerRenderer::Part, RunnerRenderer::kParts> parts{};
  // Poses the figure afresh on every call and leaves the result in parts; column 3 of a part's
  // world matrix is its position.
  auto headHeight = [&] {
    runner.Pose(parts);
    return parts[0].world[3].y;
  };
  EXPECT_TRUE(anim.HasParameter("Die"));
  engine.Step(20);
  EXPECT_TRUE(anim.IsInState("Run"));
  EXPECT_GT(headHeight(), 1.3f);
  anim.SetTrigger("Die");
  engine.Step(1);
  EXPECT_TRUE(anim.IsInState("Fall"));
  engine.StepSeconds(1.0);
  EXPECT_FLOAT_EQ(anim.normalizedTime(), 1.f) << "the fall holds its last pose";
  EXPECT_LT(headHeight(), 0.4f);
  // Reads the pose left by the headHeight call just above, so the two must stay in this order.
  float z = parts[0].world[3].z;
  EXPECT_GT(z, 1.0f) << "a figure facing -Z falls onto its back, towards +Z";
  Log::Capture log;
  anim.SetTrigger("Jump");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Jump"));
  anim.Rebind();
  EXPECT_TRUE(anim.IsInState("Run"));
  EXPECT_EQ(anim.stateTime(), 0);
  // A trigger still pending would take effect in this step, as Die did earlier.
  engine.Step(1);
  EXPECT_TRUE(anim.IsInState("Run")) << "Rebind clears the triggers";
  EXPECT_GT(headHeight(), 1.3f);
}

TEST(TrailTest, KeepsTheLastSecondsAndStartsAfreshWhenShown) {
  Engine engine;
  auto& gem = CreateGameObject("gem");
  auto& trail = gem.AddComponent<TrailRenderer>();
  trail.time = 0.25f;
  for (int i = 0; i < 60; ++i) {
    gem.transform().SetPosition({0, 0, float(i) * 0.1f});
    engine.Step(1);
  }
  // 0.25 s at 60 frames a second, one point a frame.
  EXPECT_NEAR(trail.pointCount(), 16, 1);
  EXPECT_NEAR(trail.point(trail.pointCount() - 1).position.z, 5.9f, 1e-4f);
  engine.Step(1);  // standing still adds nothing
  int still = trail.pointCount();
  EXPECT_LE(still, 16);
  gem.SetActive(false);
  // Moved while hidden: a trail that kept its old points would draw a line across to x = 10.
  gem.transform().SetPosition({10, 0, 0});
  gem.SetActive(true);
  EXPECT_EQ(trail.pointCount(), 0) << "no streak from where it was hidden";
  // 200 frames last about 3.3 s, so no point expires and only the capacity limits the count. With
  // one unit of z per frame, the kept points run from 200 - kMaxPoints to 199.
  trail.time = 100;
  for (int i = 0; i < 200; ++i) {  // long: the ring keeps the newest points
    gem.transform().SetPosition({10, 0, float(i)});
    engine.Step(1);
  }
  ASSERT_EQ(trail.pointCount(), TrailRenderer::kMaxPoints);
  EXPECT_EQ(trail.point(trail.pointCount() - 1).position.z, 199);
  EXPECT_EQ(trail.point(0).position.z, 200 - TrailRenderer::kMaxPoints);
  trail.Clear();
  EXPECT_EQ(trail.pointCount(), 0);
}

TEST(ScreenshotTest, AFrameThatCannotBeWrittenIsAFailure) {
  FrameImage image;
  image.width = image.height = 4;
  image.rgba.assign(4 * 4 * 4, 200);
  Log::Capture cap;
  // On Linux /dev/full can be opened, but writes to it fail for lack of space, so the failure
  // comes from the writing and not from the opening.
  EXPECT_FALSE(SavePng(image, "/dev/full"));
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Cannot write the screenshot /dev/full: cannot be written (No space left"));
}

// A shot falls on the first frame at or after its time: 1.005 s is frame 60.3, so frame 61 takes
// it, and time 0 goes to frame 1, the first one asked about. Repeating and one-off times combine,
// as in 60, 120, 180 plus 90 for 1.5 s.
TEST(ScreenshotScheduleTest, DueTimesOnTheGameClock) {
  struct Case {
    double every;
    std::vector<double> at;
    std::vector<int> frames;  // frames (1/60 s each, within 3 s) that take a shot
  };
  const Case cases[] = {
      {0.5, {}, {30, 60, 90, 120, 150, 180}},
      {0, {1.0}, {60}},
      {0, {0.0}, {1}},
      {1.0, {1.5}, {60, 90, 120, 180}},
      {0, {2.0, 0.5, 1.0}, {30, 60, 120}},  // every one-off time, in any order
      {0, {1.0, 1.005}, {60, 61}},
      {0.01, {}, {}},  // faster than the frames: every frame, filled below
  };
  for (const auto& c : cases) {
    ScreenshotSchedule s({"shots", c.every, c.at});
    std::vector<int> got;
    for (int f = 1; f <= 180; ++f) {
      // Asked once per frame with rising time. An interval of 0.01 s is shorter than a frame of
      // about 0.0167 s, yet each frame yields one shot at most, 180 in all.
      if (s.Due(f / 60.0)) got.push_back(f);
    }
    if (c.every == 0.01) {
      EXPECT_EQ(got.size(), 180u);
    } else {
      EXPECT_EQ(got, c.frames) << c.every;
    }
    // A schedule with an interval never finishes; one with only one-off times has finished once
    // they are all taken.
    EXPECT_EQ(s.finished(), c.every <= 0);
  }
  EXPECT_EQ(ScreenshotSchedule(ScreenshotPlan{"out", 1, {}}).FileFor(120), std::filesystem::path("out/frame-000120.png"));
  EXPECT_FALSE(ScreenshotSchedule(ScreenshotPlan{}).Due(5.0)) << "no folder, no shots";
}

}  // namespace
