/*
 * Turns levels.json and castles.json into a LevelData, checking ranges and layout on the way.
 * LoadLevelData reads the files in turn and stops at the first error. Levels are read from slots
 * down to templates, groups and gates. Castles are first laid out as cells counted in boxes,
 * checked for reach, overlap, support and roles, and only then scaled to world units. The readers
 * carry on as if each check had passed, so they rely on Fail ending the parse. Each parser fills
 * its output as its last step, once its whole list has been read.
 */
#include "scenes/level_data.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/core/json_reader.hpp"

#include "engine/core/resources.hpp"
#include "scenes/scene_parts.hpp"

namespace ballgate {

namespace {

using engine::json::Fail;
using engine::json::Item;
using engine::json::Json;
using engine::json::Num;
using Entry = engine::json::Object;

// --- levels ----------------------------------------------------------------------------------

constexpr double kAngleLo = -360.0, kAngleHi = 360.0;

// Brings an angle into one turn from 0. std::fmod keeps the sign of its input, so -90 stays -90
// and needs the added turn to become 270, while 360 becomes 0.
float NormalAngle(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  return static_cast<float>(r);
}

// Distance between two angles around the ring, 0..180.
float RingDistance(float a, float b) {
  // The short way round: 350 and 10 differ by 340, which gives 20.
  float d = std::fabs(NormalAngle(a) - NormalAngle(b));
  return d > 180.f ? 360.f - d : d;
}

// The allowed numbers depend on the kind, so the kind is read first: a multiply gate takes 2 to 9
// and needs a level, the others take 1 to 500 and must not have one.
GateData ReadGate(const Entry& e) {
  e.OnlyKnown({"kind", "number", "level", "angle", "width"});
  GateData g;
  const std::string k = e.Choice("kind", {"plus", "minus", "multiply"});
  g.kind = k == "plus" ? WallState::State::plus : k == "minus" ? WallState::State::minus : WallState::State::multiply;
  if (g.kind == WallState::State::multiply) {
    g.number = e.Integer("number", 2, 9);
    g.level = e.Integer("level", 0, 20);
  } else {
    g.number = e.Integer("number", 1, 500);
    if (e.Has("level")) Fail(e.Field("level"), "only multiply gates have a level");
  }
  g.angle = NormalAngle(e.Number("angle", kAngleLo, kAngleHi));
  g.width = static_cast<float>(e.Number("width", 30, 180, 100.0));
  return g;
}

WallGroupData ReadGroup(const Entry& e) {
  e.OnlyKnown({"z", "gates"});
  WallGroupData group;
  // Kept clear of the segment's ends so a gate never straddles two segments.
  group.z = static_cast<float>(e.Number("z", 1, LevelData::kSegmentLength - 1));
  const Json& gates = e.Array("gates", 1, 4);
  for (std::size_t i = 0; i < gates.size(); ++i) {
    Entry ge(gates[i], Item(e.path(), "gates", i));
    GateData g = ReadGate(ge);
    for (std::size_t j = 0; j < group.gates.size(); ++j) {
      const GateData& o = group.gates[j];
      // Two sectors are clear of each other when their middles are at least half of both widths
      // apart. Gates 100 wide at 0 and 100 pass, at 0 and 90 they fail. The small tolerance lets
      // sectors that exactly touch pass despite rounding.
      if (RingDistance(g.angle, o.angle) < (g.width + o.width) / 2.f - 1e-3f) {
        Fail(ge.path(), "its sector overlaps gates[" + std::to_string(j) + "] (sectors of one group stand side by side)");
      }
    }
    group.gates.push_back(g);
  }
  return group;
}

SegmentTemplate ReadTemplate(const Entry& e) {
  e.OnlyKnown({"note", "groups", "pushers", "stoppers", "holes", "jumps"});
  SegmentTemplate t;
  t.note = e.Text("note", "");
  const Json& groups = e.Array("groups", 1, 3);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    Entry ge(groups[i], Item(e.path(), "groups", i));
    // Groups must be listed in rising z, so comparing with the one before is enough to keep all of
    // them apart. After a group at 5, the next may stand at 8 but not at 7.9.
    WallGroupData g = ReadGroup(ge);
    // Triggers of groups closer than this would overlap, and the player needs room to turn.
    if (!t.groups.empty() && g.z < t.groups.back().z + 3.f) {
      Fail(ge.Field("z"), "must be at least 3 beyond the group before it (" + Num(t.groups.back().z) + "), found " +
                              Num(g.z));
    }
    t.groups.push_back(std::move(g));
  }
  const float L = LevelData::kSegmentLength;
  // Pushers and stoppers share one form, a z anywhere on the segment and an angle that defaults to
  // 0, so one reader fills both lists.
  auto zones = [&](const char* key, std::vector<SpeedZoneData>& out) {
    const Json& arr = e.Array(key, 0, 4, false);
    for (std::size_t i = 0; i < arr.size(); ++i) {
      Entry ze(arr[i], Item(e.path(), key, i));
      ze.OnlyKnown({"z", "angle"});
      out.push_back({static_cast<float>(ze.Number("z", 0, L)), NormalAngle(ze.Number("angle", kAngleLo, kAngleHi, 0.0))});
    }
  };
  zones("pushers", t.pushers);
  zones("stoppers", t.stoppers);
  const Json& holes = e.Array("holes", 0, 4, false);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    Entry he(holes[i], Item(e.path(), "holes", i));
    he.OnlyKnown({"z", "length", "angle", "width"});
    HoleData h;
    // The length comes first because it limits z: a hole of length 4 must have its middle at least
    // 2 from either end, which keeps the whole hole inside its segment.
    h.length = static_cast<float>(he.Number("length", 1, 6));
    h.z = static_cast<float>(he.Number("z", h.length / 2, L - h.length / 2));
    h.angle = NormalAngle(he.Number("angle", kAngleLo, kAngleHi));
    h.width = static_cast<float>(he.Number("width", 30, 120, 60.0));
    t.holes.push_back(h);
  }
  const Json& jumps = e.Array("jumps", 0, 4, false);
  for (std::size_t i = 0; i < jumps.size(); ++i) {
    Entry je(jumps[i], Item(e.path(), "jumps", i));
    je.OnlyKnown({"z", "angle", "width"});
    JumpData j;
    j.z = static_cast<float>(je.Number("z", 1, L - 1));
    j.angle = NormalAngle(je.Number("angle", kAngleLo, kAngleHi));
    j.width = static_cast<float>(je.Number("width", 30, 120, 60.0));
    t.jumps.push_back(j);
  }
  return t;
}

