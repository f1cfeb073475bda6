/*
 * Ties an object's lifetime to a counted block that outlives it while references remain, and
 * redirects references copied during a clone to the cloned objects.
 */
#include "engine/core/object.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/detail/clone.hpp"

namespace engine {

Object::Object() : life_(new detail::LifeBlock) {}
Object::Object(const Object&) : life_(new detail::LifeBlock) {}
// Frees the block only when no reference still counts on it; otherwise the last RefBase::Release()
// does.
Object::~Object() {
  life_->alive = false;
  if (--life_->refs == 0) delete life_;
}

namespace detail {

constinit thread_local CloneContext* t_cloneContext = nullptr;

void RegisterClonedRef(RefBase* ref) {
  if (CloneContext* c = t_cloneContext) c->refs.push_back(ref);
}

// The slot is nulled in place, not erased, and Patch() skips null slots.
void UnregisterClonedRef(RefBase* ref) {
  if (CloneContext* c = t_cloneContext) {
    auto it = std::find(c->refs.rbegin(), c->refs.rend(), ref);
    if (it != c->refs.rend()) *it = nullptr;
  }
}

void NullRefAccess(const char* type) {
  std::fprintf(stderr, "fatal: access through a null or destroyed reference (%s)\n", type);
  std::fflush(stderr);
  std::abort();
}

void CloneContext::Patch(const std::vector<std::pair<const Object*, Object*>>& map) {
  for (RefBase* r : refs) {
    if (!r || !r->obj) continue;
    // Binary search, so `map` must be sorted by original; a target missing from it keeps its
    // reference unchanged.
    auto it = std::lower_bound(map.begin(), map.end(), r->obj,
                               [](const auto& e, const Object* key) { return e.first < key; });
    if (it != map.end() && it->first == r->obj) {
      r->Release();
      r->Attach(it->second);
    }
  }
}

}  // namespace detail
}  // namespace engine
