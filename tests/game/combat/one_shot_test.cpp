// One shot, end to end, on the reference tanks as built from content: the gun's shell generator makes
// the shell, the shell flies and strikes, the damage model judges the hit and the vehicle reacts.
#include <gtest/gtest.h>

#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/combat_scene.h"
#include "game/combat/gun_messages.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/turret/Cannon_Fire_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"

namespace tg {
namespace {

struct Range {
    World world{{.seed = 1, .echo_log = false}};
    GameObject* shooter = nullptr;
    GameObject* target = nullptr;
};

// Two static-track tanks: the shooter at the origin facing +Z, the target side-on 40 m ahead.
void build(Range& r) {
    testing::TestInput::install(r.world);
    r.world.begin_edit();
    r.world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = 0.01f;
    testing::ground_and_marker(r.world);
    GameObject* t = load_template(r.world, "vehicles/medium_tank_static.json");
    ASSERT_NE(t, nullptr);
    generate_running_gear(*t);
    r.shooter = &r.world.instantiate(*t, Vec3{0, 0, 0}, Quat::identity());
    r.target = &r.world.instantiate(*t, Vec3{0, 0, 40}, euler(0, 90, 0));
    r.shooter->get<Tank_ID_Control_CS>()->Input_Type = 0;
    auto* tid = r.target->get<Tank_ID_Control_CS>();
    tid->Tank_ID = 2;
    tid->Relationship = 1;
    tid->Input_Type = 0;
    r.world.end_edit();
    r.world.run_frames(60, 0.02f);
}

Damage_Control_CS* part(GameObject& top, int type) {
    for (auto* d : top.get_all_in_children<Damage_Control_CS>())
        if (d->Type == type) return d;
    return nullptr;
}

TEST(OneShotTest, AnArmourPiercingShotBlowsTheTargetsTurretOffAndEndsIt) {
    Range r;
    build(r);
    Damage_Control_CS* turret = part(*r.target, Damage_Control_CS::kTurret);
    ASSERT_NE(turret, nullptr);
    GameObject* base = turret->object().parent();
    auto* gun = r.shooter->get_in_children<Bullet_Generator_CS>();
    ASSERT_NE(gun, nullptr);
    GameObject* generator = &gun->object();
    const int shells_before = testing::count_named(r.world, "Bullet_AP");
    r.world.broadcast(*generator, msg::Fire_Linkage, 1);
    EXPECT_EQ(testing::count_named(r.world, "Bullet_AP"), shells_before + 1);
    r.world.run_frames(30, 0.02f);
    EXPECT_EQ(testing::count_named(r.world, "Bullet_AP"), 0);  // it penetrated and is gone
    EXPECT_EQ(r.target->tag(), "Finish");
    EXPECT_NE(base->get<RigidBody>(), nullptr);  // the turret came off
    EXPECT_EQ(r.shooter->tag(), "Player");
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(r.world, &line)) << line;
}

TEST(OneShotTest, TroubleHoldsTheRealTraverseAndFiringOnceEach) {
    Range r;
    build(r);
    Damage_Control_CS* turret = part(*r.target, Damage_Control_CS::kTurret);
    Damage_Control_CS* cannon = part(*r.target, Damage_Control_CS::kCannon);
    ASSERT_TRUE(turret && cannon);
    auto* traverse = r.target->get_in_children<Turret_Horizontal_CS>();
    auto* fire = r.target->get_in_children<Cannon_Fire_CS>();
    ASSERT_TRUE(traverse && fire);
    EXPECT_FALSE(turret->Breaker(turret->Sub_Durability));
    EXPECT_TRUE(traverse->is_trouble());
    EXPECT_FALSE(fire->is_trouble());
    EXPECT_FALSE(cannon->Breaker(cannon->Sub_Durability));
    EXPECT_TRUE(fire->is_trouble());
    r.world.run_frames(int(turret->Trouble_Time / 0.02f) + 10, 0.02f);
    EXPECT_FALSE(traverse->is_trouble());
    EXPECT_FALSE(fire->is_trouble());
    EXPECT_EQ(r.target->tag(), "Untagged");
    // A penetrated cannon takes the whole turret with it.
    EXPECT_TRUE(cannon->Breaker(cannon->Durability));
    EXPECT_EQ(r.target->tag(), "Finish");
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(r.world, &line)) << line;
}

}  // namespace
}  // namespace tg
