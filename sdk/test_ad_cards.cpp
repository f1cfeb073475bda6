/*
 * Builds the test ads' widgets once, then shows an ad by switching objects on and off and
 * rewriting a few labels. Build has to come first: until then the other calls find empty
 * references and do nothing. Open sets the format and the labels, then runs the first Tick; later
 * Ticks take the elapsed time from the caller, as no clock is kept here, and choose from it
 * between countdown and close button. The banner shares only the text buffer with the card, so
 * neither closes the other.
 */
#include "sdk/test_ad_cards.hpp"

#include <algorithm>
#include <cmath>

#include "sdk/overlay.hpp"

namespace mediation::detail {

using namespace engine;

namespace {

using sdk::overlay_ui::At;
using sdk::overlay_ui::Box;
using sdk::overlay_ui::Centre;
using sdk::overlay_ui::Fill;
using sdk::overlay_ui::Label;

constexpr Color kBackdrop{0.03f, 0.04f, 0.08f, 0.94f};
constexpr Color kCard{0.13f, 0.17f, 0.30f, 1.f};
constexpr Color kCreative{0.25f, 0.55f, 0.95f, 1.f};
constexpr Color kBadge{1.f, 0.80f, 0.16f, 1.f};
constexpr Color kInk{0.08f, 0.10f, 0.20f, 1.f};
constexpr Color kSoft{0.70f, 0.80f, 1.f, 1.f};
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Color kBarBack{0.30f, 0.34f, 0.46f, 1.f};
constexpr Color kBarFill{0.30f, 0.85f, 0.40f, 1.f};

constexpr float kBarWidth = 700.f;

Button& Tappable(Image& img, TestAdCards::Action action, ButtonTransition transition = ButtonTransition::Tint) {
  Button& b = img.gameObject().AddComponent<Button>();
  b.transition = transition;
  b.onClick.AddListener([action = std::move(action)] {
    if (action) action();
  });
  return b;
}

std::string_view FormatName(AdFormat f) {
  switch (f) {
    case AdFormat::Interstitial: return "Interstitial";
    case AdFormat::Rewarded: return "Rewarded video";
    case AdFormat::Banner: return "Banner";
  }
  return "";
}

}  // namespace

void TestAdCards::Build(Action onClose, Action onClick, Action onBannerClick) {
  for (std::size_t i = 0; i < seconds_.size(); ++i) {
    // The index is the number of seconds, so entry 3 reads "3" here and "Reward in 3 s" in the
    // line below.
    seconds_[i] = std::to_string(i);
    rewardIn_[i] = "Reward in " + seconds_[i] + " s (closing now gives none)";
  }
  sdk::Overlay& overlay = sdk::Overlay::Get();

  // The full-screen card: a modal whose backdrop takes every touch, the card itself (a tap on it
  // is a click on the ad), and the close button in the corner.
  RectTransform& backdrop = overlay.CreateModal("FullscreenAd", kBackdrop);
  card_ = &backdrop.gameObject();
  Transform& b = backdrop.transform();
  Image& card = Box("card", b, Centre({0, 40}, {880, 1180}), kCard, 48.f, true);
  Tappable(card, std::move(onClick));
  Transform& c = card.transform();
  Image& badge = Box("badge", c, At({0, 1}, {0, 1}, {40, -40}, {150, 70}), kBadge, 35.f);
  Label("text", badge.transform(), Fill(), "AD", 44, kInk);
  Label("title", c, At({0.5f, 1}, {0.5f, 0.5f}, {0, -180}, {800, 130}), "Test ad", 110, kWhite);
  formatText_ = &Label("format", c, At({0.5f, 1}, {0.5f, 0.5f}, {0, -290}, {800, 80}), "", 60, kSoft);
  Image& creative = Box("creative", c, Centre({0, 20}, {600, 380}), kCreative, 40.f);
  Box("ball", creative.transform(), Centre({-185, 0}, {170, 170}), {1.f, 0.78f, 0.16f, 1.f}, 85.f);
  Label("text", creative.transform(), Centre({85, 0}, {340, 200}), "Test creative", 46, kWhite);
  unitText_ = &Label("unit", c, At({0.5f, 0}, {0.5f, 0.5f}, {0, 330}, {820, 60}), "", 40, kWhite, false);
  networkText_ = &Label("network", c, At({0.5f, 0}, {0.5f, 0.5f}, {0, 265}, {820, 60}), "", 40, kWhite, false);

  RectTransform& bar = CreateRect("rewardBar", c, At({0.5f, 0}, {0.5f, 0.5f}, {0, 170}, {kBarWidth, 40}));
  rewardBar_ = &bar.gameObject();
  Box("back", bar.transform(), Fill(), kBarBack, 20.f);
  // Pinned to the track's left edge and stretched to its height: the size delta's x is then the
  // fill's width, 0 to begin with, and the fill grows to the right.
  Image& fill = Box("fill", bar.transform(), {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0}}, kBarFill, 20.f);
  barFill_ = fill.GetComponent<RectTransform>();
  rewardText_ = &Label("reward", c, At({0.5f, 0}, {0.5f, 0.5f}, {0, 95}, {820, 60}), "", 40, kSoft, false);

