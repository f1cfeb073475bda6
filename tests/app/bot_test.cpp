// The bot's choices on small stages built with the real scene builder: it reads the labels and
// turns the gate a good player would take into the balls' path (or the gap beside a minus gate).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "game/game_manager.hpp"
#include "game/start_ball_set.hpp"
#include "engine/physics/rigidbody.hpp"
#include "monetization/custom_review_manager.hpp"
#include "sdk/review.hpp"
#include "track/cannon_controller.hpp"
#include "track/castle_set.hpp"
#include "track/wall_rotator.hpp"
#include "track/wall_state.hpp"
#include "tests/app/bot_world.hpp"
#include "tests/scenes/scene_fixture.hpp"

namespace {

using namespace ballgate;
using namespace engine;

// A level whose stage 0 starts with `groups` (a JSON array), then `second`; the other three
// segments hold one small plus gate each.
LevelData Level(const std::string& groups,
                const std::string& second = R"([{"z": 9, "gates": [{"kind": "plus", "number": 1, "angle": 0, "width": 60}]}])") {
  using nlohmann::json;
  auto slot = [](json first) {
    json templates = json::array({std::move(first)});
    for (int t = 1; t < LevelData::kTemplates; ++t) templates.push_back({{"sameAs", 0}});
    return json{{"templates", std::move(templates)}};
  };
  json slots = json::array({slot({{"groups", json::parse(groups)}, {"pushers", {{{"z", 4.5}}}}}),
                            slot({{"groups", json::parse(second)}})});
  slots.push_back(slot(json::parse(R"({"groups": [{"z": 9, "gates": [{"kind": "plus", "number": 1, "angle": 0, "width": 60}]}]})")));
  for (int s = 3; s < LevelData::kSlots; ++s) slots.push_back({{"sameAs", 2}});
  LevelData level = scenetest::RealLevel();  // its castles; the slots are replaced
  EXPECT_EQ(ParseLevels(json{{"slots", slots}}.dump(), "test levels", level), "");
  return level;
}

// What the balls took at each wall group of the first segment: the label of the gate that
// reacted first ("" for none, the balls passed beside every gate).
using Taken = std::vector<std::string>;

// The label of the gate of `group` the balls went through first, or nothing yet.
std::optional<std::string> Reacted(const Transform& group) {
  auto gate = [&](int k) { return group.GetChild(k)->gameObject().GetComponent<WallState>(); };
  auto label = [&](int k) {
    const WallState* w = gate(k);
    if (w->myState == WallState::State::minus) return std::string("-").append(std::to_string(w->calcValueTemp));
    return w->myText ? std::string(w->myText->text()) : std::string("?");
  };
  // A multiply gate is marked passed only by its own balls; a plus gate also when a sibling fires,
  // but only the one the balls went through shows it.
  for (int k = 0; k < group.childCount(); ++k) {
    const WallState* w = gate(k);
    if (w && w->myState == WallState::State::multiply && w->isPassed) return label(k);
  }
  for (int k = 0; k < group.childCount(); ++k) {
    const WallState* w = gate(k);
    if (w && w->myState == WallState::State::plus && w->isPassed && w->passEffect && w->passEffect->activeSelf()) return label(k);
  }
  for (int k = 0; k < group.childCount(); ++k) {
    const WallState* w = gate(k);
    if (w && w->myState == WallState::State::minus && w->calcValue < w->calcValueTemp) return label(k);
  }
  return std::nullopt;
}

// Stage 0 of `level`, with the bot looking at it.
struct BotWorld : testkit::BotWorld {
  explicit BotWorld(const LevelData& level, int storedGems = 0) : testkit::BotWorld(level, 0, storedGems) {}
};

const char* kPlusGroup = R"([{"z": 12, "gates": [{"kind": "plus", "number": 2, "angle": 0}]}])";

// The bot plays stage 0 until the first ball crosses the goal line.
Taken Play(const LevelData& level) {
  BotWorld w(level);
  // The wall groups of the first segment (its other children are pushers and the like).
  std::vector<const Transform*> groups;
  const Transform& first = *WallRotator::instance->transform().GetChild(1);
  for (int g = 0; g < first.childCount(); ++g) {
    const Transform* t = first.GetChild(g);
    if (t->childCount() > 0 && t->GetChild(0)->gameObject().GetComponent<WallState>()) groups.push_back(t);
  }
  Taken taken(groups.size());
  const bool goal = w.PlayUntil([&] {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (const auto label = Reacted(*groups[g]); label && taken[g].empty()) taken[g] = *label;
    }
    return w.view.phase() == app::Phase::Cannon;
  });
  EXPECT_TRUE(goal);
  return taken;
}

}  // namespace

