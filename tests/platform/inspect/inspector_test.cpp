// The inspector over a real scene, headless: what it lists, editing, pausing and single steps, F1, and
// the window as the runner's screenshot shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/runner.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/inspect/inspector.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/ui/ui_system.h"
#include "platform/world/world.h"

namespace tg {

bool load_initial_scene(World& world, const std::string& scene, std::string& error);

namespace {

class InspectorScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_initial_scene(world, "Tank_Proving_Ground", error)) << error;
        world.step(dt);
        hull = world.find("Tank_Physical/MainBody");
        ASSERT_TRUE(hull);
    }
    Component* drive() const { return hull->get(*find_component_type("Drive_Control_CS")); }
    void play(const std::string& script) {
        std::string error;
        auto s = InputScript::parse(script, "test.txt", error);
        ASSERT_TRUE(s) << error;
        world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*s)));
    }
    bool has_error_in_log() {
        for (const auto& l : world.log().lines())
            if (l.level == LogLevel::Error) return true;
        return false;
    }

    World world{{.echo_log = false}};
    Inspector& inspector = world.subsystem<Inspector>();
    GameObject* hull = nullptr;
    const float dt = 1.0f / 60;
};

TEST_F(InspectorScene, ListsTheTreeWithActiveFlagsAndEachComponentsSettingsThenState) {
    world.find("Tank_Static")->set_active(false);
    const auto lines = inspector.tree_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tank_Physical"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  MainBody"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tank_Static (inactive)"), lines.end());

    const auto rows = inspector.rows(*drive());
    auto find = [&](const std::string& name) {
        return std::find_if(rows.begin(), rows.end(), [&](const Inspector::Row& r) { return r.name == name; });
    };
    ASSERT_NE(find("Max_Speed"), rows.end());
    ASSERT_NE(find("L_Input_Rate"), rows.end());
    ASSERT_NE(find("myID"), rows.end());
    EXPECT_EQ(find("Max_Speed")->group, Inspector::Group::Setting);
    EXPECT_EQ(find("L_Input_Rate")->group, Inspector::Group::State);
    EXPECT_EQ(find("myID")->group, Inspector::Group::PrivateState);
    EXPECT_EQ(find("myID")->value, "1");
    EXPECT_LT(find("Max_Speed"), find("L_Input_Rate"));
    EXPECT_LT(find("L_Input_Rate"), find("myID"));
}

TEST_F(InspectorScene, RatesShowLiveAsTheScriptDrives) {
    play("frame=2 key down w\n");
    auto rate = [&] {
        for (const auto& r : inspector.rows(*drive()))
            if (r.name == "L_Input_Rate") return std::stof(r.value);
        return 99.0f;
    };
    EXPECT_EQ(rate(), 0.0f);
    world.run_frames(10, dt);
    EXPECT_LT(rate(), -0.3f);
}

TEST_F(InspectorScene, SettingsAreEditedThroughTheFileChecks) {
    std::string error;
    EXPECT_TRUE(inspector.set_setting(*drive(), "Max_Speed", "4.5", error)) << error;
    EXPECT_EQ(inspector.rows(*drive())[1].value, "4.5");
    EXPECT_FALSE(inspector.set_setting(*drive(), "Max_Speed", "fast", error));
    EXPECT_EQ(error, "Drive_Control_CS.Max_Speed: expected a number (or \"inf\")");
    EXPECT_FALSE(inspector.set_setting(*drive(), "L_Input_Rate", "1", error));
    EXPECT_EQ(error, "'L_Input_Rate' is state, which only the component itself sets");
    EXPECT_FALSE(inspector.set_setting(*drive(), "Max_Sped", "1", error));
    EXPECT_TRUE(inspector.set_setting(*drive(), "enabled", "false", error)) << error;
    EXPECT_FALSE(drive()->enabled());
}

