/*
 * Scans the include lines of a source tree and reports those that break a layering rule.
 * ReadModuleMap turns the build's target list into Target records, Modules indexes them by name,
 * file and folder, and Check walks the files and asks Modules who builds and who may use what. For
 * an include the rules run from cheap to costly: outside libraries, layer rank, internal headers,
 * then linking. The first rule broken ends the checks, so one include gives at most one violation.
 */
#include "tests/layering/layering.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace ballgate::layering {

namespace fs = std::filesystem;

namespace {

// Platform libraries: wrapped by the engine (and the stand-ins), never used by the game directly.
constexpr std::array kPlatformLibraries = {
    "SDL2/",
    "SDL.h",
    "SDL_",
    "epoxy/",
    "GL/",
    "GLES",
    "EGL/",
    "KHR/",
    "bullet/",
    "btBullet",
    "LinearMath/",
    "BulletCollision/",
    "BulletDynamics/",
    "BulletSoftBody/",
    "sqlite3.h",
    "curl/",
    "openssl/",
    "spdlog/",
    "fmt/",
    "stb/",
    "stb_",
    "libavformat/",
    "libavcodec/",
    "libavutil/",
    "libswscale/",
    "libswresample/",
    "glm/",
};
// Tools of the tests and benchmarks.
constexpr std::array kTestTools = {"gtest/", "gmock/", "benchmark/", "httplib.h"};

// Compared with the whole extension, dot and letter case included.
constexpr std::array kSourceExtensions = {".cpp", ".cc", ".cxx", ".c", ".hpp", ".hh", ".h", ".inl", ".ipp"};

// substr clamps to the length of the string, so a string shorter than the prefix compares unequal
// and does not throw.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Entries are prefixes, so "SDL_" covers SDL_image.h and "GLES" covers GLES3/gl3.h. N is deduced,
// which lets tables of different lengths share the function.
template <std::size_t N>
bool MatchesAny(std::string_view include, const std::array<const char*, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return StartsWith(include, p); });
}

// Without a slash find gives npos and the whole path comes back: "engine/core/x.hpp" gives
// "engine", "x.hpp" gives "x.hpp".
std::string TopFolder(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// engine 0, sdk 1, the game folders 2, app and tools 3, tests and bench 4.
int Rank(const std::string& top) {
  if (top == "engine") return 0;
  if (top == "sdk") return 1;
  if (top == "app" || top == "tools") return 3;
  if (top == "tests" || top == "bench") return 4;
  // Any folder not named above counts as a game folder, so a new one falls under the game's rules
  // with no change here.
  return 2;
}

const char* LayerName(int rank) {
  switch (rank) {
    case 0: return "the engine";
    case 1: return "the SDK stand-ins";
    case 2: return "the game";
    case 3: return "the app and tools";
    default: return "the tests and benchmarks";
  }
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return std::find(kSourceExtensions.begin(), kSourceExtensions.end(), ext) != kSourceExtensions.end();
}

// The path is kept without its delimiters; angled remembers which kind they were, so that a report
// can show the include as written.
struct Include {
  int line;
  std::string path;
  bool angled;
};

// The #include lines of a file, block comments left out.
std::vector<Include> IncludesOf(const fs::path& file) {
  std::vector<Include> out;
  // A file that cannot be opened yields no lines and so no includes.
  std::ifstream in(file);
  std::string text;
  bool inComment = false;
  for (int n = 1; std::getline(in, text); ++n) {
    std::string_view s(text);
    // Inside a block comment lines are dropped up to the closing mark; what follows the mark on
    // that line is still parsed.
    if (inComment) {
      const auto end = s.find("*/");
      if (end == std::string_view::npos) continue;
      s.remove_prefix(end + 2);
      inComment = false;
    }
    // Searching from open + 2 keeps the star of the opening mark from also serving as the closing
    // one. The current line is parsed even when a comment starts on it, so an include followed by
    // an opening mark is recorded.
    const auto open = s.find("/*");
    if (open != std::string_view::npos && s.find("*/", open + 2) == std::string_view::npos) inComment = true;
    const auto skip = [&] {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    };
    skip();
    if (s.empty() || s.front() != '#') continue;
    s.remove_prefix(1);
    skip();
    if (!StartsWith(s, "include")) continue;
    s.remove_prefix(7);
    skip();
    // An include through a macro name has no delimiter here and is passed over, as is
    // include_next, whose "_next" is left after the seven letters are removed.
    if (s.empty() || (s.front() != '<' && s.front() != '"')) continue;
    const char close = s.front() == '<' ? '>' : '"';
    const auto end = s.find(close, 1);
    if (end == std::string_view::npos) continue;
    // For <a/b.h> the closing mark is at index 6, so the five characters from index 1 are taken:
    // a/b.h.
    out.push_back({n, std::string(s.substr(1, end - 1)), close == '>'});
  }
  return out;
}

// Folders that hold no sources of ours: hidden ones, build folders, anything with a CMake cache.
bool SkippedFolder(const fs::path& dir, bool topLevel) {
  const std::string name = dir.filename().string();
  if (name.empty() || name.front() == '.') return true;
  // The build names count only directly under the root: build-debug/ is skipped, while
  // engine/build/ is scanned unless it holds a CMake cache.
  if (topLevel && (StartsWith(name, "build") || name == "out")) return true;
  std::error_code ec;
  return fs::exists(dir / "CMakeCache.txt", ec);
}

std::vector<std::string> SourceFiles(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec)) {
      // Depth 0 means a direct child of the root. Disabling the pending recursion keeps the next
      // increment from descending into the folder.
      if (SkippedFolder(it->path(), it.depth() == 0)) it.disable_recursion_pending();
      continue;
    }
    // Files lying directly in the root have depth 0 and belong to no layer, so they are left out.
    if (it->is_regular_file(ec) && IsSource(it->path()) && it.depth() > 0) {
      // Forward slashes on every platform, as the prefix tests and the folder lookups need.
      files.push_back(fs::relative(it->path(), root).generic_string());
    }
  }
  // Directory iteration has no fixed order; sorting keeps reports the same between runs.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Parent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Which targets build which folders and files, and what each may use.
