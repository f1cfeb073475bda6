/*
 * Reads ad unit id files from the assets folder and keeps the parsed objects on one engine object
 * that outlives scene changes. A load parses into a local first and adds to the holder only on
 * success, so a failed read leaves the list untouched. Callers get plain pointers to objects the
 * holder owns.
 */
#include "monetization/ad_resources.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace ballgate {

namespace {

// Holds the loaded objects for the run, across scene loads.
class AdResourceHolder final : public Behaviour {
 public:
  AdResourceHolder() = default;
  AdResourceHolder(const AdResourceHolder&) = delete;
  // Held by pointer so that growth of the vector never moves an AdUnitID already handed out.
  std::vector<std::unique_ptr<AdUnitID>> objects;
};

AdResourceHolder* Holder() {
  static Ref<AdResourceHolder> holder;
  // Created on first use; if the Ref reads as empty later, a new holder starts with no objects.
  if (holder) return holder.get();
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  GameObject& go = engine->CreateGameObject("Resources");
  engine->DontDestroyOnLoad(go);
  holder = &go.AddComponent<AdResourceHolder>();
  return holder.get();
}

std::filesystem::path AssetsDir() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("BALLGATE_ASSETS_DIR"); env && *env) return env;
  return BALLGATE_DEFAULT_ASSETS_DIR;
}

}  // namespace

std::vector<AdUnitID*> LoadedAdUnitIDs() {
  std::vector<AdUnitID*> out;
  if (AdResourceHolder* h = Holder()) {
    for (auto& o : h->objects) out.push_back(o.get());
  }
  return out;
}

AdUnitID& AddAdUnitIDs() {
  static AdUnitID orphan;  // without an engine nothing keeps objects; never expected
  AdResourceHolder* h = Holder();
  if (!h) return orphan;
  h->objects.push_back(std::make_unique<AdUnitID>());
  return *h->objects.back();
}

AdUnitID* LoadAdUnitIDs(std::string_view name) {
  const std::filesystem::path file = AssetsDir() / std::string(name);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::Error("Cannot read " + file.string());
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  AdUnitID read;
  // An empty error text means the parse succeeded.
  if (std::string error = ParseAdUnitIDs(text.str(), file.string(), read); !error.empty()) {
    Log::Error(error);
    return nullptr;
  }
  AdUnitID& out = AddAdUnitIDs();
  out.iOS_IS_AdUnitID = read.iOS_IS_AdUnitID;
  out.iOS_RV_AdUnitID = read.iOS_RV_AdUnitID;
  out.iOS_BN_AdUnitID = read.iOS_BN_AdUnitID;
  out.AOS_IS_AdUnitID = read.AOS_IS_AdUnitID;
  out.AOS_RV_AdUnitID = read.AOS_RV_AdUnitID;
  out.AOS_BN_AdUnitID = read.AOS_BN_AdUnitID;
  return &out;
}

}  // namespace ballgate