TEST_F(InspectorScene, PausedFramesStandStillAndEachSingleStepIsOnePhysicsStep) {
    play("frame=1 key down w\n");
    world.run_frames(30, dt);
    RigidBody* body = hull->get<RigidBody>();
    ASSERT_TRUE(body);
    world.set_paused(true);
    const double t0 = world.time().now();
    const Vec3 p0 = hull->position();
    world.run_frames(20, dt);
    EXPECT_EQ(world.time().now(), t0);
    EXPECT_EQ(hull->position(), p0);
    // Frames still run (updates, input, drawing) while paused.
    EXPECT_EQ(world.time().frame_count(), 51u);
    world.single_step();
    world.step(dt);
    EXPECT_NEAR(world.time().now() - t0, world.time().fixed_delta(), 1e-6);
    EXPECT_NE(hull->position(), p0);
    const Vec3 p1 = hull->position();
    world.run_frames(5, dt);  // one step only
    EXPECT_EQ(hull->position(), p1);
    world.set_paused(false);
    world.run_frames(5, dt);
    EXPECT_GT(world.time().now(), t0 + 0.05);
}

TEST_F(InspectorScene, F1OpensAndClosesItAndItDrawsHeadlessWithoutErrors) {
    play("frame=3 key tap f1\nframe=30 key tap f1\n");
    world.run_frames(3, dt);
    EXPECT_TRUE(inspector.is_open());
    EXPECT_TRUE(inspector.reveal("Tank_Physical/MainBody:Drive_Control_CS"));
    EXPECT_FALSE(inspector.reveal("No_Such_Object"));
    world.run_frames(20, dt);
    EXPECT_TRUE(inspector.is_open());
    EXPECT_GT(inspector.profile().frames, 10u);
    EXPECT_GT(inspector.profile().physics_ms, 0.0);
    world.run_frames(10, dt);
    EXPECT_FALSE(inspector.is_open());
    EXPECT_FALSE(has_error_in_log());
}

// The buttons as the mouse meets them, through the immediate-mode layer: Pause, then Step.
TEST_F(InspectorScene, ThePauseAndStepButtonsClick) {
    inspector.set_open(true);
    auto& ui = world.subsystem<UiSystem>();
    const float h = float(world.subsystem<Renderer>().screen_height());
    auto click = [&](Vec2 top_down) {
        const Vec2 at{top_down.x, h - top_down.y};  // the pointer's origin is at the lower left
        ui.set_pointer(at, false);
        world.step(dt);
        ui.set_pointer(at, true);
        world.step(dt);
        ui.set_pointer(at, false);
        world.step(dt);
    };
    world.run_frames(3, dt);
    click({40, 69});
    ASSERT_TRUE(world.paused());
    const double t0 = world.time().now();
    world.run_frames(5, dt);
    EXPECT_EQ(world.time().now(), t0);
    click({108, 69});  // right of "Resume"
    world.step(dt);    // the frame after the click takes the step
    EXPECT_NEAR(world.time().now() - t0, world.time().fixed_delta(), 1e-6);
    click({40, 69});  // Resume
    EXPECT_FALSE(world.paused());
}

// The window over the scene, in the runner's picture: opened by a script's F1, against the same run
// without it.
TEST(InspectorScreenshot, TheWindowCoversTheLeftOfThePictureAndLeavesTheRest) {
    std::string why;
    if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string script = (dir / "tg_inspector_f1.txt").string(), with = (dir / "tg_inspector_with.png").string(),
                      without = (dir / "tg_inspector_without.png").string();
    std::ofstream(script) << "frame=2 key tap f1\n";
    ASSERT_EQ(run_command_line(
                  {"run", "Tank_Proving_Ground", "--frames", "30", "--input", script, "--screenshot", with, "--quiet"}),
              0);
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "30", "--screenshot", without, "--quiet"}),
              0);
    TexturePtr a = load_texture(with), b = load_texture(without);
    ASSERT_TRUE(a && b);
    auto differing = [&](int x0, int x1, int y0, int y1) {
        int n = 0, total = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4) {
                const Color p = a->pixel(x, y), q = b->pixel(x, y);
                n += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.1f;
                ++total;
            }
        return double(n) / total;
    };
    const int w = a->width, h = a->height;
    EXPECT_GT(differing(20, w / 3, 40, h - 40), 0.8);  // the window's panel
    EXPECT_LT(differing(w / 2 + 40, w, 0, h), 0.02);   // the scene beside it
}

}  // namespace
}  // namespace tg
