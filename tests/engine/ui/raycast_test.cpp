// EventSystem::RaycastAll: what takes raycasts, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using namespace engine;
using namespace engine::uitest;

namespace {

// Copies the names out of the results, so a list stays valid after later raycasts, which reuse
// their buffer. The order is kept: topmost hit first.
std::vector<std::string> HitNames(Vector2 p) {
  std::vector<std::string> names;
  for (const RaycastResult& r : EventSystem::RaycastAll(p)) names.push_back(r.gameObject->name());
  return names;
}

// Three canvases over one point: "popup" (sort order 5, created first), "hud" and "later" (both
// order 0, "later" created after "hud"). In "hud": a full panel, a button with an icon, a label
// and a decoration that takes no raycasts, and an overlapping later sibling.
struct Stack {
  // Member order is creation order, and it settles ties: `laterCanvas` beats `hud` at equal sort
  // order, and `cover` lies above `button`. Moving a member changes the expected lists.
  Canvas& popupCanvas = CreateCanvas("popupCanvas", 5);
  Canvas& hud = CreateCanvas("hud", 0);
  Canvas& laterCanvas = CreateCanvas("laterCanvas", 0);
  Image& popup = AddImage("popup", popupCanvas.transform(), Centered({0, 0}, {300, 300}));
  Image& panel = AddImage("panel", hud.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  Button& button = AddButton("button", panel.transform(), Centered({0, 0}, {400, 200}));
  Image& icon = AddImage("icon", button.transform(), Centered({0, 0}, {50, 50}));
  Text& label = CreateRect("label", button.transform(), Centered({0, 0}, {400, 200})).gameObject().AddComponent<Text>();
  Image& decoration = AddImage("decoration", button.transform(), Centered({0, 0}, {400, 200}));
  Image& cover = AddImage("cover", panel.transform(), Centered({0, 0}, {100, 100}));
  Image& later = AddImage("later", laterCanvas.transform(), Centered({0, 0}, {100, 100}));
  // The decoration covers the whole button, so it would appear in the lists if the flag were
  // ignored.
  Stack() { decoration.raycastTarget = false; }
};

}  // namespace

TEST(RaycastTest, HitsComeTopFirstAcrossSiblingsChildrenAndCanvases) {
  UiEngine ue;
  Stack s;
  ue.engine.Frame();
  const Vector2 centre(270, 480);
  using Names = std::vector<std::string>;
  struct Step {
    const char* change;
    void (*apply)(Stack&);
    Names expected;
  };
  // The steps build on one another, since all of them act on the same Stack: the popup hidden in
  // one row is missing from the rows after it. Inserting or reordering a row changes the lists
  // that follow. A label enters the hits once its raycastTarget is switched on, above the icon
  // because it is the later sibling.
  const Step steps[] = {
      {"all", [](Stack&) {}, {"popup", "later", "cover", "icon", "button", "panel"}},
      {"a later canvas of a lower order goes below", [](Stack& s) { s.laterCanvas.sortOrder = -1; },
       {"popup", "cover", "icon", "button", "panel", "later"}},
      {"a canvas below a canvas is an ordinary element",
       [](Stack& s) { s.panel.gameObject().AddComponent<Canvas>().sortOrder = 100; },
       {"popup", "cover", "icon", "button", "panel", "later"}},
      {"raycastTarget off", [](Stack& s) { s.cover.raycastTarget = false; }, {"popup", "icon", "button", "panel", "later"}},
      {"a label that asks for raycasts", [](Stack& s) { s.label.raycastTarget = true; },
       {"popup", "label", "icon", "button", "panel", "later"}},
      {"hidden object", [](Stack& s) { s.popup.gameObject().SetActive(false); }, {"label", "icon", "button", "panel", "later"}},
      {"disabled graphic", [](Stack& s) { s.icon.SetEnabled(false); }, {"label", "button", "panel", "later"}},
      {"group letting touches through",
       [](Stack& s) { s.button.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false; }, {"panel", "later"}},
      {"disabled canvas", [](Stack& s) { s.hud.SetEnabled(false); }, {"later"}},
  };
  for (const Step& step : steps) {
    // No frame runs between the change and the raycast, so each change has to take effect at once.
    step.apply(s);
    EXPECT_EQ(HitNames(centre), step.expected) << step.change;
  }
}

TEST(RaycastTest, EdgesMissesAndTheButtonAPressReaches) {
  UiEngine ue;
  Stack s;
  // Leaves only the "hud" canvas, so the hits below come from the panel and its children.
  s.popup.gameObject().SetActive(false);
  s.laterCanvas.gameObject().SetActive(false);
  ue.engine.Frame();
  // The button is 400 × 200 canvas units: 200 × 100 pixels around the centre.
  EXPECT_EQ(HitNames({370, 530}), (std::vector<std::string>{"button", "panel"})) << "edges are inside";
  // Half a pixel past the right edge at 370, which itself still counts as inside.
  EXPECT_EQ(HitNames({370.5f, 480}), (std::vector<std::string>{"panel"}));
  // The cover spans x from 245 to 295. Its parent is the panel, so there is no button above it to
  // find.
  EXPECT_EQ(EventSystem::ButtonAt({270, 480}), nullptr) << "the cover on top takes the press, and has no button";
  // x = 300 is clear of both the cover and the icon, so the button's own image is hit.
  EXPECT_EQ(EventSystem::ButtonAt({300, 480}), &s.button);
  s.cover.gameObject().SetActive(false);
  EXPECT_EQ(EventSystem::ButtonAt({270, 480}), &s.button) << "through the icon child";
  // Near the window's corner only the full-size panel is hit; once it stops taking raycasts,
  // nothing is left there.
  EXPECT_TRUE(EventSystem::IsPointerOverUI({1, 1}));
  s.panel.raycastTarget = false;
  EXPECT_FALSE(EventSystem::IsPointerOverUI({1, 1}));
  EXPECT_FALSE(EventSystem::IsPointerOverUI({std::numeric_limits<float>::quiet_NaN(), 1}));

  ue.engine.Frame();
  AllocationScope allocs;
  // Sweeps x from 270 to 369, all inside the button, starting over the icon and leaving it on the
  // way. Each call therefore has hits to store, not just an empty result.
  for (int i = 0; i < 100; ++i) EventSystem::RaycastAll({270.f + float(i), 480});
  EXPECT_EQ(allocs.count(), 0u) << "raycasts reuse their buffer";
}
