/*
 * Plays an in-app review flow with a card on the SDK overlay. A request becomes done at a set
 * frame and yields a token; a launch with that token shows the card and notes the number of that
 * showing. The operations receive no callbacks: isDone compares the stored frame or number with
 * the present state whenever it is asked. One card is reused for all showings of an engine.
 */
#include "sdk/review.hpp"

#include <array>
#include <string>

#include "engine/core/engine.hpp"
#include "sdk/overlay.hpp"

namespace review {

using namespace engine;
using namespace sdk::overlay_ui;

namespace {

constexpr Color kDim{0.f, 0.f, 0.f, 0.55f};
constexpr Color kCard{1.f, 1.f, 1.f, 1.f};
constexpr Color kInk{0.13f, 0.14f, 0.2f, 1.f};
constexpr Color kGrey{0.55f, 0.57f, 0.63f, 1.f};
constexpr Color kStarOff{0.8f, 0.82f, 0.86f, 1.f};
constexpr Color kStarOn{1.f, 0.74f, 0.1f, 1.f};
constexpr double kThanksSeconds = 0.8;

// The card on the overlay: built at its first showing, then shown and hidden.
class ReviewCard : public Behaviour {
 public:
  // Tells one showing from the next on the reused card: a launch that waited for showing 1 still
  // reads as done while showing 2 is open.
  std::uint64_t showing = 0;  // the current or last showing
  bool open = false;
  // Negative means no star has been chosen yet, which Rate and Update both test.
  double closeAt = -1;        // real time a chosen rating closes it
  Ref<Text> title, subtitle;
  std::array<Ref<Button>, 5> stars;
  std::array<Ref<Text>, 5> starGlyphs;
  Ref<Button> notNow;

