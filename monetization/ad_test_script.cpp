/*
 * Builds a column of test buttons on its own canvas and passes their clicks to the ad and
 * stage-report singletons. Each target is looked up at the click, so a button does nothing while
 * its manager is absent.
 */
#include "monetization/ad_test_script.hpp"

#include "analytics/events_manager.hpp"
#include "engine/render/font.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/stage_manager.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/time_interstitial_shower.hpp"

namespace ballgate {

void AdTestScript::OnClickIS() {
  // Goes through TimeInterstitialShower, while the other two ad buttons call AdsManager directly.
  if (auto* gate = TimeInterstitialShower::instance.get()) gate->CheckTimeAndShowInterstitial("IS");
}

void AdTestScript::OnClickRV() {
  // A null action is allowed: the reward handler tests it before calling, so the video simply
  // grants nothing.
  if (auto* ads = AdsManager::instance.get()) ads->ShowRewardedVideo(nullptr, "RV");
}

void AdTestScript::OnClickBanner() {
  if (auto* ads = AdsManager::instance.get()) ads->ShowBanner();
}

void AdTestScript::TryStage(int stageNum) {
  if (auto* events = EventsManager::instance.get()) events->TryStage(stageNum);
}

void AdTestScript::ClearStage(int stageNum) {
  if (auto* events = EventsManager::instance.get()) events->ClearStage(stageNum);
}

namespace {

// Over the game's screens, under the test ads.
constexpr int kPanelSortOrder = 1000;

int StageOnScreen() {
  const StageManager* stage = StageManager::instance.get();
  // Without a stage manager this gives 0, so the buttons report a try of stage 1 and a clear of
  // stage 0.
  return stage ? stage->GetStageNum() : 0;
}

}  // namespace

AdTestScript& BuildAdTestPanel() {
  Canvas& canvas = CreateCanvas("AdTestPanel", kPanelSortOrder);
  AdTestScript& script = canvas.gameObject().AddComponent<AdTestScript>();
  // The click handlers capture this Ref and test it, so a click after the script is gone does
  // nothing.
  Ref<AdTestScript> self(script);
  struct Entry {
    const char* label;
    Function<void()> action;
  };
  Entry entries[] = {
      {"IS", [self] { if (self) self->OnClickIS(); }},
      {"RV", [self] { if (self) self->OnClickRV(); }},
      {"Banner", [self] { if (self) self->OnClickBanner(); }},
      {"Try stage", [self] { if (self) self->TryStage(StageOnScreen() + 1); }},
      {"Clear stage", [self] { if (self) self->ClearStage(StageOnScreen()); }},
  };
  // A column at the left edge under the option button, above the start screen's hint.
  RectTransform& column = CreateRect("buttons", canvas.transform(), {{0, 1}, {0, 1}, {0, 1}, {24, -210}, {300, 570}});
  // Offsets run 0, -116, -232, -348, -464: buttons 96 high with gaps of 20, the last ending at 560
  // inside the column's 570.
  float y = 0.f;
  for (Entry& e : entries) {
    RectTransform& rect = CreateRect(e.label, column.transform(), {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {300, 96}});
    Image& img = rect.gameObject().AddComponent<Image>();
    img.SetColor({0.10f, 0.12f, 0.22f, 0.82f});
    img.SetCornerRadius(24.f);
    Button& button = rect.gameObject().AddComponent<Button>();
    // The action is moved out, which is why entries is not const; the label is a separate member
    // and is still read below.
    button.onClick.AddListener(std::move(e.action));
    Text& text = CreateRect("label", rect.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).gameObject().AddComponent<Text>();
    text.SetText(e.label);
    text.SetFontSize(38);
    text.SetFont(Font::DefaultBold());
    y -= 116.f;
  }
  return script;
}

}  // namespace ballgate
