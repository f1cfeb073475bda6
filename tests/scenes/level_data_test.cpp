// The level and castle files: a broken file stops the load with one error naming the file, the
// entry and the field; the real assets load.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "scenes/level_data.hpp"
#include "tests/scenes/scene_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace ballgate;
using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// Smallest valid files: ten slots of ten one-gate templates; ten castles of one 20-box wall.
Json ValidLevels() {
  Json slots = Json::array();
  for (int s = 0; s < 10; ++s) {
    Json templates = Json::array();
    for (int t = 0; t < 10; ++t) {
      // The brace depth matters: a list made up of [string, value] pairs becomes a JSON object,
      // and one more pair of braces around it makes an array holding that object. Dropping a pair
      // would turn "groups" or "gates" into an object.
      templates.push_back({{"groups", {{{"z", 9}, {"gates", {{{"kind", "plus"}, {"number", 5}, {"angle", 0}}}}}}}});
    }
    slots.push_back({{"templates", templates}});
  }
  return {{"slots", slots}};
}

// The cases below build on this wall's shape: boxes at x -2 to 2 in box units, levels 0 to 3, z 0.
// Its 5 x 4 = 20 boxes are exactly the minimum a castle may have, so taking a layer away breaks
// the count, and level 4 is the first free one on top.
Json ValidCastles() {
  Json castles = Json::array();
  for (int c = 0; c < 10; ++c) {
    castles.push_back({{"name", "wall"}, {"parts", {{{"type", "wall"}, {"x", 0}, {"z", 0}, {"length", 5}, {"height", 4}}}}});
  }
  return {{"boxSize", 0.8}, {"castles", castles}};
}

// Returns a reference into the document, so assigning to it edits the file about to be dumped. The
// non-const operator[] adds what it does not find, so a wrong index here grows the document with
// nulls instead of failing.
Json& Gate(Json& levels, int s, int t, int g, int w) {
  return levels["slots"][s]["templates"][t]["groups"][g]["gates"][w];
}

// One fault and the message it must give. The edit changes a valid document in place; the error
// text is searched for inside the real message, so it may leave out the start of a long path.
struct Broken {
  const char* what;
  std::function<void(Json&)> edit;
  const char* error;  // the message after the file name
};

}  // namespace

TEST(LevelDataTest, TheSmallestValidFilesLoadAndSameAsRepeatsAnEarlierEntry) {
  Json levels = ValidLevels();
  // The number 7 differs from the 5 that every other gate has, so finding it elsewhere proves a
  // copy was made. Template 8 repeats template 2, then slot 9 repeats slot 3 with that repeat
  // already resolved, so the 7 must travel through both steps.
  Gate(levels, 3, 2, 0, 0)["number"] = 7;
  levels["slots"][3]["templates"][8] = {{"sameAs", 2}};
  levels["slots"][9] = {{"sameAs", 3}};
  LevelData data;
  // An empty string means success. Both parsers fill the same LevelData, one its slots and the
  // other its castles. These are ASSERTs because the lines after them index into the result.
  ASSERT_EQ(ParseLevels(levels.dump(), "levels.json", data), "");
  ASSERT_EQ(ParseCastles(ValidCastles().dump(), "castles.json", data), "");
  ASSERT_EQ(data.slots.size(), 10u);
  EXPECT_EQ(data.slots[3].templates[8].groups[0].gates[0].number, 7);
  EXPECT_EQ(data.slots[9].templates[8].groups[0].gates[0].number, 7);
  EXPECT_FLOAT_EQ(data.slots[0].templates[0].groups[0].gates[0].width, 100.f) << "the default sector";
  ASSERT_EQ(data.castles.size(), 10u);
  ASSERT_EQ(data.castles[0].boxes.size(), 20u);
  // A wall of five across, four high: boxes 0.8 apart, the lowest resting on the platform.
  EXPECT_FLOAT_EQ(data.castles[0].boxes[0].position.y, 0.4f);
  // The wall is centred on its x, so five boxes stand at -2, -1, 0, 1 and 2 box sizes, and the
  // first is at -2 * 0.8 = -1.6. This also pins the order: box 0 is at the low x end of the bottom
  // layer.
  EXPECT_FLOAT_EQ(data.castles[0].boxes[0].position.x, -1.6f);
}

