// Hierarchy, transforms, component lookups and copies of object trees.
#include <gtest/gtest.h>

#include "platform/math/print.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Carries plain values, a string, a vector, an object reference, a component reference and a list
// of references, so one copied instance can show how each of these kinds comes through.
struct Part : Component {
    int Value = 1;
    float Speed = 2;
    std::string Label = "x";
    Vec3 Offset{};
    Ref<GameObject> Link;
    Ref<Part> Buddy;
    std::vector<Ref<GameObject>> Points;
};
TG_COMPONENT(Part, "TestPart") {
    t.field("Value", &Part::Value);
    t.field("Speed", &Part::Speed);
    t.field("Label", &Part::Label);
    t.field("Offset", &Part::Offset);
    t.field("Link", &Part::Link);
    t.field("Buddy", &Part::Buddy);
    t.field("Points", &Part::Points);
}

struct Single : Component {};
// Marks the type as one per object; SecondUniqueComponentIsRefused depends on this flag.
TG_COMPONENT(Single, "TestSingle") { t.unique(); }

class SceneGraph : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so objects and log lines never carry over.
    // Turning the echo off still leaves lines in world.log(), which several tests read.
    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(SceneGraph, FindByNamePathAndTag) {
    auto& a = world.create_object("a");
    auto& b = world.create_object("b", &a);
    auto& c = world.create_object("c", &b);
    c.set_tag("Finish");
    // The path is relative to a and leaves its own name out, while world.find below takes either a
    // bare name at any depth or a path from the root.
    EXPECT_EQ(a.find("b/c"), &c);
    EXPECT_EQ(a.find("b/x"), nullptr);
    EXPECT_EQ(world.find("c"), &c);
    EXPECT_EQ(world.find("a/b/c"), &c);
    EXPECT_EQ(world.find_with_tag("Finish"), &c);
    EXPECT_EQ(c.path(), "a/b/c");
    // Only b is switched off; c disappears from the search because an ancestor is inactive.
    b.set_active(false);
    EXPECT_EQ(world.find("c"), nullptr);  // inactive objects are not found
}

TEST_F(SceneGraph, ReparentKeepsOrDropsWorldPlacement) {
    auto& p = world.create_object("p");
    p.set_position({10, 0, 0});
    p.set_euler_angles({0, 90, 0});
    p.set_local_scale({2, 2, 2});
    auto& o = world.create_object("o");
    o.set_position({10, 0, 5});
    // Passing true keeps the world placement, so the local position, rotation and scale are
    // recomputed against the moved, turned and scaled parent.
    ASSERT_TRUE(o.set_parent(&p, true));
    EXPECT_TRUE(approximately(o.position(), Vec3{10, 0, 5}, 1e-4f)) << o.position();
    EXPECT_TRUE(approximately(o.rotation(), Quat::identity()));
    EXPECT_TRUE(approximately(o.lossy_scale(), Vec3{1, 1, 1}));
    // +Z in the world is -X in the parent's frame (turned right 90 degrees), halved by its scale.
    EXPECT_TRUE(approximately(o.local_position(), Vec3{-2.5f, 0, 0}, 1e-4f)) << o.local_position();
    // Passing false keeps the local values instead. With no parent left, the local (-2.5, 0, 0)
    // becomes the world position.
    o.set_parent(nullptr, false);
    EXPECT_TRUE(approximately(o.position(), Vec3{-2.5f, 0, 0}, 1e-4f));
}

TEST_F(SceneGraph, ParentingUnderOwnDescendantIsRefused) {
    auto& a = world.create_object("a");
    auto& b = world.create_object("b", &a);
    // Accepting this would close a loop, since b is already a child of a. The call returns false,
    // leaves a at the root and logs an error.
    EXPECT_FALSE(a.set_parent(&b));
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Error);
}

