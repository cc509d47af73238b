// Whole reference tanks after a break: a tank that lost one of two turrets still drives, a destroyed
// tank is a wreck tagged "Finish" until its player rebuilds it, and a shell fired from a moving
// vehicle stops on a moving target's hull.
#include <gtest/gtest.h>

#include "game/combat/combat_scene.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"

namespace tg {
namespace {

using testing::GearScene;

Damage_Control_CS* hull_part(GameObject& hull) {
    for (auto* d : hull.get_all<Damage_Control_CS>())
        if (d->Type == Damage_Control_CS::kMainBody) return d;
    return nullptr;
}

TEST(VehicleAfterBreakTest, ATankThatLostOneOfTwoTurretsStillDrives) {
    World world{{.seed = 1, .echo_log = false}};
    GearScene s = testing::make_gear_scene(world, "vehicles/medium_tank_static.json", {}, 0, testing::ground_and_marker,
                                           0, 0.02f);
    ASSERT_NE(s.top, nullptr);
    Damage_Control_CS* main = hull_part(*s.hull);
    ASSERT_NE(main, nullptr);
    main->Turret_Number = 2;
    // A turret on the hull: holder, base, turret part.
    GameObject& holder = world.create_object("Turret_Holder", s.hull);
    holder.set_local_position(Vec3{0, 1.3f, 0.3f});
    GameObject& base = world.create_object("Turret_Base", &holder);
    GameObject& turret = world.create_object("Turret", &base);
    turret.add<BoxCollider>().size = Vec3{1.8f, 0.7f, 2.2f};
    auto& part = turret.add<Damage_Control_CS>();
    part.Type = Damage_Control_CS::kTurret;
    world.run_frames(50, 0.02f);
    EXPECT_TRUE(part.Breaker(130000));
    world.run_frames(10, 0.02f);
    EXPECT_EQ(base.parent(), s.top);
    EXPECT_TRUE(main->is_living());
    EXPECT_EQ(s.top->tag(), "Player");
    s.input->set_axis("Vertical", 1);
    world.run_frames(200, 0.02f);
    EXPECT_GT(s.forward_speed(), 5);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST(VehicleAfterBreakTest, ADestroyedPlayerTankIsAWreckUntilReturnRebuildsIt) {
    World world{{.seed = 1, .echo_log = false}};
    GearScene s =
        testing::make_gear_scene(world, "vehicles/medium_tank_static.json", {}, 0, testing::ground_and_marker);
    ASSERT_NE(s.top, nullptr);
    auto* id = s.top->get<Tank_ID_Control_CS>();
    id->ReSpawn_Flag = true;
    id->ReSpawn_Times = 1;
    world.run_frames(50, 0.02f);
    Ref<GameObject> old_hull = s.hull;
    EXPECT_TRUE(hull_part(*s.hull)->Breaker(1e6f));
    EXPECT_EQ(s.top->tag(), "Finish");
    EXPECT_EQ(s.hull->get<Drive_Control_CS>() && s.hull->get<Drive_Control_CS>()->enabled(), false);
    world.run_frames(100, 0.02f);
    EXPECT_TRUE(old_hull);  // a player's wreck stays
    EXPECT_EQ(s.top->tag(), "Finish");
    testing::press(world, *s.input, Key::Return);
    EXPECT_FALSE(old_hull);
    EXPECT_EQ(s.top->tag(), "Player");
    GameObject* hull = s.top->find("MainBody");
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(hull_part(*hull), nullptr);
    EXPECT_TRUE(hull_part(*hull)->is_living());
    world.run_frames(50, 0.02f);
    s.input->set_axis("Vertical", 1);
    world.run_frames(200, 0.02f);
    EXPECT_GT(dot(hull->get<RigidBody>()->velocity(), hull->forward()), 5);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST(VehicleAfterBreakTest, AShellFiredFromAMovingVehicleStopsOnAMovingTarget) {
    for (float speed : {250.0f, 1000.0f, 2000.0f}) {
        SCOPED_TRACE(speed);
        World world{{.seed = 1, .echo_log = false}};
        GearScene s = testing::make_gear_scene(world, "vehicles/medium_tank_static.json", {0, 0, 0}, 90,
                                               testing::ground_and_marker, 0, 0.01f);
        ASSERT_NE(s.top, nullptr);
        hull_part(*s.hull)->Durability = kInfinity;  // it takes the hit and stays
        world.run_frames(50, 0.02f);
        s.input->set_axis("Vertical", 1);  // the target drives across the line of fire
        world.run_frames(150, 0.02f);
        ASSERT_GT(s.forward_speed(), 5);
        // The firing vehicle runs alongside at 10 m/s, 60 m off; its shell leaves with the muzzle speed
        // alone, aimed at where the target will be.
        // The upper hull, which overhangs the tracks (a low shot breaks the near track instead).
        const Vec3 target = s.hull->position() + Vec3{0, 0.65f, 0};
        const float flight = 60 / speed;
        const Vec3 aim = target + s.body->velocity() * flight;
        const Vec3 muzzle = target + Vec3{-10 * flight, 0.5f, -60};
        testing::ShellOptions o;
        o.speed = speed;
        auto& shell = testing::make_shell(world, muzzle, aim - muzzle, o);
        Ref<GameObject> so = &shell.object();
        for (int i = 0; i < 100 && so; ++i) world.step(0.01f);
        int hits = 0;
        for (const LogLine& l : world.log().lines())
            hits += l.text.rfind("AP Damage ", 0) == 0 && l.text.ends_with(" on MainBody");
        EXPECT_EQ(hits, 1);
        EXPECT_FALSE(so);  // judged on the hull and removed there
    }
}

}  // namespace
}  // namespace tg
