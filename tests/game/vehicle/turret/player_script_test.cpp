// The player meets the turret as the runner plays it, scene file and input script: the default scene
// with the turret demo script (keyboard scheme) traverses, elevates, fires AP, switches to HE and fires
// again; a mouse-scheme scene aims freely at the cursor, locks on to a box under it and fires at it.
// Neither logs a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "game/combat/Bullet_Control_CS.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Loads a scene file with an input script, as `tankgame run SCENE --input SCRIPT` does.
void play(World& world, const std::string& scene, const std::string& script_file) {
    std::ifstream file(script_file);
    ASSERT_TRUE(file) << "run from the source folder";
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto script = InputScript::parse(text.str(), script_file, error);
    ASSERT_TRUE(script) << error;
    world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now(scene).ok());
}

void run_to(World& world, float t) {
    while (world.time().now() < t) world.step(1.0f / 60);
}

TEST(PlayerScript, TraversesElevatesAndFiresBothShellTypes) {
    World world({.seed = 1, .echo_log = false});
    play(world, "content/scenes/proving_ground.json", "content/scripts/turret_demo.txt");
    world.step(1.0f / 60);
    auto* traverse = world.find_component<Turret_Horizontal_CS>();
    auto* elevation = world.find_component<Cannon_Vertical_CS>();
    ASSERT_TRUE(traverse && elevation);
    auto shells = [&] { return world.find_components<Bullet_Control_CS>(); };

    run_to(world, 3.0f);
    EXPECT_NEAR(traverse->ang_y(), 22.5f, 0.5f);  // 2.5 s held, half a second of it accelerating
    run_to(world, 4.5f);
    // 1.5 s at 5 degrees per second, raised, less the axis's own third of a second to full deflection.
    EXPECT_NEAR(elevation->ang_x(), -7.5f + 5.0f / 6, 0.1f);
    run_to(world, 5.5f);
    ASSERT_EQ(shells().size(), 1u);
    EXPECT_EQ(shells()[0]->object().name(), "Bullet_AP");
    run_to(world, 7.7f);
    ASSERT_EQ(shells().size(), 2u);
    EXPECT_EQ(shells()[1]->object().name(), "Bullet_HE");
    run_to(world, 11.0f);
    EXPECT_NEAR(elevation->ang_x(), -2.5f + 5.0f / 6, 0.1f);
    // Back left for 1.5 s: the rate first runs down from its last value of full right.
    EXPECT_LT(traverse->ang_y(), 22.5f - 8);
    EXPECT_GT(traverse->ang_y(), 22.5f - 15);
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
}

TEST(PlayerScript, MouseSchemeAimsFreelyLocksOnWithTheCameraRayAndFires) {
    World world({.seed = 1, .echo_log = false});
    play(world, "tests/data/turret_mouse_scene.json", "tests/data/turret_mouse_input.txt");
    world.step(1.0f / 60);
    auto* traverse = world.find_component<Turret_Horizontal_CS>();
    ASSERT_NE(traverse, nullptr);
    GameObject* target = world.find("Target");
    auto* marker = world.find("Aim_Marker")->get<Image>();
    run_to(world, 0.55f);
    EXPECT_EQ(traverse->mode(), 0);
    EXPECT_FALSE(marker->enabled());
    run_to(world, 3.9f);
    // Free aiming: the turret follows the ray under the cursor, right of the centre; the marker is white.
    EXPECT_EQ(traverse->mode(), 1);
    EXPECT_GT(traverse->ang_y(), 10);
    EXPECT_TRUE(marker->enabled());
    EXPECT_EQ(marker->color.b, 1);
    run_to(world, 7.9f);
    // The middle button on the box locks on to it through the main camera's ray; the marker turns red
    // and sits on the box.
    EXPECT_EQ(traverse->mode(), 2);
    EXPECT_EQ(traverse->target(), target);
    EXPECT_EQ(marker->color.b, 0);
    const Vec3 p = Camera::main(world)->world_to_screen_point(target->position());
    EXPECT_NEAR(marker->object().position().x, p.x, 25);
    EXPECT_NEAR(marker->object().position().y, p.y, 25);
    const float yaw_to_target = std::atan2(target->position().x - traverse->object().position().x,
                                           target->position().z - traverse->object().position().z) *
                                57.29578f;
    EXPECT_NEAR(traverse->ang_y(), yaw_to_target, 1.0f);
    run_to(world, 8.3f);
    const auto shells = world.find_components<Bullet_Control_CS>();
    ASSERT_EQ(shells.size(), 1u);
    // Fired at the box: by now the shell is there.
    EXPECT_LT(distance(shells[0]->object().position(), target->position()), 4);
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
}

}  // namespace
}  // namespace tg
