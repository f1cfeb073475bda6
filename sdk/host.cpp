#include "sdk/host.hpp"

#include "sdk/overlay.hpp"

namespace sdk {

// The overlay is already the one object per engine that survives scene loads.
engine::GameObject* HostObject() {
  if (!engine::Engine::Current()) return nullptr;
  return &Overlay::Get().gameObject();
}

}  // namespace sdk