// {"sameAs": k} repeats entry k of the same list, which must come earlier.
std::optional<std::size_t> SameAs(const Json& j, const std::string& path, std::size_t index) {
  // An entry without the key gives nullopt and is read in full by the caller. One with it may hold
  // no other key.
  if (!j.is_object() || !j.contains("sameAs")) return std::nullopt;
  Entry e(j, path);
  e.OnlyKnown({"sameAs"});
  // Checked apart, since at index 0 the range below would run from 0 to -1.
  if (index == 0) Fail(e.Field("sameAs"), "the first entry has nothing earlier to repeat");
  return static_cast<std::size_t>(e.Integer("sameAs", 0, static_cast<int>(index) - 1));
}

// --- castles ---------------------------------------------------------------------------------

struct Cell {
  // Both count boxes from the platform's middle, not world units; ReadCastle multiplies by the box
  // size at the end.
  double x, z;
  int level;
  BoxRole role = BoxRole::stone;
  bool flag = false;
  Vector2 roofSpan{1.f}, roofOffset{0.f};
  std::string part;  // its part's path, for the errors its role finds
};

// Levels count from 0, so a castle has at most ten layers.
constexpr int kMaxLevel = 9;

// How far from the platform's middle a box's middle may stand, in boxes, with the whole box on the
// platform: every box a castle starts with rests where the cannon reaches it.
struct Reach {
  double x, z;
};
// Half a box is taken off because a box's middle must stay that far inside the edge: a platform
// reaching 4 boxes from its middle gives 3.5.
Reach PlatformReach(float boxSize) {
  return {scene_parts::kPlatformHalfWidth / boxSize - 0.5, scene_parts::kPlatformHalfDepth / boxSize - 0.5};
}

