#pragma once
// Internal: collects the references copied while a hierarchy is cloned, to remap them.
#include <utility>
#include <vector>

#include "engine/core/object.hpp"

namespace engine::detail {

struct CloneContext {
  std::vector<RefBase*> refs;
  // `map` is sorted by original.
  void Patch(const std::vector<std::pair<const Object*, Object*>>& map);
};

}  // namespace engine::detail
