// The review prompt: a request that comes back launches the card; a failed one never does.
#include <gtest/gtest.h>

#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"
#include "monetization/custom_review_manager.hpp"
#include "sdk/review.hpp"

using namespace ballgate;
using namespace engine;

namespace {

struct ReviewWorld {
  ReviewWorld() {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.BuildScene("Review", [this](Scene&) { manager = &CreateGameObject("M").AddComponent<CustomReviewManager>(); });
    engine.Frame();
  }
  ~ReviewWorld() { review::ReviewManager::settings() = {}; }
  void Tap(Button* b) {
    ASSERT_NE(b, nullptr);
    const Rect r = b->GetComponent<RectTransform>()->screenRect();
    input::Tap({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    engine.Frame();
  }
  Engine engine;
  Ref<CustomReviewManager> manager;
};

}  // namespace

TEST(ReviewPromptTest, AFailedRequestNeverLaunchesTheFlow) {
  for (const int error : {1, 2, 3}) {
    SCOPED_TRACE(error);
    ReviewWorld w;
    review::ReviewManager::settings().forcedError = error;
    w.manager->StoreReview();
    w.engine.Step(60);
    EXPECT_FALSE(review::ReviewManager::CardShown());
    EXPECT_EQ(w.manager->reviewRequests, 1);
    EXPECT_EQ(w.manager->reviewPrompts, 0);
  }
}

TEST(ReviewPromptTest, TheCardComesAFewFramesLaterAndClosesOnNotNowOrAfterAStar) {
  ReviewWorld w;
  w.manager->StoreReview();
  w.engine.Step(2);
  EXPECT_FALSE(review::ReviewManager::CardShown()) << "the request is still out";
  w.engine.Step(2);
  ASSERT_TRUE(review::ReviewManager::CardShown());
  EXPECT_EQ(w.manager->reviewPrompts, 1);
  w.Tap(review::ReviewManager::NotNowButton());
  EXPECT_FALSE(review::ReviewManager::CardShown());

  // A second request within the run shows it again; a star thanks the player, then it closes.
  w.manager->StoreReview();
  w.engine.Step(4);
  ASSERT_TRUE(review::ReviewManager::CardShown());
  w.Tap(review::ReviewManager::StarButton(4));
  EXPECT_TRUE(review::ReviewManager::CardShown()) << "the thanks";
  w.engine.StepSeconds(0.8);
  EXPECT_FALSE(review::ReviewManager::CardShown());
  EXPECT_EQ(w.manager->reviewPrompts, 2);

  // Two at once: the second launch finds the card up and shows nothing more.
  w.manager->StoreReview();
  w.manager->StoreReview();
  w.engine.Step(4);
  EXPECT_TRUE(review::ReviewManager::CardShown());
  w.Tap(review::ReviewManager::NotNowButton());
  w.engine.Frame();
  EXPECT_FALSE(review::ReviewManager::CardShown());
}
