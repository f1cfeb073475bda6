// The named-resource store: files of assets/ loaded by name and type, cached, found by type, and
// malformed files reported once with the file and the field.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/engine.hpp"
#include "engine/core/resources.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

namespace {

struct Entry {
  std::string label;
  float weight = 1.f;
  std::filesystem::path file;
};

// Read fills one object from a parsed file. The braces in push_back follow the member order of
// Entry (label, weight, file), so reordering that struct means reordering them too.
struct Playlist : Resource {
  static constexpr std::string_view kResourceType = "Playlist";
  std::vector<Entry> entries;
  bool shuffle = false;
  static std::shared_ptr<Playlist> Read(DataReader& data) {
    auto p = std::make_shared<Playlist>();
    p->shuffle = data.Bool("shuffle", false);
    data.ForEach("entries", [&](DataReader& e) {
      // The 1.f passed here is what a file without "weight" gets. The member default in Entry is
      // not consulted, since the braces set every member.
      p->entries.push_back({e.String("label"), e.Float("weight", 1.f), e.File("file")});
    });
    return p;
  }
};

struct Other : Resource {
  static constexpr std::string_view kResourceType = "Other";
  static std::shared_ptr<Other> Read(DataReader&) { return std::make_shared<Other>(); }
};

class ResourcesTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so dir already has a path. dir is declared before engine, so
  // the engine is destroyed first, while dir still exists.
  void SetUp() override { Resources::SetRoot(dir.path()); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line loads it. An ofstream creates no folders, so name must not lead into a missing
  // subfolder.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / name) << text; }

  TempDir dir;
  Engine engine;
};

}  // namespace

TEST_F(ResourcesTest, LoadsByNameWithOrWithoutExtensionCachesAndFindsByType) {
  Write("Songs.json", R"({"type": "Playlist", "shuffle": true,
    "entries": [{"label": "a", "weight": 3, "file": "clips/a.webm"}, {"label": "b"}]})");
  Write("Extra.asset", R"({"type": "Playlist"})");

  auto songs = Resources::Load<Playlist>("Songs");
  ASSERT_TRUE(songs);
  EXPECT_EQ(songs->name, "Songs");
  EXPECT_TRUE(songs->shuffle);
  ASSERT_EQ(songs->entries.size(), 2u);
  EXPECT_EQ(songs->entries[0].weight, 3.f);
  // The path in the file is relative and comes back joined to the root. No clips/a.webm is ever
  // written here, so loading the playlist does not require the file it names to exist.
  EXPECT_EQ(songs->entries[0].file, dir.path() / "clips/a.webm");
  EXPECT_EQ(songs->entries[1].weight, 1.f) << "an absent field takes its default";
  EXPECT_TRUE(songs->entries[1].file.empty());
  EXPECT_EQ(Resources::Load<Playlist>("Songs"), songs) << "the second load is the cached object";

  auto extra = Resources::Load<Playlist>("Extra.asset");
  ASSERT_TRUE(extra) << "a name with its own extension is the file itself";
  Resources::Add("Made", std::make_shared<Other>());
  // The two are Songs and Extra; the repeated load of Songs returned the same object and adds
  // nothing to the count.
  EXPECT_EQ(Resources::FindObjectsOfTypeAll<Playlist>().size(), 2u);
  EXPECT_EQ(Resources::FindObjectsOfTypeAll<Other>().size(), 1u);

  EXPECT_FALSE(Resources::Load<Other>("Songs")) << "a loaded object of another type is not handed out";
}

TEST_F(ResourcesTest, MissingAndMalformedFilesLoadAsNothingAndAreReportedOnce) {
  // The text is 21 characters long, counting the trailing space, so the parser fails just past its
  // end, at column 22.
  Write("Broken.json", "{\"type\": \"Playlist\", ");
  Write("Untyped.json", R"({"entries": []})");
  Write("Wrong.json", R"({"type": "Other"})");
  Write("BadWeight.json", R"({"type": "Playlist", "entries": [{"label": "a"}, {"label": "b", "weight": "heavy"}]})");
  Write("BadList.json", R"({"type": "Playlist", "entries": [{"label": "a"}, 7]})");
  Write("Escape.json", R"({"type": "Playlist", "entries": [{"file": "../../etc/passwd"}]})");
  struct Case {
    const char* name;
    LogLevel level;
    const char* message;
  };
  const Case cases[] = {
      {"Nowhere", LogLevel::Warning, "No resource named Nowhere"},
      {"Broken", LogLevel::Error, "Broken.json: not valid JSON: parse error at line 1, column 22"},
      {"Untyped", LogLevel::Error, "Untyped.json: type: missing"},
      {"Wrong", LogLevel::Error, "Wrong.json: type: is \"Other\", not Playlist"},
      {"BadWeight", LogLevel::Error, "BadWeight.json: entries[1].weight: must be a number"},
      {"BadList", LogLevel::Error, "BadList.json: entries[1]: must be an object"},
      {"Escape", LogLevel::Error, "Escape.json: entries[0].file: must name a file inside the resource folder"},
      {"../outside", LogLevel::Warning, "No resource named ../outside"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the line count separate; both loads below fall inside
    // it, and together they may log only one line.
    Log::Capture cap;
    EXPECT_FALSE(Resources::Load<Playlist>(c.name)) << c.name;
    EXPECT_FALSE(Resources::Load<Playlist>(c.name)) << c.name;
    ASSERT_EQ(cap.lines().size(), 1u) << c.name << ": reported once";
    EXPECT_EQ(cap.lines()[0].level, c.level) << c.name;
    // A substring search lets the log put more text around the expected part.
    EXPECT_NE(cap.lines()[0].message.find(c.message), std::string::npos) << cap.lines()[0].message;
  }
  // BadWeight and BadList each hold a good first entry before the bad one, yet no half-read
  // playlist may be left in the store.
  EXPECT_TRUE(Resources::FindObjectsOfTypeAll<Playlist>().empty());
}

TEST_F(ResourcesTest, UnloadUnusedAssetsKeepsWhatIsHeldAndRetriesFailures) {
  Write("Kept.json", R"({"type": "Playlist"})");
  Write("Dropped.json", R"({"type": "Playlist"})");
  auto kept = Resources::Load<Playlist>("Kept");
  // The returned pointer is discarded, so nothing in the test holds Dropped when the unused
  // objects are unloaded.
  Resources::Load<Playlist>("Dropped");
  // This load has to fail before the file is written, so that there is a remembered failure for
  // the unload to clear.
  EXPECT_FALSE(Resources::Load<Playlist>("Later"));
  Write("Later.json", R"({"type": "Playlist"})");

  engine.UnloadUnusedAssets();
  auto all = Resources::FindObjectsOfTypeAll<Playlist>();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], kept);
  EXPECT_TRUE(Resources::Load<Playlist>("Later")) << "a failure is forgotten with the unused objects";
}
