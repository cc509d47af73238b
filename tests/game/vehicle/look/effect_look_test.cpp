// Effects as a player sees them, drawn against a plain sky: a gun's flash of fire and the smoke it
// leaves, a blast's fireball and the dark cloud that rises after it, a blown-off turret's fire and
// smoke, and the smoke that goes on rising from a wreck. Pictures are written to /tmp for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "game/vehicle/track/running_gear_scene.h"
#include "platform/math/quat.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

bool fire(Color c) { return c.r > 0.75f && c.r > c.b + 0.35f && c.g > 0.15f; }

// Pixels of the picture, counted by a test, in the screen's upper or lower part round a point.
struct Count {
    int above = 0, below = 0;
};

Count count(const PixelImage& img, Vec3 screen_point, const std::function<bool(Color)>& test) {
    Count n;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (test(img.pixel(x, y))) (float(img.height - 1 - y) > screen_point.y ? n.above : n.below)++;
    return n;
}

struct EffectCase {
    const char* path;
    Vec3 euler;          // the effect's rotation: a muzzle's fire goes along its forward axis
    float early, later;  // seconds: when the fire shows, and when its smoke has risen
    int fire_pixels, smoke_pixels;
};

class EffectLook : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectLook, FireFirstThenSmokeThatRises) {
    const EffectCase c = GetParam();
    World world{{.seed = 3, .echo_log = false}};
    Renderer& renderer = world.subsystem<Renderer>();
    renderer.set_screen_size(480, 270);
    GameObject& eye = world.create_object("Eye");
    eye.set_tag("MainCamera");
    eye.set_position({0, 1, -14});
    eye.set_rotation(look_rotation(normalized(Vec3{0, 2, 14})));
    Camera& cam = eye.add<Camera>();
    cam.clear_color = Color{0.55f, 0.68f, 0.85f, 1};
    if (!renderer.capture()) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    const Color sky = renderer.capture()->pixel(2, 2);
    GameObject* t = load_template(world, c.path);
    ASSERT_NE(t, nullptr);
    world.instantiate(*t, Vec3{0, 0, 0}, euler(c.euler));
    const Vec3 origin = cam.world_to_screen_point(Vec3{0, 0, 0});
    const std::string name = std::string(c.path).substr(8, std::string(c.path).size() - 13);
    world.run_frames(int(std::lround(c.early * 50)), 0.02f);
    const auto early = renderer.capture();
    ASSERT_TRUE(early);
    renderer.screenshot("/tmp/look_effect_" + name + "_early.png");
    const Count flames = count(*early, origin, fire);
    EXPECT_GT(flames.above + flames.below, c.fire_pixels) << "fire on screen at first";
    world.run_frames(int(std::lround((c.later - c.early) * 50)), 0.02f);
    const auto later = renderer.capture();
    ASSERT_TRUE(later);
    renderer.screenshot("/tmp/look_effect_" + name + "_later.png");
    const Count embers = count(*later, origin, fire);
    // Smoke: greyer and darker than the sky behind it, most of it risen above where it began.
    const Count smoke = count(*later, origin, [&](Color p) { return luma(p) < luma(sky) - 0.08f && !fire(p); });
    EXPECT_LT(embers.above + embers.below, (flames.above + flames.below) / 4) << "the fire dies down";
    EXPECT_GT(smoke.above + smoke.below, c.smoke_pixels) << "smoke where the fire was";
    if (c.euler.y == 0) {
        EXPECT_GT(smoke.above, smoke.below) << "the smoke rises";
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectLook,
                         ::testing::Values(EffectCase{"effects/muzzle_fire.json", {0, 90, 0}, 0.04f, 0.6f, 15, 150},
                                           EffectCase{"effects/explosion.json", {0, 0, 0}, 0.1f, 1.6f, 400, 1500},
                                           EffectCase{"effects/damage.json", {0, 0, 0}, 0.2f, 2.0f, 600, 2000}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace

namespace testing {
namespace {

// A destroyed tank smokes long after the blast: its wreck's smoke rises above the hull.
TEST(EffectLookWreck, ADestroyedHullSmokesAboveItself) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_static.json", {0, 1.2f, 0});
    ASSERT_NE(s.body, nullptr);
    GameObject* smoke = s.hull->find("Wreck_Smoke");
    ASSERT_NE(smoke, nullptr);
    auto* ps = smoke->get<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    world.run_frames(120, 1.0f / 60);
    EXPECT_EQ(ps->particle_count(), 0) << "no smoke from a living tank";
    world.broadcast(*s.top, "MainBodyBroken_Linkage");
    world.run_frames(20 * 60, 1.0f / 60);
    ASSERT_GT(ps->particle_count(), 10) << "still smoking after 20 s";
    int risen = 0;
    for (const auto& p : ps->particles())
        if (p.position.y > s.hull->position().y + 1) ++risen;
    EXPECT_GT(risen, ps->particle_count() / 2);
    world.run_frames(20 * 60, 1.0f / 60);
    EXPECT_EQ(ps->particle_count(), 0) << "burnt out";
}

}  // namespace
}  // namespace testing
}  // namespace tg
