// Buttons: a press clicks on a release over the same button, and shows its pressed look meanwhile.
#include <gtest/gtest.h>

#include <vector>

#include "engine/input/drag_rotate.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

namespace {

using Kind = PointerEvent::Kind;

// One button of 200 × 100 pixels around the window centre, a label inside it, and an
// overlapping panel on its right half.
struct ButtonScreen {
  // Members initialise in declaration order, so the canvas must stay first: the others take its
  // transform as parent. `cover` is created after `button`, which puts it on top where they
  // overlap.
  Canvas& canvas = CreateCanvas("hud");
  // The default 540 × 960 window halves canvas units, so {400, 200} becomes 200 × 100 pixels: x
  // from 170 to 370 and y from 430 to 530 around (270, 480). The k... points below are window
  // pixels and must follow if this layout changes.
  Button& button = AddButton("play", canvas.transform(), Centered({0, 0}, {400, 200}), {0.2f, 0.6f, 1.f, 1.f});
  Image& badge = AddImage("badge", button.transform(), Centered({-120, 0}, {80, 80}));
  // Centre 270 + 150 / 2 = 345 and 50 pixels wide, so it takes the strip from x = 320 to 370 over
  // the button's whole height.
  Image& cover = AddImage("cover", canvas.transform(), Centered({150, 0}, {100, 200}));
  int clicks = 0;
  ButtonScreen() {
    // The listener holds `this`, so the struct has to stay where it was constructed; a copy would
    // not receive the counts.
    button.onClick.AddListener([this] { ++clicks; });
  }
};

constexpr Vector2 kInside{220, 480};   // on the button
constexpr Vector2 kBadge{210, 480};    // on the button's badge child
constexpr Vector2 kCover{345, 480};    // on the panel over the button's right end
constexpr Vector2 kOutside{270, 700};  // on nothing

}  // namespace

TEST(ButtonTest, ClicksOnlyWhenTheReleaseIsOverTheButtonItWasPressedOn) {
  struct Gesture {
    const char* name;
    // Each inner list is pushed before one engine frame. An empty list is a frame without events,
    // during which the finger simply stays down.
    std::vector<std::vector<PointerEvent>> frames;
    int clicks;
  };
  // The expected count is per press and release pair, not per frame: two taps queued in one frame
  // give 2. In "another finger's release", finger 0 moves off the button before it lifts, so a
  // click could only come from finger 1's release.
  const Gesture gestures[] = {
      {"press and release inside", {{{Kind::Down, 0, kInside}}, {}, {{Kind::Up, 0, kInside}}}, 1},
      {"a tap within one frame", {{{Kind::Down, 0, kInside}, {Kind::Up, 0, kInside}}}, 1},
      {"pressed on a child of the button", {{{Kind::Down, 0, kBadge}}, {{Kind::Up, 0, kInside}}}, 1},
      {"released outside", {{{Kind::Down, 0, kInside}}, {{Kind::Move, 0, kOutside}}, {{Kind::Up, 0, kOutside}}}, 0},
      {"slid out and back in",
       {{{Kind::Down, 0, kInside}}, {{Kind::Move, 0, kOutside}}, {{Kind::Move, 0, kInside}}, {{Kind::Up, 0, kInside}}},
       1},
      {"pressed outside, released inside", {{{Kind::Down, 0, kOutside}}, {{Kind::Move, 0, kInside}}, {{Kind::Up, 0, kInside}}}, 0},
      {"released on the panel over it", {{{Kind::Down, 0, kInside}}, {{Kind::Up, 0, kCover}}}, 0},
      {"pressed on the panel over it", {{{Kind::Down, 0, kCover}}, {{Kind::Up, 0, kInside}}}, 0},
      {"cancelled", {{{Kind::Down, 0, kInside}}, {{Kind::Cancel, 0, kInside}}}, 0},
      {"another finger's release", {{{Kind::Down, 0, kInside}}, {{Kind::Up, 1, kInside}}, {{Kind::Move, 0, kOutside}}, {{Kind::Up, 0, kOutside}}}, 0},
      {"two taps in one frame", {{{Kind::Down, 0, kInside}, {Kind::Up, 0, kInside}, {Kind::Down, 0, kInside}, {Kind::Up, 0, kInside}}}, 2},
  };
  for (const Gesture& g : gestures) {
    // A fresh engine and screen for each gesture, so a press left over from one row cannot reach
    // the next.
    UiEngine ue;
    ButtonScreen s;
    // Runs a frame before the first event so that the screen is laid out when the press is tested
    // against it.
    ue.engine.Frame();
    for (const auto& frame : g.frames) {
      for (const PointerEvent& e : frame) ue.engine.pointerQueue().Push(e);
      ue.engine.Frame();
    }
    // One more frame with no input, so that a click arriving late would be counted too.
    ue.engine.Frame();
    EXPECT_EQ(s.clicks, g.clicks) << g.name;
  }
}