// Adds one stone box after checking it against every box so far, those of earlier parts included.
// The returned reference points into the vector, so it holds only until the next box is added.
Cell& AddBox(std::vector<Cell>& cells, const Entry& part, const Reach& reach, double x, double z, int level) {
  if (std::fabs(x) > reach.x + 1e-6 || std::fabs(z) > reach.z + 1e-6) {
    Fail(part.path(), "reaches beyond the castle platform (boxes must stay within x " + Num(reach.x) + " and z " +
                          Num(reach.z) + " of its middle)");
  }
  if (level > kMaxLevel) Fail(part.path(), "rises above level " + std::to_string(kMaxLevel));
  for (const Cell& c : cells) {
    // Boxes collide only when they are close on both axes. The limit is a little under 1 so that
    // neighbours exactly one box apart pass despite rounding: x 0 and 1 are fine, x 0 and 0.5 in
    // the same row are not.
    if (c.level == level && std::fabs(c.x - x) < 0.99 && std::fabs(c.z - z) < 0.99) {
      Fail(part.path(), "puts a box where another box already is (x " + Num(x) + ", z " + Num(z) + ", level " +
                            std::to_string(level) + ")");
    }
  }
  cells.push_back({x, z, level, BoxRole::stone, false, Vector2(1.f), Vector2(0.f), part.path()});
  return cells.back();
}

// The looks of a tower's or wall's boxes: battlements or a roof on its top layer, a flag on top,
// and a gate in the middle of its front row on the ground.
struct PartLooks {
  bool battlements = false, roof = false, flag = false, gate = false;
};

// Also used for walls, whose known keys leave out the roof, so there the roof stays false.
PartLooks ReadLooks(const Entry& e) {
  PartLooks l;
  l.battlements = e.Bool("battlements", false);
  l.roof = e.Bool("roof", false);
  l.flag = e.Bool("flag", false);
  l.gate = e.Bool("gate", false);
  if (l.battlements && l.roof) Fail(e.path(), "has battlements or a roof, not both");
  return l;
}

// `first` is the part's first box; the part's boxes follow it.
void ApplyLooks(std::vector<Cell>& cells, std::size_t first, const PartLooks& l, int base, int height) {
  if (cells.size() <= first) return;
  // A part from level 2 with height 3 fills levels 2, 3 and 4, so its top is 4.
  const int top = base + height - 1;
  double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;
  for (std::size_t i = first; i < cells.size(); ++i) {
    minX = std::min(minX, cells[i].x), maxX = std::max(maxX, cells[i].x);
    minZ = std::min(minZ, cells[i].z), maxZ = std::max(maxZ, cells[i].z);
  }
  // The first box of the top layer carries the roof and the flag for the whole part. Nothing is
  // added to the vector here, so the pointer stays valid.
  Cell* carrier = nullptr;
  for (std::size_t i = first; i < cells.size(); ++i) {
    Cell& c = cells[i];
    if (c.level != top) continue;
    if (l.battlements) c.role = BoxRole::battlement;
    if (!carrier) carrier = &c;
  }
  if (carrier && l.roof) {
    carrier->role = BoxRole::roof;
    // Positions are box middles, hence the added 1 for the half box at each end. A tower 3 wide
    // and 2 deep around 0 has its carrier at x -1, z -0.5, so the span is 3 by 2 and the offset 1
    // by 0.5, from the carrier to the layer's middle.
    carrier->roofSpan = {static_cast<float>(maxX - minX + 1), static_cast<float>(maxZ - minZ + 1)};
    carrier->roofOffset = {static_cast<float>((minX + maxX) / 2 - carrier->x), static_cast<float>((minZ + maxZ) / 2 - carrier->z)};
  }
  if (carrier && l.flag) carrier->flag = true;
  if (l.gate && base == 0) {
    // The middle of the front row (the row nearest the cannon); left of the middle when even.
    const double middle = (minX + maxX) / 2;
    Cell* gate = nullptr;
    for (std::size_t i = first; i < cells.size(); ++i) {
      Cell& c = cells[i];
      // The front row has the smallest z. With a width of 4 around 0 the boxes stand at -1.5,
      // -0.5, 0.5 and 1.5, and the nearest one not right of the middle is -0.5; with a width of 3
      // it is 0.
      if (c.level != 0 || std::fabs(c.z - minZ) > 1e-6 || c.x > middle + 1e-6) continue;
      if (!gate || c.x > gate->x) gate = &c;
    }
    if (gate) gate->role = BoxRole::gate;
  }
}

