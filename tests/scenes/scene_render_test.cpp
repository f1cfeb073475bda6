// The game scene drawn from the follow camera: at the start, mid-track and at the cannon. The
// frames are checked where a player looks first (a gate label must read as white on dark), and
// written as PNGs to $BALLGATE_SCENE_SHOTS when it is set, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/input/inject.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/window.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/ui_manager.hpp"
#include "tests/scenes/scene_fixture.hpp"
#include "tests/support/hidden_window_suite.hpp"
#include "track/wall_state.hpp"

using namespace ballgate;
using namespace engine;
using namespace ballgate::scenetest;

namespace {

class SceneRenderTest : public HiddenWindowSuite {
 protected:

  void Build(int stage) {
    ASSERT_TRUE(window_);
    world_ = std::make_unique<SceneWorld>(RealLevel(), stage, engine::EngineOptions{},
                                          [&](Engine& e) { renderer_ = &e.AddSystem<Renderer>(*window_); });
    ASSERT_TRUE(renderer_->ok());
    renderer_->DrawOnlyCapturedFrames(true);  // only the shots are looked at
    engine_ = &world_->engine;
    scene_ = world_->scene;
  }

  const FrameImage& Shot(const char* name) {
    renderer_->CaptureNextFrame();
    engine_->Step(1);
    const FrameImage& img = renderer_->capturedFrame();
    if (const char* dir = std::getenv("BALLGATE_SCENE_SHOTS"); dir && *dir) {
      std::filesystem::create_directories(dir);
      EXPECT_TRUE(SavePng(img, std::filesystem::path(dir) / (std::string(name) + ".png")));
    }
    return img;
  }

  // The label's middle on screen is white, with the dark outline within a glyph's height of it.
  static void ExpectReadable(const FrameImage& img, const TextMesh& label) {
    const Vector3 s = Camera::main()->WorldToScreenPoint(label.transform().position());
    ASSERT_GT(s.z, 0.f);
    ASSERT_TRUE(s.x > 0 && s.x < img.width && s.y > 0 && s.y < img.height) << "on screen";
    const float glyph = label.size * 0.7f * 960.f / (2.f * s.z * std::tan(30.f * kDeg2Rad));
    EXPECT_GT(glyph, 24.f) << "a label " << glyph << " pixels high is too small to read";
    int bright = 0, dark = 0;
    const int r = static_cast<int>(glyph);
    for (int dy = -r; dy <= r; dy += 2) {
      for (int dx = -2 * r; dx <= 2 * r; dx += 2) {
        const Color32 c = img.Pixel(static_cast<int>(s.x) + dx, static_cast<int>(s.y) + dy);
        bright += c.r > 225 && c.g > 225 && c.b > 225;
        dark += c.r < 60 && c.g < 60 && c.b < 90;
      }
    }
    EXPECT_GT(bright, 10) << label.text() << ": white text";
    EXPECT_GT(dark, 10) << label.text() << ": a dark outline against the tube";
  }

  static TextMesh* FirstLabel(Transform& rotator) {
    // Template 0 of slot 0 is rotator child 1; its first group's first gate.
    return rotator.GetChild(1)->GetChild(0)->GetChild(0)->gameObject().GetComponentInChildren<TextMesh>();
  }

  std::unique_ptr<SceneWorld> world_;
  Engine* engine_ = nullptr;
  Renderer* renderer_ = nullptr;
  GameScene scene_;
};

}  // namespace

TEST_F(SceneRenderTest, FromTheFollowCameraTheGatesReadAndTheBallsShow) {
  Build(0);
  TextMesh* label = FirstLabel(scene_.rotator->transform());
  ASSERT_TRUE(label);
  const FrameImage& start = Shot("1-start");
  ExpectReadable(start, *label);
  // The waiting balls are drawn in their bright colour (the left one; the tutorial hand covers
  // the middle).
  Transform* ball = scene_.startBalls->transform().GetChild(1);
  const Vector3 b = Camera::main()->WorldToScreenPoint(ball->position());
  const Color32 c = start.Pixel(static_cast<int>(b.x), static_cast<int>(b.y));
  EXPECT_TRUE(c.r > 180 && c.g > 120 && c.b < 110) << "ball colour " << int(c.r) << "," << int(c.g) << "," << int(c.b);

  // The first touch starts the run; mid-track the follow camera trails the balls.
  input::Press({270.f, 420.f});
  engine_->Step(2);
  input::Release({270.f, 420.f});
  engine_->StepSeconds(5.0);
  const Camera& cam = *Camera::main();
  // A gate ahead, at a depth where its label is shown in full, in the middle of the view.
  std::vector<TextMesh*> labels;
  scene_.rotator->GetComponentsInChildren<TextMesh>(labels);
  TextMesh* ahead = nullptr;
  for (TextMesh* t : labels) {
    const Vector3 p = cam.WorldToScreenPoint(t->transform().position());
    if (!ahead && p.z > 6.f && p.z < 16.f && p.x > 100 && p.x < 440 && p.y > 200 && p.y < 800) ahead = t;
  }
  ASSERT_TRUE(ahead);
  ExpectReadable(Shot("2-mid-track"), *ahead);
}

TEST_F(SceneRenderTest, TheCannonEndFramesTheCastle) {
  Build(1);
  // As at the goal: the start screen gone, the camera gliding to the ending framing.
  UIManager::instance->OffStartUI();
  FollowCam::instance->EndingCam();
  engine_->StepSeconds(1.2);
  const FrameImage& img = Shot("3-cannon");
  auto onScreen = [&](Vector3 world) {
    const Vector3 s = Camera::main()->WorldToScreenPoint(world);
    return s.z > 0 && s.x > 0 && s.x < img.width && s.y > 0 && s.y < img.height;
  };
  EXPECT_TRUE(onScreen(scene_.cannon->transform().position())) << "the cannon";
  Transform* castle = nullptr;
  Transform& set = scene_.castleSet->transform();
  for (int i = 0; i < set.childCount(); ++i) {
    if (set.GetChild(i)->gameObject().activeSelf()) castle = set.GetChild(i);
  }
  ASSERT_TRUE(castle) << "the castle set shows its castle";
  for (int i = 0; i < castle->childCount(); ++i) EXPECT_TRUE(onScreen(castle->GetChild(i)->position())) << "box " << i;
  EXPECT_TRUE(onScreen(scene_.goldBox->transform().position())) << "where the gold box appears";
  // A castle box is drawn in its stone colour.
  const Vector3 s = Camera::main()->WorldToScreenPoint(castle->GetChild(0)->position());
  const Color32 c = img.Pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  EXPECT_TRUE(c.r > c.b + 40 && c.r > 120) << "warm stone " << int(c.r) << "," << int(c.g) << "," << int(c.b);
}
