// The pieces a rotating-cylinder script combines: a first-touch watch routine that needs the
// pointer held, the multi-finger flag, and no UI under the pointer.
#include <gtest/gtest.h>

#include "engine/input/drag_rotate.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

namespace {

// Polls once per frame for the first touch that is not over UI, then enables the drag and disarms
// itself. DragRotate and MultiFingerDrag must already be on the object, because Awake looks them
// up and uses the first at once.
class FirstTouchWatch : public Behaviour {
 public:
  Ref<DragRotate> rotate;
  Ref<MultiFingerDrag> touch;
  bool armed = true;
  int starts = 0;
  void Awake() override {
    rotate = GetComponent<DragRotate>();
    touch = GetComponent<MultiFingerDrag>();
    // Off until the watch routine sees a valid touch, so earlier drags cannot turn the object.
    rotate->SetEnabled(false);
    StartRoutine(Watch());
  }
  Routine Watch() {
    while (true) {
      // The raycast comes last, so it is skipped while nothing is held or the watch is disarmed.
      if (Input::GetMouseButton(0) && armed && touch->isFinger && !EventSystem::IsPointerOverUI(Input::mousePosition())) {
        rotate->SetEnabled(true);
        armed = false;
        ++starts;
      }
      // Without this wait the loop would never hand control back to the engine.
      co_await NextFrame{};
    }
  }
};

}  // namespace

TEST(FirstTouchTest, ATouchOnAButtonDoesNotStartTheRunATouchElsewhereStartsItOnce) {
  UiEngine ue;
  Canvas& canvas = CreateCanvas("startScreen");
  Button& option = AddButton("optionBtn", canvas.transform(), {{0, 1}, {0, 1}, {0, 1}, {40, -40}, {110, 110}});
  int optionClicks = 0;
  option.onClick.AddListener([&] { ++optionClicks; });
  auto& cylinder = CreateGameObject("rotator");
  auto& rotate = cylinder.AddComponent<DragRotate>();
  cylinder.AddComponent<MultiFingerDrag>();
  auto& watch = cylinder.AddComponent<FirstTouchWatch>();
  ue.engine.Frame();

  // The button spans x from 20 to 75 and y from 885 to 940 in window pixels.
  const Vector2 onOption{45, 915};
  input::Press(onOption);
  // Held over several frames, so the routine polls repeatedly while the pointer is over the
  // button.
  ue.engine.Step(3);
  input::Release(onOption);
  ue.engine.Frame();
  EXPECT_EQ(optionClicks, 1);
  EXPECT_EQ(watch.starts, 0) << "the touch on the button";
  EXPECT_FALSE(rotate.enabled());

  input::Press({270, 400});
  ue.engine.Frame();
  EXPECT_EQ(watch.starts, 1);
  EXPECT_TRUE(rotate.enabled());
  // 60 pixels to the right, the factor in the expected angle.
  input::Move({330, 400});
  ue.engine.Step(120);  // the dampened turn settles
  EXPECT_NEAR(cylinder.transform().eulerAngles().z, 60 * rotate.degreesPerPixel, 1e-3f) << "the drag turns it from then on";
  input::Release({330, 400});
  ue.engine.Frame();
  input::Press({200, 300});
  ue.engine.Step(2);
  EXPECT_EQ(watch.starts, 1) << "later touches do nothing while disarmed";
}
