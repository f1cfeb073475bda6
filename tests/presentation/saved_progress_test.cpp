// What a purchase and an ending store, on the real store file of the small HUD scene: each in one
// commit, and an ending closed before its gems were paid pays them at the next launch.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/engine/core/fault_vfs.hpp"
#include "tests/engine/core/sqlite_kit.hpp"
#include "tests/presentation/hud_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::HudOptions;
using ballgate::testing::HudWorld;

namespace {

using Rows = std::map<std::string, std::string>;

// A launch of the game on the store in `dir`.
HudOptions Launch(const TempDir& dir) {
  HudOptions o;
  o.engine.persistent = true;
  o.engine.dataDir = dir.path();
  return o;
}

// The store as each finished commit left it, from now on: the file is copied the moment its
// journal goes (the writer still holds its lock then), and read afterwards.
class Commits {
 public:
  explicit Commits(const std::filesystem::path& store) : store_(store) {
    faultvfs::OnCommit(store.string(), [this](long) {
      const std::filesystem::path copy = store_.string() + ".commit-" + std::to_string(copies_++);
      std::filesystem::copy_file(store_, copy, std::filesystem::copy_options::overwrite_existing);
    });
  }
  ~Commits() { faultvfs::OnCommit({}, nullptr); }
  // Every commit since the last Clear, once the writer is done.
  std::vector<Rows> seen() {
    Prefs::Store().WaitForWrites();
    std::vector<Rows> out;
    for (int i = first_; i < copies_; ++i)
      out.push_back(sqlitekit::Rows(store_.string() + ".commit-" + std::to_string(i)));
    return out;
  }
  void Clear() {
    Prefs::Store().WaitForWrites();
    first_ = copies_;
  }

 private:
  std::filesystem::path store_;
  int copies_ = 0, first_ = 0;
};

}  // namespace

TEST(SavedProgressTest, AnUpgradeIsStoredInOneCommit) {
  faultvfs::Scope vfs;
  TempDir dir;
  HudWorld w(Launch(dir).Stored({{"TotalGem", 1000}}));
  Commits commits(dir.path() / "prefs.db");
  commits.Clear();
  w.Tap(*w.ui->upgradeBtn);
  ASSERT_EQ(StartBallSet::instance->startBallCount, 6);
  const std::vector<Rows> seen = commits.seen();
  ASSERT_EQ(seen.size(), 1u) << "ball, gems and price together";
  const Rows& stored = seen[0];
  EXPECT_EQ(stored.at("StartBallCount"), "6");
  EXPECT_EQ(stored.at("TotalGem"), "700");
  EXPECT_EQ(stored.at("UpradeCost"), "500");
}

TEST(SavedProgressTest, GemsOfAnEndingClosedBeforeContinueArePaidAtTheNextLaunch) {
  faultvfs::Scope vfs;
  TempDir dir;
  const std::filesystem::path store = dir.path() / "prefs.db";
  {
    HudWorld w(Launch(dir).Stored({{"TotalGem", 1000}}));
    Commits commits(store);
    commits.Clear();
    GameManager::instance->AddStageGem(626);
    w.ui->OnEndingSet();
    const std::vector<Rows> seen = commits.seen();
    ASSERT_EQ(seen.size(), 1u) << "the raised stage and the gems it owes together";
    EXPECT_EQ(seen[0].at("GameStageNum"), "1");
    EXPECT_EQ(seen[0].at("OwedStageGem"), "626");
    w.Seconds(2.6);  // the continue button is up; the player closes the game instead
    ASSERT_TRUE(HudWorld::Shown(w.ui->nextBtn));
  }
  {
    HudWorld w(Launch(dir));
    EXPECT_EQ(GameManager::instance->GetTotalGem(), 1626) << "paid at launch";
    EXPECT_EQ(HudWorld::Str(w.ui->totalGemText), "1626");
    EXPECT_EQ(StageManager::instance->GetStageNum(), 1) << "the stored stage number as it was";
    Prefs::Store().WaitForWrites();
    EXPECT_EQ(sqlitekit::Rows(store).count("OwedStageGem"), 0u);
    EXPECT_EQ(sqlitekit::Rows(store).at("TotalGem"), "1626");
  }
  {
    HudWorld w(Launch(dir));
    EXPECT_EQ(GameManager::instance->GetTotalGem(), 1626) << "never paid twice";
    // The usual way: continue pays the gems and clears what was owed in the same commit.
    Commits commits(store);
    GameManager::instance->AddStageGem(40);
    w.ui->OnEndingSet();
    w.Seconds(2.6);
    commits.Clear();
    w.Tap(w.ui->nextBtn);
    const std::vector<Rows> seen = commits.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at("TotalGem"), "1666");
    EXPECT_EQ(seen[0].count("OwedStageGem"), 0u);
  }
  HudWorld w(Launch(dir));
  EXPECT_EQ(GameManager::instance->GetTotalGem(), 1666);
}

