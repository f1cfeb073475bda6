// A sample screen drawn on the CPU and written to a PNG, to be looked at: buttons with their
// looks, rounded panels, outlined labels and the CJK stage label.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/inject.hpp"
#include "tests/engine/ui/overlay_raster.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

namespace {

Text& AddLabel(Transform& parent, const std::string& text, float size, Color color, const RectLayout& layout,
               TextAnchor anchor = TextAnchor::MiddleCenter) {
  Text& t = CreateRect("label", parent, layout).gameObject().AddComponent<Text>();
  t.SetText(text);
  t.SetFontSize(size);
  t.SetColor(color);
  t.SetAlignment(anchor);
  return t;
}

const RectLayout kFill{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
constexpr Color kUpgrade{0.18f, 0.74f, 0.36f, 1};
constexpr Color kPlay{0.16f, 0.52f, 0.96f, 1};
constexpr Color kBackground{0.36f, 0.62f, 0.86f, 1};

struct SampleScreen {
  Canvas& canvas = CreateCanvas("startScreen");
  Button* upgrade = nullptr;
  Button* play = nullptr;
  Button* noAds = nullptr;
  Text* stage = nullptr;

  SampleScreen() {
    Transform& root = canvas.transform();
    // Gem counter: a dark pill in the top-right corner with a gem and the total.
    Image& pill = AddImage("gemSet", root, {{1, 1}, {1, 1}, {1, 1}, {-40, -40}, {340, 110}}, {0, 0, 0, 0.45f});
    pill.SetCornerRadius(55);
    AddImage("gem", pill.transform(), {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {20, 0}, {70, 70}}, {1, 0.82f, 0.2f, 1})
        .SetCornerRadius(18);
    AddLabel(pill.transform(), "1250", 64, Color::White(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {40, 0}, {-80, 0}});
    // Option button in the top-left corner.
    Button& option = AddButton("optionBtn", root, {{0, 1}, {0, 1}, {0, 1}, {40, -40}, {110, 110}}, {1, 1, 1, 0.9f});
    option.GetComponent<Image>()->SetCornerRadius(28);
    AddLabel(option.transform(), "≡", 80, {0.25f, 0.25f, 0.3f, 1}, kFill);
    // Stage label.
    stage = &AddLabel(root, "级5", 150, Color::White(), {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -240}, {600, 200}});
    stage->SetOutline(8, {0.1f, 0.1f, 0.2f, 1});
    // Hint in the middle.
    Image& hint = AddImage("tutorial", root, Centered({0, 80}, {760, 120}), {0, 0, 0, 0.3f});
    hint.SetCornerRadius(60);
    AddLabel(hint.transform(), "Drag to turn the gates", 58, Color::White(), kFill);
    // Upgrade button: level and price.
    upgrade = &AddButton("upgradeBtn", root, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {-230, 360}, {400, 220}}, kUpgrade);
    upgrade->GetComponent<Image>()->SetCornerRadius(40);
    AddLabel(upgrade->transform(), "级5", 70, Color::White(), {{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, -10}, {0, 0}})
        .SetOutline(4, {0, 0.3f, 0.1f, 1});
    AddLabel(upgrade->transform(), "300", 64, {1, 0.95f, 0.6f, 1}, {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 10}, {0, 0}});
    // Play button, held down in the picture to show the pressed tint.
    play = &AddButton("playBtn", root, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {230, 360}, {400, 220}}, kPlay);
    play->GetComponent<Image>()->SetCornerRadius(40);
    AddLabel(play->transform(), "PLAY", 80, Color::White(), kFill).SetOutline(4, {0.05f, 0.2f, 0.5f, 1});
    // A button that cannot be used now: the disabled tint.
    noAds = &AddButton("noAdsBtn", root, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 120}, {460, 130}}, {0.95f, 0.45f, 0.2f, 1});
    noAds->GetComponent<Image>()->SetCornerRadius(65);
    AddLabel(noAds->transform(), "No ads  ¥12", 56, Color::White(), kFill);
    noAds->SetInteractable(false);
  }
};

// Share of the pixels of `r` whose colour is within `tol` of `c`.
float Share(const RasterImage& img, const Rect& r, Color c, float tol) {
  int hit = 0, all = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
      const Color p = img.At(x, y);
      ++all;
      if (std::fabs(p.r - c.r) < tol && std::fabs(p.g - c.g) < tol && std::fabs(p.b - c.b) < tol) ++hit;
    }
  }
  return all ? static_cast<float>(hit) / static_cast<float>(all) : 0.f;
}

bool Near(Color a, Color b, float tol = 0.02f) {
  return std::fabs(a.r - b.r) < tol && std::fabs(a.g - b.g) < tol && std::fabs(a.b - b.b) < tol;
}

}  // namespace

TEST(ScreenshotTest, SampleScreenWithButtonsAndACjkLabel) {
  UiEngine ue;
  SampleScreen s;
  ue.engine.Frame();
  const Rect playRect = s.play->GetComponent<RectTransform>()->screenRect();
  input::Press({playRect.x + 30, playRect.y + 30});
  ue.engine.Frame();
  ASSERT_TRUE(s.play->isPressed());

  const RasterImage img = Rasterise(ue.ui->overlay(), Screen::width, Screen::height, kBackground, Font::Default()->sdfPixelRange());
  const std::string path = std::string(BALLGATE_UI_SHOT_DIR) + "/ui_sample_screen.png";
  ASSERT_TRUE(WritePng(img, path)) << path;

  // Buttons: their colour inside, rounded corners, the pressed and the disabled tint.
  const Rect up = s.upgrade->GetComponent<RectTransform>()->screenRect();
  EXPECT_TRUE(Near(img.At(static_cast<int>(up.x) + 6, static_cast<int>(up.y + up.height / 2)), kUpgrade));
  EXPECT_TRUE(Near(img.At(static_cast<int>(up.x), static_cast<int>(up.y)), kBackground)) << "the corner is rounded off";
  const Color pressed = img.At(static_cast<int>(playRect.x) + 6, static_cast<int>(playRect.y + playRect.height / 2));
  EXPECT_TRUE(Near(pressed, {kPlay.r * 0.78f, kPlay.g * 0.78f, kPlay.b * 0.78f, 1}));
  const Rect na = s.noAds->GetComponent<RectTransform>()->screenRect();
  const Color disabled = img.At(static_cast<int>(na.x + 12), static_cast<int>(na.y + na.height / 2));
  EXPECT_LT(disabled.r, 0.95f * 0.78f + 0.02f) << "tinted and half transparent";
  EXPECT_GT(disabled.b, 0.2f * 0.78f + 0.05f) << "the background shows through";

  // The stage label: white glyph strokes with their dark outline, on the plain background.
  const Rect label = s.stage->GetComponent<RectTransform>()->screenRect();
  const float white = Share(img, label, Color::White(), 0.1f);
  const float outline = Share(img, label, {0.1f, 0.1f, 0.2f, 1}, 0.1f);
  EXPECT_GT(white, 0.05f) << "级 and 5 are drawn";
  EXPECT_GT(outline, 0.02f);
  EXPECT_GT(Share(img, label, kBackground, 0.02f), 0.4f);
}
