// The static track: the belt parent's phase, the pieces' animation, the conversion of a generated
// physical belt, and breaking into a loose chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/combat/Damage_Control_CS.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/track/running_gear_util.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;

TEST(StaticTrackPhase, AdvancesAndWraps) {
    struct Case {
        float rate, step, expected;
    };
    for (const Case c :
         {Case{0.95f, 0.1f, 0.05f}, Case{0.02f, -0.05f, 0.97f}, Case{0.3f, 0.5f, 0.8f}, Case{0.5f, 0.5f, 1.0f}})
        EXPECT_NEAR(Static_Track_CS::Calculate_Rate(c.rate, c.step), c.expected, 1e-5f) << c.rate << " + " << c.step;
}

// A hand-made static belt: a hull with its settings, two reference wheels of mesh radius 0.3 and a
// loop of `n` pieces per side on a circle, parent Length 0.1 and Radius_Offset 0.05.
struct HandBelt {
    World world{{.echo_log = false}};
    GameObject* hull = nullptr;
    GameObject* parent = nullptr;
    GameObject* wheel_l = nullptr;
    GameObject* wheel_r = nullptr;
    GameObject* road_l = nullptr;
    MainBody_Setting_CS* settings = nullptr;
    Static_Track_CS* track = nullptr;
    std::vector<Static_Track_CS*> left;

    explicit HandBelt(int n = 12) {
        world.begin_edit();
        hull = &world.create_object("MainBody");
        hull->add<RigidBody>().is_kinematic = false;
        settings = &hull->add<MainBody_Setting_CS>();
        GameObject& holder = world.create_object("Wheels", hull);
        holder.set_local_euler_angles(Vec3{0, 0, 90});
        auto wheel = [&](const char* name, float y, float z) {
            GameObject& w = world.create_object(name, &holder);
            w.set_local_position(Vec3{0, y, z});
            w.add<MeshFilter>().mesh = make_cylinder(0.3f, 0.2f, Axis::Y);
            return &w;
        };
        wheel_l = wheel("SprocketWheel_L", 1, 0);
        wheel_r = wheel("SprocketWheel_R", -1, 0);
        road_l = wheel("RoadWheel_L_1", 1, -1);
        parent = &world.create_object("Track", hull);
        parent->set_local_euler_angles(Vec3{0, 0, 90});
        track = &parent->add<Static_Track_CS>();
        track->Type = Static_Track_CS::kParent;
        track->Reference_Name_L = "SprocketWheel_L";
        track->Reference_Parent_Name_L = "Wheels";
        track->Reference_Name_R = "SprocketWheel_R";
        track->Reference_Parent_Name_R = "Wheels";
        track->Length = 0.1f;
        track->Radius_Offset = 0.05f;
        for (int side = 0; side < 2; ++side) {
            std::vector<GameObject*> pieces;
            for (int k = 1; k <= n; ++k) {
                const float a = 360.0f * float(k) / float(n);
                GameObject& p = world.create_object(
                    std::string(side == 0 ? "TrackBelt_L_" : "TrackBelt_R_") + std::to_string(k), parent);
                p.set_local_position(Vec3{std::sin(a * kDeg2Rad), side == 0 ? 1.0f : -1.0f, std::cos(a * kDeg2Rad)});
                p.set_local_rotation(euler(0, a + 90, 270));
                p.add<BoxCollider>().set_enabled(false);
                pieces.push_back(&p);
            }
            for (int k = 0; k < n; ++k) {
                auto& s = pieces[size_t(k)]->add<Static_Track_CS>();
                s.Front_Transform = pieces[size_t((k + 1) % n)];
                s.Rear_Transform = pieces[size_t((k + n - 1) % n)];
                if (side == 0 && k == 3) {
                    s.Type = Static_Track_CS::kAnchor;
                    s.Anchor_Name = "RoadWheel_L_1";
                    s.Anchor_Parent_Name = "Wheels";
                }
                if (side == 0) left.push_back(&s);
            }
        }
        world.end_edit();
        settings->Visible_Flag = true;
    }
};

}  // namespace

