// The four screens drawn by the real renderer into a hidden 540 x 960 window (SDL's offscreen
// driver), over a small tube-and-castle backdrop, and written as PNGs next to this test's binary
// to be looked at: start (and its option panel), cannon, ending and fail; and the SDKs' audio-ad
// button and review card over the start screen.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/window.hpp"
#include "monetization/odeeo_ads_manager.hpp"
#include "sdk/review.hpp"
#include "monetization/ad_test_script.hpp"
#include "tests/presentation/hud_fixture.hpp"
#include "tests/support/hidden_window_suite.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::HudOptions;
using ballgate::testing::HudWorld;

namespace {

constexpr float kEndZ = 90.f;

MaterialPtr Mat(const char* name, Color c, bool transparent = false) {
  auto m = std::make_shared<Material>(name, c);
  m->transparent = transparent;
  return m;
}

GameObject& Mesh(MeshKind kind, const MaterialPtr& mat, Vector3 pos, Vector3 scale, Vector3 euler = {0, 0, 0}) {
  auto& go = CreateGameObject("mesh");
  go.transform().SetPosition(pos);
  go.transform().SetEulerAngles(euler);
  go.transform().SetLocalScale(scale);
  go.AddComponent<MeshRenderer>(kind, mat);
  return go;
}

// The tube with a few gates, starting balls, and the ending platform with the cannon and a castle.
void Backdrop() {
  RenderSettings::fog = true;
  RenderSettings::fogColor = {0.42f, 0.66f, 0.95f, 1};
  RenderSettings::fogStartDistance = 12;
  RenderSettings::fogEndDistance = 70;
  auto& sun = CreateGameObject("sun");
  sun.transform().SetEulerAngles({50, 30, 0});
  sun.AddComponent<Light>();

  const MaterialPtr tube = Mat("tube", {0.55f, 0.42f, 0.92f, 1});
  for (int i = 0; i < 15; ++i) {
    auto& piece = CreateGameObject("piece");
    piece.transform().SetPosition({0, 0, 3.f + 6.f * static_cast<float>(i)});
    auto& r = piece.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, tube);
    r.piece = {2.5f, 0.3f, 5.9f, 360.f};
  }
  // Gates: sectors across the tube, with their labels.
  struct Gate {
    float z, angle;
    const char* label;
    Color color;
  };
  const Gate gates[] = {{14, 0, "+10", {0.2f, 0.6f, 1.f, 0.55f}},
                        {14, 120, "X2", {0.95f, 0.75f, 0.15f, 0.55f}},
                        {14, 240, "-5", {0.95f, 0.25f, 0.25f, 0.55f}},
                        {32, 60, "X3", {0.95f, 0.75f, 0.15f, 0.55f}}};
  for (const Gate& g : gates) {
    auto& gate = CreateGameObject("gate");
    gate.transform().SetPosition({0, 0, g.z});
    gate.transform().SetEulerAngles({0, 0, g.angle});
    auto& r = gate.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, Mat("gate", g.color, true));
    r.piece = {0.f, 2.45f, 0.15f, 118.f};
    auto& label = CreateGameObject("label", &gate.transform());
    label.transform().SetLocalPosition({0, -1.5f, -0.2f});
    label.transform().SetEulerAngles({0, 0, 0});
    auto& text = label.AddComponent<TextMesh>(g.label);
    text.size = 0.9f;
    text.outlineWidth = 0.08f;
  }
  const MaterialPtr ball = Mat("ball", {1.f, 0.78f, 0.16f, 1});
  ball->SetColor("_EmissionColor", {0.2f, 0.12f, 0.f, 1});
  for (int k = 0; k < 5; ++k) Mesh(MeshKind::Sphere, ball, {-0.7f + 0.35f * k, -2.1f, 2.f + 0.3f * (k % 2)}, Vector3(0.34f));

  // The ending: platform, cannon, and a castle of warm stone boxes ahead of it.
  Mesh(MeshKind::Box, Mat("platform", {0.36f, 0.74f, 0.46f, 1}), {0, -2.6f, kEndZ + 10}, {14, 1, 22});
  const MaterialPtr iron = Mat("cannon", {0.25f, 0.27f, 0.33f, 1});
  Mesh(MeshKind::Box, iron, {0, -1.6f, kEndZ + 1.5f}, {1.6f, 1.0f, 1.6f});
  Mesh(MeshKind::Sphere, iron, {0, -0.9f, kEndZ + 2.2f}, Vector3(1.1f));
  const std::array<MaterialPtr, 2> stone = {Mat("stone", {0.86f, 0.66f, 0.44f, 1}), Mat("stone2", {0.74f, 0.52f, 0.36f, 1})};
  for (int x = -3; x <= 3; ++x) {
    const int height = 3 + (x == 0 ? 3 : (x % 2 == 0 ? 1 : 0));
    for (int y = 0; y < height; ++y) {
      Mesh(MeshKind::Box, stone[static_cast<std::size_t>((x + y) & 1)], {0.82f * x, -1.65f + 0.82f * y, kEndZ + 14}, Vector3(0.8f));
    }
  }
}

