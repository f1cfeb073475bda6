// Gate labels on a headless engine with a real camera: the layout fades a label that a nearer one
// covers on screen, one cut off by the screen's edge and one too near or too far, and brings a
// label back once nothing covers it.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "scenes/gate_label.hpp"

using namespace ballgate;
using namespace engine;

namespace {

struct LabelWorld {
  LabelWorld() {
    Screen::width = 540;
    Screen::height = 960;
    engine.BuildScene("Labels", [&](Scene&) {
      auto& cam = CreateGameObject("Camera").AddComponent<Camera>();
      cam.fieldOfView = 70.f;
      layout = &CreateGameObject("GateLabels").AddComponent<GateLabelLayout>();
      layout->Reserve(8);
    });
    engine.Frame();
  }
  GateLabel& Label(const char* text, Vector3 at) {
    GameObject& go = CreateGameObject(text);
    go.SetActive(false);  // set up, then shown: it joins the layout when shown
    go.transform().SetPosition(at);
    auto& tm = go.AddComponent<TextMesh>(text);
    tm.size = 0.8f;
    auto& label = go.AddComponent<GateLabel>();
    label.text = &tm;
    label.layout = layout;
    go.SetActive(true);
    return label;
  }
  static float Alpha(const GateLabel& l) { return l.text->color.a; }
  Engine engine;
  GateLabelLayout* layout = nullptr;
};

}  // namespace

TEST(GateLabelTest, TheNearerOfTwoOverlappingLabelsShowsAndTheOtherFades) {
  LabelWorld w;
  GateLabel& nearer = w.Label("+10", {0.f, 0.f, 12.f});
  GateLabel& behind = w.Label("X2", {0.1f, 0.1f, 20.f});  // right behind it on screen
  GateLabel& beside = w.Label("-5", {4.f, 0.f, 20.f});    // further, but clear of it
  GateLabel& tooNear = w.Label("+1", {0.f, -1.f, 2.f});
  GateLabel& tooFar = w.Label("+2", {0.f, 0.f, 60.f});
  GateLabel& cutOff = w.Label("+30", {5.4f, 0.f, 14.f});  // over the right edge
  w.engine.StepSeconds(0.5);
  EXPECT_EQ(w.layout->shownCount(), 6);
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(nearer), 1.f);
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(beside), 1.f);
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(behind), 0.f) << "covered by a nearer label";
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(tooNear), 0.f) << "right in front of the camera";
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(tooFar), 0.f) << "far down the tube";
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(cutOff), 0.f) << "cut by the screen's edge";

  // The nearer label gone (its gate spent), the one behind it fades in.
  nearer.gameObject().SetActive(false);
  EXPECT_EQ(w.layout->shownCount(), 5);
  w.engine.Step(3);
  EXPECT_GT(LabelWorld::Alpha(behind), 0.f);
  EXPECT_LT(LabelWorld::Alpha(behind), 1.f) << "it fades in rather than pops";
  w.engine.StepSeconds(0.5);
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(behind), 1.f);
  // Back in the middle of the screen, the cut-off label shows too.
  cutOff.transform().SetPosition({-1.5f, 2.f, 14.f});
  w.engine.StepSeconds(0.5);
  EXPECT_FLOAT_EQ(LabelWorld::Alpha(cutOff), 1.f);
}

TEST(GateLabelTest, ALabelIsHeldUprightWhateverItsParentDoes) {
  LabelWorld w;
  GameObject& ring = CreateGameObject("Ring");
  GateLabel& label = w.Label("+5", {0.f, 0.f, 12.f});
  label.transform().SetParent(&ring.transform());
  label.facing = Euler(14.f, 0.f, 0.f);
  ring.transform().SetRotation(Euler(0.f, 0.f, 120.f));  // the tube turned
  w.engine.Step(1);
  EXPECT_NEAR(std::fabs(glm::dot(label.transform().rotation(), label.facing)), 1.f, 1e-5f);
}
