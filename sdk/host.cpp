#include "sdk/host.hpp"

namespace sdk {

engine::GameObject* HostObject() {
  static engine::Ref<engine::GameObject> host;
  if (host) return host.get();
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return nullptr;
  engine::GameObject& go = engine->CreateGameObject("SDK");
  engine->DontDestroyOnLoad(go);
  host = &go;
  return &go;
}

}  // namespace sdk
