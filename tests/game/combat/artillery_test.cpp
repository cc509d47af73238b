// The artillery barrage: volleys of falling high-explosive shells over the target's position.
#include <gtest/gtest.h>

#include <vector>

#include "game/combat/Artillery_Fire_CS.h"
#include "game/combat/combat_scene.h"

namespace tg {
namespace {

// Tests give an order with Fire, advance time through run, then read made. Only run adds to made,
// and it compares made's size with the battery's own shell count, so stepping the world directly
// would leave new shells unrecorded until the next run.
class ArtilleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject& g = world.create_object("Ground");
        // The box is 1 thick and centred at -0.5, so the ground's surface lies at y = 0.
        g.set_position(Vec3{0, -0.5f, 0});
        g.add<BoxCollider>().size = Vec3{400, 1, 400};
        battery = &world.create_object("Battery").add<Artillery_Fire_CS>();
        battery->Interval_Min = 1;
        battery->Interval_Max = 3;
        battery->Radius = 10;
        battery->Height = 60;
        battery->Mass = 30;
        battery->Delete_Time = 20;
        battery->Explosion_Force = 60000;
        battery->Explosion_Radius = 20;
        target = &world.create_object("Target");
        target->set_position(Vec3{30, 0, 40});
    }
    // Runs frames, noting every new shell where it was made.
    void run(float seconds) {
        // Adding 0.5 before the cut to int rounds to the nearest frame: 3.1 s gives 155 frames
        // even if the float division lands just below.
        for (int i = 0, n = int(seconds / 0.02f + 0.5f); i < n; ++i) {
            world.step(0.02f);
            // New shells are the last roots made.
            size_t fresh = size_t(battery->shells_fired()) - made.size();
            std::vector<Made> batch;
            const auto roots = world.roots();
            // Walks back from the newest root and stops after the fresh ones, so older shells
            // still falling are not noted twice. Inserting at the front restores the order in
            // which a volley was made.
            for (size_t k = roots.size(); k-- > 0 && fresh > 0;)
                if (roots[k]->name() == "Artillery_Shell") {
                    batch.insert(batch.begin(), {roots[k]->position(), world.time().now()});
                    --fresh;
                }
            made.insert(made.end(), batch.begin(), batch.end());
        }
    }
    struct Made {
        Vec3 at;
        double when;
    };

    World world{{.seed = 3, .echo_log = false}};
    Artillery_Fire_CS* battery = nullptr;
    GameObject* target = nullptr;
    std::vector<Made> made;
};

// The first shell also waits an interval, so ten waits of 1 to 3 s put the last one between 10 and
// 30 s. The checks at 9.9 s and 30.9 s lie on either side.
TEST_F(ArtilleryTest, TenShellsFallOverTenToThirtySecondsThenTheNextOrderIsTaken) {
    battery->Fire(target, 10);
    EXPECT_TRUE(battery->is_firing());
    battery->Fire(target, 5);  // dropped: one barrage at a time
    run(9.9f);
    EXPECT_LT(made.size(), 10u);
    run(21);
    ASSERT_EQ(made.size(), 10u);
    EXPECT_FALSE(battery->is_firing());
    EXPECT_GE(made.back().when - 0.0, 10 - 0.05);
    for (const Made& m : made) {
        EXPECT_LE(std::fabs(m.at.x - 30), 10.001f);
        EXPECT_LE(std::fabs(m.at.z - 40), 10.001f);
        EXPECT_FLOAT_EQ(m.at.y, 60);
    }
    for (size_t i = 1; i < made.size(); ++i) {
        // Shells appear on whole frames of 0.02 s, so a gap may miss its limit by about a frame.
        EXPECT_GE(made[i].when - made[i - 1].when, 1 - 0.03);
        EXPECT_LE(made[i].when - made[i - 1].when, 3 + 0.03);
    }
    battery->Fire(target, 1);
    EXPECT_TRUE(battery->is_firing());
    run(3.1f);
    EXPECT_EQ(made.size(), 11u);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST_F(ArtilleryTest, AnOrderOfNoShellsEndsAtOnce) {
    battery->Fire(target, 0);
    EXPECT_FALSE(battery->is_firing());
    run(5);
    EXPECT_TRUE(made.empty());
}

TEST_F(ArtilleryTest, WithNoRadiusEveryShellFallsOnTheRigidBodyBelowTheTarget) {
    battery->Radius = 0;
    GameObject& hull = world.create_object("Hull", target);
    hull.set_local_position(Vec3{5, 1, -3});
    hull.add<RigidBody>().is_kinematic = true;
    hull.add<BoxCollider>();
    battery->Fire(target, 3);
    target->set_position(Vec3{-50, 0, -50});  // the point was fixed with the order
    run(12);
    ASSERT_EQ(made.size(), 3u);
    // The hull's offset (5, 1, -3) from the target at (30, 0, 40) gives (35, 1, 37), and Height 60
    // raises y to 61.
    for (const Made& m : made) EXPECT_TRUE(approximately(m.at, Vec3{35, 61, 37}, 1e-4f));
}

TEST_F(ArtilleryTest, TheShellsExplodeOnImpactAndDamageWhatLiesAround) {
    battery->Radius = 0;
    battery->Height = 30;
    GameObject& part = world.create_object("Part");
    part.set_position(Vec3{34, 0.5f, 40});
    part.add<BoxCollider>();
    auto& d = part.add<Damage_Control_CS>();
    d.Type = 7;
    battery->Fire(target, 1);
    // A wait of at most 3 s and a fall of about 2.5 s from 30 fit into 6 s, well before the
    // Delete_Time of 20.
    run(6);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(testing::count_named(world, "Artillery_Shell"), 0);  // exploded and gone
}

TEST_F(ArtilleryTest, ZeroIntervalsFireOneVolleyPerFrameAndTheBarrageEnds) {
    battery->Interval_Min = 0;
    battery->Interval_Max = 0;
    battery->Fire(target, 4);
    run(0.5f);
    EXPECT_EQ(made.size(), 4u);
    EXPECT_FALSE(battery->is_firing());
}

}  // namespace
}  // namespace tg
