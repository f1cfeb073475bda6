// Transforms, weak references and Instantiate.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"

using namespace engine;

namespace {
// Compares each component on its own with an absolute tolerance. Angles read back in degrees pass
// a wider one, 1e-3.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Holds one reference of each sort that a copy has to treat differently: to a child, to a
// component of that child, to itself, and to an object outside the copied tree. The plain value
// shows that ordinary fields are copied, and the counter tells whether and how often the component
// was awoken.
class Holder : public Behaviour {
 public:
  Ref<GameObject> inside;
  Ref<Transform> insideTransform;
  Ref<Holder> self;
  Ref<GameObject> outside;
  int value = 0;
  int awakes = 0;
  void Awake() override { ++awakes; }
};
}  // namespace

TEST(TransformTest, EulerConventionsAndWorldLocalConversion) {
  Engine e;
  // Positive X pitches forward down; Y yaws forward towards +X.
  ExpectNear(Euler(90, 0, 0) * Vector3(0, 0, 1), {0, -1, 0});
  ExpectNear(Euler(0, 90, 0) * Vector3(0, 0, 1), {1, 0, 0});
  ExpectNear(Euler(0, 0, 90) * Vector3(1, 0, 0), {0, 1, 0});
  // Z, then X, then Y.
  Quaternion q = Euler(30, 40, 50);
  // In a product the rightmost rotation acts first: 50 about Z, then 30 about X, then 40 about Y.
  Quaternion manual = AngleAxis(40, {0, 1, 0}) * AngleAxis(30, {1, 0, 0}) * AngleAxis(50, {0, 0, 1});
  ExpectNear(q * Vector3(1, 2, 3), manual * Vector3(1, 2, 3));
  ExpectNear(ToEuler(q), {30, 40, 50}, 1e-3f);
  // A negative angle comes back as its positive equal: -10 + 360 = 350.
  ExpectNear(ToEuler(Euler(-10, 0, 0)), {350, 0, 0}, 1e-3f);
  ExpectNear(LookRotation({0, 0, 1}) * Vector3(1, 0, 0), {1, 0, 0});

  auto& parent = CreateGameObject("parent");
  parent.transform().SetPosition({0, 0, 10});
  parent.transform().SetRotation(Euler(0, 90, 0));
  parent.transform().SetLocalScale({2, 2, 2});
  auto& child = CreateGameObject("child", &parent.transform());
  child.transform().SetLocalPosition({0, 0, 1});
  // Scale, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), the yaw of 90 turns it to
  // (2, 0, 0), and adding (0, 0, 10) gives (2, 0, 10).
  ExpectNear(child.transform().position(), {2, 0, 10});
  child.transform().SetPosition({0, 5, 10});
  // The same steps backwards: (0, 5, 10) less the parent's position is (0, 5, 0), a turn about Y
  // leaves that alone, and halving gives 2.5.
  ExpectNear(child.transform().localPosition(), {0, 2.5f, 0});
  // Keeping the world pose across a re-parent.
  auto& other = CreateGameObject("other");
  // The flag asks for the world pose to be kept, so the local position has to be worked out anew
  // under the new parent.
  child.transform().SetParent(&other.transform(), true);
  ExpectNear(child.transform().position(), {0, 5, 10});
  EXPECT_EQ(other.transform().childCount(), 1);
  EXPECT_EQ(parent.transform().childCount(), 0);
}

TEST(TransformTest, ChangeStampFollowsParentMoves) {
  Engine e;
  auto& parent = CreateGameObject("rotator");
  auto& gate = CreateGameObject("gate", &parent.transform());
  gate.transform().SetLocalPosition({0, -2, 0});
  std::uint64_t before = gate.transform().changeStamp();
  parent.transform().SetRotation(Euler(0, 0, 180));
  // The gate itself was not touched; its stamp must change because its parent turned. Only a
  // difference is checked, not a size or direction of the change.
  EXPECT_NE(gate.transform().changeStamp(), before);
  ExpectNear(gate.transform().position(), {0, 2, 0});
}

TEST(RefTest, DestroyedTargetComparesEqualToNull) {
  Engine e;
  auto& go = CreateGameObject("x");
  Ref<GameObject> a(&go);
  Ref<GameObject> b = a;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == nullptr);
  Destroy(go);
  // The references are checked after a full frame has run, not straight after Destroy.
  e.Frame();
  EXPECT_TRUE(a == nullptr);
  // The copy made before the destruction has to see it as well, not just the first reference.
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_FALSE(static_cast<bool>(b));
  Ref<GameObject> c;
  EXPECT_TRUE(c == nullptr);
}

TEST(InstantiateTest, DeepCopyRemapsInternalReferencesAndKeepsOuterOnes) {
  Engine e;
  auto& outer = CreateGameObject("outer");
  auto& tmpl = CreateGameObject("ball");
  // Inactive before the component is added, so the template's own Awake does not run and its
  // copies start inactive too.
  tmpl.SetActive(false);
  tmpl.SetLayer(9);
  auto& part = CreateGameObject("part", &tmpl.transform());
  part.transform().SetLocalPosition({1, 2, 3});
  auto& h = tmpl.AddComponent<Holder>();
  h.inside = &part;
  h.insideTransform = &part.transform();
  h.self = &h;
  h.outside = &outer;
  h.value = 7;

  auto& pool = CreateGameObject("pool");
  // The second argument is the copy's parent, here a different object from anything the template
  // refers to.
  GameObject& copy = Instantiate(tmpl, &pool.transform());
  EXPECT_FALSE(copy.activeSelf()) << "a template stored inactive gives inactive copies";
  EXPECT_EQ(copy.layer(), 9);
  EXPECT_EQ(copy.name(), "ball");
  ASSERT_EQ(copy.transform().childCount(), 1);
  GameObject& copyPart = copy.transform().GetChild(0)->gameObject();
  auto* ch = copy.GetComponent<Holder>();
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->value, 7);
  // References into the template's tree must lead to the matching part of the copy. One left on
  // the old part would let a copy change its template.
  EXPECT_EQ(ch->inside.get(), &copyPart);
  EXPECT_EQ(ch->insideTransform.get(), &copyPart.transform());
  EXPECT_EQ(ch->self.get(), ch);
  // The outer object is not part of the copied tree, so template and copy share it.
  EXPECT_EQ(ch->outside.get(), &outer);
  EXPECT_EQ(ch->awakes, 0) << "an inactive copy is not awoken";
  EXPECT_EQ(h.inside.get(), &part) << "the template is untouched";
  ExpectNear(copyPart.transform().localPosition(), {1, 2, 3});
  EXPECT_EQ(pool.transform().GetChild(0), &copy.transform());

  // The first activation is what awakens the copied component, and it does so once.
  copy.SetActive(true);
  EXPECT_EQ(ch->awakes, 1);
}
