// Target detection on the real physics: sight rays, taking and dropping a target, the lock-on
// messages, losing a target over time, the state label and the scene controller's assignment.
#include "game/ai/ai_scene.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"

namespace tg::testing {

// Records the lock-on messages that reach the hull.
class Lock_Recorder : public Component {
public:
    std::vector<std::string> heard;
    Ref<GameObject> lockedOn;
    void AI_Set_Lock_On(Ref<GameObject> target) {
        heard.push_back("AI_Set_Lock_On");
        lockedOn = target;
    }
    void AI_Reset_Lock_On() { heard.push_back("AI_Reset_Lock_On"); }
};

TG_COMPONENT(Lock_Recorder, "Test_Lock_Recorder") {
    t.template handler<&Lock_Recorder::AI_Set_Lock_On>("AI_Set_Lock_On");
    t.template handler<&Lock_Recorder::AI_Reset_Lock_On>("AI_Reset_Lock_On");
}

namespace {

class AiTargetTest : public AiSceneTest {
protected:
    // A hostile hunter at the origin facing +Z and a friendly vehicle ahead of it.
    void two(Vec3 enemyAt = {0, 0, 50}) {
        begin();
        hunter = light(LightVehicleOptions{}.named("Hunter").with_ai().hostile());
        enemy = light(LightVehicleOptions{}.named("Enemy").with_id(2).at(enemyAt));
        recorder = &hunter.hull->add<Lock_Recorder>();
    }
    const TankPropPtr& prop(const LightVehicle& v) const { return v.id->Stored_TankProp; }

    LightVehicle hunter, enemy;
    Lock_Recorder* recorder = nullptr;
};

TEST_F(AiTargetTest, ATargetExactlyAtTheSightRangeIsNotSeenAndNoRayIsCast) {
    two();
    end();
    frame(2);
    const Vec3 aim = enemy.hull->position() + enemy.hull->up() * 1.5f;
    hunter.ai->Visibility_Radius = distance(hunter.ai->Eye_Transform->position(), aim);
    hunter.ai->Set_Target(prop(enemy));
    const int rays = hunter.ai->counters().sight_rays;
    frame();
    EXPECT_EQ(hunter.ai->counters().searches, 1);
    EXPECT_EQ(hunter.ai->counters().sight_rays, rays);
    EXPECT_FLOAT_EQ(hunter.ai->Target_Distance, hunter.ai->Visibility_Radius);
    EXPECT_FALSE(hunter.ai->Detect_Flag);
    EXPECT_EQ(hunter.ai->Action_Type, 0);
    EXPECT_EQ(hunter.ai->target(), enemy.hull);  // unseen in patrol, it stays assigned
    // A little further reach and the next search sees it.
    hunter.ai->Visibility_Radius += 0.01f;
    run(1.05f);
    EXPECT_TRUE(hunter.ai->Detect_Flag);
    EXPECT_EQ(hunter.ai->Action_Type, 1);
}

struct WallCase {
    const char* name;
    int layer;
    bool seen;
};

TEST_F(AiTargetTest, AWallHidesTheTargetButSensorAndBeltLayersDoNot) {
    const WallCase cases[] = {{"solid wall", 0, false}, {"trigger layer 2", 2, true}, {"belt layer 10", 10, true}};
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        World w{{.seed = 1, .echo_log = false}};
        TestInput::install(w);
        w.begin_edit();
        make_controller(w);
        make_flat_ground(w);
        LightVehicle h = build_light_vehicle(w, LightVehicleOptions{}.named("Hunter").with_ai().hostile());
        LightVehicle e = build_light_vehicle(w, LightVehicleOptions{}.named("Enemy").with_id(2).at({0, 0, 50}));
        make_block(w, "Wall", {0, 0, 25}, {10, 6, 1}, c.layer);
        w.end_edit();
        w.run_frames(2, kFrame);
        EXPECT_EQ(h.ai->RayCast_Check(e.id->Stored_TankProp), c.seen);
        h.ai->Set_Target(e.id->Stored_TankProp);
        w.run_frames(2, kFrame);
        EXPECT_EQ(h.ai->Detect_Flag, c.seen);
    }
}

TEST_F(AiTargetTest, SettingTheSameTargetChangesNothingAndANewOneLocksOnOnlyOnceSeen) {
    two();
    LightVehicle other = light(LightVehicleOptions{}.named("Other").with_id(3).at({30, 0, 40}));
    GameObject& wall = make_block(world, "Wall", {15, 0, 20}, {4, 6, 1});
    hunter.id->No_Attack = true;  // targets come from this test alone, not from the controller
    end();
    frame();
    hunter.ai->Set_Target(prop(enemy));
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"AI_Reset_Lock_On"}));
    frame();
    ASSERT_TRUE(hunter.ai->Detect_Flag);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"AI_Reset_Lock_On", "AI_Set_Lock_On"}));
    EXPECT_EQ(recorder->lockedOn.get(), enemy.hull);
    // Out of sight once: the allowance drops; the same target again neither refills nor broadcasts.
    hunter.ai->Visibility_Radius = 10;
    run(1.05f);
    const float losing = hunter.ai->Losing_Count;
    ASSERT_LT(losing, 20);
    hunter.ai->Set_Target(prop(enemy));
    EXPECT_EQ(hunter.ai->Losing_Count, losing);
    EXPECT_EQ(recorder->heard.size(), 2u);
    // A new target behind a wall: the old one is dropped at once, lock-on waits for a sighting.
    hunter.ai->Visibility_Radius = 512;
    hunter.ai->Set_Target(prop(other));
    EXPECT_EQ(recorder->heard.back(), "AI_Reset_Lock_On");
    EXPECT_EQ(hunter.ai->Action_Type, 0);
    run(2);
    EXPECT_FALSE(hunter.ai->Detect_Flag);
    EXPECT_EQ(recorder->heard.size(), 3u);
    world.destroy(wall);
    run(1.05f);
    EXPECT_TRUE(hunter.ai->Detect_Flag);
    EXPECT_EQ(recorder->heard.back(), "AI_Set_Lock_On");
    EXPECT_EQ(recorder->lockedOn.get(), other.hull);
}

