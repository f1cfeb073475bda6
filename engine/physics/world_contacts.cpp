// Contacts after the step: trigger overlaps tested exactly, new touches from Bullet's caches and
// the ball grid, sorted and delivered to behaviours outside Bullet; and the overlap queries.
#include <algorithm>

#include "engine/core/gameobject.hpp"
#include "engine/physics/detail/world_impl.hpp"

namespace engine::physics_detail {

// Expands a proxy into its colliders and appends them, so callers clear the list first. The slot
// indexes colliders or bodies depending on isBody; a body gives its one member, or the children of
// its compound.
void World::AddColliders(const Proxy& p, std::vector<ColliderRec*>& out) {
  if (!p.isBody) {
    out.push_back(colliders[static_cast<std::size_t>(p.slot)].get());
    return;
  }
  const BodyRec& b = *bodies[static_cast<std::size_t>(p.slot)];
  if (b.single) {
    out.push_back(colliders[static_cast<std::size_t>(b.members[0])].get());
  } else {
    for (int slot : b.children) out.push_back(colliders[static_cast<std::size_t>(slot)].get());
  }
}

// Gathers the new touches of the step from three sources: the trigger pairs noted during the
// search and Bullet's dispatch, Bullet's manifolds, and the ball grid. It must run after the
// Bullet step and before DispatchContacts, which empties the list it fills.
void World::CollectContacts() {
  // The two sets swap roles: the one filled last step becomes the one to compare with, and the
  // older one is reused.
  current ^= 1;
  PairSet& now = touching[current];
  const PairSet& before = touching[current ^ 1];
  now.Begin();
  contacts.clear();

  auto velocityOf = [&](const ColliderRec& c) {
    const BodyRec* b = c.proxy.kind == ProxyKind::Static || c.proxy.kind == ProxyKind::StaticTrigger
                           ? nullptr
                           : bodies[static_cast<std::size_t>(c.body)].get();
    // The solver has already changed Bullet's velocities by now, so a dynamic body reports its
    // stored preVelocity. A kinematic body reports its current velocity, and a static collider
    // zero.
    return b && !b->kinematic ? b->preVelocity : (b ? FromBt(b->body->getLinearVelocity()) : Vector3(0.f));
  };

  for (const auto& [pa, pb] : triggerCandidates) {
    scratchA.clear();
    scratchB.clear();
    AddColliders(*pa, scratchA);
    AddColliders(*pb, scratchB);
    for (ColliderRec* ca : scratchA) {
      for (ColliderRec* cb : scratchB) {
        if (!ca->live || !cb->live) continue;
        if (!Overlaps(WorldShape(*ca), WorldShape(*cb))) continue;
        const std::uint64_t key = PairKey(ca->id, cb->id);
        // Insert runs first so that an overlap is recorded even when it is not reported; otherwise
        // it would look new next step. Overlapping in steps 10 and 11 gives one event, at 10;
        // apart in 12 and back in 13 gives another. A reborn collider reports again without having
        // parted.
        if (!now.Insert(key) || (before.Contains(key) && !ca->reborn && !cb->reborn)) continue;
        // The lower id becomes side a whichever way round the pair arrived.
        ColliderRec* first = ca->id < cb->id ? ca : cb;
        ColliderRec* second = first == ca ? cb : ca;
        PendingContact& e = contacts.emplace_back();
        e.key = key;
        e.a = first->collider;
        e.b = second->collider;
        e.trigger = true;
        e.velocityA = velocityOf(*first);
        e.velocityB = velocityOf(*second);
      }
    }
  }
  // These are pointers to proxies, dropped before any callback can unregister their owners.
  triggerCandidates.clear();

  // A contact cache that touched in the previous step carries that step's number (Bullet leaves
  // the manifold's companion ids unused), so only new touches go further.
  ++stepCount;
  // The mask keeps the number within 30 bits, so it fits the int that the manifold stores.
  const int step = static_cast<int>(stepCount & 0x3fffffff);
  const int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    // An empty cache is not stamped, so a touch that loses its points for a step counts as new
    // when they return.
    if (points == 0) continue;
    // With step 42, a stamp of 41 means the pair also touched last time.
    const bool wasTouching = m->m_companionIdA == step - 1;
    // Stamped before the filters below, so a contact they skip still counts as touching next step.
    m->m_companionIdA = step;
    const Proxy& p0 = ProxyOf(m->getBody0());
    const Proxy& p1 = ProxyOf(m->getBody1());
    if (!Allowed(p0, p1)) continue;
    // The count spares the walk through the members in the usual step where nothing is reborn.
    if (wasTouching && (rebornCount == 0 || (!AnyReborn(p0) && !AnyReborn(p1)))) continue;
    int best = 0;
    for (int j = 1; j < points; ++j) {
      // The smallest distance is the deepest point: of 0.01, -0.03 and -0.01 the second is taken.
      if (m->getContactPoint(j).getDistance() < m->getContactPoint(best).getDistance()) best = j;
    }
    const btManifoldPoint& pt = m->getContactPoint(best);
    auto colliderOf = [&](const Proxy& p, int index) -> ColliderRec* {
      if (!p.isBody) return colliders[static_cast<std::size_t>(p.slot)].get();
      const BodyRec& b = *bodies[static_cast<std::size_t>(p.slot)];
      if (b.single) return colliders[static_cast<std::size_t>(b.members[0])].get();
      // For a compound, Bullet's index is the child's place in children. An index outside that
      // range falls back to the first child, and a body with no children gives null, which drops
      // the contact.
      if (index >= 0 && index < static_cast<int>(b.children.size())) {
        return colliders[static_cast<std::size_t>(b.children[static_cast<std::size_t>(index)])].get();
      }
      return b.children.empty() ? nullptr : colliders[static_cast<std::size_t>(b.children[0])].get();
    };
    ColliderRec* c0 = colliderOf(p0, pt.m_index0);
    ColliderRec* c1 = colliderOf(p1, pt.m_index1);
    if (!c0 || !c1) continue;
    const std::uint64_t key = PairKey(c0->id, c1->id);
    const bool zeroFirst = c0->id < c1->id;
    PendingContact& e = contacts.emplace_back();
    e.key = key;
    e.a = zeroFirst ? c0->collider : c1->collider;
    e.b = zeroFirst ? c1->collider : c0->collider;
    e.trigger = false;
    e.contact.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
    const Vector3 towards0 = FromBt(pt.m_normalWorldOnB);  // from body 1 towards body 0
    // The stored normal points towards side a, so it is flipped when body 1 has the lower id.
    // Deliver relies on this.
    e.contact.normal = zeroFirst ? towards0 : -towards0;
    e.velocityA = velocityOf(zeroFirst ? *c0 : *c1);
    e.velocityB = velocityOf(zeroFirst ? *c1 : *c0);
  }
  const auto moving = balls.moving();
  balls.ForEachFreshContact(rebornCount > 0, [&](const BallContact& c) {
    // c.a and c.b index the moving list, which gives the ball's slot, which in turn gives the
    // collider's. A negative c.b means the partner is not a moving ball but the entry c.object.
    ColliderRec* ca = colliders[static_cast<std::size_t>(balls.at(moving[static_cast<std::size_t>(c.a)]).colliderSlot)].get();
    const int other = c.b >= 0 ? balls.at(moving[static_cast<std::size_t>(c.b)]).colliderSlot : balls.object(c.object).colliderSlot;
    ColliderRec* cb = colliders[static_cast<std::size_t>(other)].get();
    if (!ca || !cb) return;
    if (!c.fresh && (rebornCount == 0 || (!ca->reborn && !cb->reborn))) return;
    const bool aFirst = ca->id < cb->id;
    PendingContact& e = contacts.emplace_back();
    e.key = PairKey(ca->id, cb->id);
    e.a = aFirst ? ca->collider : cb->collider;
    e.b = aFirst ? cb->collider : ca->collider;
    e.trigger = false;
    e.contact.point = c.point;
    e.contact.normal = aFirst ? c.normal : -c.normal;
    e.velocityA = velocityOf(aFirst ? *ca : *cb);
    e.velocityB = velocityOf(aFirst ? *cb : *ca);
  });
  // Sorting by key brings repeats of a pair together for the unique below, and sets the order of
  // delivery; with equal keys a collision comes before a trigger.
  std::sort(contacts.begin(), contacts.end(), [](const PendingContact& x, const PendingContact& y) {
    return x.key != y.key ? x.key < y.key : x.trigger < y.trigger;
  });
  // A pair of colliders can touch through more than one contact cache.
  contacts.erase(std::unique(contacts.begin(), contacts.end(),
                             [](const PendingContact& x, const PendingContact& y) {
                               return x.key == y.key && x.trigger == y.trigger;
                             }),
                 contacts.end());
}

