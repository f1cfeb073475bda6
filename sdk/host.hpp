#pragma once
// Where the stand-ins keep what belongs to one run: components of the overlay's object (one per
// engine, kept across scene loads). A new engine gets a new one, so every run starts fresh.
#include "engine/core/engine.hpp"

namespace sdk {

// The stand-ins' object of the running engine, made on first use; null without an engine.
engine::GameObject* HostObject();

// The component T of that object, added on first use; null without an engine.
template <class T>
T* HostPart() {
  engine::GameObject* host = HostObject();
  if (!host) return nullptr;
  if (T* part = host->GetComponent<T>()) return part;
  return &host->AddComponent<T>();
}

}  // namespace sdk