TEST(LevelDataTest, ABrokenLevelFileNamesTheEntryAndTheField) {
  // Each edit is meant to break one rule. In the overlap case both gates have the default 100
  // degree sector and their angles are just 60 apart. In the pushers case the missing outer braces
  // are deliberate: {{"z", 5}} is an object, while the holes case has three braces and gives an
  // array.
  const std::vector<Broken> cases = {
      {"too few slots", [](Json& j) { j["slots"].erase(9); }, "slots: must hold exactly 10 entries, found 9"},
      {"too few templates", [](Json& j) { j["slots"][4]["templates"].erase(0); },
       "slots[4].templates: must hold exactly 10 entries, found 9"},
      {"slots not an array", [](Json& j) { j["slots"] = 3; }, "slots: must be an array, found a number"},
      {"a template not an object", [](Json& j) { j["slots"][1]["templates"][2] = "gate"; },
       "slots[1].templates[2]: must be an object, found a string"},
      {"no groups", [](Json& j) { j["slots"][1]["templates"][2]["groups"] = Json::array(); },
       "slots[1].templates[2].groups: must hold 1 to 3 entries, found 0"},
      {"unknown kind", [](Json& j) { Gate(j, 3, 5, 0, 0)["kind"] = "divide"; },
       "slots[3].templates[5].groups[0].gates[0].kind: must be \"plus\", \"minus\" or \"multiply\", found \"divide\""},
      {"kind of the wrong type", [](Json& j) { Gate(j, 3, 5, 0, 0)["kind"] = 2; },
       "slots[3].templates[5].groups[0].gates[0].kind: must be \"plus\", \"minus\" or \"multiply\", found a number"},
      {"number missing", [](Json& j) { Gate(j, 0, 0, 0, 0).erase("number"); },
       "slots[0].templates[0].groups[0].gates[0].number: missing"},
      {"number a string", [](Json& j) { Gate(j, 0, 0, 0, 0)["number"] = "5"; },
       "slots[0].templates[0].groups[0].gates[0].number: must be a whole number, found a string"},
      {"number not whole", [](Json& j) { Gate(j, 0, 0, 0, 0)["number"] = 2.5; },
       "gates[0].number: must be a whole number, found 2.5"},
      {"plus of zero", [](Json& j) { Gate(j, 0, 0, 0, 0)["number"] = 0; },
       "gates[0].number: must be from 1 to 500, found 0"},
      {"multiply factor of one",
       [](Json& j) { Gate(j, 2, 1, 0, 0) = {{"kind", "multiply"}, {"number", 1}, {"level", 0}, {"angle", 0}}; },
       "slots[2].templates[1].groups[0].gates[0].number: must be from 2 to 9, found 1"},
      {"multiply without a level",
       [](Json& j) { Gate(j, 2, 1, 0, 0) = {{"kind", "multiply"}, {"number", 2}, {"angle", 0}}; },
       "slots[2].templates[1].groups[0].gates[0].level: missing"},
      {"a level on a plus gate", [](Json& j) { Gate(j, 2, 1, 0, 0)["level"] = 1; },
       "gates[0].level: only multiply gates have a level"},
      {"angle out of range", [](Json& j) { Gate(j, 0, 0, 0, 0)["angle"] = 720; },
       "gates[0].angle: must be from -360 to 360, found 720"},
      {"sector too wide", [](Json& j) { Gate(j, 0, 0, 0, 0)["width"] = 270; },
       "gates[0].width: must be from 30 to 180, found 270"},
      {"overlapping sectors",
       [](Json& j) { j["slots"][3]["templates"][5]["groups"][0]["gates"].push_back({{"kind", "minus"}, {"number", 3}, {"angle", 60}}); },
       "slots[3].templates[5].groups[0].gates[1]: its sector overlaps gates[0]"},
      {"misspelt field", [](Json& j) { Gate(j, 0, 0, 0, 0)["nubmer"] = 5; },
       "slots[0].templates[0].groups[0].gates[0].nubmer: unknown field"},
      {"group beyond the segment", [](Json& j) { j["slots"][6]["templates"][0]["groups"][0]["z"] = 18; },
       "slots[6].templates[0].groups[0].z: must be from 1 to 17, found 18"},
      {"groups too close",
       [](Json& j) {
         // This must be a reference; a copy would leave the document as it was and the case would
         // parse without an error.
         auto& groups = j["slots"][6]["templates"][0]["groups"];
         groups.push_back(groups[0]);
         // The second group starts as a copy of the first at z 9, so it needs z 12 or more. 10
         // lies within the allowed 1 to 17, which leaves the spacing rule as the one that is
         // broken.
         groups[1]["z"] = 10;
       },
       "slots[6].templates[0].groups[1].z: must be at least 3 beyond the group before it (9), found 10"},
      {"hole past the segment's end",
       [](Json& j) { j["slots"][1]["templates"][1]["holes"] = {{{"z", 17.5}, {"length", 2}, {"angle", 0}}}; },
       "slots[1].templates[1].holes[0].z: must be from 1 to 17, found 17.5"},
      {"jump without an angle", [](Json& j) { j["slots"][1]["templates"][1]["jumps"] = {{{"z", 5}}}; },
       "slots[1].templates[1].jumps[0].angle: missing"},
      {"pushers not an array", [](Json& j) { j["slots"][1]["templates"][1]["pushers"] = {{"z", 5}}; },
       "slots[1].templates[1].pushers: must be an array, found an object"},
      {"sameAs pointing forward", [](Json& j) { j["slots"][2]["templates"][3] = {{"sameAs", 3}}; },
       "slots[2].templates[3].sameAs: must be from 0 to 2, found 3"},
      {"sameAs on the first slot", [](Json& j) { j["slots"][0] = {{"sameAs", 0}}; },
       "slots[0].sameAs: the first entry has nothing earlier to repeat"},
  };
  for (const Broken& c : cases) {
    // A fresh valid document for each case keeps the faults from piling up, so the error can come
    // from this edit alone.
    Json levels = ValidLevels();
    c.edit(levels);
    LevelData data;
    // The parser gets the text itself; the path is just the name to put in front of the message,
    // and no such file has to exist.
    const std::string error = ParseLevels(levels.dump(), "assets/levels.json", data);
    // rfind with start position 0 can match at the very beginning only, so this is a "starts with"
    // test.
    EXPECT_EQ(error.rfind("assets/levels.json: ", 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ":\n  got      " << error << "\n  expected " << c.error;
    EXPECT_TRUE(data.slots.empty()) << c.what << ": nothing is kept from a broken file";
  }
}

TEST(LevelDataTest, ABrokenCastleFileNamesTheCastleAndThePart) {
  // The return type has to be spelled out: without it the lambda would return a copy of the part,
  // and the edits below would be lost.
  auto part = [](Json& j, int c, int p) -> Json& { return j["castles"][c]["parts"][p]; };
  // Counts: a height of 3 leaves 5 x 3 = 15 boxes, and the 7 x 1 x 7 tower adds 49 to 20 for 69.
  // Support: level 1 is inside the wall, level 6 leaves 4 and 5 empty, and x 2.5 overlaps the end
  // box at x 2 by half, which does not count as standing on it. The lambdas hold a reference to
  // the helper above, so it must outlive this list.
  const std::vector<Broken> cases = {
      {"too few castles", [](Json& j) { j["castles"].erase(0); }, "castles: must hold exactly 10 entries, found 9"},
      {"box size missing", [](Json& j) { j.erase("boxSize"); }, "boxSize: missing"},
      {"too few boxes", [&](Json& j) { part(j, 4, 0)["height"] = 3; }, "castles[4].parts: make 15 boxes; a castle has 20 to 60"},
      {"too many boxes",
       [&](Json& j) { j["castles"][4]["parts"].push_back({{"type", "tower"}, {"x", 0}, {"z", 2}, {"width", 7}, {"depth", 1}, {"height", 7}}); },
       "castles[4].parts: make 69 boxes; a castle has 20 to 60"},
      {"unknown part", [&](Json& j) { part(j, 2, 0)["type"] = "moat"; },
       "castles[2].parts[0].type: must be \"tower\", \"wall\" or \"box\", found \"moat\""},
      {"off the platform", [&](Json& j) { part(j, 2, 0)["x"] = 3; },
       "castles[2].parts[0]: reaches beyond the castle platform"},
      // The platform is 7 wide and deep, the boxes 0.8: a box's middle stays within 3.875 boxes.
      {"a box over the platform's side",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 4}, {"z", 0}}); },
       "castles[7].parts[1].x: must be from -3.875 to 3.875, found 4"},
      {"a wall over the platform's side",
       [&](Json& j) {
         // The part's own x of 3.5 is in range, but its two boxes stand at 3 and 4, and 4 is past
         // 3.875. So the error names the whole part and not its x field.
         j["castles"][7]["parts"].push_back({{"type", "wall"}, {"x", 3.5}, {"z", 3}, {"length", 2}, {"height", 1}});
       },
       "castles[7].parts[1]: reaches beyond the castle platform (boxes must stay within x 3.875 and z 3.875 of its middle)"},
      {"two boxes in one place",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 1}}); },
       "castles[7].parts[1]: puts a box where another box already is (x 0, z 0, level 1)"},
      {"a box in the air",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 6}}); },
       "castles[7].parts: a box at x 0, z 0, level 6 has nothing under it"},
      {"a box on the edge of one below",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 2.5}, {"z", 0}, {"level", 4}}); },
       "castles[7].parts: a box at x 2.5, z 0, level 4 has nothing under it"},
      {"wall along y", [&](Json& j) { part(j, 1, 0)["along"] = "y"; }, "castles[1].parts[0].along: must be \"x\" or \"z\", found \"y\""},
      // The looks of the boxes must fit where they stand.
      {"an unknown role",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 4}, {"role", "moat"}}); },
       "castles[7].parts[1].role: must be \"stone\", \"battlement\", \"roof\" or \"gate\", found \"moat\""},
      {"a box on the battlements",
       [&](Json& j) {
         // Battlements go on the wall's top layer, level 3, so the box added at level 4 stands on
         // one. The error blames part 0, which owns the battlement, and not the part that put the
         // box there.
         part(j, 7, 0)["battlements"] = true;
         j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 4}});
       },
       "castles[7].parts[0]: a battlement at x 0, z 0, level 3 has a box on it"},
      {"a box on a roof",
       [&](Json& j) {
         // The roof itself is well placed at level 4 on top of the wall; it is the next box, at
         // level 5, that makes it wrong. The message names the roof's part, the first of the two
         // added.
         j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 4}, {"role", "roof"}});
         j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 5}});
       },
       "castles[7].parts[1]: a roof at x 0, z 0, level 4 has a box on it"},
      {"a flag under a box",
       [&](Json& j) {
         j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 4}, {"flag", true}});
         j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 5}});
       },
       "castles[7].parts[1]: a flag at x 0, z 0, level 4 has a box on it"},
      {"a gate up in the wall",
       [&](Json& j) { j["castles"][7]["parts"].push_back({{"type", "box"}, {"x", 0}, {"z", 0}, {"level", 4}, {"role", "gate"}}); },
       "castles[7].parts[1]: a gate at x 0, z 0, level 4 must stand on the ground (level 0)"},
      {"a roof and battlements",
       [&](Json& j) {
         // The replacement tower has 5 x 1 x 4 = 20 boxes, so it still meets the minimum and the
         // clash of looks is what gets reported.
         part(j, 3, 0) = {{"type", "tower"}, {"x", 0}, {"z", 0}, {"width", 5}, {"depth", 1}, {"height", 4},
                          {"roof", true}, {"battlements", true}};
       },
       "castles[3].parts[0]: has battlements or a roof, not both"},
      {"a roof on a wall", [&](Json& j) { part(j, 3, 0)["roof"] = true; }, "castles[3].parts[0].roof: unknown field"},
      {"a colour that is not one", [&](Json& j) { j["castles"][5]["stone"] = "sandy"; },
       "castles[5].stone: must be a colour like \"#c8a27a\", found \"sandy\""},
  };
  for (const Broken& c : cases) {
    Json castles = ValidCastles();
    c.edit(castles);
    // Starts empty for each case, so the check at the end of the loop sees what this one parse
    // left behind.
    LevelData data;
    const std::string error = ParseCastles(castles.dump(), "castles.json", data);
    EXPECT_EQ(error.rfind("castles.json: ", 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ":\n  got      " << error << "\n  expected " << c.error;
    EXPECT_TRUE(data.castles.empty()) << c.what;
  }
}

// A part's looks dress its boxes and nothing else: the same boxes in the same places.
TEST(LevelDataTest, APartsLooksGiveItsBoxesTheirRoles) {
  Json castles = ValidCastles();
  // The tower has 2 x 2 x 3 = 12 boxes in columns x -2 and -1, the wall 3 x 3 = 9 in columns 0, 1
  // and 2. They stand side by side without sharing a place, and their 21 boxes are within the
  // limits.
  castles["castles"][0] = {{"name", "keep"}, {"stone", "#c08040"}, {"roof", "#204080"}, {"parts", {
      {{"type", "tower"}, {"x", -1.5}, {"z", 0}, {"width", 2}, {"depth", 2}, {"height", 3}, {"roof", true}, {"flag", true}},
      {{"type", "wall"}, {"x", 1}, {"z", 0}, {"length", 3}, {"height", 3}, {"battlements", true}, {"gate", true}}}}};
  LevelData data;
  ASSERT_EQ(ParseCastles(castles.dump(), "castles.json", data), "");
  const CastleData& keep = data.castles[0];
  ASSERT_EQ(keep.boxes.size(), 21u);
  // Two hex digits per channel, scaled to 0..1: c0 is 192, and the 80 at the end of the roof
  // colour is 128.
  EXPECT_FLOAT_EQ(keep.stone.r, 192.f / 255.f);
  EXPECT_FLOAT_EQ(keep.roof.b, 128.f / 255.f);
  auto count = [&](BoxRole role) {
    return std::count_if(keep.boxes.begin(), keep.boxes.end(), [&](const CastleBoxData& b) { return b.role == role; });
  };
  EXPECT_EQ(count(BoxRole::roof), 1) << "one box of the tower's top carries its roof";
  EXPECT_EQ(count(BoxRole::battlement), 3) << "the wall's top layer";
  EXPECT_EQ(count(BoxRole::gate), 1);
  // What is left of the 21 after 1 roof, 3 battlements and 1 gate. The other three boxes of the
  // tower's top layer stay stone, as the roof is carried by a single box.
  EXPECT_EQ(count(BoxRole::stone), 16);
  for (const CastleBoxData& b : keep.boxes) {
    if (b.role == BoxRole::roof) {
      EXPECT_TRUE(b.flag);
      EXPECT_EQ(b.roofSpan, Vector2(2.f, 2.f)) << "the roof covers the whole tower";
      // The offset is in box sizes and leads from the carrying box to the tower's middle. A box in
      // column -2 needs +0.5 and one in column -1 needs -0.5; both give -1.5, so the test does not
      // depend on which box was picked.
      EXPECT_FLOAT_EQ(b.position.x + b.roofOffset.x * 0.8f, -1.5f * 0.8f) << "over the tower's middle";
      // The top layer of three is level 2, and a box's middle is half a box above its level: (2 +
      // 0.5) * 0.8 = 2.
      EXPECT_FLOAT_EQ(b.position.y, 2.5f * 0.8f) << "on the top layer";
    }
    if (b.role == BoxRole::gate) {
      EXPECT_FLOAT_EQ(b.position.y, 0.4f) << "on the ground";
      // A wall of three centred on x 1 has boxes at 0, 1 and 2, so the gate belongs in the one at
      // 1.
      EXPECT_FLOAT_EQ(b.position.x, 1.f * 0.8f) << "in the wall's middle";
    }
  }
  // The real castles all have a gate, a flag and a roof or battlements.
  for (const CastleData& c : scenetest::RealLevel().castles) {
    // Reset for each castle, so one castle cannot pass on another's gate or flag. If the assets
    // fail to load, RealLevel gives an empty level and this loop checks nothing; the failure is
    // then reported inside RealLevel, on its first call in the test binary.
    bool gate = false, flag = false, top = false;
    for (const CastleBoxData& b : c.boxes) {
      gate |= b.role == BoxRole::gate;
      flag |= b.flag;
      top |= b.role == BoxRole::roof || b.role == BoxRole::battlement;
    }
    EXPECT_TRUE(gate && flag && top) << c.name;
  }
}

TEST(LevelDataTest, UnreadableFilesAndBadJsonStopTheLoadWithTheFileName) {
  TempDir dir;
  // With both files absent the error is about levels.json, which fixes the order: levels are read
  // before castles. The steps below share this directory and rely on what earlier ones wrote.
  LevelLoad none = LoadLevelData(dir.path());
  EXPECT_FALSE(none);
  EXPECT_EQ(none.error, (dir.path() / "levels.json").string() + ": cannot be read (no such file)");

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next load. Opening it empties the file, so each write replaces the last one.
  auto write = [&](const char* name, const std::string& text) { std::ofstream(dir.path() / name) << text; };
  // Stays valid for the rest of the test, so every later error has to come from castles.json.
  write("levels.json", ValidLevels().dump());
  LevelLoad noCastles = LoadLevelData(dir.path());
  EXPECT_EQ(noCastles.error, (dir.path() / "castles.json").string() + ": cannot be read (no such file)");

  write("castles.json", "{\"boxSize\": 0.8,\n \"castles\": [}");
  LevelLoad bad = LoadLevelData(dir.path());
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error.rfind((dir.path() / "castles.json").string() + ": not valid JSON: parse error at line 2", 0), 0u)
      << bad.error;

  write("castles.json", "[1, 2]");
  EXPECT_EQ(LoadLevelData(dir.path()).error, (dir.path() / "castles.json").string() + ": must be an object, found an array");
  // An empty file exists and can be read, so it must fail as bad JSON and not as a missing file.
  write("castles.json", "");
  EXPECT_NE(LoadLevelData(dir.path()).error.find("castles.json: not valid JSON"), std::string::npos);

  // Hostile files end in one short message naming the file and the field.
  const std::string castlesFile = (dir.path() / "castles.json").string();
  // Written as raw text because a double ends near 1.8e308 and cannot hold 1e400, so no Json value
  // could be dumped to give it.
  write("castles.json", R"({"boxSize": 1e400, "castles": []})");
  EXPECT_EQ(LoadLevelData(dir.path()).error, castlesFile + ": boxSize: the number \"1e400\" is too large");
  // Raw text again: a Json object holds a key once, so the repeat has to be caught while the text
  // is being parsed.
  write("castles.json", R"({"boxSize": 0.8, "boxSize": 0.9, "castles": []})");
  EXPECT_EQ(LoadLevelData(dir.path()).error, castlesFile + ": the key \"boxSize\" appears twice");
  // The brackets balance, so the syntax is right and the depth is at fault. The root is an array
  // too, yet the nesting limit must be what is reported.
  write("castles.json", std::string(100000, '[') + std::string(100000, ']'));
  const std::string deep = LoadLevelData(dir.path()).error;
  EXPECT_EQ(deep.rfind(castlesFile + ": ", 0), 0u) << deep;
  EXPECT_NE(deep.find("nested deeper than 64 levels"), std::string::npos) << deep;
  // The file has to go first, since a directory cannot be created under a name that a file already
  // has.
  std::filesystem::remove(dir.path() / "castles.json");
  std::filesystem::create_directory(dir.path() / "castles.json");
  EXPECT_EQ(LoadLevelData(dir.path()).error, castlesFile + ": is a directory, not a file");
  // Removes the directory, which is empty; left in place, it would keep the write below from
  // opening its file.
  std::filesystem::remove(dir.path() / "castles.json");

  // The same directory loads once castles.json is valid again, so the failures above came from
  // that file's content or state and nothing carries over from one load to the next.
  write("castles.json", ValidCastles().dump());
  LevelLoad ok = LoadLevelData(dir.path());
  EXPECT_TRUE(ok) << ok.error;
}

TEST(LevelDataTest, TheGameAssetsLoad) {
  LevelLoad load = LoadLevelData(scenetest::AssetsDir());
  ASSERT_TRUE(load) << load.error;
  // Read only after the ASSERT above, because a failed load has no level data to rely on.
  const LevelData& level = *load.data;
  ASSERT_EQ(level.slots.size(), 10u);
  for (const SlotData& slot : level.slots) EXPECT_EQ(slot.templates.size(), 10u);
  ASSERT_EQ(level.castles.size(), 10u);
  for (const CastleData& castle : level.castles) {
    // The same 20 to 60 limits the parser reports in its errors, checked here on the boxes the
    // real castles end up with.
    EXPECT_GE(castle.boxes.size(), 20u) << castle.name;
    EXPECT_LE(castle.boxes.size(), 60u) << castle.name;
  }
}
