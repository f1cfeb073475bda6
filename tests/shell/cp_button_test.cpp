// The cross-promotion button: the weighted draw, pruning and the empty list, and on the real HUD
// with the real "VideoList" and clips, hide, show, focus and the tap.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "engine/core/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/ui_system.hpp"
#include "presentation/hud_builder.hpp"
#include "shell/cp_button.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/video_frames.hpp"

using namespace engine;
using Quillon::CPButton;
using Quillon::CPVideoList;
using Quillon::VideoAndUrl;

namespace {

// By default this makes an entry that survives pruning; leaving out the clip or passing an empty
// link makes one that does not.
VideoAndUrl Entry(std::string name, float weight, bool clip = true, std::string url = "https://example.com/a") {
  VideoAndUrl e;
  e.name = std::move(name);
  e.weight = weight;
  if (clip) e.videoClip = VideoClip::Open(ResourceStore::DefaultRoot() / "promo" / "harbor_hop.webm");
  e.androidUrl = std::move(url);
  return e;
}

// A button without a player: draws only.
CPButton& MakeButton(std::vector<VideoAndUrl> entries) {
  // The object stays inactive while the component is added, so the list is in place before
  // SetActive(true) starts the button, which prunes and sorts it.
  GameObject& go = CreateGameObject("cp");
  go.SetActive(false);
  auto& b = go.AddComponent<CPButton>();
  b._videoList = std::make_shared<CPVideoList>();
  b._videoList->list = std::move(entries);
  go.SetActive(true);
  return b;
}

// With a fixed seed the random draws repeat from run to run, so the share limits cannot fail by
// chance now and then.
EngineOptions Seeded(std::uint64_t seed) {
  EngineOptions o;
  o.seed = seed;
  return o;
}

// Wants zero in every byte, colour as well as alpha, so a black but opaque picture does not pass.
bool Transparent(const Texture& t) {
  return std::all_of(t.pixels().begin(), t.pixels().end(), [](std::uint8_t v) { return v == 0; });
}

}  // namespace

TEST(CPButtonDrawTest, EntriesAreDrawnInProportionToTheirWeights) {
  struct Case {
    const char* what;
    std::vector<VideoAndUrl> entries;
    std::map<std::string, double> share;  // expected share of the draws
  };
  // Weights 1 and 3 add up to 4, giving shares of 0.25 and 0.75. In the last case both entries of
  // weight 5 are pruned before the draw, so the entry of weight 1 takes every draw.
  Case cases[] = {
      {"3 to 1", {Entry("light", 1), Entry("heavy", 3)}, {{"heavy", 0.75}, {"light", 0.25}}},
      {"a weight of 0", {Entry("a", 1), Entry("never", 0), Entry("b", 1)}, {{"a", 0.5}, {"b", 0.5}, {"never", 0.0}}},
      {"one valid entry", {Entry("no clip", 5, false), Entry("only", 1), Entry("no link", 5, true, "")}, {{"only", 1.0}}},
  };
  for (Case& c : cases) {
    Engine engine(Seeded(20261225));
    // Moving empties the case's entries, which is why the loop takes the case by non-const
    // reference; the shares checked below are left intact.
    CPButton& b = MakeButton(std::move(c.entries));
    std::map<std::string, int> drawn;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
      b.shuffleVideo();
      // Counts by name, because pruning and sorting change the positions that _mediaIndex refers
      // to.
      ++drawn[(*b._videoList)[b._mediaIndex].name];
    }
    for (const auto& [name, share] : c.share) {
      // A name that was not drawn has no key, and at() would throw for it, so it counts as 0.
      const int n = drawn.count(name) ? drawn.at(name) : 0;
      // The tolerance is 100 of the 4000 draws, about three standard deviations for a share of 0.5
      // (roughly 32 draws).
      EXPECT_NEAR(n / double(kDraws), share, 0.025) << c.what << ": " << name;
      if (share == 0.0) {
        EXPECT_EQ(n, 0) << c.what << ": " << name << " is never drawn";
      }
    }
  }
}

