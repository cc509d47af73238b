// What the player sees through the cameras, as `tankgame run --screenshot` writes it: the proving
// ground's tank from the orbit camera, in first-person view, and with the gun sight in its small
// window. Each picture is compared by its pixels with the same moment drawn in the test, with the
// tank hidden or the sight off, so that the checks do not depend on exact colours.
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/runner.h"
#include "game/camera/camera_scene.h"
#include "platform/input/input_script.h"
#include "platform/render/drawn_pose.h"
#include "platform/render/gl_context.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace tg::testing {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFrames = 40;

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("tg_camera_" + std::to_string(::getpid()) + "_" + name)).string();
}

// The first object of that name in the tree.
GameObject* named(GameObject& top, const std::string& name) {
    GameObject* found = nullptr;
    top.visit_subtree(false, [&](const GameObject& o) {
        if (o.name() == name) found = const_cast<GameObject*>(&o);
        return found == nullptr;
    });
    return found;
}

float colour_distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

// One picture taken by the runner, and the same scene played in the test to the same frame.
class CameraScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
    }

    // Writes the input script, runs the runner on it and loads its picture; plays the same in `world`.
    TexturePtr shoot(const std::string& name, const std::string& script) {
        const std::string script_path = temp_path(name + ".txt"), png = temp_path(name + ".png");
        std::ofstream(script_path) << script;
        std::remove(png.c_str());
        const int rc = run_command_line({"run", kProvingGround, "--frames", std::to_string(kFrames), "--input",
                                         script_path, "--screenshot", png, "--quiet"});
        EXPECT_EQ(rc, 0);
        std::string error;
        TexturePtr img = load_texture(png, &error);
        EXPECT_TRUE(img) << error;
        // The same run in the test.
        auto s = InputScript::load(script_path, error);
        EXPECT_TRUE(s) << error;
        world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*s)));
        EXPECT_TRUE(world.subsystem<SceneManager>().load_now(kProvingGround).ok());
        for (int i = 0; i < kFrames; ++i) world.step(kFrame);
        std::remove(script_path.c_str());
        return img;
    }
    // The present state drawn with the tank's renderers off.
    std::optional<PixelImage> without_tank() {
        for (auto* r : world.find("Tank_1")->get_all_in_children<MeshRenderer>()) r->set_enabled(false);
        return world.subsystem<Renderer>().capture();
    }
    // Screen point (pixels from the lower left) to picture pixel (rows from the top).
    static Color at(const Texture& img, Vec3 screen) {
        return img.pixel(int(std::floor(screen.x)), kHeight - 1 - int(std::floor(screen.y)));
    }
    static Color at(const PixelImage& img, Vec3 screen) {
        return img.pixel(int(std::floor(screen.x)), kHeight - 1 - int(std::floor(screen.y)));
    }

    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(CameraScreenshot, TheTankFromTheOrbitCamera) {
    const TexturePtr img = shoot("orbit", "frame=2 key tap tab\n");
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, kWidth);
    ASSERT_EQ(img->height, kHeight);
    const Rig tank = Rig::of(*world.find("Tank_1"));
    Camera* cam = Camera::main(world);
    ASSERT_EQ(cam, tank.orbit_camera());
    ASSERT_TRUE(tank.orbit->is_third_person());
    GameObject* hull_visual = named(*tank.hull, "Hull_Visual");
    GameObject* turret_visual = named(*tank.hull, "Turret_Part");
    ASSERT_NE(hull_visual, nullptr);
    ASSERT_NE(turret_visual, nullptr);
    const Vec3 hull = cam->world_to_screen_point(drawn_position(*hull_visual));
    const Vec3 turret = cam->world_to_screen_point(drawn_position(*turret_visual));
    // Seen from behind and above: the turret above the hull's centre, both on the middle column.
    EXPECT_NEAR(hull.x, kWidth / 2, 2);
    EXPECT_NEAR(turret.x, kWidth / 2, 2);
    EXPECT_GT(turret.y, hull.y);
    EXPECT_LT(hull.y, kHeight / 2);
    const auto bare = without_tank();
    ASSERT_TRUE(bare);
    EXPECT_GT(colour_distance(at(*img, hull), at(*bare, hull)), 0.03f) << "the hull is drawn where it projects";
    EXPECT_GT(colour_distance(at(*img, turret), at(*bare, turret)), 0.03f) << "so is the turret";
    // Far from the tank the picture is the bare scene.
    for (Vec3 p : {Vec3{40, 680, 1}, Vec3{1240, 680, 1}, Vec3{40, 300, 1}, Vec3{1240, 300, 1}})
        EXPECT_LT(colour_distance(at(*img, p), at(*bare, p)), 0.02f) << p.x << ", " << p.y;
}