TEST(StaticTrack, ParentMeasuresItsReferenceWheels) {
    HandBelt b;
    EXPECT_NEAR(b.track->Reference_Radius_L, 0.35f, 1e-5f);
    EXPECT_NEAR(b.track->left_ang_rate(), 360 / (0.35f * 6.2831855f / 0.1f), 1e-4f);
    EXPECT_NEAR(b.track->left_ang_rate(), 16.37f, 0.01f);
    EXPECT_EQ(b.track->pieces_count(), 12);
}

TEST(StaticTrack, OneReferenceTurnOfAngRateMovesTheBeltByOnePiece) {
    HandBelt b;
    b.world.step(kFrame);
    std::vector<Vec3> rear_pose;
    for (auto* s : b.left) rear_pose.push_back(s->Rear_Transform->get<Static_Track_CS>()->reference_position());
    // A quarter of (just under) the piece's angle rate per frame, in the direction that runs the belt
    // forward; a whole turn would wrap the phase back to 0, where each piece shows its own pose again.
    const float step = b.track->left_ang_rate() * 0.999f / 4;
    for (int i = 0; i < 4; ++i) {
        Vec3 e = b.wheel_l->local_euler_angles();
        e.y -= step;
        b.wheel_l->set_local_euler_angles(e);
        b.world.step(kFrame);
    }
    EXPECT_NEAR(b.track->rate_l(), 0.999f, 1e-4f);
    for (size_t k = 0; k < b.left.size(); ++k)
        if (b.left[k]->Type == Static_Track_CS::kSlide) {
            EXPECT_TRUE(approximately(b.left[k]->object().local_position(), rear_pose[k], 2e-3f)) << k;
        }
}

TEST(StaticTrack, WrapsTheReferenceAngleAcrossZero) {
    HandBelt b;
    b.wheel_l->set_local_euler_angles(Vec3{0, 359, 0});
    b.world.step(kFrame);
    b.wheel_l->set_local_euler_angles(Vec3{0, 1, 0});
    b.world.step(kFrame);
    EXPECT_NEAR(b.track->Delta_Ang_L, -2.0f, 1e-3f);
}

TEST(StaticTrack, AnchorPieceRisesWithItsRoadWheelAndFreezesOffScreen) {
    HandBelt b;
    b.world.step(kFrame);
    Static_Track_CS* anchor = b.left[3];
    ASSERT_EQ(anchor->Type, Static_Track_CS::kAnchor);
    const float x0 = anchor->reference_position().x;
    b.road_l->set_local_position(b.road_l->local_position() + Vec3{0.05f, 0, 0});
    b.world.step(kFrame);
    EXPECT_NEAR(anchor->reference_position().x, x0 + 0.05f, 1e-5f);
    // Off screen nothing moves, whatever the wheels do.
    b.settings->Visible_Flag = false;
    const Vec3 shown = anchor->object().local_position();
    b.road_l->set_local_position(b.road_l->local_position() + Vec3{0.05f, 0, 0});
    Vec3 e = b.wheel_l->local_euler_angles();
    e.y -= 5;
    b.wheel_l->set_local_euler_angles(e);
    b.world.step(kFrame);
    EXPECT_EQ(anchor->object().local_position(), shown);
    EXPECT_NEAR(anchor->reference_position().x, x0 + 0.05f, 1e-5f);
}

