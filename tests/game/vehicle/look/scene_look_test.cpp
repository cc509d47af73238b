// The game's scenes from their default cameras, as a player first sees them: a vehicle's shadow lies
// on the ground beside it on the side away from the sun (and no darkening on the sunny side), the sky
// is its zenith colour towards the top of the picture and far ground melts into the horizon colour.
// Pictures are written to /tmp for looking at; nothing is compared with a stored picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct SceneCase {
    const char* scene;
    const char* vehicle;  // path of a vehicle's top object
};

class SceneLook : public ::testing::TestWithParam<SceneCase> {};

// The world bounds of every enabled mesh renderer below `top`.
Bounds bounds_below(GameObject& top) {
    Bounds b{top.position(), Vec3{}};
    bool first = true;
    for (MeshRenderer* r : top.get_all_in_children<MeshRenderer>()) {
        if (!r->is_active_and_enabled()) continue;
        if (first)
            b = r->bounds();
        else
            b.encapsulate(r->bounds());
        first = false;
    }
    return b;
}

TEST_P(SceneLook, ShadowBesideTheVehicleSkyAboveFogAtTheHorizon) {
    const SceneCase c = GetParam();
    World world{WorldSettings{1, false}};
    SceneManager& scenes = world.subsystem<SceneManager>();
    ASSERT_TRUE(scenes.read_list());
    auto entry = scenes.find(c.scene);
    ASSERT_TRUE(entry) << c.scene;
    ASSERT_TRUE(scenes.load_now("content/" + entry->file).ok());
    world.run_frames(60, 1.0f / 60);
    Renderer& renderer = world.subsystem<Renderer>();
    const auto img = renderer.capture();
    if (!img) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    renderer.screenshot(std::string("/tmp/look_") + c.scene + ".png");

    const RenderSettings* settings = RenderSettings::find(world);
    ASSERT_NE(settings, nullptr) << "the scene sets its sky, fog and shadows";
    Camera* cam = renderer.main_camera();
    ASSERT_NE(cam, nullptr);
    const Light* sun = nullptr;
    for (Light* l : renderer.lights())
        if (l->type == LightType::Directional) sun = l;
    ASSERT_NE(sun, nullptr);
    GameObject* vehicle = world.find(c.vehicle);
    ASSERT_NE(vehicle, nullptr) << c.vehicle;

    // The vehicle's shadow alone: the picture with and without the vehicle casting, both with the
    // vehicle itself taking no shadows, differ only where its shadow falls on something else.
    std::vector<MeshRenderer*> parts;
    for (MeshRenderer* r : vehicle->get_all_in_children<MeshRenderer>())
        if (r->is_active_and_enabled()) parts.push_back(r);
    ASSERT_FALSE(parts.empty());
    for (MeshRenderer* r : parts) r->receive_shadows = false;
    const auto with = renderer.capture();
    for (MeshRenderer* r : parts) r->cast_shadows = false;
    const auto without = renderer.capture();
    for (MeshRenderer* r : parts) r->cast_shadows = r->receive_shadows = true;
    ASSERT_TRUE(with && without);

    // Every darkened pixel traced back to the ground: it must lie on the side the light goes to,
    // within the reach of the vehicle's shadow, and there must be a shadow to see.
    const Bounds b = bounds_below(*vehicle);
    const Vec3 L = normalized(sun->object().forward());
    ASSERT_LT(L.y, -0.2f) << "the sun is above the horizon";
    const float ground = b.min().y;
    const Vec3 foot{b.center.x, ground, b.center.z};
    const Vec3 away = normalized(Vec3{L.x, 0, L.z});
    const float reach = std::max(b.extents.x, b.extents.z) + b.size().y * std::sqrt(1 - L.y * L.y) / -L.y + 1;
    const float footprint = std::fabs(away.x) * b.extents.x + std::fabs(away.z) * b.extents.z;
    int dark = 0, beside = 0, lit_side = 0, too_far = 0;
    for (int y = 0; y < with->height; y += 2)
        for (int x = 0; x < with->width; x += 2) {
            if (luma(with->pixel(x, y)) > 0.85f * luma(without->pixel(x, y))) continue;
            const Ray ray = cam->screen_point_to_ray({float(x) + 0.5f, float(with->height - 1 - y) + 0.5f});
            if (ray.direction.y >= -1e-3f) continue;
            const Vec3 w = ray.point((ray.origin.y - ground) / -ray.direction.y);
            ++dark;
            // Beyond the footprint (the ground under the vehicle is in its shadow too), with half a
            // metre of slack for the filter's soft edge.
            if (dot(w - foot, away) < -(footprint + 0.5f)) ++lit_side;
            if (dot(w - foot, away) > footprint + 0.2f) ++beside;
            if (length(w - foot) > reach) ++too_far;
        }
    EXPECT_GT(dark, 40) << "the vehicle's shadow darkens the ground beside it";
    EXPECT_GE(beside, 12) << "of " << dark << " darkened pixels, " << beside << " beside the vehicle";
    EXPECT_LE(lit_side, dark / 50) << lit_side << " of " << dark << " darkened pixels lie on the sunny side";
    EXPECT_LE(too_far, dark / 50) << too_far << " of " << dark << " darkened pixels lie beyond the shadow's reach";

    const Color hz = settings->sky_horizon, zn = settings->sky_zenith;
    // The top of the picture, where it looks above the horizon, is sky: a colour of the gradient
    // between the horizon and the zenith.
    const Ray up = cam->screen_point_to_ray({float(img->width) / 2, float(img->height) - 3});
    if (up.direction.y > 0.02f) {
        const Color sky = img->pixel(img->width / 2, 2);
        const Vec3 h3{hz.r, hz.g, hz.b}, z3{zn.r, zn.g, zn.b}, s3{sky.r, sky.g, sky.b};
        const float t = std::clamp(dot(s3 - h3, z3 - h3) / std::max(length_sq(z3 - h3), 1e-6f), 0.0f, 1.0f);
        EXPECT_LT(length(s3 - (h3 + (z3 - h3) * t)), 0.06f) << sky.r << " " << sky.g << " " << sky.b;
    }

    // Ground at the far end of the fog, seen from the camera: the horizon colour.
    const Vec3 fwd = cam->object().forward();
    const Vec3 flat = normalized(Vec3{fwd.x, 0, fwd.z});
    const Vec3 eye = cam->object().position();
    const Vec3 far_ground = Vec3{eye.x, ground, eye.z} + flat * (settings->fog_end * 1.05f);
    const Vec3 s = cam->world_to_screen_point(far_ground);
    if (s.z > 0 && s.y >= 0 && s.y < img->height) {
        const Color f = img->pixel(int(s.x), img->height - 1 - int(s.y) + 1);
        SCOPED_TRACE("fogged far ground " + std::to_string(f.r) + " " + std::to_string(f.g) + " " +
                     std::to_string(f.b));
        EXPECT_NEAR(f.r, hz.r, 0.08f);
        EXPECT_NEAR(f.g, hz.g, 0.08f);
        EXPECT_NEAR(f.b, hz.b, 0.08f);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneLook,
                         ::testing::Values(SceneCase{"Tank_Proving_Ground", "Tank_Static"},
                                           SceneCase{"Tank_Proving_Ground", "Tank_Scroll"},
                                           SceneCase{"Proving_Ground", "Tank_1"}, SceneCase{"Snow_Yard", "Truck"},
                                           SceneCase{"Battle", "Player_Tank"}),
                         [](const auto& info) { return std::string(info.param.scene) + "_" + info.param.vehicle; });

}  // namespace
}  // namespace tg
