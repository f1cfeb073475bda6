// The layering rules: the source tree keeps them, and each rule catches a probe include in a
// small tree of its own.
#include "tests/layering/layering.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace ballgate::layering;

namespace {

// Runs the checker on the real tree, with both paths supplied by the build as macros. The
// violations are gathered into one report first, so a failing run shows all of them together.
TEST(LayeringTest, TheSourceTreeKeepsTheLayers) {
  std::string error;
  const std::vector<Target> targets = ReadModuleMap(BALLGATE_MODULE_MAP, error);
  ASSERT_TRUE(error.empty()) << error;
  // The map knows the engine's modules and what they link, so the link rule has teeth.
  bool sawTween = false;
  // The expectations inside the loop run only if the target is found; sawTween makes a map without
  // it fail instead of passing unnoticed.
  for (const Target& t : targets) {
    if (t.name != "engine_tween") continue;
    sawTween = true;
    EXPECT_TRUE(t.library);
    EXPECT_FALSE(t.sources.empty());
    EXPECT_NE(std::find(t.links.begin(), t.links.end(), "engine_core"), t.links.end());
  }
  EXPECT_TRUE(sawTween);

  std::string report;
  for (const Violation& v : Check(BALLGATE_SOURCE_ROOT, targets)) report += Describe(v) + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

// A tree with an engine of three modules, an SDK stand-in, a game folder, an app and a test:
// every include in it keeps the rules.
class ProbeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // Check reads nothing but include lines and folder names, so one-line files are enough and
    // some included headers, such as sdk/ads.hpp, are never written.
    Write("engine/core/object.hpp", "#include <vector>\n");
    Write("engine/core/object.cpp", "#include \"engine/core/object.hpp\"\n#include <spdlog/spdlog.h>\n");
    Write("engine/render/material.hpp", "#include \"engine/core/object.hpp\"\n");
    Write("engine/render/detail/gl.hpp", "#include <epoxy/gl.h>\n");
    Write("engine/render/renderer.cpp",
          "#include \"engine/render/material.hpp\"\n#include \"engine/render/detail/gl.hpp\"\n#include <SDL2/SDL.h>\n");
    // The include inside the block comment would break the layer rule if the scanner read it.
    Write("engine/tween/tween.cpp",
          "#include \"engine/core/object.hpp\"\n/* an old include:\n#include \"game/ball.hpp\"\n*/\n");
    Write("sdk/ads.cpp", "#include \"engine/core/object.hpp\"\n#include <curl/curl.h>\n");
    Write("game/ball.hpp", "#include \"engine/render/material.hpp\"\n#include \"sdk/ads.hpp\"\n");
    // nlohmann/ is no folder of this tree and "fixture.hpp" has no slash, so both count as outside
    // headers, and neither is in the tables of restricted ones.
    Write("game/ball.cpp", "#include \"game/ball.hpp\"\n#include <nlohmann/json.hpp>\n#include \"fixture.hpp\"\n");
    Write("app/main.cpp", "#include \"game/ball.hpp\"\n");
    // Tests of the engine may use platform libraries and the internal headers of the module they
    // test; this file does both.
    Write("tests/engine/render/render_test.cpp",
          "#include <gtest/gtest.h>\n#include <stb/stb_image.h>\n#include \"engine/render/detail/gl.hpp\"\n");
    Write("build/engine/core/generated.cpp", "#include \"game/ball.hpp\"\n");  // a build folder: not ours
    // The fields are name, library, sources, links, passes. Tests below change entries by position
    // (1 the renderer, 3 the SDK, 4 the game), so the order here must be kept.
    targets_ = {
        {"engine_core", true, {"engine/core/object.cpp"}, {}, {}},
        {"engine_render", true, {"engine/render/renderer.cpp"}, {"engine_core"}, {"engine_core"}},
        {"engine_tween", true, {"engine/tween/tween.cpp"}, {"engine_core"}, {"engine_core"}},
        {"ballgate_sdk", true, {"sdk/ads.cpp"}, {"engine_core"}, {"engine_core"}},
        {"ballgate_game",
         true,
         {"game/ball.cpp"},
         {"engine_render", "ballgate_sdk"},
         {"engine_render", "ballgate_sdk"}},
        {"ballgate", false, {"app/main.cpp"}, {"ballgate_game"}, {}},
        {"test_engine_render", false, {"tests/engine/render/render_test.cpp"}, {"engine_render"}, {}},
    };
  }