void ReadPart(const Entry& e, const Reach& reach, std::vector<Cell>& cells) {
  const std::string t = e.Choice("type", {"tower", "wall", "box"});
  if (t == "tower") e.OnlyKnown({"type", "x", "z", "width", "depth", "height", "level", "battlements", "roof", "flag", "gate"});
  if (t == "wall") e.OnlyKnown({"type", "x", "z", "length", "height", "along", "level", "battlements", "flag", "gate"});
  if (t == "box") e.OnlyKnown({"type", "x", "z", "level", "role", "flag"});
  // This limits only the part's middle; AddBox checks each of its boxes.
  const double x = e.Number("x", -reach.x, reach.x);
  const double z = e.Number("z", -reach.z, reach.z);
  // Kept as an index because the vector may move its boxes as it grows.
  const std::size_t first = cells.size();
  if (t == "tower") {
    const int w = e.Integer("width", 1, 9), d = e.Integer("depth", 1, 7), h = e.Integer("height", 1, 10);
    const int base = e.Integer("level", 0, kMaxLevel, 0);
    const PartLooks looks = ReadLooks(e);
    for (int k = 0; k < h; ++k) {
      for (int i = 0; i < w; ++i) {
        // Centres the part on its x and z: a width of 3 gives offsets -1, 0, 1 and a width of 2
        // gives -0.5, 0.5. A height that fits its own range can still be refused by AddBox once
        // the base level is added.
        for (int j = 0; j < d; ++j) AddBox(cells, e, reach, x - (w - 1) / 2.0 + i, z - (d - 1) / 2.0 + j, base + k);
      }
    }
    ApplyLooks(cells, first, looks, base, h);
  } else if (t == "wall") {
    const int n = e.Integer("length", 1, 9), h = e.Integer("height", 1, 10);
    const int base = e.Integer("level", 0, kMaxLevel, 0);
    const std::string along = e.Choice("along", {"x", "z"}, "x");
    const PartLooks looks = ReadLooks(e);
    for (int k = 0; k < h; ++k) {
      for (int i = 0; i < n; ++i) {
        // A wall is one box thick, so only the axis it runs along gets an offset.
        const double off = -(n - 1) / 2.0 + i;
        AddBox(cells, e, reach, along == "x" ? x + off : x, along == "z" ? z + off : z, base + k);
      }
    }
    ApplyLooks(cells, first, looks, base, h);
  } else {
    Cell& c = AddBox(cells, e, reach, x, z, e.Integer("level", 0, kMaxLevel, 0));
    const std::string role = e.Choice("role", {"stone", "battlement", "roof", "gate"}, "stone");
    c.role = role == "battlement" ? BoxRole::battlement : role == "roof" ? BoxRole::roof
           : role == "gate"     ? BoxRole::gate
                                : BoxRole::stone;
    c.flag = e.Bool("flag", false);
  }
}