  Image& countdown = Box("countdown", b, At({1, 1}, {1, 1}, {-40, -40}, {130, 130}), {1, 1, 1, 0.25f}, 65.f);
  countdown_ = &countdown.gameObject();
  countdownText_ = &Label("seconds", countdown.transform(), Fill(), "", 60, kWhite);
  // Same corner and size as the countdown, because Tick shows exactly one of the two.
  Image& close = Box("close", b, At({1, 1}, {1, 1}, {-40, -40}, {130, 130}), {1, 1, 1, 0.92f}, 65.f, true);
  closeButton_ = &Tappable(close, std::move(onClose), ButtonTransition::Scale);
  close_ = &close.gameObject();
  Label("x", close.transform(), Fill(), "X", 64, kInk);

  // The banner: a widget at the bottom centre (or the top) that takes touches only on itself.
  Image& banner = Box("Banner", overlay.widgets(), At({0.5f, 0}, {0.5f, 0}, {0, 0}, {1000, 156}), {0.96f, 0.97f, 1.f, 1.f},
                      0.f, true);
  Tappable(banner, std::move(onBannerClick));
  banner_ = &banner.gameObject();
  bannerRect_ = banner.GetComponent<RectTransform>();
  Image& tag = Box("badge", banner.transform(), At({0, 0.5f}, {0, 0.5f}, {30, 0}, {110, 64}), kBadge, 32.f);
  Label("text", tag.transform(), Fill(), "AD", 40, kInk);
  // Stretched over the banner, 200 narrower and moved 70 to the right: on the 1000 wide bar it
  // runs from 170 to 970 and clears the badge, which ends at 140.
  bannerText_ = &Label("text", banner.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {70, 0}, {-200, 0}}, "", 44, kInk);
  banner.gameObject().SetActive(false);

  // The labels written at each show get their room now, so a show allocates nothing.
  constexpr std::size_t kRoom = 128;
  line_.reserve(kRoom);
  for (const Ref<Text>* t : {&formatText_, &unitText_, &networkText_, &countdownText_, &rewardText_, &bannerText_}) {
    if (Text* text = t->get()) text->ReserveText(kRoom);
  }
}