class HudScreenshotTest : public HiddenWindowSuite {
 protected:

  // Draws the next frame, writes it as `name`.png and returns its pixels.
  const FrameImage& Shoot(HudWorld& w, const std::string& name) {
    renderer_->CaptureNextFrame();
    w.engine.Step(1);
    const FrameImage& img = renderer_->capturedFrame();
    EXPECT_TRUE(SavePng(img, std::string(BALLGATE_HUD_SHOT_DIR) + "/hud_" + name + ".png"));
    return img;
  }

  HudOptions Options() {
    HudOptions o;
    o.renderer = [this](Engine& e) {
      renderer_ = &e.AddSystem<Renderer>(*window_);
      renderer_->DrawOnlyCapturedFrames(true);  // only the shots are looked at
    };
    o.dressing = Backdrop;
    return o;
  }

  Renderer* renderer_ = nullptr;
};

// Share of the pixels of a UI element's rectangle that are close to `c`.
float Share(const FrameImage& img, const Rect& r, Color32 c, int tol) {
  int hit = 0, all = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
      const Color32 p = img.Pixel(x, y);
      ++all;
      if (std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol) ++hit;
    }
  }
  return all ? static_cast<float>(hit) / static_cast<float>(all) : 0.f;
}
float WhiteShare(const FrameImage& img, const Ref<Text>& text) {
  return Share(img, text->GetComponent<RectTransform>()->screenRect(), {255, 255, 255, 255}, 30);
}

void PlaceCamera(Vector3 position, float pitch) {
  Camera::main()->backgroundColor = RenderSettings::fogColor;
  Camera::main()->transform().SetPosition(position);
  Camera::main()->transform().SetEulerAngles({pitch, 0, 0});
}

}  // namespace

TEST_F(HudScreenshotTest, StartCannonEndingAndFailScreens) {
  HudWorld w(Options());
  UIManager& ui = *w.ui;
  ASSERT_TRUE(renderer_ && renderer_->ok());
  GameManager::instance->RVAddGem(1250);
  ui.SetGem(1250);
  ui.OnStartUI();
  PlaceCamera({0, -0.6f, -0.5f}, 22);
  w.engine.Step(2);

  const FrameImage& start = Shoot(w, "start");
  EXPECT_GT(WhiteShare(start, ui.upgradeLevelText), 0.04f) << "级1 is drawn";
  EXPECT_GT(WhiteShare(start, ui.totalGemText), 0.04f);

  w.Tap(*ui.optionBtn);
  w.Seconds(0.3);
  Shoot(w, "options");
  w.Tap(*ui.optionBtn);

  // The cannon: the reticle over the castle, the counter part way down.
  ui.OffStartUI();
  PlaceCamera({0, 2.5f, kEndZ - 2.5f}, 10);
  w.aim->SetPosition({0.4f, 0.4f, kEndZ + 14});
  ui.SetBullet(48);
  w.Seconds(1);
  ui.OnCannonUI();
  w.engine.Step(2);
  Shoot(w, "cannon_guide");
  ui.StartBulletCounting();
  for (int i = 0; i < 11; ++i) ui.BulletCounting(1);
  w.engine.Step(2);
  const FrameImage& cannon = Shoot(w, "cannon");
  EXPECT_GT(WhiteShare(cannon, ui.bulletCountText), 0.04f) << "37 is drawn";

  // The ending with the offer and the continue button.
  ui.OffCannonUI();
  GameManager::instance->AddStageGem(250);
  ui.OnEndingSet();
  w.Seconds(2.9);
  const FrameImage& ending = Shoot(w, "ending");
  EXPECT_EQ(HudWorld::Str(ui.stageLevelText), "级1");
  EXPECT_GT(WhiteShare(ending, ui.stageLevelText), 0.04f) << "级1 is drawn";
  EXPECT_GT(WhiteShare(ending, ui.stageGemText), 0.04f);
  EXPECT_GT(WhiteShare(ending, ui.rvGemText), 0.04f);

  // The gem flight, half way.
  w.Tap(ui.nextBtn);
  w.Seconds(0.75);
  Shoot(w, "gem_flight");
  w.Seconds(2);

  // The fail screen.
  ui.OffStartUI();
  PlaceCamera({0, -0.6f, 22}, 22);
  ui.OnFailUI();
  w.engine.Step(2);
  const FrameImage& fail = Shoot(w, "fail");
  const Rect retry = ui.failSet->transform().Find("retryBtn")->gameObject().GetComponent<RectTransform>()->screenRect();
  EXPECT_GT(Share(fail, retry, {255, 255, 255, 255}, 30), 0.04f) << "RETRY is drawn";
}

