// The Battle scene from content/ plays itself headless: the computer tanks patrol, find each other
// and chase, nobody stays stuck, and the log stays clean.

#include "game/ai/ai_scene.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_manager.h"

namespace tg::testing {
namespace {

TEST(BattleSceneTest, TwoTeamsPatrolFindEachOtherAndNobodyStaysStuck) {
    World world{{.seed = 17, .echo_log = false}};
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now("content/scenes/battle.json").ok())
        << "run from the source folder, which holds content/";
    world.run_frames(1, 1.0f / 60);
    // Handles: a computer tank destroyed in the battle takes its driver with it.
    struct Driver {
        Ref<AI_CS> ai;
        std::string name;
        Vec3 last;
        size_t wheels = 0;  // driven wheels at the start: a broken track takes its side's away
        float stuck = 0, worst = 0;
    };
    std::vector<Driver> drivers;
    int friends = 0, foes = 0, followers = 0;
    for (AI_CS* ai : world.find_components<AI_CS>()) {
        (ai->object().root().tag() == "Player" ? friends : foes) += 1;
        followers += ai->follow_transform() != nullptr;
        drivers.push_back({ai, ai->Tank_Name, ai->object().position(),
                           ai->object().root().get_all_in_children<Drive_Wheel_CS>().size()});
    }
    EXPECT_GE(friends, 4);
    EXPECT_GE(foes, 4);
    EXPECT_GE(followers, 1);
    ASSERT_NE(world.find("Player_Tank"), nullptr);
    EXPECT_EQ(world.find("Player_Tank")->get<Tank_ID_Control_CS>()->Input_Type, 0);

    int attacking = 0;
    const float dt = 1.0f / 60;
    for (int f = 0; f < 120 * 60; ++f) {
        world.step(dt);
        for (Driver& d : drivers) {
            const AI_CS* ai = d.ai.get();
            if (!ai) continue;
            const Vec3 p = ai->object().position();
            const bool moving = distance(p, d.last) / dt > 0.3f;
            d.last = p;
            // Stuck: patrolling or following, wanting to drive and not moving. Standing still on purpose
            // (a follower close behind its leader) is not stuck, nor is a chase that has run into its
            // enemy (a chaser closes in until its gun has a clear shot), nor a tank that a broken track
            // holds.
            const bool wants = ai->Speed_Order > 0.1f || (ai->hand() && ai->hand()->Is_Working);
            const bool mobile = ai->object().root().get_all_in_children<Drive_Wheel_CS>().size() == d.wheels;
            d.stuck = ai->Action_Type == 0 && !ai->is_staying() && wants && mobile && !moving ? d.stuck + dt : 0;
            d.worst = std::max(d.worst, d.stuck);
        }
        if (f % 60 == 0) {
            int now = 0;
            for (const Driver& d : drivers) now += d.ai && d.ai->Action_Type == 1;
            attacking = std::max(attacking, now);
        }
    }
    EXPECT_GE(attacking, 2) << "computer tanks that saw and chased an enemy at once";
    for (const Driver& d : drivers) EXPECT_LT(d.worst, 30) << d.name << " stuck for seconds";
    int problems = 0;
    for (const auto& l : world.log().lines()) problems += l.level != LogLevel::Info;
    EXPECT_EQ(problems, 0);
}

// The player joins in: the keyboard drives the player's tank among the computer tanks.
TEST(BattleSceneTest, ThePlayersTankDrivesFromTheKeyboard) {
    World world{{.seed = 17, .echo_log = false}};
    std::string error;
    auto script = InputScript::parse("t=1 key down w\nt=7 key up w\n", "player", error);
    ASSERT_TRUE(script) << error;
    world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now("content/scenes/battle.json").ok());
    world.run_frames(30, 1.0f / 60);
    GameObject* player = world.find("Player_Tank");
    ASSERT_NE(player, nullptr);
    GameObject& hull = player->get_in_children<RigidBody>()->object();
    const Vec3 start = hull.position();
    world.run_frames(8 * 60, 1.0f / 60);
    // It faces -Z, towards the village (hits from the computer tanks may push it aside a little).
    EXPECT_LT(hull.position().z - start.z, -20);
    EXPECT_LT(std::fabs(hull.position().x - start.x), 0.5f * std::fabs(hull.position().z - start.z));
}

}  // namespace
}  // namespace tg::testing