// A belt whose wheels stand still keeps every piece where it is without touching it; once a wheel
// turns, every piece is placed again, exactly where a belt placed every frame would show it.
TEST(StaticTrack, AStillBeltIsLeftAsItIsAndMovesAgainWithItsWheel) {
    HandBelt still, moving;
    for (int i = 0; i < 10; ++i) still.world.step(kFrame), moving.world.step(kFrame);
    std::vector<uint32_t> versions;
    for (auto* s : still.left) versions.push_back(s->object().transform_version());
    for (int i = 0; i < 10; ++i) still.world.step(kFrame);
    for (size_t k = 0; k < still.left.size(); ++k)
        EXPECT_EQ(still.left[k]->object().transform_version(), versions[k]) << "piece " << k << " was rewritten";
    // Both turn their wheels alike from here; one has stood for ten frames longer.
    for (int i = 0; i < 6; ++i) {
        for (HandBelt* b : {&still, &moving}) {
            Vec3 e = b->wheel_l->local_euler_angles();
            e.y -= 3;
            b->wheel_l->set_local_euler_angles(e);
            if (i == 2) b->road_l->set_local_position(b->road_l->local_position() + Vec3{0.03f, 0, 0});
            b->world.step(kFrame);
        }
        for (size_t k = 0; k < still.left.size(); ++k) {
            EXPECT_EQ(still.left[k]->object().local_position(), moving.left[k]->object().local_position()) << k;
            EXPECT_EQ(still.left[k]->object().local_rotation(), moving.left[k]->object().local_rotation()) << k;
        }
    }
    EXPECT_NE(still.left[0]->object().transform_version(), versions[0]);
    // Each piece's turn is the one it always had: (0, angle, 270) in Euler angles.
    for (auto* s : still.left) {
        const Vec3 e = s->object().local_euler_angles();
        EXPECT_NEAR(std::remainder(e.x, 360.0f), 0.0f, 1e-3f);
        EXPECT_NEAR(std::remainder(e.z - 270.0f, 360.0f), 0.0f, 1e-3f);
    }
}

TEST(StaticTrack, MissingAnchorMakesASlidePieceAndMissingReferencesDisableTheParent) {
    HandBelt b;
    EXPECT_EQ(b.left[3]->Type, Static_Track_CS::kAnchor);
    World& w = b.world;
    w.begin_edit();
    GameObject& hull = w.create_object("Other");
    GameObject& parent = w.create_object("Track", &hull);
    auto& t = parent.add<Static_Track_CS>();
    t.Type = Static_Track_CS::kParent;
    t.Reference_Name_L = "Nope";
    t.Reference_Parent_Name_L = "Nowhere";
    w.end_edit();
    EXPECT_FALSE(t.enabled());
    EXPECT_TRUE(w.log().contains(LogLevel::Error, "'Reference Wheels' for Static_Track cannot be found. Other"));
}

