// Computer-driven reference tanks from content/ driving on the navigation mesh: to a single waypoint,
// round a sequential patrol, and round a 300 m route between buildings and back, in both track kinds.
#include "game/ai/ai_scene.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"

namespace tg::testing {
namespace {

struct TankKind {
    const char* name;
    const char* templatePath;
    float step;  // the physical belt needs physics at 100 Hz
};
void PrintTo(const TankKind& kind, std::ostream* os) { *os << kind.name; }
const TankKind kStatic{"static track", "vehicles/medium_tank_static_ai.json", 0.02f};
const TankKind kPhysical{"physical track", "vehicles/medium_tank_ai.json", 0.01f};

class AiPatrolTest : public ::testing::Test {
protected:
    void SetUp() override { TestInput::install(world); }

    // The scenery goes in one edit phase with the controller; the tank is placed afterwards.
    void scenery(const TankKind& kind, float groundSize = 300) {
        world.begin_edit();
        make_controller(world).Fixed_TimeStep = kind.step;
        make_flat_ground(world, groundSize);
    }
    AI_CS* place_tank(const TankKind& kind, Vec3 at, float yaw, GameObject* pack) {
        world.end_edit();
        GameObject* prefab = load_template(world, kind.templatePath);
        EXPECT_NE(prefab, nullptr) << "run from the source folder, which holds content/";
        if (!prefab) return nullptr;
        top = &world.instantiate(*prefab, at, euler(0, yaw, 0));
        auto* id = top->get<Tank_ID_Control_CS>();
        id->WayPoint_Pack = pack;
        id->Patrol_Type = 0;
        id->Relationship = 1;
        return top->get_in_children<AI_CS>();
    }
    GameObject* hull() const { return &top->get_in_children<MainBody_Setting_CS>()->object(); }
    Vec3 flat(Vec3 p) const { return Vec3{p.x, 0, p.z}; }
    void run(float seconds) { world.run_frames(int(std::lround(seconds / kFrame)), kFrame); }
    int problems() {
        int n = 0;
        for (const auto& l : world.log().lines()) n += l.level != LogLevel::Info;
        return n;
    }

    static constexpr float kFrame = 1.0f / 60;
    World world{{.seed = 1, .echo_log = false}};
    GameObject* top = nullptr;
};

TEST_F(AiPatrolTest, ASingleWaypointIsReachedAndTheTankTurnsToItsStartDirection) {
    scenery(kStatic);
    GameObject& pack = make_pack(world, "Pack", {{30, 0, 40}});
    AI_CS* ai = place_tank(kStatic, {0, 0.3f, 0}, 0, &pack);
    ASSERT_NE(ai, nullptr);
    run(30);
    EXPECT_TRUE(ai->is_staying());
    EXPECT_LT(distance(flat(ai->object().position()), Vec3{30, 0, 40}), ai->WayPoint_Radius);
    EXPECT_TRUE(approximately(ai->look_pos(), Vec3{30, 0, 140}, 1e-3f));
    EXPECT_EQ(ai->Speed_Order, 0);
    // Facing the point 100 ahead of the waypoint in the start direction: about +Z again.
    float heading = hull()->euler_angles().y;
    if (heading > 180) heading -= 360;
    EXPECT_NEAR(heading, 0, 6);
    EXPECT_EQ(problems(), 0);
}

TEST_F(AiPatrolTest, SequentialPatrolVisitsTheWaypointsInOrderAndStartsAgain) {
    scenery(kStatic);
    GameObject& pack = make_pack(world, "Pack", {{0, 0, 35}, {35, 0, 35}, {35, 0, 0}});
    AI_CS* ai = place_tank(kStatic, {0, 0.3f, 0}, 0, &pack);
    ASSERT_NE(ai, nullptr);
    std::vector<int> visits;
    for (float t = 0; t < 90 && visits.size() < 4; t += kFrame) {
        world.step(kFrame);
        if (visits.empty() || visits.back() != ai->next_waypoint()) visits.push_back(ai->next_waypoint());
    }
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0}));
}

// A 330 m loop round a block of buildings, with a building on two of its sides that the path must
// go round; the tank starts at the first corner and comes back to it.
class AiRouteTest : public AiPatrolTest, public ::testing::WithParamInterface<TankKind> {};

TEST_P(AiRouteTest, ATankDrivesA300MetreRouteRoundBuildingsAndBack) {
    const TankKind& kind = GetParam();
    scenery(kind);
    make_block(world, "Block", {0, 0, 0}, {50, 8, 50});
    make_block(world, "South_House", {0, 0, -42}, {14, 8, 12});
    make_block(world, "North_House", {0, 0, 42}, {14, 8, 12});
    make_block(world, "Wall", {42, 0, 0}, {12, 3, 1.2f});
    const std::vector<Vec3> corners{{-42, 0, -42}, {42, 0, -42}, {42, 0, 42}, {-42, 0, 42}};
    GameObject& pack = make_pack(world, "Route", corners);
    AI_CS* ai = place_tank(kind, {-42, 0.3f, -48}, 0, &pack);
    ASSERT_NE(ai, nullptr);
    float driven = 0, stuckFor = 0, worstStuck = 0;
    Vec3 last = flat(hull()->position());
    std::vector<int> visits;
    bool back = false;
    for (float t = 0; t < 150 && !back; t += kFrame) {
        world.step(kFrame);
        const Vec3 now = flat(hull()->position());
        const float moved = distance(now, last);
        driven += moved;
        last = now;
        stuckFor = moved / kFrame < 0.3f ? stuckFor + kFrame : 0;
        worstStuck = std::max(worstStuck, stuckFor);
        if (visits.empty() || visits.back() != ai->next_waypoint()) visits.push_back(ai->next_waypoint());
        back = visits.size() >= 5 && distance(now, corners[0]) < 8;
    }
    EXPECT_TRUE(back) << kind.name << ": waypoints visited " << visits.size();
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_GT(driven, 300);
    EXPECT_LT(worstStuck, 5) << "seconds without moving";
    EXPECT_EQ(ai->counters().escapes, 0);
    EXPECT_EQ(problems(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothTrackKinds, AiRouteTest, ::testing::Values(kStatic, kPhysical), [](const auto& info) {
    return std::string(info.param.step < 0.015f ? "Physical" : "Static");
});

}  // namespace
}  // namespace tg::testing
