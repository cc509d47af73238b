// The player meets the turret as the runner plays it: the default scene with the turret demo script
// (keyboard scheme) traverses, elevates, fires AP, switches to HE and fires again, without a warning.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/combat/Bullet_Control_CS.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

TEST(PlayerScript, TraversesElevatesAndFiresBothShellTypes) {
    World world({.seed = 1, .echo_log = false});
    std::ifstream file("content/scripts/turret_demo.txt");
    ASSERT_TRUE(file) << "run from the source folder, which holds content/";
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto script = InputScript::parse(text.str(), "turret_demo.txt", error);
    ASSERT_TRUE(script) << error;
    world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now("content/scenes/proving_ground.json").ok());
    world.step(1.0f / 60);
    auto* traverse = world.find_component<Turret_Horizontal_CS>();
    auto* elevation = world.find_component<Cannon_Vertical_CS>();
    ASSERT_TRUE(traverse && elevation);
    auto shells = [&] { return world.find_components<Bullet_Control_CS>(); };

    auto run_to = [&](float t) {
        while (world.time().now() < t) world.step(1.0f / 60);
    };
    run_to(3.0f);
    EXPECT_NEAR(traverse->ang_y(), 22.5f, 0.5f);  // 2.5 s held, half a second of it accelerating
    run_to(4.5f);
    // 1.5 s at 5 degrees per second, raised, less the axis's own third of a second to full deflection.
    EXPECT_NEAR(elevation->ang_x(), -7.5f + 5.0f / 6, 0.1f);
    run_to(5.5f);
    ASSERT_EQ(shells().size(), 1u);
    EXPECT_EQ(shells()[0]->object().name(), "Bullet_AP");
    run_to(7.7f);
    ASSERT_EQ(shells().size(), 2u);
    EXPECT_EQ(shells()[1]->object().name(), "Bullet_HE");
    run_to(11.0f);
    EXPECT_NEAR(elevation->ang_x(), -2.5f + 5.0f / 6, 0.1f);
    // Back left for 1.5 s: the rate first runs down from its last value of full right.
    EXPECT_LT(traverse->ang_y(), 22.5f - 8);
    EXPECT_GT(traverse->ang_y(), 22.5f - 15);
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
}

}  // namespace
}  // namespace tg
