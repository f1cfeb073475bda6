// Anchoring, scaling to the window, and the UI world space (window pixels).
#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

namespace {
void ExpectRect(const Rect& r, const Rect& want, const char* what) {
  EXPECT_NEAR(r.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(r.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(r.width, want.width, 1e-3f) << what;
  EXPECT_NEAR(r.height, want.height, 1e-3f) << what;
}
}  // namespace

TEST(LayoutTest, AnchorsPivotsAndScaleFollowTheWindowSize) {
  UiEngine ue;
  Canvas& canvas = CreateCanvas("hud");
  Transform& root = canvas.transform();
  // A badge in the top-left corner, a bar stretched along the bottom, a knob at the bar's right
  // end, and a centred element scaled 2× through its Transform.
  RectTransform& badge = CreateRect("badge", root, {{0, 1}, {0, 1}, {0, 1}, {40, -40}, {200, 100}});
  RectTransform& bar = CreateRect("bar", root, {{0, 0}, {1, 0}, {0.5f, 0}, {0, 60}, {-100, 150}});
  RectTransform& knob = CreateRect("knob", bar.transform(), {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-20, 0}, {100, 100}});
  RectTransform& centre = CreateRect("centre", root, Centered({0, 0}, {100, 100}));
  centre.SetLocalScale({2, 2, 1});

  struct Case {
    int width, height;
    float scale;
    Rect badge, bar, knob, centre;
  };
  const Case cases[] = {
      // The default window: exactly half the reference.
      {540, 960, 0.5f, {20, 890, 100, 50}, {25, 30, 490, 75}, {455, 42.5f, 50, 50}, {220, 430, 100, 100}},
      // A taller phone: full scale, the canvas grows to 1080 × 2400 and the corners follow.
      {1080, 2400, 1.f, {40, 2260, 200, 100}, {50, 60, 980, 150}, {910, 85, 100, 100}, {440, 1100, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Screen::width = c.width;
    Screen::height = c.height;
    ue.engine.Frame();
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), c.scale);
    ExpectRect(badge.screenRect(), c.badge, "badge");
    ExpectRect(bar.screenRect(), c.bar, "bar");
    ExpectRect(knob.screenRect(), c.knob, "knob");
    ExpectRect(centre.screenRect(), c.centre, "centre");
    EXPECT_EQ(badge.anchoredPosition(), Vector2(40, -40)) << "a resize keeps anchored positions";
    const Vector3 corner = badge.position();
    EXPECT_NEAR(corner.x, c.badge.x, 1e-3f) << "world position is the pivot in window pixels";
    EXPECT_NEAR(corner.y, c.badge.y + c.badge.height, 1e-3f);
  }
}

TEST(LayoutTest, MovingTheTransformMovesTheAnchoredPosition) {
  UiEngine ue;
  Transform& root = CreateCanvas("hud").transform();
  RectTransform& gem = CreateRect("gem", root, {{0, 1}, {0, 1}, {0.5f, 0.5f}, {100, -100}, {80, 80}});
  ue.engine.Frame();

  // World space, as the gem flight tweens it: window pixels.
  gem.SetPosition({270, 480, 0});
  EXPECT_EQ(gem.anchoredPosition(), Vector2(540, -960)) << "the canvas centre, from the top-left anchor";
  EXPECT_EQ(gem.screenRect().x, 270.f - 20.f);

  // Local space, as a local-position tween or a saved start position does it.
  const Vector3 start = gem.transform().localPosition();
  gem.SetAnchoredPosition({0, 0});
  gem.transform().SetLocalPosition(start);
  EXPECT_EQ(gem.anchoredPosition(), Vector2(540, -960));

  // Anchors and pivot change the rectangle, never the anchored position.
  gem.SetPivot({0, 0});
  EXPECT_EQ(gem.anchoredPosition(), Vector2(540, -960));
  EXPECT_EQ(gem.position(), Vector3(270, 480, 0));
  EXPECT_EQ(gem.screenRect().x, 270.f);

  // A copy lays out the same way.
  GameObject& copy = Instantiate(gem.gameObject(), &root);
  EXPECT_EQ(copy.GetComponent<RectTransform>()->anchoredPosition(), Vector2(540, -960));
  EXPECT_EQ(copy.GetComponent<RectTransform>()->screenRect().x, 270.f);
}

TEST(LayoutTest, PlainObjectsPassTheirParentsRectangleAndBadValuesAreRefused) {
  UiEngine ue;
  Transform& root = CreateCanvas("hud").transform();
  GameObject& screen = CreateGameObject("endingSet", &root);  // a grouping object, no rectangle
  RectTransform& corner = CreateRect("corner", screen.transform(), {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100}});
  ue.engine.Frame();
  EXPECT_EQ(corner.position(), Vector3(540, 960, 0)) << "anchored to the canvas corner through the plain object";

  const float nan = std::numeric_limits<float>::quiet_NaN();
  corner.SetAnchoredPosition({nan, 1});
  corner.SetSizeDelta({1, nan});
  corner.SetPosition({nan, 0, 0});
  EXPECT_EQ(corner.anchoredPosition(), Vector2(0, 0));
  EXPECT_EQ(corner.size(), Vector2(100, 100));

  // Margins wider than the parent leave an empty rectangle: nothing drawn, nothing hit.
  RectTransform& squeezed = CreateRect("squeezed", corner.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-300, -10}});
  squeezed.gameObject().AddComponent<Image>();
  ue.engine.Frame();
  EXPECT_EQ(squeezed.size(), Vector2(0, 90));
  EXPECT_EQ(squeezed.screenRect().width, 0.f);
  EXPECT_EQ(ue.ui->overlay().size(), 0u);

  Screen::width = 0;  // a minimised window
  Screen::height = 0;
  ue.engine.Frame();
  EXPECT_GT(corner.screenRect().width, 0.f);
}