// Looks at all members of a body, so one reborn collider lets a lasting contact of the whole body
// through.
bool World::AnyReborn(const Proxy& p) const {
  if (!p.isBody) return colliders[static_cast<std::size_t>(p.slot)]->reborn;
  for (int slot : bodies[static_cast<std::size_t>(p.slot)]->members) {
    if (colliders[static_cast<std::size_t>(slot)]->reborn) return true;
  }
  return false;
}

void World::DispatchContacts() {
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const PendingContact& c = contacts[i];
    // Both references are read again for the second side, since the first side's callbacks may
    // have destroyed either collider. c points into contacts, so nothing may add to that list
    // meanwhile; overlap queries are fine, as they use buffers of their own.
    if (Collider* a = c.a.get(); a && c.b.get()) Deliver(*a, *c.b.get(), c, true);
    if (Collider* b = c.b.get(); b && c.a.get()) Deliver(*b, *c.a.get(), c, false);
  }
  contacts.clear();
}

// Calls every enabled behaviour on the receiver's object, and on its body's object when that is
// another one. Before each call both colliders must still be alive, enabled and active: a callback
// may have hidden, moved or returned either of them.
void World::Deliver(Collider& self, Collider& other, const PendingContact& c, bool selfIsA) {
  Ref<Collider> selfRef(self), otherRef(other);
  auto valid = [&] {
    return selfRef && otherRef && selfRef->isActiveAndEnabled() && otherRef->isActiveAndEnabled();
  };
  if (!valid()) return;
  Collision col;
  if (!c.trigger) {
    col.collider = &other;
    col.rigidbody = other.attachedRigidbody();
    col.gameObject = &other.gameObject();
    col.transform = &other.transform();
    // The other's velocity as seen from the receiver: if a moves at (0, 0, 5) into a static b, a
    // gets (0, 0, -5) and b gets (0, 0, 5). The normal is turned likewise, to point towards the
    // receiver.
    col.relativeVelocity = selfIsA ? c.velocityB - c.velocityA : c.velocityA - c.velocityB;
    col.contact.point = c.contact.point;
    col.contact.normal = selfIsA ? c.contact.normal : -c.contact.normal;
  }
  GameObject* targets[2] = {&self.gameObject(), nullptr};
  // The body's object is added only when it differs, so no behaviour is called twice for one side.
  if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != targets[0]) targets[1] = &rb->gameObject();
  for (GameObject* go : targets) {
    if (!go) continue;
    Ref<GameObject> goRef(go);
    // A callback may destroy the object or change its components, so the reference and the size
    // are checked on each round, and an index is used because iterators could dangle.
    for (std::size_t i = 0; goRef && i < go->components().size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(go->components()[i].get());
      if (!b || !b->isActiveAndEnabled()) continue;
      // Returns rather than skips: once either collider is gone or disabled, the remaining
      // behaviours and the second object hear nothing.
      if (!valid()) return;
      if (c.trigger) {
        b->OnTriggerEnter(*otherRef.get());
      } else {
        b->OnCollisionEnter(col);
      }
    }
  }
}