void TestAdCards::Open(AdFormat format, const AdInfo& ad) {
  if (!card_) return;
  format_ = format;
  // No countdown gives -1, so the first Tick writes the labels even when this ad starts at the
  // number the last one stopped on.
  shownSeconds_ = -1;
  SetText(formatText_, FormatName(format));
  SetText(unitText_, line_.assign("Ad unit  ").append(ad.adUnitIdentifier));
  SetText(networkText_, line_.assign("Network  ").append(ad.networkName));
  rewardBar_->SetActive(format == AdFormat::Rewarded);
  rewardText_->gameObject().SetActive(format == AdFormat::Rewarded);
  card_->SetActive(true);
  // Comes after SetActive, since Tick returns at once while the card is closed.
  Tick(0.0, false);
}

void TestAdCards::Close() {
  if (card_) card_->SetActive(false);
}

bool TestAdCards::open() const { return card_ && card_->activeSelf(); }

void TestAdCards::Tick(double elapsed, bool rewarded) {
  if (!open()) return;
  const bool rewardedVideo = format_ == AdFormat::Rewarded;
  const double closeAfter = rewardedVideo ? kRewardedCloseAfter : kInterstitialCloseAfter;
  // The small margin lets the button appear on time when rounding leaves `elapsed` a hair under
  // the limit.
  const bool canClose = elapsed + 1e-6 >= closeAfter;
  close_->SetActive(canClose);
  countdown_->SetActive(!canClose);
  // Seconds left to wait: until the close button (interstitial), until the reward (rewarded).
  const double until = rewardedVideo ? kRewardedSeconds : closeAfter;
  // Rounded up, so 3.2 s left shows 4 and 0 appears only when the wait is over; taking off 1e-6
  // first keeps 3.0000005 from showing 4.
  const int left = rewarded ? 0 : static_cast<int>(std::ceil(std::max(0.0, until - elapsed) - 1e-6));
  if (left != shownSeconds_) {
    shownSeconds_ = left;
    // Texts exist for 0 to 5 only; a longer wait would show 5 until it gets there.
    const auto i = static_cast<std::size_t>(std::clamp(left, 0, static_cast<int>(seconds_.size()) - 1));
    SetText(countdownText_, seconds_[i]);
    if (rewardedVideo) SetText(rewardText_, rewarded ? rewardGranted_ : rewardIn_[i]);
  }
  // Outside the check above, so the bar moves on each Tick and not once a second. Half the time
  // gives 700 * 0.5 = 350; a height delta of 0 keeps the track's height.
  if (rewardedVideo && barFill_) {
    const double p = std::clamp(elapsed / kRewardedSeconds, 0.0, 1.0);
    barFill_->SetSizeDelta({static_cast<float>(kBarWidth * p), 0.f});
  }
}

void TestAdCards::ShowBanner(const AdInfo& ad, BannerPosition position) {
  if (!banner_) return;
  SetText(bannerText_, line_.assign("Test banner  ·  ").append(ad.networkName));
  const bool top = position == BannerPosition::TopCenter;
  // One point serves as anchor and pivot: with y = 1 the banner's top edge lies on the parent's
  // top edge, with y = 0 bottom lies on bottom, so position 0 keeps it flush and inside.
  const Vector2 edge{0.5f, top ? 1.f : 0.f};
  bannerRect_->SetAnchors(edge, edge);
  bannerRect_->SetPivot(edge);
  bannerRect_->SetAnchoredPosition({0, 0});
  banner_->SetActive(true);
}

void TestAdCards::HideBanner() {
  if (banner_) banner_->SetActive(false);
}

Button* TestAdCards::closeButton() const {
  Button* b = closeButton_.get();
  // Close() switches off only the card, so the button's own flag may still be on; the hierarchy
  // check gives null then, and also during the countdown.
  return b && b->gameObject().activeInHierarchy() ? b : nullptr;
}

RectTransform* TestAdCards::bannerOnScreen() const {
  RectTransform* r = bannerRect_.get();
  return r && r->gameObject().activeInHierarchy() ? r : nullptr;
}

void TestAdCards::SetText(const Ref<Text>& text, std::string_view value) {
  if (Text* t = text.get()) t->SetText(value);
}

}  // namespace mediation::detail