class Modules {
 public:
  explicit Modules(const std::vector<Target>& targets) {
    for (const Target& t : targets) {
      // Points into the caller's vector, which must outlive this object and not be resized
      // meanwhile. If a name occurs twice, the later target wins here, while the file and folder
      // indexes collect names in sets.
      byName_[t.name] = &t;
      for (const std::string& s : t.sources) {
        byFile_[s].insert(t.name);
        byDir_[Parent(s)].insert(t.name);
        if (t.library) librariesByDir_[Parent(s)].insert(t.name);
      }
    }
  }

  // The libraries whose folder holds `path` (the nearest folder up that builds one).
  std::set<std::string> LibrariesOf(const std::string& path) const { return Nearest(librariesByDir_, path); }

  // The targets that build `file`: those listing it, or else those of its nearest folder.
  std::set<std::string> TargetsOf(const std::string& file) const {
    // A file listed as a source keeps its own targets; a header that no target lists falls back to
    // its folder.
    if (auto it = byFile_.find(file); it != byFile_.end()) return it->second;
    return Nearest(byDir_, file);
  }

  // The targets whose headers `name` may include: what it links, and what those pass on.
  const std::set<std::string>& Usable(const std::string& name) const {
    // Computed once per name and then reused. References into a std::map survive later insertions,
    // so the one returned stays valid. An unknown name gets an empty set.
    auto [it, fresh] = usable_.try_emplace(name);
    if (fresh) {
      if (auto t = byName_.find(name); t != byName_.end()) {
        for (const std::string& l : t->second->links) AddPassedOn(l, it->second);
      }
    }
    return it->second;
  }

 private:
  using Index = std::map<std::string, std::set<std::string>>;

  // Climbs from the file's folder towards the root: engine/render/detail/gl.hpp tries
  // engine/render/detail, then engine/render. The first folder in the index decides, and reaching
  // the top gives an empty set.
  static std::set<std::string> Nearest(const Index& index, const std::string& path) {
    for (std::string dir = Parent(path); !dir.empty(); dir = Parent(dir)) {
      if (auto it = index.find(dir); it != index.end()) return it->second;
    }
    return {};
  }

  void AddPassedOn(const std::string& name, std::set<std::string>& into) const {
    // A name already in the set ends the recursion, which also stops targets that pass each other
    // on from looping. Only passes are followed below the first level, so private links stay
    // private.
    if (!into.insert(name).second) return;
    if (auto t = byName_.find(name); t != byName_.end()) {
      for (const std::string& p : t->second->passes) AddPassedOn(p, into);
    }
  }