TEST_F(SceneGraph, TransformsPointsAndDirections) {
    auto& o = world.create_object("o");
    o.set_position({1, 2, 3});
    o.set_euler_angles({0, 90, 0});
    EXPECT_TRUE(approximately(o.forward(), Vec3::right()));
    // The 90 degree yaw turns local +Z into world +X, so (0, 0, 1) becomes (1, 0, 0), and adding
    // the position (1, 2, 3) gives (2, 2, 3).
    EXPECT_TRUE(approximately(o.transform_point({0, 0, 1}), Vec3{2, 2, 3}));
    EXPECT_TRUE(approximately(o.inverse_transform_point({2, 2, 3}), Vec3{0, 0, 1}));
    EXPECT_TRUE(approximately(o.inverse_transform_direction(Vec3::right()), Vec3::forward()));
    o.set_position({NAN, 0, 0});  // refused and logged
    EXPECT_TRUE(approximately(o.position(), Vec3{1, 2, 3}));
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Error);
}

TEST_F(SceneGraph, ComponentLookups) {
    auto& top = world.create_object("top");
    auto& mid = world.create_object("mid", &top);
    auto& leaf = world.create_object("leaf", &mid);
    auto& p = leaf.add<Part>();
    // get looks at the object alone, while the child and parent searches also go through the
    // hierarchy and start with the object itself.
    EXPECT_EQ(top.get<Part>(), nullptr);
    EXPECT_EQ(top.get_in_children<Part>(), &p);
    EXPECT_EQ(leaf.get_in_parent<Part>(), &p);
    auto& q = top.add<Part>();
    EXPECT_EQ(leaf.get_in_parent<Part>(), &p);  // nearest first
    EXPECT_EQ(mid.get_in_parent<Part>(), &q);
    mid.set_active(false);
    // With mid inactive, the part on leaf is skipped and only the one on top counts; passing true
    // includes both.
    EXPECT_EQ(top.get_all_in_children<Part>().size(), 1u);
    EXPECT_EQ(top.get_all_in_children<Part>(true).size(), 2u);
}

TEST_F(SceneGraph, SecondUniqueComponentIsRefused) {
    auto& o = world.create_object("o");
    auto& a = o.add<Single>();
    auto& b = o.add<Single>();
    // The refused add still returns a usable reference, namely the existing instance, so the count
    // stays at 1.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(o.components().size(), 1u);
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Error);
}

TEST_F(SceneGraph, CopiesRemapInternalReferencesAndKeepExternalOnes) {
    auto& outside = world.create_object("outside");
    GameObject& proto = world.create_template_root("tank");
    auto& hull = world.create_object("hull", &proto);
    auto& wheel = world.create_object("wheel", &hull);
    auto& hp = hull.add<Part>();
    auto& wp = wheel.add<Part>();
    hp.Value = 42;
    hp.Label = "hull";
    hp.Offset = {1, 2, 3};
    hp.Link = &wheel;
    hp.Buddy = &wp;
    // One internal and one external target in the same list show that each element is remapped or
    // kept on its own.
    hp.Points = {Ref<GameObject>(&wheel), Ref<GameObject>(&outside)};
    wp.Link = &outside;
    wp.set_enabled(false);
    EXPECT_EQ(world.find("hull"), nullptr);  // templates are outside the scene

    GameObject& copy = world.instantiate(proto, {5, 0, 0}, euler(0, 90, 0));
    GameObject* chull = copy.find("hull");
    GameObject* cwheel = copy.find("hull/wheel");
    ASSERT_TRUE(chull && cwheel);
    auto* chp = chull->get<Part>();
    auto* cwp = cwheel->get<Part>();
    ASSERT_TRUE(chp && cwp);
    EXPECT_EQ(chp->Value, 42);
    EXPECT_EQ(chp->Label, "hull");
    EXPECT_EQ(chp->Offset, (Vec3{1, 2, 3}));
    // The link must lead to the wheel inside the copy; pointing at the prototype's wheel would tie
    // the two trees together.
    EXPECT_EQ(chp->Link.get(), cwheel);
    EXPECT_EQ(chp->Buddy.get(), cwp);
    ASSERT_EQ(chp->Points.size(), 2u);
    EXPECT_EQ(chp->Points[0].get(), cwheel);
    EXPECT_EQ(chp->Points[1].get(), &outside);
    EXPECT_EQ(cwp->Link.get(), &outside);
    EXPECT_FALSE(cwp->enabled());
    EXPECT_TRUE(approximately(copy.position(), Vec3{5, 0, 0}));
    // The source is untouched.
    EXPECT_EQ(hp.Link.get(), &wheel);
}

}  // namespace
}  // namespace tg
