// What a purchase and an ending store, on the real store file of the small HUD scene: each in one
// commit, and an ending closed before its gems were paid pays them at the next launch.
#include <gtest/gtest.h>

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
    for (int i = first_; i < copies_; ++i) out.push_back(sqlitekit::Rows(store_.string() + ".commit-" + std::to_string(i)));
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