TEST(ButtonTest, NoClickWhenNotInteractableOrGoneWhileHeld) {
  struct Case {
    const char* name;
    // Both hooks are captureless lambdas stored as plain function pointers, so they can reach the
    // screen only through their argument.
    void (*before)(ButtonScreen&);  // before the press
    void (*held)(ButtonScreen&);    // while held
    // True only for the hidden case, whose object is active again by the time of the scripted
    // click; the other rows leave the button unusable.
    bool usableAfter;
  };
  const Case cases[] = {
      {"not interactable", [](ButtonScreen& s) { s.button.SetInteractable(false); }, [](ButtonScreen&) {}, false},
      {"in a group that is not interactable",
       [](ButtonScreen& s) { s.canvas.gameObject().AddComponent<CanvasGroup>().interactable = false; }, [](ButtonScreen&) {},
       false},
      {"made not interactable while held", [](ButtonScreen&) {}, [](ButtonScreen& s) { s.button.SetInteractable(false); },
       false},
      {"hidden while held", [](ButtonScreen&) {},
       [](ButtonScreen& s) {
         // Off and on again between two frames: no frame ever sees the button hidden, yet the
         // press must be forgotten.
         s.button.gameObject().SetActive(false);
         s.button.gameObject().SetActive(true);
       },
       true},
      {"component disabled", [](ButtonScreen& s) { s.button.SetEnabled(false); }, [](ButtonScreen&) {}, false},
  };
  for (const Case& c : cases) {
    UiEngine ue;
    ButtonScreen s;
    c.before(s);
    input::Press(kInside);
    ue.engine.Frame();
    // Runs between the frame that took the press and the one before the release, so the change
    // lands while the finger is down.
    c.held(s);
    ue.engine.Frame();
    input::Release(kInside);
    ue.engine.Step(2);
    EXPECT_EQ(s.clicks, 0) << c.name;
    // The count is still 0 here, so the total after this call shows whether the scripted click
    // went through.
    s.button.Click();
    EXPECT_EQ(s.clicks, c.usableAfter ? 1 : 0) << c.name << ": a scripted click obeys the same rule";
  }
}

