#pragma once
// The named-resource store: data assets kept with the app's resources (JSON files in assets/),
// loaded by name, cached for the engine's life and found again by type.
//
// A resource file names the class it holds:   {"type": "CPVideoList", "list": [...]}
// A class becomes loadable by deriving from Resource and providing
//   static constexpr std::string_view kResourceType = "CPVideoList";
//   static std::shared_ptr<CPVideoList> Read(DataReader& data);
// `Read` takes its fields through the reader, which turns every type mismatch into one error naming
// the file and the field, so a malformed asset is logged and loads as nothing instead of crashing.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system.hpp"

namespace engine {

// Held through shared pointers (weak ones tell the renderer when a texture or mesh is gone).
class Resource : public std::enable_shared_from_this<Resource> {
 public:
  virtual ~Resource() = default;
  // The name it was loaded (or added) under.
  std::string name;
};
using ResourcePtr = std::shared_ptr<Resource>;

// Reads the fields of one JSON object of a resource file. Absent fields give the fallback; a field
// of the wrong kind gives the fallback too and records the error (the first one is kept).
class DataReader {
 public:
  const std::filesystem::path& file() const { return shared_->file; }
  bool Has(std::string_view field) const;
  std::string String(std::string_view field, std::string_view fallback = {});
  float Float(std::string_view field, float fallback);
  int Int(std::string_view field, int fallback);
  bool Bool(std::string_view field, bool fallback);
  // A file named relative to the resource folder. Empty when the field is absent or empty; an
  // error (and empty) when the name is absolute or climbs out of the folder.
  std::filesystem::path File(std::string_view field);
  // Calls `each` with a reader for every element of the array `field`, which must hold objects.
  // Absent: no call. Returns the number of elements.
  std::size_t ForEach(std::string_view field, const std::function<void(DataReader&)>& each);
  // Records an error about `field` of this object.
  void Fail(std::string_view field, std::string_view why);
  bool ok() const { return shared_->error.empty(); }
  // "<file>: <path of the field>: <why>"; empty while ok.
  const std::string& error() const { return shared_->error; }

 private:
  friend class ResourceStore;
  struct Shared {
    std::filesystem::path file;
    std::filesystem::path root;
    std::string error;
  };
  DataReader(const void* node, std::string path, Shared* shared) : node_(node), path_(std::move(path)), shared_(shared) {}
  const void* Member(std::string_view field) const;
  std::string PathOf(std::string_view field) const;

  const void* node_;  // the JSON object
  std::string path_;  // "list[2]" below the file's root, empty at the root
  Shared* shared_;
};

// A resource file as read, before the store keeps it: the object (null when it could not be read)
// and what to log about it.
struct ResourceRead {
  std::string name;
  ResourcePtr resource;
  std::string error, warning;
};

// The store of one engine (a System, so every engine has its own). Reach it through `Resources`.
class ResourceStore : public System {
 public:
  explicit ResourceStore(std::filesystem::path root = DefaultRoot());

  // $BALLGATE_ASSETS_DIR when set, else the source tree's assets/.
  static std::filesystem::path DefaultRoot();
  const std::filesystem::path& root() const { return root_; }
  void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

  // The file of `name`: the file itself when it exists, else `name` + ".json"; empty when
  // neither exists or the name leaves the folder.
  std::filesystem::path FileOf(std::string_view name) const;
  static std::filesystem::path FileOf(const std::filesystem::path& root, std::string_view name);

  // Reads the file of `name` under `root` without the store and without logging (any thread: a
  // background load reads its settings on the loading thread). Keep() then caches the outcome.
  static ResourceRead Read(const std::filesystem::path& root, std::string_view name, std::string_view type,
                           const std::function<ResourcePtr(DataReader&)>& read);
  // Caches what Read found and logs its error or warning, as Load would have; a name already
  // cached keeps its first outcome.
  ResourcePtr Keep(ResourceRead read);

  // Cached object, or the file read through `read` when its "type" is `type`. Null when missing
  // (a warning), malformed or of another type (an error naming the file and the field). Every
  // outcome is cached, so a broken file is read and reported once.
  ResourcePtr Load(std::string_view name, std::string_view type,
                   const std::function<ResourcePtr(DataReader&)>& read);
  // Adds an object made in code under `name` (replacing what was there).
  void Add(std::string name, ResourcePtr resource);
  const std::vector<ResourcePtr>& loaded() const { return loaded_; }
  // Forgets the cached failures and the objects nothing else holds.
  void UnloadUnusedAssets() override;

 private:
  struct Entry {
    std::string name;
    ResourcePtr resource;  // null: loading failed
  };
  Entry* Find(std::string_view name);
  void Rebuild();

  std::filesystem::path root_;
  std::vector<Entry> entries_;
  std::vector<ResourcePtr> loaded_;
};

class Resources {
 public:
  // The store of the current engine (added on first use).
  static ResourceStore* Store();
  static void SetRoot(std::filesystem::path root);

  // The resource named `name` if it holds a T (see the top of this file), else null.
  template <class T>
  static std::shared_ptr<T> Load(std::string_view name) {
    ResourceStore* store = Store();
    if (!store) return nullptr;
    return std::dynamic_pointer_cast<T>(
        store->Load(name, T::kResourceType, [](DataReader& data) -> ResourcePtr { return T::Read(data); }));
  }

  // Every loaded or added object that is a T, in loading order.
  template <class T>
  static std::vector<std::shared_ptr<T>> FindObjectsOfTypeAll() {
    std::vector<std::shared_ptr<T>> out;
    if (ResourceStore* store = Store()) {
      for (const ResourcePtr& r : store->loaded()) {
        if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(t));
      }
    }
    return out;
  }

  static void Add(std::string name, ResourcePtr resource);
  // Releases, at the end of the frame (after its destroys), every asset nothing references any
  // longer (Engine::UnloadUnusedAssets).
  static void UnloadUnusedAssets();

  // What Load<T>(name) would read, for the loading thread (see ResourceStore::Read).
  template <class T>
  static ResourceRead Read(const std::filesystem::path& root, std::string_view name) {
    return ResourceStore::Read(root, name, T::kResourceType, [](DataReader& data) -> ResourcePtr { return T::Read(data); });
  }
};

}  // namespace engine