  std::map<std::string, const Target*> byName_;
  Index byFile_, byDir_, librariesByDir_;
  mutable std::map<std::string, std::set<std::string>> usable_;
};

std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The module an internal header belongs to ("engine/render" for engine/render/detail/x.hpp).
std::string InternalModule(const std::string& include) {
  const auto at = include.find("/detail/");
  return at == std::string::npos ? std::string() : include.substr(0, at);
}

}  // namespace

// Reads one keyword per line; the lists that follow a target line belong to that target. The error
// is written only on failure and never cleared, so callers pass in an empty string.
std::vector<Target> ReadModuleMap(const fs::path& file, std::string& error) {
  std::vector<Target> targets;
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return targets;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, word;
    words >> key;
    if (key == "target") {
      Target t;
      std::string type;
      words >> t.name >> type;
      // Matches STATIC_LIBRARY, SHARED_LIBRARY and the like, but not EXECUTABLE.
      t.library = type.find("LIBRARY") != std::string::npos;
      targets.push_back(std::move(t));
      continue;
    }
    if (targets.empty()) continue;
    Target& t = targets.back();
    // An unknown keyword leaves the pointer null and its line is ignored; a keyword with no words
    // after it leaves the list empty.
    std::vector<std::string>* list = key == "sources"  ? &t.sources
                                     : key == "links"  ? &t.links
                                     : key == "passes" ? &t.passes
                                                       : nullptr;
    while (list && words >> word) list->push_back(word);
  }
  return targets;
}

std::vector<Violation> Check(const fs::path& root, const std::vector<Target>& targets) {
  const Modules modules(targets);
  std::vector<Violation> out;
  for (const std::string& file : SourceFiles(root)) {
    const std::string top = TopFolder(file);
    const int rank = Rank(top);
    const bool testOfLower = StartsWith(file, "tests/engine/") || StartsWith(file, "tests/sdk/");
    for (const Include& inc : IncludesOf(root / file)) {
      auto flag = [&](const char* rule, std::string why) {
        const std::string written = inc.angled ? "<" + inc.path + ">" : "\"" + inc.path + "\"";
        out.push_back({file, inc.line, written, rule, std::move(why)});
      };
      const std::string incTop = TopFolder(inc.path);
      std::error_code ec;
      // An include is ours when it has a slash and its first folder exists under the root. The
      // header itself need not exist, and quotes or angle brackets make no difference.
      const bool ours = inc.path.find('/') != std::string::npos && fs::is_directory(root / incTop, ec);
      if (!ours) {
        // bench/ shares rank 4 with tests/, so it has to be exempted by name.
        if (MatchesAny(inc.path, kPlatformLibraries) && rank > 1 && !testOfLower && top != "bench") {
          flag("third-party",
               "platform libraries are used through engine/ (or an SDK stand-in), not from " + top + "/");
        } else if (MatchesAny(inc.path, kTestTools) && rank < 4) {
          flag("test tool", "test tools belong to tests/ and bench/");
        }
        continue;
      }
      // Equal ranks pass, so one game folder may include another; engine (0) including sdk (1)
      // does not.
      if (Rank(incTop) > rank) {
        flag("layer", std::string(LayerName(rank)) + " (" + top + "/) must not depend on " + LayerName(Rank(incTop)) +
                          " (" + incTop + "/)");
        continue;
      }
      if (const std::string module = InternalModule(inc.path); !module.empty()) {
        if (!StartsWith(file, module + "/") && !StartsWith(file, "tests/" + module + "/")) {
          flag("internal header", "only " + module + "/ and its tests include " + module + "/detail/");
          continue;
        }
      }
      const std::set<std::string> wanted = modules.LibrariesOf(inc.path);
      const std::set<std::string> mine = modules.TargetsOf(file);
      // With no library known for the header, or no target for the file, there is nothing to
      // compare and the include passes.
      if (wanted.empty() || mine.empty()) continue;
      // One target is enough: it either is a wanted library itself or can use one through its
      // links.
      const bool linked = std::any_of(mine.begin(), mine.end(), [&](const std::string& t) {
        const auto& usable = modules.Usable(t);
        return wanted.count(t) > 0 ||
               std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return usable.count(w) > 0; });
      });
      if (!linked) flag("link", Join(mine) + " does not link " + Join(wanted));
    }
  }
  return out;
}

std::string Describe(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + ": #include " + v.include + ": " + v.rule + ": " + v.why;
}

}  // namespace ballgate::layering