TEST(StaticTrack, GeneratedStaticTankHasAnimatedPiecesWithoutPhysics) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_static.json");
    ASSERT_NE(s.hull, nullptr);
    GameObject* belt = s.hull->find("Create_TrackBelt");
    ASSERT_NE(belt, nullptr);
    auto* parent = belt->get<Static_Track_CS>();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->Type, Static_Track_CS::kParent);
    EXPECT_TRUE(parent->enabled());
    EXPECT_EQ(belt->get<Create_TrackBelt_CS>(), nullptr);
    int types[3] = {0, 0, 0};
    std::vector<std::string> anchors;
    int colliders[2] = {0, 0};
    for (GameObject* p : belt->children()) {
        if (p->name().rfind("TrackCollider", 0) == 0) {
            // The invisible track colliders that shells hit: triggers of damage type 9, each linked
            // to a piece of its own side.
            auto* damage = p->get<Damage_Control_CS>();
            ASSERT_NE(damage, nullptr);
            EXPECT_EQ(damage->Type, Damage_Control_CS::kTrackCollider);
            EXPECT_TRUE(p->get<BoxCollider>()->is_trigger);
            const int side = p->local_position().y > 0 ? 0 : 1;
            EXPECT_EQ(damage->Direction, side);
            ASSERT_TRUE(damage->Linked_Transform);
            EXPECT_EQ(damage->Linked_Transform->local_position().y > 0, side == 0);
            EXPECT_NE(damage->Linked_Transform->get<Static_Track_CS>(), nullptr);
            ++colliders[side];
            continue;
        }
        auto* t = p->get<Static_Track_CS>();
        ASSERT_NE(t, nullptr) << p->name();
        EXPECT_TRUE(t->enabled());
        if (t->Type >= 0 && t->Type <= 2) ++types[t->Type];
        if (t->Type == Static_Track_CS::kAnchor) anchors.push_back(t->Anchor_Parent_Name + "/" + t->Anchor_Name);
        EXPECT_EQ(p->get<RigidBody>(), nullptr);
        EXPECT_EQ(p->get<HingeJoint>(), nullptr);
        EXPECT_FALSE(p->get<BoxCollider>()->enabled());
    }
    // The pieces under each of the ten road wheels follow it.
    for (int side = 0; side < 2; ++side)
        for (int i = 1; i <= 5; ++i) {
            const std::string wheel =
                std::string("Create_RoadWheel/RoadWheel_") + (side == 0 ? "L_" : "R_") + std::to_string(i);
            EXPECT_NE(std::find(anchors.begin(), anchors.end(), wheel), anchors.end()) << wheel;
        }
    EXPECT_GT(types[2], 0);
    EXPECT_GT(types[0], types[1] + types[2]);
    EXPECT_EQ(parent->pieces_count(), (belt->child_count() - colliders[0] - colliders[1]) / 2);
    EXPECT_EQ(colliders[0], 4);
    EXPECT_EQ(colliders[1], 4);
    // A shell's ray (every layer but 2 and 10) from the left, at the height of the top run and between
    // two return rollers, finds a left track collider.
    for (int i = 0; i < 120; ++i) world.step(kFrame);
    auto hit =
        world.subsystem<Physics>().raycast(s.hull->transform_point(Vec3{-5, 0.2f, 0.65f}), s.hull->right(), 10, -1029);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name().rfind("TrackCollider_L", 0), 0u) << hit->object->name();
    EXPECT_LT(std::fabs(s.pitch()), 2.0f);
    EXPECT_LT(std::fabs(s.roll()), 1.0f);
}

// Loading the template built and converted it; building it again leaves it as it is, wheels grown by
// the belt and driven at that radius, so that it still runs at Max_Speed over the ground.
TEST(StaticTrack, BuildingAConvertedTankAgainLeavesItsWheels) {
    World world({.echo_log = false});
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    ASSERT_NE(t, nullptr);
    auto radii = [&] {
        std::vector<float> r;
        t->visit_subtree(true, [&](const GameObject& g) {
            if (const auto* d = g.get<Drive_Wheel_CS>())
                r.push_back(d->Radius), r.push_back(g.get<SphereCollider>()->radius);
            return true;
        });
        return r;
    };
    const std::vector<float> first = radii();
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first[0], 0.465f, 1e-3f) << "a road wheel of 0.4 m under a belt 6.5 cm thick";
    EXPECT_FLOAT_EQ(first[0], first[1]) << "the drive takes the collider's radius";
    ASSERT_TRUE(generate_running_gear(*t));
    EXPECT_EQ(radii(), first);
}