namespace {

// The fewest parts that make every save of the game: the managers, the screens' flow without
// their widgets, a stage manager without a track and twenty bare starting balls; no pools and
// nothing that rolls, so a launch takes a few milliseconds.
struct SaveWorld {
  explicit SaveWorld(const TempDir& dir) : engine(Launch(dir).engine) {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<tween::TweenSystem>();
    ballgate::testing::StartAnalytics(engine);
    engine.BuildScene("Saves", [this](Scene&) {
      auto& managers = CreateGameObject("Managers");
      ui = &managers.AddComponent<UIManager>();  // its screens stay unbuilt: only the flow runs
      managers.AddComponent<CustomEventManager>();
      managers.AddComponent<GameManager>();
      managers.AddComponent<StageManager>().testStageNum = -1;
      auto& starts = CreateGameObject("StartBalls");
      for (int k = 0; k < 20; ++k) CreateGameObject("Ball", &starts.transform()).SetActive(false);
      starts.AddComponent<StartBallSet>();
    });
    engine.Frame();  // Start
  }
  Engine engine;
  UIManager* ui = nullptr;
};

// Launch, a first stage to its ending, continue, the clear, an upgrade, quit: every kind of
// commit the game makes, with the last good copy taken after the first.
void PlayScenario(const TempDir& dir) {
  SaveWorld w(dir);
  GameManager::instance->AddStageGem(450);
  w.ui->OnEndingSet();
  w.engine.StepSeconds(2.6);
  w.ui->OnNextBtn();
  // The gem flight ends in the clear, which builds the next stage.
  const std::size_t tries = ballgate::testing::Tries();
  for (int frame = 0; frame < 600 && ballgate::testing::Tries() == tries; ++frame) w.engine.Step(1);
  EXPECT_EQ(StageManager::instance->GetStageNum(), 1);
  w.ui->UpgradeCheck();
  w.ui->OnUpgradeBtn();
  EXPECT_EQ(StartBallSet::instance->startBallCount, 6);
  w.engine.Step(1);
}

// A run's own id and the clock's day stamp differ from run to run: of them only their presence
// tells one commit from another.
Rows Comparable(Rows rows) {
  for (const char* fresh : {"PREF_IDCU", "retentionStamp"}) {
    if (auto it = rows.find(fresh); it != rows.end()) it->second = "(this run's)";
  }
  return rows;
}

// Runs `body` in a child process; its exit status, or -1 when it died otherwise.
template <class Body>
int InChild(Body&& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    Log::SetConsole(false);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// As a database's own crash tests are made: the process ends at the Nth write or sync of the
// scenario, for every N, and each time the store opens, passes its integrity check and holds
// exactly what the last finished commit stored.
TEST(SavedProgressTest, AKillAtAnyWriteOrSyncLosesNothingAFinishedCommitSaved) {
  faultvfs::Scope vfs;
  faultvfs::SkipSyncs(true);
  TempDir root;
  // The whole scenario once, here: the store is copied at each finished commit with the number
  // of writes and syncs before it, and what every launch builds once (glyphs, sprites) is ready
  // before the children are forked.
  const std::filesystem::path dry = root.path() / "dry";
  std::filesystem::create_directories(dry);
  std::vector<long> before;
  long total = 0;
  {
    TempDir dir;
    const std::filesystem::path store = dir.path() / "prefs.db";
    faultvfs::OnCommit(store.string(), [&](long opsBefore) {
      std::filesystem::copy_file(store, dry / std::to_string(before.size()));
      before.push_back(opsBefore);
    });
    Log::Capture quiet;
    faultvfs::SkipSyncs(true);
    PlayScenario(dir);
    total = faultvfs::Ops();
    faultvfs::Reset();
    faultvfs::SkipSyncs(true);
  }
  ASSERT_EQ(before.size(), 5u) << "schema, first launch, ending, payment, upgrade";

  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("killed at write or sync " + std::to_string(n) + " of " + std::to_string(total));
    TempDir dir;
    ASSERT_EQ(InChild([&] {
                faultvfs::Reset();
                faultvfs::SkipSyncs(true);
                faultvfs::KillAt(n);
                PlayScenario(dir);
              }),
              faultvfs::kKilledStatus);
    const std::filesystem::path store = dir.path() / "prefs.db";
    // The state of the last commit that finished before write n.
    Rows expected;
    for (std::size_t k = 0; k < before.size() && before[k] < n; ++k)
      expected = sqlitekit::Rows(dry / std::to_string(k));
    {
      Log::Capture cap;
      PrefsStore s;
      s.Open(store);
      ASSERT_TRUE(s.persistent());
      EXPECT_EQ(cap.Count(LogLevel::Error) + cap.Count(LogLevel::Warning), 0u) << cap.lines().front().message;
    }
    EXPECT_TRUE(sqlitekit::IntegrityOk(store));
    EXPECT_EQ(Comparable(sqlitekit::Rows(store)), Comparable(expected));
    const std::filesystem::path backup = dir.path() / "prefs.db.backup";
    if (std::filesystem::exists(backup)) {
      EXPECT_TRUE(sqlitekit::IntegrityOk(backup)) << "the last good copy is good";
    }
  }
}