TEST_F(AiTargetTest, TheLabelReadsAttackThenLostAndTheTargetIsGivenUpAfterTheAllowance) {
    two();
    end();
    frame();
    EXPECT_EQ(hunter.ai->State_Label(), "Hunter = Search");
    hunter.ai->Set_Target(prop(enemy));
    frame();
    ASSERT_EQ(hunter.ai->Action_Type, 1);
    EXPECT_FLOAT_EQ(hunter.ai->Losing_Count, 20);
    EXPECT_EQ(hunter.ai->State_Label(), "Hunter = Attack");
    run(3);  // seen at every search: the allowance stays full
    EXPECT_FLOAT_EQ(hunter.ai->Losing_Count, 20);
    hunter.ai->Visibility_Radius = 10;
    const int searches = hunter.ai->counters().searches;
    run_until([&] { return hunter.ai->counters().searches > searches; }, 2);
    EXPECT_FALSE(hunter.ai->Detect_Flag);
    EXPECT_EQ(hunter.ai->State_Label(), "Hunter = Lost : 19");
    // Given up on the twentieth search without sight, about 20 s after it was last seen.
    const float lostAfter = run_until([&] { return hunter.ai->target() == nullptr; }, 25);
    EXPECT_NEAR(lostAfter, 19, 1.1f);
    EXPECT_EQ(hunter.ai->Action_Type, 0);
    EXPECT_EQ(hunter.ai->State_Label(), "Hunter = Search");
    EXPECT_EQ(recorder->heard.back(), "AI_Reset_Lock_On");
}

TEST_F(AiTargetTest, AZeroUpperOffsetAimsAtTheHullOrigin) {
    two();
    end();
    frame();
    enemy.hull->get<MainBody_Setting_CS>()->AI_Upper_Offset = 0;
    hunter.ai->Set_Target(prop(enemy));
    frame();
    EXPECT_EQ(hunter.ai->AI_Upper_Offset, 0);
    EXPECT_FLOAT_EQ(hunter.ai->Target_Distance, distance(hunter.ai->Eye_Transform->position(), enemy.hull->position()));
    EXPECT_TRUE(hunter.ai->Detect_Flag);
}

TEST_F(AiTargetTest, ADestroyedOrRemovedTargetIsDropped) {
    two();
    end();
    frame();
    hunter.ai->Set_Target(prop(enemy));
    frame();
    ASSERT_EQ(hunter.ai->Action_Type, 1);
    enemy.top->set_tag("Finish");
    run(1.05f);
    EXPECT_EQ(hunter.ai->target(), nullptr);
    enemy.top->set_tag("Player");
    hunter.ai->Set_Target(prop(enemy));
    frame();
    ASSERT_EQ(hunter.ai->Action_Type, 1);
    world.destroy(*enemy.top);
    frame(2);
    EXPECT_EQ(hunter.ai->Action_Type, 0);
    EXPECT_EQ(hunter.ai->Target_Root_Transform.get(), nullptr);
}

TEST_F(AiTargetTest, TheAiDiesWithItsHull) {
    two();
    end();
    frame();
    Ref<GameObject> aiObject = &hunter.ai->object();
    world.broadcast(*hunter.top, "MainBodyBroken_Linkage");
    frame();
    EXPECT_FALSE(aiObject);
}

// The controller's pass every Assign_Frequency seconds gives each AI the nearest enemy it can see.
TEST_F(AiTargetTest, AssignmentPicksTheNearestVisibleEnemyAndSkipsNoAttack) {
    begin();
    LightVehicle a = light(LightVehicleOptions{}.named("A").with_ai().hostile());
    LightVehicle lazy = light(LightVehicleOptions{}.named("Lazy").with_id(2).with_ai().hostile().at({-40, 0, 0}));
    lazy.id->No_Attack = true;
    LightVehicle hidden = light(LightVehicleOptions{}.named("Hidden").with_id(3).at({0, 0, 30}));
    LightVehicle near = light(LightVehicleOptions{}.named("Near").with_id(4).at({25, 0, 35}));
    LightVehicle far = light(LightVehicleOptions{}.named("Far").with_id(5).at({-30, 0, 70}));
    make_block(world, "Wall", {0, 0, 20}, {6, 6, 1});
    end();
    frame();
    run(2.9f);
    EXPECT_EQ(a.ai->target(), nullptr);  // before the first pass
    run(0.3f);
    EXPECT_EQ(a.ai->target(), near.hull);
    EXPECT_EQ(lazy.ai->target(), nullptr);
    (void)hidden;
    (void)far;
}

}  // namespace
}  // namespace tg::testing