TEST(StaticTrack, StartBreakingMakesAFallingChainThatIsGoneLater) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_static.json");
    GameObject* belt = s.hull->find("Create_TrackBelt");
    ASSERT_NE(belt, nullptr);
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    const int count = belt->get<Static_Track_CS>()->pieces_count();
    std::vector<Ref<GameObject>> left, right;
    for (GameObject* p : belt->children())
        if (p->get<Static_Track_CS>()) (p->local_position().y > 0 ? left : right).push_back(p);
    ASSERT_EQ(int(left.size()), count);
    GameObject* k = belt->find("TrackBelt_L_7");
    world.send(*k, "Start_Breaking");
    int joints = 0;
    for (auto& p : left) {
        joints += p->get<HingeJoint>() ? 1 : 0;
        EXPECT_NE(p->get<RigidBody>(), nullptr);
        EXPECT_TRUE(p->get<BoxCollider>()->enabled());
        EXPECT_FALSE(p->get<Static_Track_CS>()->enabled());
    }
    EXPECT_EQ(joints, count - 1);
    // Piece 7 is the end of the chain: it joins nothing, and piece 8 starts it.
    EXPECT_EQ(k->get<HingeJoint>(), nullptr);
    EXPECT_EQ(belt->find("TrackBelt_L_6")->get<HingeJoint>()->connected_body.get(), k->get<RigidBody>());
    for (auto& p : right) EXPECT_TRUE(p->get<Static_Track_CS>()->enabled());
    // A second break does nothing: the piece is disabled.
    world.send(*k, "Start_Breaking");
    EXPECT_EQ(k->get_all<HingeJoint>().size(), 0u);
    auto mean_height = [&] {
        float y = 0;
        for (auto& p : left) y += p->position().y;
        return y / float(left.size());
    };
    const float y0 = mean_height();
    for (int i = 0; i < 70; ++i) world.step(kFrame);
    for (auto& p : left) EXPECT_EQ(p->parent(), nullptr);
    // The loose chain falls off the wheels onto the ground.
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    EXPECT_LT(mean_height(), y0 - 0.3f);
    for (int i = 0; i < 20 * 60; ++i) world.step(kFrame);
    for (auto& p : left) EXPECT_FALSE(p) << "a loose piece is still there 20 s after it came off";
    for (auto& p : right) EXPECT_TRUE(p);
}

// The static-track tank driving: the belt follows its reference sprocket, its anchor pieces follow
// their road wheels over a bump, and nothing moves while the hull is off screen.
struct DrivenStaticTank : ::testing::Test {
    World world{{.echo_log = false}};
    GearScene s;
    GameObject* belt = nullptr;
    Static_Track_CS* parent = nullptr;

    void SetUp() override {
        s = make_gear_scene(world, "vehicles/medium_tank_static.json", Vec3{0, 0, 0}, 0, [](World& w) {
            make_flat_ground(w);
            // A hump across the path of both belts, 12 cm high.
            GameObject& bump = w.create_object("Bump");
            bump.set_position(Vec3{0, -0.28f, 12});
            bump.add<BoxCollider>().size = Vec3{6, 0.8f, 1.5f};
        });
        ASSERT_NE(s.hull, nullptr);
        belt = s.hull->find("Create_TrackBelt");
        ASSERT_NE(belt, nullptr);
        parent = belt->get<Static_Track_CS>();
        ASSERT_NE(parent, nullptr);
        for (int i = 0; i < 60; ++i) world.step(kFrame);
        ASSERT_TRUE(s.settings->Visible_Flag);
    }
};