// Gathers candidates by the shape's bounding box, then filters them by state, layer and exact
// overlap, and returns them sorted by id.
std::span<Collider* const> World::Query(const ShapeInstance& shape, int layerMask) {
  queryResults.clear();
  querySort.clear();
  queryCandidates.clear();
  // A query finds each registered collider at most once: room for all of them grows only after
  // they register (at load), not in a query of play that finds more than any before.
  queryResults.reserve(colliders.size());
  querySort.reserve(colliders.size());
  queryCandidates.reserve(colliders.size());
  const Bounds box = BoundsOf(shape);
  struct Gather final : btBroadphaseAabbCallback {
    explicit Gather(World& w) : world(w) {}
    bool process(const btBroadphaseProxy* p) override {
      world.AddColliders(World::ProxyOf(static_cast<const btCollisionObject*>(p->m_clientObject)), world.queryCandidates);
      return true;
    }
    World& world;
  } gather(*this);
  broadphase->aabbTest(ToBt(box.min()), ToBt(box.max()), gather);
  // The balls are not in Bullet's broadphase.
  balls.ForEachInBox(box.min(), box.max(), [&](int slot) {
    // A ball's record leads to its body, whose proxy expands like those from the broadphase.
    AddColliders(bodies[static_cast<std::size_t>(balls.at(slot).body)]->proxy, queryCandidates);
  });
  // As unsigned, -1 has all 32 bits set and so passes every layer; a mask of 8 passes only layer
  // 3.
  const auto mask = static_cast<std::uint32_t>(layerMask);
  for (ColliderRec* c : queryCandidates) {
    Collider& col = *c->collider;
    if (c->stamp == ~0ull || !col.isActiveAndEnabled()) continue;
    if ((mask & (1u << col.gameObject().layer())) == 0) continue;
    // On a body with several colliders, one that has no place in the compound is left out.
    if (c->proxy.kind == ProxyKind::Body && c->compoundIndex < 0 && !bodies[static_cast<std::size_t>(c->body)]->single) continue;
    if (!Overlaps(shape, WorldShape(*c))) continue;
    querySort.emplace_back(c->id, &col);
  }
  std::sort(querySort.begin(), querySort.end());
  // A collider gathered twice would otherwise appear twice; sorted pairs put the repeats side by
  // side.
  querySort.erase(std::unique(querySort.begin(), querySort.end()), querySort.end());
  for (const auto& e : querySort) queryResults.push_back(e.second);
  // The span points into queryResults, so a caller that queries again, even from within a loop
  // over it, must copy it first.
  return {queryResults.data(), queryResults.size()};
}

}  // namespace engine::physics_detail