TEST_F(CameraScreenshot, FirstPersonViewLooksOverTheGun) {
    const TexturePtr img = shoot("first_person", "frame=2 key tap tab\nframe=4 key down e\nframe=34 key up e\n");
    ASSERT_TRUE(img);
    const Rig tank = Rig::of(*world.find("Tank_1"));
    Camera* cam = Camera::main(world);
    ASSERT_EQ(cam, tank.orbit_camera());
    ASSERT_FALSE(tank.orbit->is_third_person());
    EXPECT_NEAR(cam->field_of_view, tank.orbit->FPV_FOV, 1e-5f);
    // The barrel runs ahead from below the eye: its far half projects low on the middle column.
    GameObject* barrel = named(*tank.hull, "Barrel_Part");
    ASSERT_NE(barrel, nullptr);
    const Vec3 tip = cam->world_to_screen_point(drawn_pose(*barrel).position + tank.hull->forward() * 1.2f);
    EXPECT_GT(tip.z, 0);
    EXPECT_NEAR(tip.x, kWidth / 2, 4);
    EXPECT_LT(tip.y, kHeight / 2);
    const auto bare = without_tank();
    ASSERT_TRUE(bare);
    EXPECT_GT(colour_distance(at(*img, tip), at(*bare, tip)), 0.03f) << "the barrel is in view";
    // The hull is below and behind the eye: the upper half of the picture is the bare scene.
    for (Vec3 p : {Vec3{640, 600, 1}, Vec3{100, 500, 1}, Vec3{1180, 500, 1}})
        EXPECT_LT(colour_distance(at(*img, p), at(*bare, p)), 0.02f) << p.x << ", " << p.y;
}

// The small window covers the lower-left 0.4 by 0.4 of the screen: everything inside it changes when
// the sight opens (it looks along the gun, level, with the reticle over it), nothing outside does.
TEST_F(CameraScreenshot, TheGunSightInItsSmallWindow) {
    const TexturePtr orbit = shoot("orbit_for_sight", "frame=2 key tap tab\n");
    ASSERT_TRUE(orbit);
    world.clear();
    const TexturePtr sight = shoot("sight", "frame=2 key tap tab\nframe=4 key tap r\n");
    ASSERT_TRUE(sight);
    const Rig tank = Rig::of(*world.find("Tank_1"));
    ASSERT_EQ(tank.sight->mode(), 1);
    const int w = int(std::lround(kWidth * 0.4f)), h = int(std::lround(kHeight * 0.4f));
    int min_x = kWidth, max_x = -1, min_row = kHeight, max_row = -1, changed_outside = 0, changed_inside = 0;
    for (int row = 0; row < kHeight; row += 2)
        for (int x = 0; x < kWidth; x += 2) {
            const bool changed = colour_distance(orbit->pixel(x, row), sight->pixel(x, row)) > 0.02f;
            const bool inside = x < w && row >= kHeight - h;
            if (!changed) continue;
            (inside ? changed_inside : changed_outside) += 1;
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_row = std::min(min_row, row), max_row = std::max(max_row, row);
        }
    EXPECT_EQ(changed_outside, 0);
    EXPECT_GT(changed_inside, (w / 2) * (h / 2) / 4) << "the window shows another picture";
    EXPECT_LE(min_x, 2);
    EXPECT_GE(max_x, w - 3);
    EXPECT_LE(min_row, kHeight - h + 2);
    EXPECT_GE(max_row, kHeight - 3);
    // The reticle's cross runs through the window's centre row, dark over the sky and ground.
    const Color cross = sight->pixel(w / 4, kHeight - 1 - h / 2);
    EXPECT_LT(cross.r + cross.g + cross.b, 0.45f);
}

}  // namespace
}  // namespace tg::testing