  void Show() {
    ++showing;
    open = true;
    // Clears what an earlier rating left behind; otherwise Update would close the new showing at
    // once.
    closeAt = -1;
    title->SetText("Enjoying Ballgate?");
    subtitle->SetText("Tap a star to rate it.");
    for (int i = 0; i < 5; ++i) {
      starGlyphs[static_cast<std::size_t>(i)]->SetColor(kStarOff);
      stars[static_cast<std::size_t>(i)]->SetInteractable(true);
    }
    gameObject().SetActive(true);
  }
  void Rate(int n) {
    // Ignores a second star during the thanks, which would otherwise push the closing time back.
    if (!open || closeAt >= 0) return;
    for (int i = 0; i < 5; ++i) {
      // Stars count from 1 and indices from 0, so Rate(3) lights indices 0, 1 and 2.
      starGlyphs[static_cast<std::size_t>(i)]->SetColor(i < n ? kStarOn : kStarOff);
      stars[static_cast<std::size_t>(i)]->SetInteractable(false);
    }
    title->SetText("Thanks for your rating!");
    subtitle->SetText("");
    closeAt = Time::realtimeSinceStartup + kThanksSeconds;
  }
  // Serves both "Not now" and the timer, so "Not now" also cuts the thanks short. closeAt keeps
  // its value until the next Show.
  void Close() {
    open = false;
    gameObject().SetActive(false);
  }
  void Update() override {
    // The tiny margin keeps a rounding error in the clock from delaying the close by a frame.
    if (closeAt >= 0 && Time::realtimeSinceStartup + 1e-9 >= closeAt) Close();
  }
};

Ref<ReviewCard>& Slot() {
  static Ref<ReviewCard> slot;
  return slot;
}

ReviewCard& Card() {
  if (ReviewCard* c = Slot().get()) return *c;
  RectTransform& modal = sdk::Overlay::Get().CreateModal("ReviewCard", kDim);
  // The component sits on the backdrop itself, so its SetActive calls switch the whole modal and
  // Overlay::modalShown notices them.
  ReviewCard& card = modal.gameObject().AddComponent<ReviewCard>();
  Image& panel = Box("Panel", modal.transform(), Centre({0, 0}, {860, 580}), kCard, 48.f, true);
  Transform& p = panel.transform();
  card.title = &Label("Title", p, At({0.5f, 1}, {0.5f, 1}, {0, -60}, {780, 90}), "", 60.f, kInk);
  card.subtitle = &Label("Subtitle", p, At({0.5f, 1}, {0.5f, 1}, {0, -150}, {780, 60}), "", 38.f, kGrey, false);
  // The listeners hold this Ref and test it, so a click after the card is gone does nothing.
  Ref<ReviewCard> self(&card);
  for (int i = 0; i < 5; ++i) {
    // Centres fall at -280, -140, 0, 140 and 280, so boxes 130 wide leave gaps of 10. The box is
    // fully transparent and only takes the touch; the glyph inside it is what shows.
    Image& hit = Box("Star" + std::to_string(i + 1), p, Centre({-280.f + 140.f * static_cast<float>(i), 15}, {130, 130}),
                     {1, 1, 1, 0}, 0.f, true);
    Button& b = hit.gameObject().AddComponent<Button>();
    b.transition = ButtonTransition::Scale;
    b.onClick.AddListener([self, i] {
      if (ReviewCard* c = self.get()) c->Rate(i + 1);
    });
    card.stars[static_cast<std::size_t>(i)] = &b;
    card.starGlyphs[static_cast<std::size_t>(i)] = &Label("Glyph", hit.transform(), Fill(), "\xE2\x98\x85", 120.f, kStarOff);
  }
  Button& later = PushButton("NotNow", p, At({0.5f, 0}, {0.5f, 0}, {0, 50}, {360, 110}), "Not now", {0.93f, 0.94f, 0.96f, 1},
                             kInk, 44.f);
  later.onClick.AddListener([self] {
    if (ReviewCard* c = self.get()) c->Close();
  });
  card.notNow = &later;
  Slot() = &card;
  return card;
}

// A card that exists but is closed gives null too, so the button getters do not expose a hidden
// card.
ReviewCard* OpenCard() {
  ReviewCard* c = Slot().get();
  return c && c->open ? c : nullptr;
}

std::uint64_t NextToken() {
  // Starts at 1 because 0 stands for no info. The counter is shared by all managers, so one
  // manager's token does not match another's request.
  static std::uint64_t next = 1;
  return next++;
}

}  // namespace

bool RequestFlowOperation::isDone() const { return started_ && Time::frameCount >= readyFrame_; }

// Reads NoError while the request is still pending, so check isDone before trusting it.
ReviewErrorCode RequestFlowOperation::Error() const { return isDone() ? error_ : ReviewErrorCode::NoError; }

bool LaunchFlowOperation::isDone() const {
  if (!started_) return false;
  const ReviewCard* c = Slot().get();
  // A card that is gone, closed or on another showing all end the wait, so a routine cannot hang
  // on a card lost with its engine.
  return card_ == 0 || !c || !c->open || c->showing != card_;
}

RequestFlowOperation& ReviewManager::RequestReviewFlow() {
  // The operation is reused, so references from an earlier request now see this one, and the
  // earlier token no longer launches anything.
  request_ = {};
  request_.started_ = true;
  // Clamped before the cast, since a negative count would become a huge frame number. From frame
  // 100 with 3 frames, the request is done at frame 103.
  request_.readyFrame_ = Time::frameCount + static_cast<std::uint64_t>(std::max(0, settings().requestFrames));
  const int forced = settings().forcedError;
  request_.error_ = static_cast<ReviewErrorCode>(forced);
  if (forced == 0) request_.info_ = {NextToken()};
  return request_;
}

LaunchFlowOperation& ReviewManager::LaunchReviewFlow(const ReviewInfo& info) {
  launch_ = {};
  launch_.started_ = true;
  // Zero is excluded explicitly: a failed request also holds token 0 and would otherwise match an
  // empty info.
  const bool fromThisRequest = info.token != 0 && request_.isDone() && info.token == request_.info_.token;
  // Showing an open card again would raise its number and complete the launch already waiting on
  // it.
  if (!fromThisRequest || OpenCard()) return launch_;  // completes at once, nothing shown
  ReviewCard& card = Card();
  card.Show();
  // Taken after Show, which raises the number.
  launch_.card_ = card.showing;
  return launch_;
}

Settings& ReviewManager::settings() {
  static Settings s;
  return s;
}

Button* ReviewManager::NotNowButton() {
  ReviewCard* c = OpenCard();
  return c ? c->notNow.get() : nullptr;
}

Button* ReviewManager::StarButton(int stars) {
  ReviewCard* c = OpenCard();
  if (!c || stars < 1 || stars > 5) return nullptr;
  return c->stars[static_cast<std::size_t>(stars - 1)].get();
}

bool ReviewManager::CardShown() { return OpenCard() != nullptr; }

}  // namespace review