// The roles must fit where the boxes stand: nothing on a battlement, a roof or a flag, and a gate
// on the ground.
void CheckRoles(const std::vector<Cell>& cells) {
  // Any real overlap from the level above counts as covering, even where the upper box's middle
  // rests elsewhere. This needs the boxes of all parts, since a later part may stand on an earlier
  // one.
  auto covered = [&](const Cell& c) {
    for (const Cell& o : cells) {
      if (o.level == c.level + 1 && std::fabs(o.x - c.x) < 0.99 && std::fabs(o.z - c.z) < 0.99) return true;
    }
    return false;
  };
  auto at = [](const Cell& c) { return "at x " + Num(c.x) + ", z " + Num(c.z) + ", level " + std::to_string(c.level); };
  for (const Cell& c : cells) {
    const char* what = c.role == BoxRole::battlement ? "a battlement" : c.role == BoxRole::roof ? "a roof" : c.flag ? "a flag" : nullptr;
    if (what && covered(c)) Fail(c.part, std::string(what) + " " + at(c) + " has a box on it");
    if (c.role == BoxRole::gate && c.level != 0) Fail(c.part, "a gate " + at(c) + " must stand on the ground (level 0)");
  }
}

// "#rrggbb".
Color ReadColour(const Entry& e, const char* key, Color fallback) {
  if (!e.Has(key)) return fallback;
  const std::string text = e.Text(key, "");
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  bool ok = text.size() == 7 && text[0] == '#';
  for (std::size_t i = 1; ok && i < 7; ++i) ok = hex(text[i]) >= 0;
  if (!ok) Fail(e.Field(key), "must be a colour like \"#c8a27a\", found \"" + text + "\"");
  // Reads two digits as one byte: "c8" is 12 * 16 + 8 = 200, or about 0.78. The text must have
  // passed the check above, as hex gives -1 for other characters.
  auto channel = [&](std::size_t i) { return static_cast<float>(hex(text[i]) * 16 + hex(text[i + 1])) / 255.f; };
  return {channel(1), channel(3), channel(5), 1.f};
}

CastleData ReadCastle(const Entry& e, float boxSize) {
  e.OnlyKnown({"name", "parts", "stone", "roof"});
  CastleData castle;
  castle.name = e.Text("name", "");
  castle.stone = ReadColour(e, "stone", castle.stone);
  castle.roof = ReadColour(e, "roof", castle.roof);
  const Json& parts = e.Array("parts", 1, 40);
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < parts.size(); ++i) ReadPart(Entry(parts[i], Item(e.path(), "parts", i)), PlatformReach(boxSize), cells);
  if (cells.size() < 20 || cells.size() > 60) {
    Fail(e.Field("parts"), "make " + std::to_string(cells.size()) + " boxes; a castle has 20 to 60");
  }
  // Loose boxes: each one above the ground must have its middle over the boxes below it (on a
  // seam between two boxes counts; on the outer edge of one does not).
  auto over = [&](const Cell& c, double x, double z) {
    // Looking one level down is enough: every box above the ground is tested, so support goes on
    // down to level 0.
    for (const Cell& o : cells) {
      if (o.level == c.level - 1 && std::fabs(o.x - x) < 0.5 && std::fabs(o.z - z) < 0.5) return true;
    }
    return false;
  };
  for (const Cell& c : cells) {
    if (c.level == 0) continue;
    constexpr double d = 0.01;
    // Tests four points just around the middle. A box at x 0.5 over boxes at 0 and 1 has points at
    // 0.49 and 0.51, one over each, so it rests. With only the box at 0 below, 0.51 is over
    // nothing and it fails. The middle alone would be exactly 0.5 from both and match neither.
    const bool rests = over(c, c.x - d, c.z - d) && over(c, c.x + d, c.z - d) && over(c, c.x - d, c.z + d) &&
                       over(c, c.x + d, c.z + d);
    if (!rests) {
      Fail(e.Field("parts"), "a box at x " + Num(c.x) + ", z " + Num(c.z) + ", level " + std::to_string(c.level) +
                                 " has nothing under it");
    }
  }
  CheckRoles(cells);
  for (const Cell& c : cells) {
    // Half a box is added so that y is the box's middle and level 0 stands on y 0. The roof's span
    // and offset stay in boxes.
    castle.boxes.push_back({Vector3(static_cast<float>(c.x) * boxSize, (static_cast<float>(c.level) + 0.5f) * boxSize,
                                    static_cast<float>(c.z) * boxSize),
                            c.role, c.flag, c.roofSpan, c.roofOffset});
  }
  return castle;
}

}  // namespace

