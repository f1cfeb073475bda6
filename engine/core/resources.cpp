/*
 * Loads named JSON assets from a root folder and caches each outcome. Load first searches the
 * entry list; on a miss the static Read finds the file, parses it, checks its "type" and hands a
 * DataReader to the caller's function, then Keep logs and stores the result. The readers of one
 * file share a single error slot, so one fault at any depth drops the whole resource. entries_
 * also holds failures, as null pointers, while loaded_ is the list of non-null objects that
 * Rebuild derives from it after each change. Read touches no store state, which is why it can run
 * apart from Keep.
 */
#include "engine/core/resources.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/json_reader.hpp"

#ifndef BALLGATE_DEFAULT_ASSETS_DIR
// Used unless the build defines it; being relative, it is resolved against the working directory.
#define BALLGATE_DEFAULT_ASSETS_DIR "assets"
#endif

namespace engine {

namespace {

using Json = json::Json;

// The header holds nodes as const void* and so needs no JSON include. The pointer must be non-null
// and point at a Json.
const Json& J(const void* node) { return *static_cast<const Json*>(node); }

// A relative name that stays inside its folder: no root, no "..".
bool StaysInside(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  // Callers normalise the path first, so "a/../b" arrives as "b" and passes, while "a/../../b"
  // arrives as "../b" and is refused.
  return std::none_of(relative.begin(), relative.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

}  // namespace

// --- DataReader ------------------------------------------------------------------------------

const void* DataReader::Member(std::string_view field) const {
  const Json& o = J(node_);
  auto it = o.find(field);
  // Points into the parsed document, so it is valid only while that document lives unchanged.
  return it == o.end() ? nullptr : &*it;
}

// Field "url" in the third element of "list" gives "list[2].url"; at the root the field name
// stands alone.
std::string DataReader::PathOf(std::string_view field) const {
  return path_.empty() ? std::string(field) : path_ + "." + std::string(field);
}

void DataReader::Fail(std::string_view field, std::string_view why) {
  if (!shared_->error.empty()) return;
  shared_->error = shared_->file.string() + ": " + PathOf(field) + ": " + std::string(why);
}

bool DataReader::Has(std::string_view field) const {
  const void* m = Member(field);
  // An explicit null counts as absent, just as the getters give their fallback for it without an
  // error.
  return m && !J(m).is_null();
}

std::string DataReader::String(std::string_view field, std::string_view fallback) {
  const void* m = Member(field);
  if (!m || J(m).is_null()) return std::string(fallback);
  if (!J(m).is_string()) {
    Fail(field, "must be a text");
    return std::string(fallback);
  }
  return J(m).get<std::string>();
}

float DataReader::Float(std::string_view field, float fallback) {
  const void* m = Member(field);
  if (!m || J(m).is_null()) return fallback;
  // A non-number becomes NaN, so the one test below rejects wrong kinds and oversized values
  // alike. 1e39 is finite as a double but beyond float, and casting it would be undefined.
  const double v = J(m).is_number() ? J(m).get<double>() : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) {
    Fail(field, "must be a number");
    return fallback;
  }
  return static_cast<float>(v);
}

int DataReader::Int(std::string_view field, int fallback) {
  const void* m = Member(field);
  if (!m || J(m).is_null()) return fallback;
  const Json& v = J(m);
  // 3.0 counts as whole and gives 3; 3.5 does not. The range is tested on the double before the
  // cast, so 3000000000 is refused rather than overflowing a 32-bit int.
  const bool whole = v.is_number_integer() || (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
  const double d = whole ? v.get<double>() : 0.0;
  if (!whole || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
    Fail(field, "must be a whole number");
    return fallback;
  }
  return static_cast<int>(d);
}

bool DataReader::Bool(std::string_view field, bool fallback) {
  const void* m = Member(field);
  if (!m || J(m).is_null()) return fallback;
  if (!J(m).is_boolean()) {
    Fail(field, "must be true or false");
    return fallback;
  }
  return J(m).get<bool>();
}

std::filesystem::path DataReader::File(std::string_view field) {
  const std::string name = String(field);
  if (name.empty()) return {};
  const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
  if (!StaysInside(relative)) {
    Fail(field, "must name a file inside the resource folder");
    return {};
  }
  // Only builds the path; whether the file exists is not checked.
  return shared_->root / relative;
}

std::size_t DataReader::ForEach(std::string_view field, const std::function<void(DataReader&)>& each) {
  const void* m = Member(field);
  if (!m || J(m).is_null()) return 0;
  if (!J(m).is_array()) {
    Fail(field, "must be a list");
    return 0;
  }
  const Json& list = J(m);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = PathOf(field) + "[" + std::to_string(i) + "]";
    if (!list[i].is_object()) {
      if (shared_->error.empty()) shared_->error = shared_->file.string() + ": " + path + ": must be an object";
      // The bad element gets no call, but the loop goes on and the returned size still counts it.
      continue;
    }
    // The element shares this reader's error slot, so a failure inside it turns ok() false here
    // too. It is a local: `each` must not keep a reference to it.
    DataReader element(&list[i], path, shared_);
    each(element);
  }
  return list.size();
}

// --- ResourceStore ---------------------------------------------------------------------------

ResourceStore::ResourceStore(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path ResourceStore::DefaultRoot() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("BALLGATE_ASSETS_DIR"); env && *env) return env;
  return BALLGATE_DEFAULT_ASSETS_DIR;
}

std::filesystem::path ResourceStore::FileOf(std::string_view name) const { return FileOf(root_, name); }

std::filesystem::path ResourceStore::FileOf(const std::filesystem::path& root, std::string_view name) {
  const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
  if (!StaysInside(relative)) return {};
  std::error_code ec;
  // The exact name goes first. Appending ".json" keeps earlier dots: "level.1" is tried as
  // "level.1.json". With the error code, a failed query counts as no file instead of throwing.
  for (std::filesystem::path file : {root / relative, root / (relative.string() + ".json")}) {
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return {};
}

// The pointer is good only until entries_ next changes, so callers use it at once.
ResourceStore::Entry* ResourceStore::Find(std::string_view name) {
  for (Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Keeps the order of entries_, so an object replaced through Add stays at its old place in the
// list.
void ResourceStore::Rebuild() {
  loaded_.clear();
  for (const Entry& e : entries_) {
    if (e.resource) loaded_.push_back(e.resource);
  }
}

ResourceRead ResourceStore::Read(const std::filesystem::path& root, std::string_view name, std::string_view type,
                                const std::function<ResourcePtr(DataReader&)>& read) {
  ResourceRead out;
  out.name = std::string(name);
  const std::filesystem::path file = FileOf(root, name);
  std::string text, error;
  Json json;
  if (file.empty()) {
    // A name that leaves the folder ends here too, since FileOf returns an empty path for both
    // cases.
    out.warning = "No resource named " + std::string(name) + " in " + root.string();
    return out;
  }
  if (!json::ReadFile(file, text, error)) {
    out.error = "Cannot read the resource " + error;
    return out;
  }
  // Readers point at this local and at the parsed document, so nothing may keep a DataReader after
  // `read` returns.
  DataReader::Shared shared{file, root, {}};
  if (!json::Parse(text, json, error)) {
    shared.error = file.string() + ": " + error;
  } else if (!json.is_object()) {
    shared.error = file.string() + ": not a JSON object";
  } else {
    DataReader data(&json, {}, &shared);
    const std::string held = data.String("type");
    if (held != type) {
      // If "type" was not text, String has already recorded that, and this call leaves the earlier
      // error in place.
      data.Fail("type", held.empty() ? "missing (this resource must name its type)"
                                     : "is " + json::Echo(held) + ", not " + std::string(type));
    } else {
      out.resource = read(data);
      // Wrong fields only produced fallbacks during `read`, so the object may look complete; a
      // recorded error still discards it.
      if (!data.ok()) out.resource = nullptr;
      else if (!out.resource) data.Fail("type", "could not be read as " + std::string(type));
    }
  }
  out.error = std::move(shared.error);
  if (out.resource) out.resource->name = out.name;
  return out;
}

ResourcePtr ResourceStore::Keep(ResourceRead read) {
  // Whatever was loaded or added under this name between Read and Keep wins, and this read is
  // dropped without being logged.
  if (Entry* cached = Find(read.name)) return cached->resource;
  if (!read.warning.empty()) Log::Warning(read.warning);
  if (!read.error.empty()) Log::Error(read.error);
  entries_.push_back({read.name, read.resource});
  Rebuild();
  return read.resource;
}

ResourcePtr ResourceStore::Load(std::string_view name, std::string_view type,
                                const std::function<ResourcePtr(DataReader&)>& read) {
  // A hit does not compare `type`; Resources::Load filters the object through its dynamic cast.
  if (Entry* cached = Find(name)) return cached->resource;
  return Keep(Read(root_, name, type, read));
}

void ResourceStore::Add(std::string name, ResourcePtr resource) {
  // A null resource is accepted: loads of this name then return null until the next unload erases
  // the entry.
  if (resource) resource->name = name;
  if (Entry* e = Find(name)) {
    e->resource = std::move(resource);
  } else {
    entries_.push_back({std::move(name), std::move(resource)});
  }
  Rebuild();
}

void ResourceStore::UnloadUnusedAssets() {
  loaded_.clear();  // its copies would keep every object in use
  // A count of 1 means the entry's own pointer is the last. An asset held by another unused asset
  // may still count 2 here and go on a later call.
  std::erase_if(entries_, [](const Entry& e) { return !e.resource || e.resource.use_count() == 1; });
  Rebuild();
}

// --- Resources -------------------------------------------------------------------------------

ResourceStore* Resources::Store() {
  Engine* e = Engine::Current();
  if (!e) {
    Log::Error("Resources: no engine is running");
    return nullptr;
  }
  if (auto* store = e->GetSystem<ResourceStore>()) return store;
  return &e->AddSystem<ResourceStore>();
}

void Resources::SetRoot(std::filesystem::path root) {
  // Changing the root leaves cached entries alone, so names already cached are not read again from
  // the new folder.
  if (ResourceStore* s = Store()) s->SetRoot(std::move(root));
}

void Resources::Add(std::string name, ResourcePtr resource) {
  if (ResourceStore* s = Store()) s->Add(std::move(name), std::move(resource));
}

void Resources::UnloadUnusedAssets() {
  // Without an engine this does nothing and, unlike the calls through Store, logs nothing.
  if (Engine* e = Engine::Current()) e->UnloadUnusedAssetsAtEndOfFrame();
}

}  // namespace engine
