// The SDK overlay: above the game's UI, a shown modal takes every touch, widgets only their own.
#include <gtest/gtest.h>

#include "engine/input/inject.hpp"
#include "sdk/overlay.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;
using namespace sdk::overlay_ui;

TEST(OverlayTest, AShownModalTakesEveryTouchAndAWidgetOnlyItsOwnArea) {
  UiEngine ue;
  Canvas& hud = CreateCanvas("hud", 100);
  Button& play = AddButton("play", hud.transform(), Centered({0, 0}, {1080, 1920}));  // the whole screen
  int plays = 0;
  play.onClick.AddListener([&] { ++plays; });
  sdk::Overlay& overlay = sdk::Overlay::Get();
  // The canvas is 1080 by 1920 units and the points below fit a screen of 540 by 960 pixels. The
  // widget's 200 units are thus 100 pixels in the top left corner, and the point 40, 920 lies
  // inside it.
  Image& widget = Box("widget", overlay.widgets(), At({0, 1}, {0, 1}, {0, 0}, {200, 200}), Color::White(), 0, true);
  // A modal is created hidden; it takes no touches until its object is set active.
  RectTransform& modal = overlay.CreateModal("card", {0, 0, 0, 0.5f});
  ue.engine.Frame();

  const Vector2 middle{270, 480}, onWidget{40, 920};
  EXPECT_FALSE(sdk::Overlay::ModalShown());
  input::Tap(middle);
  ue.engine.Frame();
  EXPECT_EQ(plays, 1) << "no modal: the game's button takes the tap";
  EXPECT_EQ(EventSystem::RaycastAll(onWidget).front().gameObject, &widget.gameObject()) << "the widget is on top";

  modal.gameObject().SetActive(true);
  EXPECT_TRUE(sdk::Overlay::ModalShown());
  // Includes the point over the widget: a shown modal must lie above the widgets too, not only
  // above the game.
  for (Vector2 p : {middle, onWidget, Vector2{1, 1}, Vector2{539, 959}}) {
    input::Tap(p);
    ue.engine.Frame();
    EXPECT_EQ(EventSystem::RaycastAll(p).front().gameObject, &modal.gameObject());
  }
  EXPECT_EQ(plays, 1) << "the modal's backdrop took every tap";

  modal.gameObject().SetActive(false);
  input::Tap(middle);
  ue.engine.Frame();
  EXPECT_EQ(plays, 2);
}

TEST(OverlayTest, OneOverlayPerEngineKeptAcrossSceneLoads) {
  UiEngine ue;
  ue.engine.RegisterSceneBuilder("A", [](Scene&) { sdk::Overlay::Get(); });
  ue.engine.RegisterSceneBuilder("B", [](Scene&) {});
  // Only scene A's builder asks for the overlay. If B's load destroyed it, the Get after that load
  // would have to make another.
  ue.engine.LoadSceneNow("A");
  sdk::Overlay* first = &sdk::Overlay::Get();
  ue.engine.LoadSceneNow("B");
  ue.engine.Frame();
  EXPECT_EQ(&sdk::Overlay::Get(), first);
  EXPECT_TRUE(first->gameObject().activeInHierarchy());
}

// The game reads the pointer directly (the cannon's first tap): SDK views must keep their touches
// from it, or closing an ad or tapping the audio ad's button would also fire.
TEST(OverlayTest, TouchesOnSdkViewsNeverReachTheGamesPointerState) {
  UiEngine ue;
  sdk::Overlay& overlay = sdk::Overlay::Get();
  Button& widget = PushButton("widget", overlay.widgets(), At({0, 1}, {0, 1}, {0, 0}, {200, 200}), "ad", Color::White(),
                              Color::Black());
  RectTransform& modal = overlay.CreateModal("card", {0, 0, 0, 0.5f});
  // The button covers about 150 by 60 pixels around 270, 480, so the backdrop case at 270, 300 is
  // clear of it.
  Button& close = PushButton("close", modal.transform(), Centre({0, 0}, {300, 120}), "Close", Color::White(),
                             Color::Black());
  int widgetClicks = 0, closeClicks = 0;
  widget.onClick.AddListener([&] { ++widgetClicks; });
  // Hides the modal from inside the click, as closing an ad does. The game must still not see the
  // release that caused it, which the last case checks.
  close.onClick.AddListener([&] { ++closeClicks; modal.gameObject().SetActive(false); });
  ue.engine.Frame();

  struct Case {
    const char* what;
    bool modalShown;
    Vector2 at;
    bool gameSees;
  };
  const Case cases[] = {
      {"open screen", false, {270, 300}, true},
      {"audio ad button", false, {40, 920}, false},
      {"modal backdrop", true, {270, 300}, false},
      {"modal close button", true, {270, 480}, false},
  };
  for (const Case& c : cases) {
    modal.gameObject().SetActive(c.modalShown);
    // Lets the modal's new state settle before the press. The press and the release then get a
    // frame each, so the down and up states can be read apart.
    ue.engine.Frame();
    input::Press(c.at);
    ue.engine.Frame();
    EXPECT_EQ(Input::GetMouseButtonDown(0), c.gameSees) << c.what;
    EXPECT_EQ(Input::GetMouseButton(0), c.gameSees) << c.what;
    EXPECT_EQ(Input::touchCount(), c.gameSees ? 1 : 0) << c.what;
    input::Release(c.at);
    ue.engine.Frame();
    EXPECT_EQ(Input::GetMouseButtonUp(0), c.gameSees) << c.what;
  }
  // One click from the audio ad case and one from the close button: a touch kept from the game is
  // still delivered to the SDK's view.
  EXPECT_EQ(widgetClicks, 1) << "the SDK's own buttons still click";
  EXPECT_EQ(closeClicks, 1);
}
