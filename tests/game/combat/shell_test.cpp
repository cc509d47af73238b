// Shell flight and impact on a real physics world: the look-ahead ray, the single impact, the
// armour-piercing energy by angle, high-explosive falloff and cover, and the shell's lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/combat/combat_scene.h"
#include "platform/math/print.h"
#include "platform/render/primitives.h"

namespace tg {
namespace {

using testing::make_plate;
using testing::make_shell;
using testing::ShellOptions;

// Fires shells into a small physics world and judges them by the energies they log, by where they
// end up and by when they are removed. Tests set up targets, make shells from options, run the
// world for a time and then read the results. ExplosionTest adds free cubes and a ground for the
// high-explosive cases. Frames and physics steps are both 0.02 s long, so a fast shell covers many
// times a plate's thickness in one step.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { world.time().set_fixed_delta(0.02f); }
    void run(float seconds) { world.run_frames(int(seconds / 0.02f + 0.5f), 0.02f); }
    // The energies logged by the shells ("AP Damage <E> on <name>"), in order.
    std::vector<float> logged(const std::string& kind, const std::string& on) {
        std::vector<float> out;
        const std::string head = kind + " Damage ";
        for (const LogLine& l : world.log().lines()) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            if (l.text.rfind(head, 0) != 0) continue;
            const size_t at = l.text.find(" on ");
            // The whole rest of the line has to equal the name, so a longer name with the same
            // beginning isn't counted.
            if (at == std::string::npos || l.text.substr(at + 4) != on) continue;
            // In "AP Damage 156250 on Square_Plate" the head is 10 characters long and " on "
            // begins at 16, which leaves the six digits between them.
            out.push_back(std::stof(l.text.substr(head.size(), at - head.size())));
        }
        return out;
    }
    // Without drag and gravity a shell strikes at its muzzle speed, so the expected energy can be
    // worked out exactly.
    static ShellOptions straight() {
        ShellOptions s;
        s.drag = 0;
        s.gravity = false;
        return s;
    }

    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(ShellTest, ArmourPiercingEnergyScalesWithTheAngleOfTheHit) {
    // This is the kinetic energy of a mass of 5 at speed 250, which comes to 156250.
    const float full = 0.5f * 5 * 250 * 250;
    struct Case {
        float normal_yaw;  // the surface normal's turn away from facing the shell, degrees
        float factor;
    };
    // Up to 90 degrees the factor is sqrt(1 - angle / 90), so 30 degrees gives about 0.816 and a
    // grazing 90 gives 0. A normal turned 120 degrees faces away and counts like one at 60.
    for (const Case c : {Case{0, 1}, Case{30, std::sqrt(60.0f / 90)}, Case{60, std::sqrt(30.0f / 90)}, Case{90, 0},
                         Case{120, std::sqrt(30.0f / 90)}}) {
        const Vec3 velocity{0, 0, 250};
        const Vec3 normal = euler(0, c.normal_yaw, 0) * Vec3{0, 0, -1};
        EXPECT_NEAR(Bullet_Control_CS::AP_Energy(velocity, normal, 5, 1), full * c.factor, 1) << c.normal_yaw;
    }
    // A zero normal has no angle to measure and is treated as a square hit with full energy.
    EXPECT_FLOAT_EQ(Bullet_Control_CS::AP_Energy(Vec3{0, 0, 250}, Vec3{}, 5, 1), full);  // no normal: theta 0
    EXPECT_FLOAT_EQ(Bullet_Control_CS::AP_Energy(Vec3{0, 0, 250}, Vec3{0, 0, -1}, 5, 2), 2 * full);
}

TEST_F(ShellTest, SquareAndAngledHitsOnAPartDealTheirEnergyOnce) {
    auto& square = make_plate(world, "Square_Plate", Vec3{0, 1, 10}, 0.05f);
    // Two shells strike this plate, so its part has to survive the first hit to log the second.
    square.add<Damage_Control_CS>().Type = 7;
    auto& angled = make_plate(world, "Angled_Plate", Vec3{20, 1, 10}, 0.05f, 30);
    angled.add<Damage_Control_CS>().Type = 7;
    ShellOptions s = straight();
    make_shell(world, Vec3{0, 1, 0}, Vec3{0, 0, 1}, s);
    make_shell(world, Vec3{20, 1, 0}, Vec3{0, 0, 1}, s);
    // Changing the options now affects only the third shell, which strikes the square plate one
    // unit to the side.
    s.attack_multiplier = 1.5f;
    make_shell(world, Vec3{1, 1, 0}, Vec3{0, 0, 1}, s);
    run(1);
    const auto sq = logged("AP", "Square_Plate");
    ASSERT_EQ(sq.size(), 2u);
    // Both shells fly the same distance, and the one made first is expected to log first.
    EXPECT_NEAR(sq[0], 156250, 2);
    EXPECT_NEAR(sq[1], 1.5f * 156250, 2);
    const auto an = logged("AP", "Angled_Plate");
    ASSERT_EQ(an.size(), 1u);
    // The factor of about 0.816 leaves roughly 127578 of the 156250.
    EXPECT_NEAR(an[0], std::sqrt(60.0f / 90) * 156250, 50);
    EXPECT_EQ(testing::count_named(world, "Bullet_AP"), 0);  // each removed right after its hit
}

TEST_F(ShellTest, AnArmourPiercingShellOnTerrainLeavesAnImpactAndStaysUntilItsLifetimeEnds) {
    GameObject& g = world.create_object("Ground");
    // The box is 1 high, so centring it at -0.5 puts the surface at y = 0.
    g.set_position(Vec3{0, -0.5f, 0});
    g.add<BoxCollider>().size = Vec3{200, 1, 200};
    GameObject& impact = testing::make_marker_template(world, "Impact");
    ShellOptions s;
    s.delete_time = 3;
    auto& shell = make_shell(world, Vec3{0, 5, 0}, Vec3{0, -1, 1}, s);
    shell.Impact_Object = &impact;
    Ref<GameObject> o = &shell.object();
    run(1);
    EXPECT_FALSE(shell.is_living());
    EXPECT_EQ(testing::count_named(world, "Impact"), 1);
    // The ground carries no damage part, so the hit leaves an impact marker but logs no energy.
    EXPECT_TRUE(logged("AP", "Ground").empty());
    EXPECT_TRUE(o);
    EXPECT_NEAR(o->position().y, 0, 0.3f);  // it stopped on the ground, not under it
    // The two checks fall at 2.9 s and 3.1 s, around the delete_time of 3.
    run(1.9f);
    EXPECT_TRUE(o);
    run(0.2f);
    EXPECT_FALSE(o);
}

TEST_F(ShellTest, FastShellsStopOnTriangleMeshTerrain) {
    // Rolling ground as a triangle mesh, as the scenes' terrain is.
    GameObject& g = world.create_object("Terrain");
    // The mesh extends from its corner, so moving it by half its width centres it under the
    // shells.
    g.set_position(Vec3{-100, 0, -100});
    auto& mesh = g.add<MeshCollider>();
    mesh.mesh = make_heightfield([](float x, float z) { return 0.5f * std::sin(x * 0.2f) * std::cos(z * 0.15f); },
                                 Vec3{200, 1, 200}, 100, 100);
    GameObject& impact = testing::make_marker_template(world, "Impact");
    std::vector<Ref<GameObject>> shells;
    int i = 0;
    // At 2000 a shell covers 40 units per step, far more than its starting height of 6, so it
    // could be above the surface in one step and below it in the next.
    for (float speed : {250.0f, 1000.0f, 2000.0f})
        for (float dive : {0.2f, 1.0f}) {
            ShellOptions s;
            s.speed = speed;
            // Starting points 15 apart, from x = -40 to 35, keep the six shells out of each
            // other's way.
            auto& b = make_shell(world, Vec3{-40.0f + 15 * float(i++), 6, -40}, Vec3{0, -dive, 1}, s);
            b.Impact_Object = &impact;
            shells.emplace_back(&b.object());
        }
    run(1);
    EXPECT_EQ(testing::count_named(world, "Impact"), int(shells.size()));
    for (auto& o : shells) {
        ASSERT_TRUE(o);
        // The height function never goes below -0.5, so a shell under -1 has fallen through.
        EXPECT_GT(o->position().y, -1.0f);  // on the ground, not through it
        EXPECT_FALSE(o->get<Bullet_Control_CS>()->is_living());
    }
}

TEST_F(ShellTest, AShellThatHitsNothingIsRemovedAfterItsLifetime) {
    ShellOptions s;
    s.delete_time = 2;
    Ref<GameObject> o = &make_shell(world, Vec3{0, 1, 0}, Vec3{0, 1, 0}, s).object();
    run(1.9f);
    ASSERT_TRUE(o);
    EXPECT_GT(o->position().y, 100);
    // Fired straight up, the shell has to keep pointing up.
    EXPECT_GT(dot(o->forward(), Vec3{0, 1, 0}), 0.99f);  // nose along the path
    run(0.2f);
    EXPECT_FALSE(o);
}

TEST_F(ShellTest, TheNoseFollowsTheFallingPath) {
    ShellOptions s;
    auto& shell = make_shell(world, Vec3{0, 100, 0}, Vec3{0, 0, 1}, s);
    // The slower shell bends visibly: after 2 s gravity adds about 19.6 downward to its 50
    // forward, a forward.y near -0.37 before drag. At 250 it would be only about -0.08.
    s.speed = 50;
    auto& slow = make_shell(world, Vec3{10, 100, 0}, Vec3{0, 0, 1}, s);
    run(2);
    for (Bullet_Control_CS* b : {&shell, &slow}) {
        const Vec3 v = b->object().get<RigidBody>()->velocity();
        EXPECT_GT(dot(b->object().forward(), normalized(v)), 0.999f);
    }
    EXPECT_LT(slow.object().forward().y, -0.3f);
}

// Adds targets for blasts to the shell fixture, keeping its time step and log reader.
class ExplosionTest : public ShellTest {
protected:
    // A free 1 m cube with a part whose durability tells how much of the blast reached it.
    GameObject& cube(const std::string& name, Vec3 at, float durability) {
        GameObject& o = world.create_object(name);
        o.set_position(at);
        auto& body = o.add<RigidBody>();
        body.mass = 10;
        // Without gravity a cube stays at rest until something pushes it, so any velocity comes
        // from the blast or the shell.
        body.use_gravity = false;
        o.add<BoxCollider>();
        auto& d = o.add<Damage_Control_CS>();
        d.Type = Damage_Control_CS::kMainBody;
        d.Durability = durability;
        d.Sub_Durability = durability;
        return o;
    }
    void ground() {
        GameObject& g = world.create_object("Ground");
        g.set_position(Vec3{0, -0.5f, 0});
        g.add<BoxCollider>().size = Vec3{200, 1, 200};
    }
};

TEST_F(ExplosionTest, HighExplosiveOnTerrainPushesAndDamagesByFalloffUnlessShielded) {
    ground();
    // Cube faces 10 m from the blast: k = ((20 - 10) / 20)^2 = 0.25 of 60000 = 15000.
    GameObject& weak = cube("Weak", Vec3{10.5f, 0.5f, 0}, 14000);
    GameObject& strong = cube("Strong", Vec3{-10.5f, 0.5f, 0}, 16000);
    // The near face is 24.5 away, outside the radius of 20, and a durability of 1 would reveal
    // even slight damage.
    GameObject& far = cube("Far", Vec3{0, 0.5f, 25}, 1);
    // This cube is as far from the blast as the weak one, so only the wall at z = -5 can spare it.
    GameObject& hidden = cube("Hidden", Vec3{0, 0.5f, -10.5f}, 1);
    GameObject& wall = world.create_object("Wall");
    wall.set_position(Vec3{0, 1, -5});
    wall.add<BoxCollider>().size = Vec3{4, 2, 0.5f};
    ShellOptions s;
    s.type = Bullet_Control_CS::kHE;
    GameObject& blast = testing::make_marker_template(world, "Blast");
    auto& shell = make_shell(world, Vec3{0, 3, 0}, Vec3{0, -1, 0}, s);
    shell.Explosion_Object = &blast;
    Ref<GameObject> o = &shell.object();
    run(0.5f);
    EXPECT_EQ(testing::count_named(world, "Blast"), 1);
    // A broken part may already have been removed from its object, so a missing component counts
    // as broken too.
    EXPECT_FALSE(weak.get<Damage_Control_CS>() && weak.get<Damage_Control_CS>()->is_living());
    ASSERT_NE(strong.get<Damage_Control_CS>(), nullptr);
    EXPECT_TRUE(strong.get<Damage_Control_CS>()->is_living());
    // The cubes stand on opposite sides of the blast, so being pushed outward means opposite signs
    // of x.
    EXPECT_GT(weak.get<RigidBody>()->velocity().x, 0.01f);
    EXPECT_LT(strong.get<RigidBody>()->velocity().x, -0.01f);
    // Out of reach, and behind the wall: neither pushed nor damaged.
    EXPECT_TRUE(far.get<Damage_Control_CS>()->is_living());
    EXPECT_TRUE(hidden.get<Damage_Control_CS>()->is_living());
    EXPECT_EQ(length(hidden.get<RigidBody>()->velocity()), 0);
    EXPECT_EQ(length(far.get<RigidBody>()->velocity()), 0);
    EXPECT_FALSE(o);  // gone 0.2 s after the blast
}

TEST_F(ExplosionTest, ADirectHitTakesTheMultipliedForceAndTheBlastOnceMore) {
    // The huge durability keeps the part whole through the hit, so the log and the push can both
    // be checked.
    GameObject& target = cube("Target", Vec3{0, 0.5f, 10}, 1e9f);
    ShellOptions s = straight();
    s.type = Bullet_Control_CS::kHE;
    s.attack_multiplier = 2;
    make_shell(world, Vec3{0, 0.5f, 0}, Vec3{0, 0, 1}, s);
    // The same shell landing on bare ground explodes unmultiplied.
    ground();
    ShellOptions g;
    g.type = Bullet_Control_CS::kHE;
    g.attack_multiplier = 2;
    // This shell lands some 64 units from the target, beyond the blast radius, so it can't disturb
    // the direct hit's results.
    make_shell(world, Vec3{50, 3, 50}, Vec3{0, -1, 0}, g);
    run(0.5f);
    const auto direct = logged("HE", "Target");
    ASSERT_EQ(direct.size(), 1u);
    // The base force of 60000 times the multiplier of 2 gives 120000, logged once.
    EXPECT_FLOAT_EQ(direct[0], 120000);
    EXPECT_TRUE(logged("HE", "Ground").empty());
    EXPECT_GT(target.get<RigidBody>()->velocity().z, 0.01f);
}

}  // namespace
}  // namespace tg
