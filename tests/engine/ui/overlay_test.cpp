// What the UI system hands the renderer: quads in window pixels, bottom to top.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "engine/input/inject.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

TEST(OverlayTest, CanvasGroupAlphaMultipliesDownToEveryQuad) {
  UiEngine ue;
  Canvas& canvas = CreateCanvas("ending");
  // This group sits on the canvas and `inner` on the panel, so the panel, badge and label are all
  // under both.
  auto& outer = canvas.gameObject().AddComponent<CanvasGroup>();
  Image& panel = AddImage("panel", canvas.transform(), Centered({0, 0}, {800, 800}), {1, 1, 1, 0.5f});
  auto& inner = panel.gameObject().AddComponent<CanvasGroup>();
  Image& badge = AddImage("badge", panel.transform(), Centered({0, 0}, {200, 200}), {1, 0.8f, 0, 1});
  Text& label = CreateRect("label", badge.transform(), Centered({0, 0}, {200, 100})).gameObject().AddComponent<Text>();
  label.SetText("级5");
  label.SetOutline(4, {0, 0, 0, 1});

  struct Case {
    float outer, inner;
  };
  // With 0.5 and 0.4 the panel, itself at alpha 0.5, ends at 0.1 and the badge at 0.2. The last
  // row makes only the inner group transparent, which empties the list because the panel carries
  // that group itself.
  for (const Case c : {Case{1, 1}, Case{0.5f, 0.4f}, Case{1, 0}}) {
    outer.SetAlpha(c.outer);
    inner.SetAlpha(c.inner);
    ue.engine.Frame();
    const auto& quads = ue.ui->overlay().quads();
    if (c.inner == 0) {
      EXPECT_TRUE(quads.empty()) << "nothing is drawn under a transparent group";
      continue;
    }
    ASSERT_EQ(quads.size(), 4u) << "panel, badge and two glyphs";
    EXPECT_FLOAT_EQ(quads[0].color.a, 0.5f * c.outer * c.inner) << "a group counts for its own object too";
    EXPECT_FLOAT_EQ(quads[1].color.a, c.outer * c.inner);
    EXPECT_FLOAT_EQ(quads[1].color.g, 0.8f) << "alpha only: the colour stays";
    // Quads 2 and 3 are the label's two characters. Fill and outline have separate colours, so
    // both need the group alpha.
    for (int g = 2; g < 4; ++g) {
      EXPECT_EQ(quads[g].kind, QuadKind::SdfGlyph);
      EXPECT_FLOAT_EQ(quads[g].color.a, c.outer * c.inner);
      EXPECT_FLOAT_EQ(quads[g].outlineColor.a, c.outer * c.inner);
    }
  }
  // The last row left this group at 1, so reading 1 afterwards means the NaN did not get in.
  outer.SetAlpha(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(outer.alpha(), 1.f);
  // Values above 1 must not brighten anything: the alpha still reads 1.
  outer.SetAlpha(3);
  EXPECT_FLOAT_EQ(outer.alpha(), 1.f);
}

TEST(OverlayTest, QuadsAreInWindowPixelsWithSizesScaledByTheCanvas) {
  UiEngine ue;
  Canvas& canvas = CreateCanvas("hud");
  // Hangs from the top centre: 200 × 60 pixels, x from 170 to 370, with its top 25 pixels below
  // the window's edge at 960.
  Image& pill = AddImage("pill", canvas.transform(), {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {400, 120}}, {0, 0, 0, 0.6f});
  pill.SetCornerRadius(60);
  Image& big = AddImage("big", canvas.transform(), Centered({0, 0}, {200, 200}));
  big.SetCornerRadius(500);  // more than half its side: a circle
  auto sprite = std::make_shared<Texture>(2, 2, 4);
  Image& icon = AddImage("icon", canvas.transform(), Centered({0, 300}, {64, 64}));
  icon.SetSprite(sprite);
  // Created last but parented to the pill, so its glyphs are drawn before `big` and `icon`.
  Text& label = CreateRect("label", pill.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).gameObject().AddComponent<Text>();
  label.SetText("1250");
  label.SetFontSize(60);
  ue.engine.Frame();

  const auto& q = ue.ui->overlay().quads();
  // Three images and the four digits: pill at 0, digits at 1 to 4, then the circle and the icon at
  // the end.
  ASSERT_GE(q.size(), 3u + 4u);
  EXPECT_EQ(q[0].kind, QuadKind::Rounded);
  EXPECT_FLOAT_EQ(q[0].radius, 30.f) << "60 canvas units at scale 0.5";
  EXPECT_FLOAT_EQ(q[0].rect.y + q[0].rect.height, 960.f - 25.f);
  EXPECT_EQ(q[1].kind, QuadKind::SdfGlyph) << "the label's glyphs follow the pill in drawing order";
  EXPECT_GT(q[1].rect.x, 170.f);
  EXPECT_LT(q[4].rect.x + q[4].rect.width, 370.f);
  EXPECT_NEAR((q[1].rect.x + q[4].rect.x + q[4].rect.width) / 2, 270.f, 3.f) << "centred";
  const Quad2D& circle = q[q.size() - 2];
  // 200 units are 100 pixels here, so the radius of 500 is cut to half the side, 50.
  EXPECT_FLOAT_EQ(circle.radius, 50.f);
  EXPECT_EQ(q.back().texture, sprite.get());
  EXPECT_EQ(q.back().kind, QuadKind::Solid);

  // Text size follows the canvas and the element's own scale.
  const float glyphHeight = q[1].rect.height;
  // The label is a child of the pill and inherits its scale. `q` refers to the live list, so the
  // old height had to be copied before the next frame.
  pill.transform().SetLocalScale({2, 2, 1});
  ue.engine.Frame();
  EXPECT_NEAR(ue.ui->overlay().quads()[1].rect.height, glyphHeight * 2, 1e-3f);
}

TEST(OverlayTest, SteadyScreensAndButtonPressesAllocateNothing) {
  UiEngine ue;
  Canvas& canvas = CreateCanvas("hud");
  for (int i = 0; i < 20; ++i) {
    // Rows 80 units apart and 70 high. Row 10 is at offset 0, the window centre, so the presses
    // below land on a button.
    Button& b = AddButton("button", canvas.transform(), Centered({0, -800.f + 80.f * float(i)}, {600, 70}));
    Text& t = CreateRect("label", b.transform(), Centered({0, 0}, {600, 70})).gameObject().AddComponent<Text>();
    t.SetText("Level 12");
  }
  Text& counter = CreateRect("counter", canvas.transform(), Centered({0, 900}, {400, 100})).gameObject().AddComponent<Text>();
  counter.SetText("0");
  // Lets buffers reach their working size before counting starts; first-time growth would
  // otherwise be counted.
  ue.engine.Step(3);
  AllocationScope allocs;
  for (int i = 0; i < 120; ++i) {
    counter.SetText(std::to_string(i % 100));  // short numbers fit the string in place
    // Pressed on frames 0, 10, 20 and so on and released five frames later, so the counted stretch
    // covers held, released and clicked buttons as well as idle ones.
    if (i % 10 == 0) input::Press({270, 480});
    if (i % 10 == 5) input::Release({270, 480});
    ue.engine.Frame();
  }
  EXPECT_EQ(allocs.count(), 0u);
}
