#pragma once
// The test ads as the desktop draws them (inside the mediation SDK; see mediation.hpp): one
// full-screen card for interstitials and rewarded videos, and the banner bar. Made once, when the
// SDK starts in a run, on the stand-ins' overlay (the card a modal, the banner a widget); shown
// and hidden afterwards.
#include <array>
#include <string>
#include <string_view>

#include "engine/core/engine.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/mediation.hpp"

namespace mediation::detail {

class TestAdCards {
 public:
  using Action = engine::Function<void(), 24>;

  // Builds the cards (hidden). `onClose`, `onClick` and `onBannerClick` run on the taps.
  void Build(Action onClose, Action onClick, Action onBannerClick);

  // A full-screen card for `format`, showing the ad's unit id and network.
  void Open(AdFormat format, const AdInfo& ad);
  void Close();
  bool open() const;
  // Brings the card in step with `elapsed` real seconds since it opened; `rewarded` once the
  // reward has been granted.
  void Tick(double elapsed, bool rewarded);

  void ShowBanner(const AdInfo& ad, BannerPosition position);
  void HideBanner();

  engine::Button* closeButton() const;
  engine::RectTransform* bannerOnScreen() const;

 private:
  void SetText(const engine::Ref<engine::Text>& text, std::string_view value);

  // The countdown's and the reward line's texts for 0..5 seconds left, made once, so a card on
  // screen writes its labels without allocating.
  std::array<std::string, 6> seconds_, rewardIn_;
  std::string rewardGranted_ = "Reward granted: close the ad";
  std::string line_;  // a label's text being put together, its room kept
  AdFormat format_ = AdFormat::Interstitial;
  int shownSeconds_ = -1;  // the whole seconds the countdown label shows, to write it on change
  engine::Ref<engine::GameObject> card_, rewardBar_, countdown_, close_, banner_;
  engine::Ref<engine::Text> formatText_, unitText_, networkText_, countdownText_, rewardText_, bannerText_;
  engine::Ref<engine::RectTransform> barFill_, bannerRect_;
  engine::Ref<engine::Button> closeButton_;
};

}  // namespace mediation::detail
