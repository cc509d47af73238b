#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/quat.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/nav/navigation.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float path_length(const std::vector<Vec3>& c) {
    float len = 0;
    for (size_t i = 1; i < c.size(); ++i) len += std::hypot(c[i].x - c[i - 1].x, c[i].z - c[i - 1].z);
    return len;
}

bool uses_far_gap(const std::vector<Vec3>& c) {
    for (const Vec3& p : c)
        if (p.x > 20) return true;
    return false;
}

// A wall along z = 0 parts the ground; a 6 m gap at x = -3..3 is the short way from south to north, an
// 8 m gap at x = 22..30 the long way.
class NavSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.log().set_echo(false);
        NavGeometry g;
        g.add_ground(-30, -20, 30, 20, 0);
        g.add_box({-16.5f, 1.5f, 0}, {13.5f, 1.5f, 0.5f});
        g.add_box({12.5f, 1.5f, 0}, {9.5f, 1.5f, 0.5f});
        ASSERT_TRUE(nav().build(g.vertices, g.indices));
        GameObject& a = world.create_object("Agent");
        a.set_position({0, 0.5f, -10});
        agent = &a.add<NavAgent>();
    }

    Navigation& nav() { return world.subsystem<Navigation>(); }

    // A carving box filling the short gap: the unit box scaled to 7 x 2 x 2.
    NavObstacle& block_gap(bool only_stationary = false, float threshold = 0.1f) {
        GameObject& o = world.create_object("Block");
        o.set_position({0, 1, 0});
        o.set_local_scale({7, 2, 2});
        NavObstacle& ob = o.add<NavObstacle>();
        ob.carving = true;
        ob.carve_only_stationary = only_stationary;
        ob.carving_move_threshold = threshold;
        return ob;
    }

    bool short_way() { return !uses_far_gap(agent->corners()) && path_length(agent->corners()) < 21; }
    bool long_way() { return uses_far_gap(agent->corners()); }

    World world;
    NavAgent* agent = nullptr;
    const Vec3 goal{0, 0, 10};
};

TEST_F(NavSceneTest, ObstacleClosingTheShortGapSendsAgentsTheLongWayUntilItGoes) {
    ASSERT_TRUE(agent->set_destination(goal));
    EXPECT_EQ(agent->path_status(), PathStatus::Complete);
    EXPECT_TRUE(short_way());

    NavObstacle& ob = block_gap();
    // Asking again in the same frame already sees the new obstacle.
    ASSERT_TRUE(agent->set_destination(goal));
    EXPECT_TRUE(ob.is_carved());
    EXPECT_TRUE(long_way());
    EXPECT_EQ(agent->path_status(), PathStatus::Complete);

    world.destroy(ob.object());
    world.step(0.02f);
    // The agent notices the change by itself: its path is planned again when next read.
    EXPECT_TRUE(short_way());
}

TEST_F(NavSceneTest, RemovingOrDisablingTheComponentUncarves) {
    NavObstacle& ob = block_gap();
    agent->set_destination(goal);
    ASSERT_TRUE(long_way());

    ob.set_enabled(false);
    world.step(0.02f);
    EXPECT_FALSE(ob.is_carved());
    EXPECT_TRUE(short_way());

    ob.set_enabled(true);
    world.step(0.02f);
    EXPECT_TRUE(long_way());

    world.destroy(ob);
    world.step(0.02f);
    EXPECT_TRUE(short_way());
}

TEST_F(NavSceneTest, NonCarvingObstacleLeavesPathsAlone) {
    NavObstacle& ob = block_gap();
    ob.carving = false;
    world.step(0.02f);
    agent->set_destination(goal);
    EXPECT_FALSE(ob.is_carved());
    EXPECT_TRUE(short_way());
}

TEST_F(NavSceneTest, MovingObstacleRecarvesOnlyPastTheThreshold) {
    NavObstacle& ob = block_gap(/*only_stationary=*/false, /*threshold=*/1.0f);
    agent->set_destination(goal);
    ASSERT_TRUE(long_way());
    const uint64_t carved_at_start = nav().revision();

    // 0.9 m is within the threshold: the carving stays where it was, so the gap stays shut.
    ob.object().set_position({0.9f, 1, 0});
    world.step(0.02f);
    EXPECT_EQ(nav().revision(), carved_at_start);
    EXPECT_TRUE(long_way());

    // Moved on to 4.5 m the box leaves the west half of the gap open, and the carving follows.
    ob.object().set_position({4.5f, 1, 0});
    world.step(0.02f);
    EXPECT_NE(nav().revision(), carved_at_start);
    EXPECT_TRUE(short_way());
    for (const Vec3& c : agent->corners()) EXPECT_LT(c.x, 1.0f);
}

TEST_F(NavSceneTest, StationaryOnlyObstacleStopsCarvingWhileItMoves) {
    NavObstacle& ob = block_gap(/*only_stationary=*/true, /*threshold=*/0.1f);
    ob.carving_time_to_stationary = 0.5f;
    world.step(0.02f);
    EXPECT_TRUE(ob.is_carved()) << "an obstacle not yet seen moving carves at once";
    agent->set_destination(goal);
    EXPECT_TRUE(long_way());

    ob.object().set_position({0.3f, 1, 0});
    world.step(0.1f);
    EXPECT_FALSE(ob.is_carved());
    EXPECT_TRUE(short_way());

    world.step(0.2f);
    world.step(0.2f);
    EXPECT_FALSE(ob.is_carved()) << "0.4 s at rest is not yet stationary";
    world.step(0.2f);
    EXPECT_TRUE(ob.is_carved());
    EXPECT_TRUE(long_way());
}