  void Write(const std::string& file, const std::string& text) {
    fs::create_directories((dir_.path() / file).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before Run
    // reads it.
    std::ofstream(dir_.path() / file) << text;
  }

  // Check indexes the targets afresh on every call, so a change to targets_ or to the files counts
  // from the next run.
  std::vector<Violation> Run() { return Check(dir_.path(), targets_); }

  TempDir dir_;
  std::vector<Target> targets_;
};

TEST_F(ProbeTree, KeepsTheRulesAsWritten) {
  std::string report;
  for (const Violation& v : Run()) report += Describe(v) + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

TEST_F(ProbeTree, EachRuleCatchesItsProbe) {
  struct Probe {
    const char* file;
    const char* include;
    const char* rule;
  };
  // Each include must break its own rule and pass the ones checked before it.
  // engine/tween/probe.cpp, for example, is listed by no target, so its folder gives it to
  // engine_tween. Including engine/render/material.hpp stays within the layer and is not internal,
  // but engine_tween links only engine_core, so "link" is what remains.
  const Probe probes[] = {
      {"engine/core/probe.cpp", "\"game/ball.hpp\"", "layer"},
      {"engine/core/probe.cpp", "\"sdk/ads.hpp\"", "layer"},
      {"sdk/probe.cpp", "\"game/ball.hpp\"", "layer"},
      {"game/probe.cpp", "\"app/main.hpp\"", "layer"},
      {"game/probe.cpp", "\"tests/support/temp_dir.hpp\"", "layer"},
      {"shell/probe.cpp", "<SDL2/SDL.h>", "third-party"},
      {"game/probe.cpp", "<epoxy/gl.h>", "third-party"},
      {"game/probe.cpp", "<GL/gl.h>", "third-party"},
      {"game/probe.cpp", "<btBulletDynamicsCommon.h>", "third-party"},
      {"game/probe.cpp", "<sqlite3.h>", "third-party"},
      {"analytics/probe.cpp", "<curl/curl.h>", "third-party"},
      {"analytics/probe.cpp", "<openssl/evp.h>", "third-party"},
      {"game/probe.cpp", "<spdlog/spdlog.h>", "third-party"},
      {"game/probe.cpp", "<fmt/format.h>", "third-party"},
      {"game/probe.cpp", "<stb/stb_image.h>", "third-party"},
      {"tools/probe.cpp", "<libavcodec/avcodec.h>", "third-party"},
      {"app/probe.cpp", "<glm/glm.hpp>", "third-party"},
      {"tests/game/probe.cpp", "<SDL2/SDL.h>", "third-party"},
      {"game/probe.cpp", "<gtest/gtest.h>", "test tool"},
      {"game/probe.cpp", "\"engine/render/detail/gl.hpp\"", "internal header"},
      {"engine/core/probe.cpp", "\"engine/render/detail/gl.hpp\"", "internal header"},
      {"tests/engine/core/probe.cpp", "\"engine/render/detail/gl.hpp\"", "internal header"},
      {"engine/tween/probe.cpp", "\"engine/render/material.hpp\"", "link"},
      {"sdk/probe.cpp", "\"engine/tween/tween.hpp\"", "link"},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::string(p.file) + " includes " + p.include);
    Write(p.file, "// probe\n#include " + std::string(p.include) + "\n");
    const std::vector<Violation> found = Run();
    // Exactly one violation shows that the rest of the tree stays quiet and that a broken rule
    // ends the checks for its include. The assertion also guards found[0] below.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, p.rule) << Describe(found[0]);
    EXPECT_EQ(found[0].file, p.file);
    EXPECT_EQ(found[0].line, 2);
    // Removed so that the next probe is judged alone; the run after the loop confirms that nothing
    // is left behind.
    fs::remove(dir_.path() / p.file);
  }
  EXPECT_TRUE(Run().empty());
}

TEST_F(ProbeTree, ATargetMayUseWhatItsLinksPassOn) {
  // The game links the renderer, which passes the core on.
  Write("game/probe.cpp", "#include \"engine/core/object.hpp\"\n");
  // Entry 4 is the game. It links engine_render and ballgate_sdk but not engine_core, so the core
  // is reachable only through what those two pass on.
  targets_[4].sources.push_back("game/probe.cpp");
  EXPECT_TRUE(Run().empty());
  // What a library links privately is not passed on (by the renderer nor the stand-ins).
  targets_[1].passes.clear();
  // Both lists have to be cleared, since either one alone would still bring engine_core to the
  // game. The other includes keep passing because their targets link what they need directly.
  targets_[3].passes.clear();
  const std::vector<Violation> found = Run();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rule, "link") << Describe(found[0]);
}

TEST(LayeringMapTest, ReadsTheBuildsTargets) {
  TempDir dir;
  // The second target has "links" and "passes" with nothing after them, which must give empty
  // lists and not take words from another line.
  std::ofstream(dir.path() / "module_map.txt") << "target engine_tween STATIC_LIBRARY\n"
                                                  "sources engine/tween/tween.cpp engine/tween/pool.cpp\n"
                                                  "links engine_core engine_render\n"
                                                  "passes engine_core\n"
                                                  "target ballgate EXECUTABLE\n"
                                                  "sources app/main.cpp\n"
                                                  "links\n"
                                                  "passes\n";
  std::string error;
  const std::vector<Target> t = ReadModuleMap(dir.path() / "module_map.txt", error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "engine_tween");
  EXPECT_TRUE(t[0].library);
  EXPECT_EQ(t[0].sources, (std::vector<std::string>{"engine/tween/tween.cpp", "engine/tween/pool.cpp"}));
  EXPECT_EQ(t[0].links, (std::vector<std::string>{"engine_core", "engine_render"}));
  EXPECT_EQ(t[0].passes, (std::vector<std::string>{"engine_core"}));
  EXPECT_FALSE(t[1].library);
  EXPECT_TRUE(t[1].links.empty());

  // The error string is still empty from the successful read, so the file name found in it comes
  // from this call.
  ReadModuleMap(dir.path() / "missing.txt", error);
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

}  // namespace
