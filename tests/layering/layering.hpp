#pragma once
// The layering rules of the source tree, checked from the files themselves and the build's
// targets (module_map.txt, written by cmake/ModuleMap.cmake):
//   - layers include only their own layer and the ones below: engine/, then sdk/, then the game
//     folders (every other top-level folder: game/, track/, presentation/, scenes/, ...), then
//     app/ and tools/, then tests/ and bench/;
//   - the platform libraries (SDL, GL, Bullet, SQLite, curl, OpenSSL, spdlog, fmt, stb, FFmpeg,
//     glm) are included only in engine/ and sdk/, and in the tests of those and bench/; the test
//     tools (GoogleTest, Google Benchmark, cpp-httplib) only in tests/ and bench/;
//   - a module's internal headers (<layer>/<module>/detail/) are included only from that module
//     and its tests;
//   - a file includes a library's headers only when its own target links that library.
#include <filesystem>
#include <string>
#include <vector>

namespace ballgate::layering {

// One library or executable of the build.
struct Target {
  std::string name;
  bool library = false;
  std::vector<std::string> sources;  // relative to the source root
  std::vector<std::string> links;    // what it links
  std::vector<std::string> passes;   // what it passes on to those that link it
};

// Reads module_map.txt; an unreadable file gives no targets and an error.
std::vector<Target> ReadModuleMap(const std::filesystem::path& file, std::string& error);

struct Violation {
  std::string file;  // relative to the source root
  int line = 0;
  std::string include;  // as written, with its <> or ""
  std::string rule;     // "layer", "third-party", "test tool", "internal header", "link"
  std::string why;
};

// Every C and C++ file under `root` (build folders and hidden folders left out), in path order.
std::vector<Violation> Check(const std::filesystem::path& root, const std::vector<Target>& targets);

std::string Describe(const Violation& v);

}  // namespace ballgate::layering