TEST_F(NavSceneTest, DefaultObstacleIsTheUnitBoxFollowingScaleAndTurn) {
    const NavObstacle defaults;
    EXPECT_EQ(defaults.center, (Vec3{0, 0, 0}));
    EXPECT_EQ(defaults.size, (Vec3{1, 1, 1}));
    EXPECT_FALSE(defaults.carving);
    EXPECT_FLOAT_EQ(defaults.carving_move_threshold, 0.1f);
    EXPECT_TRUE(defaults.carve_only_stationary);

    // An 8 x 2 x 0.5 slab across the gap shuts it; turned a quarter round it lies along the way through
    // and leaves room on both sides.
    GameObject& o = world.create_object("Slab");
    o.set_position({0, 1, 0});
    o.set_local_scale({8, 2, 0.5f});
    NavObstacle& ob = o.add<NavObstacle>();
    ob.carving = true;
    agent->set_destination(goal);
    EXPECT_TRUE(long_way());
    o.set_rotation(euler(0, 90, 0));
    // The turn counts as a move: the slab carves again once it has been still for half a second.
    world.run_frames(4, 0.2f);
    ASSERT_TRUE(ob.is_carved());
    EXPECT_FALSE(long_way());
    EXPECT_EQ(agent->path_status(), PathStatus::Complete);
    // It still reaches 4 m each way along z: a path across it 2.5 m from its middle goes round it.
    const NavPath across = nav().find_path({-1.5f, 0, 1}, {1.5f, 0, 4}, agent->radius, agent->height);
    EXPECT_EQ(across.status, PathStatus::Complete);
    EXPECT_GT(across.corners.size(), 2u);
}

TEST_F(NavSceneTest, CornersStartNearTheAgentAndTheAgentNeverMovesItsObject) {
    ASSERT_TRUE(agent->set_destination(goal));
    const auto& c = agent->corners();
    ASSERT_GE(c.size(), 2u);
    EXPECT_NEAR(c.front().x, 0, 0.01f);
    EXPECT_NEAR(c.front().z, -10, 0.01f);
    EXPECT_NEAR(c.back().z, 10, 0.01f);
    EXPECT_FALSE(agent->path_pending());
    EXPECT_TRUE(agent->has_path());

    world.run_frames(10, 0.02f);
    EXPECT_EQ(agent->object().position(), (Vec3{0, 0.5f, -10}));

    // Whoever drives the object moves it; the path then starts from where it is.
    agent->object().set_position({-5, 0.5f, -5});
    ASSERT_FALSE(agent->corners().empty());
    EXPECT_NEAR(agent->corners().front().x, -5, 0.01f);
    EXPECT_NEAR(agent->corners().front().z, -5, 0.01f);

    agent->reset_path();
    EXPECT_FALSE(agent->has_path());
    EXPECT_TRUE(agent->is_path_invalid());
    EXPECT_TRUE(agent->corners().empty());
}

TEST_F(NavSceneTest, AgentSizePicksItsOwnMesh) {
    GameObject& o = world.create_object("Big");
    o.set_position({0, 0.5f, -10});
    NavAgent& big = o.add<NavAgent>();
    big.radius = 3.5f;  // too wide for the 6 m gap, narrow enough for the 8 m one
    ASSERT_TRUE(big.set_destination(goal));
    EXPECT_TRUE(uses_far_gap(big.corners()));
    ASSERT_TRUE(agent->set_destination(goal));
    EXPECT_TRUE(short_way());
}

TEST_F(NavSceneTest, UnreachableAndBadDestinations) {
    struct Case {
        const char* what;
        Vec3 target;
        PathStatus status;
    };
    const Case cases[] = {
        {"inside the wall", {-10, 1.5f, 0}, PathStatus::Complete},  // moved to the nearest floor beside it
        {"far above the ground", {0, 40, 0}, PathStatus::Invalid},
        {"off the ground", {0, 0, 60}, PathStatus::Invalid},
    };
    for (const Case& c : cases) {
        agent->set_destination(c.target);
        EXPECT_EQ(agent->path_status(), c.status) << c.what;
        EXPECT_EQ(agent->is_path_invalid(), c.status == PathStatus::Invalid) << c.what;
    }
    // With both gaps shut the north is out of reach: the path gets as near as it can.
    block_gap();
    GameObject& far = world.create_object("FarBlock");
    far.set_position({26, 1, 0});
    far.set_local_scale({9, 2, 2});
    far.add<NavObstacle>().carving = true;
    agent->set_destination(goal);
    EXPECT_EQ(agent->path_status(), PathStatus::Partial);
    ASSERT_FALSE(agent->corners().empty());
    EXPECT_LT(agent->corners().back().z, 0);

    EXPECT_FALSE(agent->set_destination({NAN, 0, 0}));
    EXPECT_TRUE(
        world.log().contains(LogLevel::Warning, "NavAgent on 'Agent': a destination that is not finite was ignored."));
}

TEST(NavNoScenery, AgentsGetInvalidPathsAndOneWarning) {
    World world;
    world.log().set_echo(false);
    world.create_object("Empty");
    GameObject& a = world.create_object("Agent");
    NavAgent& agent = a.add<NavAgent>();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(agent.set_destination({5, 0, 5}));
        EXPECT_TRUE(agent.is_path_invalid());
        EXPECT_TRUE(agent.corners().empty());
        world.step(0.02f);
    }
    EXPECT_EQ(world.log().count(LogLevel::Warning,
                                "Navigation: the scene has no static scenery to bake a "
                                "navigation mesh from; agents get no paths."),
              1);
    int warnings = 0;
    for (const LogLine& l : world.log().lines()) warnings += l.level == LogLevel::Warning;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace tg
