// The AI driver on the real physics and navigation: where it decides to drive, the orders it gives for
// a point at a known bearing, the contact sensor and the stuck escape, and how often it plans.
#include "game/ai/ai_scene.h"
#include "game/events/Event_Controller_CS.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_obstacle.h"

namespace tg::testing {
namespace {

using AiDriverTest = AiSceneTest;

// The hull stands at the origin, turned so that the destination, the first of two waypoints, lies on
// the +Z axis at the bearing of the case: the path runs straight to it along one column of mesh tiles
// (a diagonal path across tiles may bend at a tile corner). Its AI object is 2.5 above the hull.
struct BearingCase {
    const char* name;
    // The bearing is in degrees, positive to the right of the hull's heading.
    float bearing, distance;
    // The orders expected for that bearing and distance; a negative turn is to the left.
    float turn, speed;
    bool slow;
};

TEST_F(AiDriverTest, OrdersFollowTheBearingOfTheNextCorner) {
    // Speed grows from 0.3 to 1 over the last 50 units. The distance is measured from the AI
    // object, 2.5 above the ground, so 25 units count as 25.12 and the order is 0.3 + 0.7 *
    // 0.5025, about 0.65.
    const float nearSpeed = 0.3f + 0.7f * std::sqrt(25.0f * 25.0f + 2.5f * 2.5f) / 50;
    // Ten degrees left fits 0.1 + 0.9 * 10 / 60 = 0.25 for the turn, negative for left, and 1 -
    // 0.25 = 0.75 for the speed. At ninety degrees the turn is at its full slow value of 0.4 and
    // the vehicle pivots without driving. Half a degree counts as straight ahead.
    const BearingCase cases[] = {
        {"half a degree ahead, far", 0.5f, 100, 0, 1, false},
        {"half a degree ahead, near", 0.5f, 25, 0, nearSpeed, false},
        {"ninety degrees right", 90, 30, 0.4f, 0, true},
        {"ten degrees left, far", -10, 100, -0.25f, 0.75f, false},
    };
    for (const BearingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a world of its own, so no vehicle, pack or path is left over from the case
        // before.
        World w{{.seed = 1, .echo_log = false}};
        TestInput::install(w);
        w.begin_edit();
        make_controller(w);
        make_flat_ground(w);
        GameObject& pack = make_pack(w, "Pack", {Vec3{0, 0, c.distance}, Vec3{0, 0, -60}});
        LightVehicle v = build_light_vehicle(w, LightVehicleOptions{}.with_ai().hostile());
        // Turning the hull by minus the bearing puts the destination at plus the bearing: a hull
        // turned to -90 has the +Z axis on its right.
        v.top->set_rotation(euler(0, -c.bearing, 0));
        v.id->WayPoint_Pack = &pack;
        v.id->Patrol_Type = 0;
        w.end_edit();
        w.run_frames(1, kFrame);
        ASSERT_EQ(v.ai->next_waypoint(), 0);
        // The path needs its start and at least one further corner, since the orders are steered
        // by the next corner.
        ASSERT_GE(v.ai->agent()->corners().size(), 2u);
        EXPECT_NEAR(v.ai->Turn_Order, c.turn, 0.01f);
        EXPECT_NEAR(v.ai->Speed_Order, c.speed, 0.01f);
        EXPECT_EQ(v.ai->Slow_Turn_Flag, c.slow);
    }
}

TEST_F(AiDriverTest, WithoutWaypointsTheVehicleStandsAndFacesAheadOfItsStart) {
    begin();
    LightVehicle v = light(LightVehicleOptions{}.with_ai().hostile().at({10, 0, 20}));
    v.top->set_rotation(euler(0, 30, 0));
    end();
    frame(3);
    // With no pack, the vehicle's own start becomes its single waypoint. The hull was turned by 30
    // degrees so that looking along its heading differs from looking along the +Z axis.
    ASSERT_EQ(v.ai->waypoints().size(), 1u);
    EXPECT_TRUE(v.ai->is_staying());
    const Vec3 start = v.ai->object().position();
    EXPECT_TRUE(approximately(v.ai->look_pos(), start + v.ai->object().forward() * 100.0f, 1e-3f));
    EXPECT_EQ(v.ai->Speed_Order, 0);
    EXPECT_EQ(v.ai->Turn_Order, 0);
}

TEST_F(AiDriverTest, AFollowerNeverPlacesAnObstacleOrPicksAWaypoint) {
    begin();
    LightVehicle leader = light(LightVehicleOptions{}.named("Leader").with_ai().hostile().at({0, 0, 60}));
    LightVehicle follower = light(LightVehicleOptions{}.named("Follower").with_id(2).with_ai().hostile());
    follower.id->Follow_Target = leader.top;
    add_hand(world, follower);
    make_crate(world, "Crate", {0, 0.5f, 4.5f});
    end();
    frame();
    ASSERT_EQ(follower.ai->follow_transform(), leader.hull);
    // At the one chance in three per call that a patrolling vehicle has, ten calls would leave no
    // obstacle in only about 2% of runs, so none at all shows that following rules it out.
    for (int i = 0; i < 10; ++i) follower.ai->Escape_Stuck();
    run(8);  // and more than two stuck periods of the sensor
    // The sensor did feel the crate, so the zero escapes below do not come from a missing contact.
    EXPECT_TRUE(follower.ai->hand()->Is_Working);
    EXPECT_EQ(follower.ai->counters().escapes, 0);
    EXPECT_EQ(count_named(world, "Obstacle_Object"), 0);
    EXPECT_EQ(follower.ai->next_waypoint(), -1);
}

TEST_F(AiDriverTest, AContactLongerThanStuckCountCallsTheEscapeButAWreckNeverCounts) {
    begin();
    LightVehicle v = light(LightVehicleOptions{}.with_ai().hostile());
    AI_Hand_CS& hand = add_hand(world, v);
    GameObject& crate = make_crate(world, "Crate", {0, 0.5f, 4.5f});
    // The second vehicle has the same layout 40 units to the side; its crate differs in the tag
    // that marks a wreck.
    LightVehicle w = light(LightVehicleOptions{}.named("Other").with_id(2).with_ai().hostile().at({40, 0, 0}));
    AI_Hand_CS& wreckHand = add_hand(world, w);
    GameObject& wreck = make_crate(world, "Wreck", {40, 0.5f, 4.5f});
    wreck.set_tag("Finish");
    end();
    frame();
    EXPECT_EQ(hand.object().layer(), 2);
    EXPECT_TRUE(hand.object().get<BoxCollider>()->is_trigger);
    run(0.5f);
    EXPECT_TRUE(hand.Is_Working);
    EXPECT_EQ(v.ai->Speed_Order, 0);
    // The escape is bracketed in time: none after 2.8 s of contact, one by 3.3 s.
    run(2.3f);  // 2.8 s of contact
    EXPECT_EQ(v.ai->counters().escapes, 0);
    run(0.5f);
    EXPECT_EQ(v.ai->counters().escapes, 1);
    // Six more seconds give the wreck's sensor several stuck periods in which it could have
    // wrongly counted.
    run(6);
    EXPECT_FALSE(wreckHand.Is_Working);
    EXPECT_EQ(w.ai->counters().escapes, 0);
    // Once the body has gone, the contact time runs back down and the sensor lets go.
    world.destroy(crate);
    run(3.5f);
    EXPECT_FALSE(hand.Is_Working);
}

TEST_F(AiDriverTest, WhileTheObstacleStandsAFurtherStuckContactPicksAnotherWaypoint) {
    begin();
    GameObject& pack = make_pack(world, "Pack", {{0, 0, 40}, {40, 0, 40}, {40, 0, 0}});
    LightVehicle v = light(LightVehicleOptions{}.with_ai().hostile());
    v.id->WayPoint_Pack = &pack;
    v.id->Patrol_Type = 0;
    add_hand(world, v);
    end();
    frame();
    int calls = 0;
    // Placing the obstacle is left to chance, so the call is repeated. Sixty misses in a row have
    // a probability of (2/3)^60, under one in ten billion, so the limit only stops a loop that
    // would never end.
    while (!v.ai->obstacle_in_place() && calls < 60) {
        v.ai->Escape_Stuck();
        ++calls;
    }
    ASSERT_TRUE(v.ai->obstacle_in_place()) << "one chance in three per call";
    ASSERT_EQ(count_named(world, "Obstacle_Object"), 1);
    GameObject* obstacle = world.find("Obstacle_Object");
    EXPECT_TRUE(approximately(obstacle->position(), v.ai->hand()->object().position(), 1e-3f));
    EXPECT_NEAR(obstacle->euler_angles().y, 45, 0.01f);
    // The obstacle cuts its hole in the navigation mesh during a frame, not when it is created.
    frame();
    EXPECT_TRUE(obstacle->get<NavObstacle>()->is_carved());
    // Read only now, because the calls that placed no obstacle may already have moved the waypoint
    // on.
    const int before = v.ai->next_waypoint();
    // Four calls on three waypoints also cover the wrap: from waypoint 0 they go 1, 2, 0, 1. None
    // of them may place a second obstacle while the first stands.
    for (int i = 1; i <= 4; ++i) {
        v.ai->Escape_Stuck();
        EXPECT_EQ(v.ai->next_waypoint(), (before + i) % 3);
    }
    EXPECT_EQ(count_named(world, "Obstacle_Object"), 1);
    EXPECT_EQ(v.ai->counters().obstacles, 1);
    // The obstacle removes itself; by 20.1 s after the last check it must be gone.
    run(20.1f);
    EXPECT_FALSE(v.ai->obstacle_in_place());
    EXPECT_EQ(count_named(world, "Obstacle_Object"), 0);
}

TEST_F(AiDriverTest, ApproachFacingTheEnemyKeepsTheOffsetAngle) {
    begin();
    LightVehicle hunter = light(LightVehicleOptions{}.with_ai().hostile());
    hunter.id->Face_Enemy = true;
    hunter.id->Face_Offest_Angle = 30;
    hunter.id->Approach_Distance = kInfinity;  // never closes in: stands and faces
    // The enemy stands straight ahead of the hull, so the whole turn order comes from the offset
    // angle.
    LightVehicle enemy = light(LightVehicleOptions{}.named("Enemy").with_id(2).at({0, 0, 40}));
    end();
    // The hunter has to find the enemy by its own search, which takes a varying time, so the test
    // waits for the state instead of for a fixed number of frames.
    run_until([&] { return hunter.ai->Action_Type == 1; }, 5);
    ASSERT_EQ(hunter.ai->Action_Type, 1);
    frame();
    EXPECT_TRUE(hunter.ai->Approach_Flag);
    // Bearing -30: a slow left turn, (0.1 + 0.9 * 30 / 60) * 0.4, without driving.
    EXPECT_NEAR(hunter.ai->Turn_Order, -0.22f, 1e-4f);
    EXPECT_TRUE(hunter.ai->Slow_Turn_Flag);
    EXPECT_EQ(hunter.ai->Speed_Order, 0);
    (void)enemy;
}

// Path destinations are costly; they are refreshed every 2 s when following and every 5 s when
// chasing, and the target is searched once a second.
TEST_F(AiDriverTest, DestinationsAndSearchesAreRationed) {
    begin();
    LightVehicle leader = light(LightVehicleOptions{}.named("Leader").with_ai().hostile().at({-60, 0, 60}));
    leader.id->No_Attack = true;
    LightVehicle follower =
        light(LightVehicleOptions{}.named("Follower").with_id(2).with_ai().hostile().at({-60, 0, 0}));
    follower.id->Follow_Target = leader.top;
    // Neither of the two may attack, so the follower has no reason to search, which the last check
    // relies on.
    follower.id->No_Attack = true;
    LightVehicle hunter = light(LightVehicleOptions{}.named("Hunter").with_id(3).with_ai().hostile().at({60, 0, 0}));
    hunter.id->Approach_Distance = 20;
    LightVehicle enemy = light(LightVehicleOptions{}.named("Enemy").with_id(4).at({60, 0, 80}));
    end();
    run_until([&] { return hunter.ai->Action_Type == 1; }, 5);
    ASSERT_EQ(hunter.ai->Action_Type, 1);
    // These are copies, not references, so the differences below cover the 20 s run and leave out
    // what was counted while the hunter searched.
    const AI_CS::Counters follow0 = follower.ai->counters();
    const AI_CS::Counters hunt0 = hunter.ai->counters();
    run(20);
    // Twenty seconds hold 10 refreshes when following and 4 when chasing. One more or less is
    // allowed, as the window can begin at any point of a period.
    EXPECT_LE(follower.ai->counters().destinations - follow0.destinations, 20 / 2 + 1);
    EXPECT_GE(follower.ai->counters().destinations - follow0.destinations, 20 / 2 - 1);
    EXPECT_LE(hunter.ai->counters().destinations - hunt0.destinations, 20 / 5 + 1);
    EXPECT_GE(hunter.ai->counters().destinations - hunt0.destinations, 20 / 5 - 1);
    EXPECT_NEAR(hunter.ai->counters().searches - hunt0.searches, 20, 1);
    // With one enemy in the world, each search casts exactly one sight ray.
    EXPECT_EQ(hunter.ai->counters().sight_rays - hunt0.sight_rays, hunter.ai->counters().searches - hunt0.searches);
    EXPECT_EQ(follower.ai->counters().searches, 0);
    (void)enemy;
}

// A scenario event hands the AI new settings: it drops its target and patrols or follows anew.
TEST_F(AiDriverTest, ChangedSettingsDropTheTargetAndStartAfresh) {
    begin();
    LightVehicle v = light(LightVehicleOptions{}.named("Hunter").with_ai().hostile());
    LightVehicle enemy = light(LightVehicleOptions{}.named("Enemy").with_id(2).at({0, 0, 40}));
    LightVehicle leader = light(LightVehicleOptions{}.named("Leader").with_id(3).with_ai().hostile().at({30, 0, 0}));
    leader.id->No_Attack = true;
    GameObject& pack = make_pack(world, "Pack", {{-30, 0, 30}, {-30, 0, -30}, {30, 0, -30}});
    auto& event = world.create_object("Event").add<Event_Controller_CS>();
    event.New_WayPoint_Pack = &pack;
    event.New_Patrol_Type = 0;
    event.New_No_Attack = true;
    event.New_Visibility_Radius = 300;
    end();
    frame();
    // The target is handed over directly, after a frame that let the vehicles start, so the test
    // does not wait for a search.
    v.ai->Set_Target(enemy.id->Stored_TankProp);
    frame();
    ASSERT_EQ(v.ai->Action_Type, 1);
    v.ai->Change_AI_Settings(&event);
    // No frame has passed since the call: the target, the settings and the new destination must
    // all have changed at once.
    EXPECT_EQ(v.ai->Action_Type, 0);
    EXPECT_EQ(v.ai->target(), nullptr);
    EXPECT_TRUE(v.ai->No_Attack);
    EXPECT_EQ(v.ai->Visibility_Radius, 300);
    ASSERT_EQ(v.ai->waypoints().size(), 3u);
    EXPECT_EQ(v.ai->next_waypoint(), 0);
    EXPECT_TRUE(approximately(v.ai->agent()->destination(), Vec3{-30, 0, 30}, 1e-3f));
    // The event still carries the waypoint pack, so this also shows that a follow target takes
    // precedence over one.
    event.New_Follow_Target = leader.top;
    v.ai->Change_AI_Settings(&event);
    frame();
    EXPECT_EQ(v.ai->follow_transform(), leader.hull);
    v.ai->Change_AI_Settings(nullptr);  // nothing to take: nothing changes
    EXPECT_EQ(v.ai->follow_transform(), leader.hull);
}

TEST_F(AiDriverTest, SettingsOutOfRangeAreReportedAndReplacedByTheirDefaults) {
    begin();
    GameObject& pack = make_pack(world, "Pack", {{20, 0, 40}, {-20, 0, 40}});
    LightVehicle v = light(LightVehicleOptions{}.named("Odd").with_ai().hostile());
    v.id->WayPoint_Pack = &pack;
    // NaN fails every ordered comparison, so a plain test for below zero would let it through; it
    // must be refused all the same.
    v.id->Visibility_Radius = std::nanf("");
    v.id->Lost_Count = -1;
    v.ai->Pivot_Turn_Angle = 0;
    end();
    frame(2);
    EXPECT_EQ(v.ai->Visibility_Radius, 512);
    EXPECT_EQ(v.ai->Pivot_Turn_Angle, 60);
    std::vector<std::string> errors;
    for (const auto& l : world.log().lines())
        if (l.level == LogLevel::Error) errors.push_back(l.text);
    // Three in all after two frames: each bad value is reported once, not once a frame, and in
    // this order.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "AI_CS on 'Odd/MainBody/AI_Core': Visibility_Radius must be 0 or more; 512 is used.");
    EXPECT_NE(errors[1].find("Lost_Count must be 0 or more; 20 is used."), std::string::npos);
    EXPECT_NE(errors[2].find("Pivot_Turn_Angle must be above 0; 60 is used."), std::string::npos);
    EXPECT_TRUE(std::isfinite(v.ai->Turn_Order));
    // Both waypoints lie about 27 degrees off the hull's heading, so whichever comes first, a turn
    // worked out with the replaced angle is finite and not zero.
    EXPECT_GT(std::fabs(v.ai->Turn_Order), 0);
}

}  // namespace
}  // namespace tg::testing