TEST(ButtonTest, PressedLookTintsOrScalesOnlyWhileTheFingerIsOverIt) {
  UiEngine ue;
  ButtonScreen s;
  // With the cover hidden, the overlay starts with the button's quad and then the badge's, which
  // the indices below rely on.
  s.cover.gameObject().SetActive(false);
  ue.engine.Frame();
  // Taken before the press as the reference for the tint and for the return to the normal look.
  const Color normal = s.button.GetComponent<Image>()->tintedColor();
  input::Press(kInside);
  ue.engine.Frame();
  EXPECT_TRUE(s.button.isPressed());
  const Color pressed = s.button.GetComponent<Image>()->tintedColor();
  EXPECT_NEAR(pressed.b, normal.b * s.button.pressedTint.b, 1e-6f);
  // The finger is still down: sliding off drops the pressed look but not the press, which is why
  // the release further down still clicks.
  input::Move(kOutside);
  ue.engine.Frame();
  EXPECT_FALSE(s.button.isPressed());
  EXPECT_EQ(s.button.GetComponent<Image>()->tintedColor(), normal);

  // Scale: the subtree is drawn smaller about the pivot; the hit area and the Transform stay.
  s.button.transition = ButtonTransition::Scale;
  input::Move(kInside);
  ue.engine.Frame();
  const auto& quads = ue.ui->overlay().quads();
  ASSERT_GE(quads.size(), 2u);
  EXPECT_NEAR(quads[0].rect.width, 200 * s.button.pressedScale, 1e-3f);
  // The width shrinks while the middle stays at x = 270, so the scaling is about the pivot and not
  // a corner.
  EXPECT_NEAR(quads[0].rect.x + quads[0].rect.width / 2, 270, 1e-3f);
  // The badge's centre is 60 pixels left of the pivot and its half width is 20, so at scale k its
  // left edge is 270 - 60k - 20k. At k = 1 that is 190, its resting place.
  EXPECT_NEAR(quads[1].rect.x, 270 + (210 - 270) * s.button.pressedScale - 20 * s.button.pressedScale, 1e-3f)
      << "the badge shrinks towards the button's pivot";
  EXPECT_EQ(s.button.transform().localScale(), Vector3(1, 1, 1));
  input::Release(kInside);
  ue.engine.Step(2);
  EXPECT_EQ(s.clicks, 1);
  EXPECT_NEAR(ue.ui->overlay().quads()[0].rect.width, 200, 1e-3f);

  s.button.SetInteractable(false);
  EXPECT_EQ(s.button.GetComponent<Image>()->tintedColor(), normal) << "the scale transition has no disabled tint";
  s.button.transition = ButtonTransition::Tint;
  // Repeats the value already set, after `transition` was changed by plain assignment. The
  // disabled tint is expected straight after, with no frame in between.
  s.button.SetInteractable(false);
  // The image's own alpha is 1, so the tinted alpha equals the tint's.
  EXPECT_NEAR(s.button.GetComponent<Image>()->tintedColor().a, s.button.disabledTint.a, 1e-6f);
}

TEST(ButtonTest, FingersThatStartOnAButtonDoNotDragTheWorld) {
  UiEngine ue;
  ButtonScreen s;
  auto& cylinder = CreateGameObject("cylinder");
  auto& rotate = cylinder.AddComponent<DragRotate>();
  rotate.dampening = -1;
  auto& touch = cylinder.AddComponent<MultiFingerDrag>();
  touch.onWorldFromTo = [](Vector2, Vector2) {};  // keeps the flag once set
  ue.engine.Frame();

  input::Press(kInside);
  ue.engine.Frame();
  // Ends at (320, 780), well off the button. What counts is where the touch started, so it must
  // still not turn the cylinder.
  input::Move(kInside + Vector2(100, 300));
  ue.engine.Frame();
  EXPECT_TRUE(Input::GetTouch(0).startedOverUI);
  EXPECT_FALSE(touch.FingerCheck());
  EXPECT_EQ(cylinder.transform().rotation(), QuaternionIdentity());
  input::Release(kInside + Vector2(100, 300));
  ue.engine.Frame();

  // The same components with a touch that starts on nothing: this one must turn the cylinder,
  // which shows that the first was held back by its start and not by the setup.
  input::Press(kOutside);
  ue.engine.Frame();
  input::Move(kOutside + Vector2(40, 0));
  ue.engine.Frame();
  EXPECT_FALSE(Input::GetTouch(0).startedOverUI);
  EXPECT_NE(cylinder.transform().rotation(), QuaternionIdentity());
  EXPECT_TRUE(touch.FingerCheck());
  // The first touch was released off the button and the second never reached it.
  EXPECT_EQ(s.clicks, 0);
}