TEST(CPButtonDrawTest, CreationDropsEntriesWithoutClipOrLinkSortsAndRemovesAnEmptyButton) {
  Engine engine;
  {
    Log::Capture cap;
    // No Link comes after No Clip both by position and by weight, so a walk from the back reports
    // it first. The two entries left are given lightest first, so the sort has to swap them.
    CPButton& b = MakeButton({Entry("Tiny", 0.5f), Entry("No Clip", 2, false), Entry("Big", 4), Entry("No Link", 1, true, "")});
    ASSERT_EQ(b._videoList->count(), 2);
    EXPECT_EQ((*b._videoList)[0].name, "Big") << "heaviest first";
    EXPECT_EQ((*b._videoList)[1].name, "Tiny");
    ASSERT_EQ(cap.Count(LogLevel::Warning), 2u);
    EXPECT_EQ(cap.lines()[0].message, "Removing No Link because it does not contain store url or video") << "last first";
    EXPECT_EQ(cap.lines()[1].message, "Removing No Clip because it does not contain store url or video");
  }
  // Two ways to end up with nothing to show: a list whose only entry is pruned, and no list at
  // all. Both must log the error and remove the button.
  for (bool noList : {false, true}) {
    Log::Capture cap;
    TempDir empty;
    Resources::SetRoot(empty.path());  // no "VideoList" resource at all
    // Built by hand instead of with MakeButton, which always sets a list.
    GameObject& go = CreateGameObject("cp");
    go.SetActive(false);
    auto& b = go.AddComponent<CPButton>();
    if (!noList) {
      b._videoList = std::make_shared<CPVideoList>();
      b._videoList->list = {Entry("Broken", 1, false)};
    }
    // The Ref turns false once the object is destroyed, whereas the plain reference must not be
    // used after the step below.
    Ref<GameObject> ref = &go;
    go.SetActive(true);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "No CP video and url found!")) << noList;
    engine.Step(1);
    EXPECT_FALSE(ref) << "the button removes itself";
  }
}

namespace {

// The real HUD (start screen showing) with the button placed as the game scene places it, the
// list and clips from assets/.
class CPButtonHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<tween::TweenSystem>();
    engine.BuildScene("Hud", [this](Scene&) {
      ui = &ballgate::BuildHud();
      // No list is assigned here, so the button has to load the real one itself.
      ui->cpIcon->AddComponent<CPButton>();
    });
    button = ui->cpIcon->GetComponent<CPButton>();
    player = ui->cpIcon->GetComponent<VideoPlayer>();
    // Both pointers are used without checks in the tests; a fatal failure in SetUp keeps the test
    // body from running.
    ASSERT_TRUE(button && player);
    engine.Step(1);
  }
  // Looked up afresh on each call, since every draw may change the index.
  const VideoAndUrl& Current() const { return (*button->_videoList)[button->_mediaIndex]; }

  Engine engine{Seeded(7)};
  ballgate::UIManager* ui = nullptr;
  CPButton* button = nullptr;
  VideoPlayer* player = nullptr;
};

}  // namespace

TEST_F(CPButtonHudTest, TheStartScreenPlaysADrawnClipHidingStopsAtOnceAndShowingStartsAFreshOne) {
  ASSERT_EQ(button->_videoList->count(), 3) << "the three games of assets/VideoList.json";
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->clip, Current().videoClip);
  // Waiting for the decoder ties the frame count to the virtual clock, not to the speed of the
  // machine.
  StepDecoded(engine, *player, 40);
  EXPECT_GT(player->frame(), 15);
  EXPECT_FALSE(Transparent(*player->targetTexture));

  ui->OffStartUI();  // the first touch of a stage
  // Checked before any step, so the stop and the cleared picture must happen within the call
  // itself.
  EXPECT_FALSE(player->isPlaying()) << "stopped at once";
  EXPECT_TRUE(Transparent(*player->targetTexture));
  engine.Step(30);
  // With nothing playing, frame() reads -1, distinct from 0 for the first picture.
  EXPECT_EQ(player->frame(), -1);

  ui->OnStartUI();  // the next stage's start screen
  StepDecoded(engine, *player);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->frame(), 0) << "from the clip's beginning";
  EXPECT_EQ(player->clip, Current().videoClip);
}

TEST_F(CPButtonHudTest, LosingFocusStopsAndRegainingItDrawsAnew) {
  engine.Step(20);
  engine.SendApplicationFocus(false);  // the store page opened
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(Transparent(*player->targetTexture));

  engine.SendApplicationFocus(true);
  StepDecoded(engine, *player);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->frame(), 0) << "a new play from the beginning";
  EXPECT_EQ(player->clip, Current().videoClip);

  // A draw may pick the same clip twice running, so the test asks only for two different indexes
  // in 30 rounds.
  std::set<int> drawn;
  for (int i = 0; i < 30; ++i) {
    engine.SendApplicationFocus(false);
    engine.SendApplicationFocus(true);
    drawn.insert(button->_mediaIndex);
  }
  EXPECT_GT(drawn.size(), 1u) << "every regained focus draws anew";
}

TEST_F(CPButtonHudTest, ATapOpensTheDrawnGamesLinkAndOnlyWebLinksOpen) {
  ui->cpIcon->GetComponent<Button>()->Click();
  EXPECT_EQ(Application::lastOpenedURL(), Current().androidUrl);
  // rfind with position 0 can match only at the start, which makes this a "starts with" test.
  EXPECT_EQ(Application::lastOpenedURL().rfind("https://example.com/", 0), 0u);

  (*button->_videoList)[button->_mediaIndex].androidUrl = "file:///etc/passwd";
  // The capture begins after the first tap, so the warning can come only from the tap on the
  // changed link.
  Log::Capture cap;
  ui->cpIcon->GetComponent<Button>()->Click();
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Refused to open"));
  EXPECT_NE(Application::lastOpenedURL(), "file:///etc/passwd");
}
