// The game scene's ads: the managers of the monetization layer and what they show of their own.
#include "engine/render/font.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"
#include "monetization/ad_test_script.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/iap_manager.hpp"
#include "monetization/time_interstitial_shower.hpp"
#include "scenes/scene_parts.hpp"

namespace ballgate::scene_parts {

namespace {

// Interstitials come at most this often (real seconds between the end of one full-screen ad
// and the next interstitial).
constexpr float kInterstitialInterval = 30.f;

// Over the game's screens, under the test ads: a dim cover that takes the touches between the
// request and the ad.
GameObject& LoadingCover() {
  Canvas& canvas = CreateCanvas("AdLoading", 900);
  const RectLayout fill{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
  Image& dim = CreateRect("cover", canvas.transform(), fill).gameObject().AddComponent<Image>();
  dim.SetColor({0.f, 0.f, 0.f, 0.6f});
  Text& text = CreateRect("text", dim.transform(), fill).gameObject().AddComponent<Text>();
  text.SetText("Loading ad...");
  text.SetFontSize(64);
  text.SetFont(Font::DefaultBold());
  canvas.gameObject().SetActive(false);
  return canvas.gameObject();
}

}  // namespace

void BuildMonetization(const GameSceneOptions& options, GameScene& out) {
  GameObject& m = CreateGameObject("Monetization");
  auto& ads = m.AddComponent<AdsManager>();
  ads.pannelLoading = &LoadingCover();
  // The banner stays hidden unless a tester shows it: at the bottom it would cover the upgrade
  // button and the continue button.
  ads.showBannerOnLoad = false;
  m.AddComponent<TimeInterstitialShower>().interval = kInterstitialInterval;
  auto& iap = m.AddComponent<IAPManager>();
  iap.pannelLoading = ads.pannelLoading;
  out.monetization = &m;
  if (options.adTestPanel) out.adTestPanel = &BuildAdTestPanel().gameObject();
}

}  // namespace ballgate::scene_parts