TEST(BotTest, TakesTheGateAGoodPlayerWould) {
  struct Case {
    const char* what;
    const char* groups;
    Taken taken;
  };
  // The first group stands far enough down the track for a half turn before the balls get there.
  const Case cases[] = {
      {"few balls: adding eight beats doubling five",
       R"([{"z": 12, "gates": [{"kind": "plus", "number": 8, "angle": 90},
                               {"kind": "multiply", "number": 2, "level": 0, "angle": -90}]}])",
       {"+8"}},
      {"many balls: doubling twenty beats adding eight",
       R"([{"z": 6, "gates": [{"kind": "multiply", "number": 4, "level": 0, "angle": 0, "width": 180}]},
           {"z": 14, "gates": [{"kind": "plus", "number": 8, "angle": 90},
                               {"kind": "multiply", "number": 2, "level": 1, "angle": -90}]}])",
       {"X4", "X2"}},
      {"a minus gate alone: the gap beside it",
       R"([{"z": 12, "gates": [{"kind": "minus", "number": 3, "angle": 0}]}])", {""}},
      {"a plus across from a minus: the plus",
       R"([{"z": 12, "gates": [{"kind": "minus", "number": 3, "angle": 0}, {"kind": "plus", "number": 2, "angle": 180}]}])",
       {"+2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(Level(c.groups)), c.taken);
  }
}

TEST(BotTest, BuysTheUpgradeItCanAffordBeforeTheFirstTouch) {
  const LevelData level = Level(kPlusGroup);
  struct Case {
    int gems, balls, gemsLeft;
  };
  for (const Case c : {Case{299, 5, 299}, Case{300, 6, 0}, Case{800, 7, 0}}) {
    SCOPED_TRACE(c.gems);
    BotWorld w(level, c.gems);
    ASSERT_TRUE(w.PlayUntil([&] { return w.view.phase() == app::Phase::Rolling; }));
    EXPECT_EQ(StartBallSet::instance->GetStartBallCount(), c.balls);
    EXPECT_EQ(GameManager::instance->GetTotalGem(), c.gemsLeft);
    EXPECT_EQ(Prefs::GetInt("UpradeCost", 300), 300 + 200 * (c.balls - 5));
  }
}

// A castle whose boxes do not react: the bot leaves each box that has not moved for a second
// under fire for another, as a person would, instead of firing at one box for good.
TEST(BotTest, LeavesABoxThatDoesNotReactForAnother) {
  // Stage 1 ends at a castle; played on the same track.
  const LevelData level = Level(kPlusGroup);
  testkit::BotWorld castle(level, 1);
  ASSERT_TRUE(castle.PlayUntil([&] { return castle.view.firing(); }));
  ASSERT_FALSE(castle.view.enemyStage());
  CannonController::instance->ballCount = 400;  // firing lasts
  Transform& set = CastleSet::instance->transform();
  for (int c = 0; c < set.childCount(); ++c) {
    for (int b = 0; b < set.GetChild(c)->childCount(); ++b) {
      if (auto* rb = set.GetChild(c)->GetChild(b)->gameObject().GetComponent<Rigidbody>()) rb->SetKinematic(true);
    }
  }
  std::vector<Vector3> aims;
  for (int k = 0; k < 8; ++k) {
    for (int f = 0; f < 30; ++f) castle.Step();
    aims.push_back(castle.view.aimPoint());
  }
  int moves = 0;
  for (std::size_t i = 1; i < aims.size(); ++i) moves += glm::length(aims[i] - aims[i - 1]) > 0.2f ? 1 : 0;
  EXPECT_GE(moves, 2) << "the aim went on to other boxes";
}