TEST_F(DrivenStaticTank, BeltMovesOnePiecePerAngRateOfTheReferenceWheel) {
    s.input->set_axis("Vertical", 1);
    // The phase is the reference wheel's turn counted in pieces, modulo one piece.
    double turned = 0;
    const float rate0 = parent->rate_l();
    for (int i = 0; i < 180; ++i) {
        world.step(kFrame);
        turned += parent->Delta_Ang_L;
    }
    const double pieces = turned / parent->left_ang_rate();
    EXPECT_GT(pieces, 20) << "the sprocket hardly turned";
    double expected = std::fmod(rate0 + pieces, 1.0);
    if (expected < 0) expected += 1;
    const double got = parent->rate_l();
    EXPECT_NEAR(std::fmod(got - expected + 1.5, 1.0) - 0.5, 0, 2e-3) << got << " vs " << expected;
    // Every slide piece is shown that far along from its own reference pose towards its rear neighbour's.
    int checked = 0;
    for (GameObject* p : belt->children()) {
        auto* t = p->get<Static_Track_CS>();
        if (!t || t->Type != Static_Track_CS::kSlide || !t->is_left()) continue;
        const Vec3 rear = t->Rear_Transform->get<Static_Track_CS>()->reference_position();
        const Vec3 shown = t->reference_position() + (rear - t->reference_position()) * parent->rate_l();
        EXPECT_TRUE(approximately(p->local_position(), shown, 1e-3f)) << p->name();
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST_F(DrivenStaticTank, AnchorPiecesRiseAndFallWithTheirRoadWheelsOverABump) {
    std::vector<std::pair<Static_Track_CS*, GameObject*>> anchors;
    for (GameObject* p : belt->children()) {
        auto* t = p->get<Static_Track_CS>();
        if (t && t->Type == Static_Track_CS::kAnchor) anchors.push_back({t, t->Anchor_Transform.get()});
    }
    ASSERT_GE(anchors.size(), 10u);
    std::vector<float> piece0, wheel0;
    for (auto& [t, w] : anchors) piece0.push_back(t->reference_position().x), wheel0.push_back(w->local_position().x);
    s.input->set_axis("Vertical", 0.5f);
    float largest = 0;
    for (int i = 0; i < 6 * 60; ++i) {
        world.step(kFrame);
        for (size_t k = 0; k < anchors.size(); ++k) {
            const float lift = anchors[k].second->local_position().x - wheel0[k];
            largest = std::fmax(largest, std::fabs(lift));
            ASSERT_NEAR(anchors[k].first->reference_position().x - piece0[k], lift, 1e-4f) << k;
        }
    }
    EXPECT_GT(largest, 0.05f) << "no road wheel went over the bump";
    EXPECT_GT(s.hull->position().z, 14.0f);
}

TEST_F(DrivenStaticTank, FreezesWhileTheHullIsOffScreen) {
    // The camera turns to the sky: the hull is no longer seen, and the belt stops in its last pose.
    s.camera->set_rotation(euler(-90, 0, 0));
    world.step(kFrame);
    ASSERT_FALSE(s.settings->Visible_Flag);
    std::vector<Vec3> shown;
    for (GameObject* p : belt->children()) shown.push_back(p->local_position());
    const float rate = parent->rate_l();
    GameObject* sprocket = s.hull->find("Create_SprocketWheel/SprocketWheel_L");
    const Vec3 spin0 = sprocket->local_euler_angles();
    s.input->set_axis("Vertical", 1);
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    EXPECT_NE(sprocket->local_euler_angles(), spin0) << "the physical wheels keep turning";
    EXPECT_EQ(parent->rate_l(), rate);
    for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(belt->child(int(k))->local_position(), shown[k]);
    // Back on screen, it runs again.
    s.camera->set_rotation(euler(90, 0, 0));
    for (int i = 0; i < 10; ++i) world.step(kFrame);
    EXPECT_TRUE(s.settings->Visible_Flag);
    EXPECT_NE(parent->rate_l(), rate);
}

TEST(StaticWheels, TurnAtTheRadiusRatioOfTheStaticTrack) {
    HandBelt b;
    World& w = b.world;
    w.begin_edit();
    GameObject& idler = w.create_object("IdlerWheel_L", b.wheel_l->parent());
    idler.set_local_position(Vec3{0, 1, -2});
    idler.add<MeshFilter>().mesh = make_cylinder(0.175f, 0.2f, Axis::Y);
    auto& sw = idler.add<Static_Wheel_CS>();
    w.end_edit();
    // The parent introduces itself when first enabled; a wheel made later asks for it the same way.
    w.send(idler, "Get_MainScript", Payload(b.settings));
    w.send(idler, "Get_Static_Track", Payload(b.track));
    EXPECT_NEAR(sw.rate(), 0.35f / 0.175f, 1e-5f);
    w.step(kFrame);
    const float before = idler.local_euler_angles().y;
    Vec3 e = b.wheel_l->local_euler_angles();
    e.y += 10;
    b.wheel_l->set_local_euler_angles(e);
    w.step(kFrame);
    w.step(kFrame);
    EXPECT_NEAR(running_gear::wrap_delta(idler.local_euler_angles().y - before), 20.0f, 0.05f);
}

}  // namespace tg::testing