std::string ParseLevels(std::string_view text, std::string_view fileName, LevelData& out) {
  return engine::json::Load(text, fileName, [&](const Entry& top) {
    top.OnlyKnown({"slots", "note"});
    const Json& slots = top.Array("slots", LevelData::kSlots, LevelData::kSlots);
    std::vector<SlotData> result;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const std::string slotPath = Item("", "slots", s);
      if (auto same = SameAs(slots[s], slotPath, s)) {
        // The earlier entry is already resolved, so a repeat of a repeat works too. It is a full
        // copy, and a vector may append its own element.
        result.push_back(result[*same]);
        continue;
      }
      Entry se(slots[s], slotPath);
      se.OnlyKnown({"templates", "note"});
      const Json& templates = se.Array("templates", LevelData::kTemplates, LevelData::kTemplates);
      SlotData slot;
      for (std::size_t t = 0; t < templates.size(); ++t) {
        const std::string tPath = Item(slotPath, "templates", t);
        // Counts within this slot only; a template can't repeat one from another slot.
        if (auto same = SameAs(templates[t], tPath, t)) {
          slot.templates.push_back(slot.templates[*same]);
          continue;
        }
        slot.templates.push_back(ReadTemplate(Entry(templates[t], tPath)));
      }
      result.push_back(std::move(slot));
    }
    out.slots = std::move(result);
  });
}

std::string ParseCastles(std::string_view text, std::string_view fileName, LevelData& out) {
  return engine::json::Load(text, fileName, [&](const Entry& top) {
    top.OnlyKnown({"boxSize", "castles", "note"});
    // Read before the castles, because the platform's reach in boxes depends on it.
    const float size = static_cast<float>(top.Number("boxSize", 0.4, 1.5));
    const Json& castles = top.Array("castles", LevelData::kCastles, LevelData::kCastles);
    std::vector<CastleData> result;
    for (std::size_t i = 0; i < castles.size(); ++i) {
      result.push_back(ReadCastle(Entry(castles[i], Item("", "castles", i)), size));
    }
    out.boxSize = size;
    out.castles = std::move(result);
  });
}

std::filesystem::path DefaultAssetsDir() { return engine::ResourceStore::DefaultRoot(); }

LevelLoad LoadLevelData(const std::filesystem::path& assetsDir) {
  LevelLoad result;
  // Both parsers fill this one object, each its own fields, and it goes into the result only after
  // both files have passed.
  LevelData data;
  std::string text;
  for (const char* name : {"levels.json", "castles.json"}) {
    const std::filesystem::path file = assetsDir / name;
    if (!engine::json::ReadFile(file, text, result.error)) return result;
    const bool levels = std::string_view(name) == "levels.json";
    result.error = levels ? ParseLevels(text, file.string(), data) : ParseCastles(text, file.string(), data);
    if (!result.error.empty()) return result;
  }
  result.data = std::move(data);
  return result;
}

}  // namespace ballgate