TEST(BotTest, ClosesTheReviewCardAfterTheClearThatRaisesTheStageToFiveAndPlaysOn) {
  const LevelData level = Level(kPlusGroup);
  testkit::BotWorld w(level, 4);
  ASSERT_TRUE(w.PlayUntil([] { return review::ReviewManager::CardShown(); })) << "the fifth clear asks for a rating";
  EXPECT_EQ(w.view.phase(), app::Phase::Start);
  ASSERT_TRUE(w.PlayUntil([&] { return w.view.phase() == app::Phase::Rolling; }));
  EXPECT_FALSE(review::ReviewManager::CardShown()) << "closed with \"Not now\" before the next first touch";
  EXPECT_EQ(CustomReviewManager::instance->reviewPrompts, 1);
}

namespace {

// An X9 that copies only the balls no gate has copied yet (a player cannot see a gate's level)
// beside a +80: behind an X4 the X9 looks twice as good, yet gives less. Two rings of minus gates
// further on take what the X9 gave, and leave some of the +80's. The bot falls for the X9 once,
// and on the retry remembers where the way through it led.
struct Retried {
  Taken taken;
  int fails = 0;
  std::vector<float> turns;  // the tube's turn each frame of the retry
};

Retried PlayTrap(std::uint64_t seed) {
  const char* ring = R"([{"z": 6, "gates": [{"kind": "minus", "number": 35, "angle": 90, "width": 180},
                                             {"kind": "minus", "number": 35, "angle": -90, "width": 180}]}])";
  const LevelData level = Level(R"([
      {"z": 5, "gates": [{"kind": "multiply", "number": 4, "level": 0, "angle": 0, "width": 180}]},
      {"z": 10, "gates": [{"kind": "multiply", "number": 9, "level": 0, "angle": 90},
                          {"kind": "plus", "number": 80, "angle": -90}]},
      {"z": 15, "gates": [{"kind": "minus", "number": 40, "angle": 90, "width": 180},
                          {"kind": "minus", "number": 40, "angle": -90, "width": 180}]}])",
                                ring);
  EngineOptions options;
  options.seed = seed;
  testkit::BotWorld w(level, 0, 0, options);
  const Transform& choice = *WallRotator::instance->transform().GetChild(1)->GetChild(1);
  Retried r;
  bool failed = false;
  const bool goal = w.PlayUntil([&] {
    const app::Phase phase = w.view.phase();
    failed = failed || phase == app::Phase::Fail;
    if (failed && phase == app::Phase::Start) failed = false, ++r.fails;  // the retry's track, reset
    if (r.fails > 0) r.turns.push_back(w.view.tubeTurn());
    if (const auto label = Reacted(choice); label && r.taken.size() == static_cast<std::size_t>(r.fails)) r.taken.push_back(*label);
    return phase == app::Phase::Cannon;
  });
  EXPECT_TRUE(goal);
  return r;
}

}  // namespace

TEST(BotTest, ARetryGoesAnotherWayWhereTheLastAttemptLostItsBallsAndASeedRepeatsIt) {
  for (const std::uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const Retried first = PlayTrap(seed);
    EXPECT_EQ(first.fails, 1);
    EXPECT_EQ(first.taken, (Taken{"X9", "+80"}));
    const Retried again = PlayTrap(seed);
    EXPECT_EQ(again.turns, first.turns) << "the retry's whim comes from the seed";
  }
}