TEST_F(HudScreenshotTest, TestAdsOverTheGame) {
  HudWorld w(Options().Stage(3));
  UIManager& ui = *w.ui;
  ASSERT_TRUE(renderer_ && renderer_->ok());
  PlaceCamera({0, -0.6f, -0.5f}, 22);
  BuildAdTestPanel();
  w.AdsReady();
  w.ads->ShowBanner();
  w.engine.Step(2);
  const FrameImage& start = Shoot(w, "ads_panel_banner");
  ASSERT_NE(mediation::MediationSdk::bannerOnScreen(), nullptr);
  EXPECT_GT(Share(start, mediation::MediationSdk::bannerOnScreen()->screenRect(), {245, 247, 255, 255}, 12), 0.5f)
      << "the banner's bar is drawn at the bottom";

  // The interstitial over the ending: a countdown first, the close button from 3 s on.
  ui.OffStartUI();
  w.InterstitialsReady();
  ui.OnFailUI();
  w.Seconds(1);
  Shoot(w, "ads_interstitial_wait");
  w.Seconds(2.1);
  const FrameImage& closable = Shoot(w, "ads_interstitial");
  engine::Button* close = mediation::MediationSdk::closeButton();
  ASSERT_NE(close, nullptr);
  EXPECT_GT(Share(closable, close->GetComponent<RectTransform>()->screenRect(), {255, 255, 255, 255}, 40), 0.3f)
      << "the close button is drawn";
  ASSERT_TRUE(w.CloseAd());

  // The rewarded video half way through its bar.
  w.ads->ShowRewardedVideo(nullptr, "RV");
  w.Seconds(2.5);
  Shoot(w, "ads_rewarded");
  ASSERT_TRUE(w.WatchToReward());
  Shoot(w, "ads_rewarded_done");
}

// The SDKs' own UI over the start screen: the audio ad's button, then the review card on top.
TEST_F(HudScreenshotTest, AudioAdButtonAndReviewCardOverTheStartScreen) {
  HudOptions o = Options();
  o.dressing = [] {
    Backdrop();
    CreateGameObject("AudioAds").AddComponent<OdeeoAdsManager>();
  };
  HudWorld w(o);
  ASSERT_TRUE(renderer_ && renderer_->ok());
  w.ui->OnStartUI();
  PlaceCamera({0, -0.6f, -0.5f}, 22);
  w.engine.Step(4);  // the audio-ad SDK is up

  ASSERT_TRUE(OdeeoAdsManager::instance->CustomShowAudioAd());
  w.engine.Step(2);
  const FrameImage& ad = Shoot(w, "audio_ad");
  const Rect icon = OdeeoAdsManager::instance->adUnit->button()->GetComponent<RectTransform>()->screenRect();
  EXPECT_GT(Share(ad, icon, {255, 255, 255, 255}, 20), 0.4f) << "the white button";

  w.review->StoreReview();
  w.engine.Step(4);
  ASSERT_TRUE(review::ReviewManager::CardShown());
  const FrameImage& card = Shoot(w, "review");
  const Rect later = review::ReviewManager::NotNowButton()->GetComponent<RectTransform>()->screenRect();
  EXPECT_GT(Share(card, later, {0x21, 0x24, 0x33, 255}, 40), 0.04f) << "\"Not now\" is drawn";
  EXPECT_LT(Share(card, icon, {255, 255, 255, 255}, 20), 0.1f) << "the card's backdrop dims the ad's button";
}
