// A house's shadow includes its roof: seen from above, the ground beyond the walls' shadow, where the
// gable throws its shade, is darker with the roof casting than without, and the darkening lies on the
// side away from the sun within the roof's reach. Pictures are written to /tmp for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct RoofCase {
    const char* scene;
    const char* house;
};

class RoofShadow : public ::testing::TestWithParam<RoofCase> {};

TEST_P(RoofShadow, TheGroundBeyondTheWallsShadowIsShadedByTheRoof) {
    const RoofCase c = GetParam();
    World world{WorldSettings{1, false}};
    SceneManager& scenes = world.subsystem<SceneManager>();
    ASSERT_TRUE(scenes.read_list());
    auto entry = scenes.find(c.scene);
    ASSERT_TRUE(entry) << c.scene;
    ASSERT_TRUE(scenes.load_now("content/" + entry->file).ok());
    world.run_frames(5, 1.0f / 60);
    Renderer& renderer = world.subsystem<Renderer>();
    GameObject* house = world.find(c.house);
    ASSERT_NE(house, nullptr) << c.house;
    GameObject* roof_object = house->find("Roof");
    ASSERT_NE(roof_object, nullptr);
    MeshRenderer* roof = roof_object->get<MeshRenderer>();
    ASSERT_NE(roof, nullptr);
    const Light* sun = nullptr;
    for (Light* l : renderer.lights())
        if (l->type == LightType::Directional) sun = l;
    ASSERT_NE(sun, nullptr);
    const Vec3 L = normalized(sun->object().forward());
    ASSERT_LT(L.y, -0.2f) << "the sun is above the horizon";

    // Where the middle of the ridge throws its shade on the ground.
    const Bounds rb = roof->bounds();
    const Vec3 ridge{rb.center.x, rb.max().y, rb.center.z};
    Physics& physics = world.subsystem<Physics>();
    // The ground under a point: the first surface that is neither the house nor a vehicle.
    auto ground_at = [&](Vec3 p) {
        float y = house->position().y, best = 1e9f;
        for (const RaycastHit& h : physics.raycast_all(Vec3{p.x, p.y + 100, p.z}, {0, -1, 0}, 300)) {
            const GameObject* o = h.object.get();
            if (!o || o == house || o->is_child_of(*house) || h.rigidbody || h.distance > best) continue;
            best = h.distance, y = h.point.y;
        }
        return y;
    };
    Vec3 shade = ridge;
    for (int i = 0; i < 4; ++i) shade = ridge + L * ((ridge.y - ground_at(shade)) / -L.y);
    const Vec3 away = normalized(Vec3{L.x, 0, L.z});
    const Vec3 foot{ridge.x, shade.y, ridge.z};
    // How far the roof's shade can reach past its middle: its half size and the ridge's shade.
    const float reach = dot(shade - foot, away) + length(Vec3{rb.extents.x, 0, rb.extents.z}) + 1;

    // From high above the middle of the shadow, looking straight down. The shadow map covers the main
    // camera's view, so this camera is made the main one.
    if (Camera* main = renderer.main_camera()) main->object().set_tag("Untagged");
    const Vec3 middle = (foot + shade) * 0.5f;
    GameObject& eye = world.create_object("Roof_Camera");
    eye.set_tag("MainCamera");
    eye.set_position(middle + Vec3{0, 40, 0});
    eye.set_rotation(look_rotation(Vec3{0, -1, 0}, away));
    Camera& cam = eye.add<Camera>();
    cam.depth = 100;
    cam.field_of_view = 45;
    cam.far_clip = 500;
    // The roof itself takes no shadow in either picture, so they differ only where its shade falls.
    roof->receive_shadows = false;
    const auto with = renderer.capture();
    if (!with) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    renderer.screenshot(std::string("/tmp/look_roof_shadow_") + c.scene + "_" + house->name() + ".png");
    roof->cast_shadows = false;
    const auto without = renderer.capture();
    roof->cast_shadows = roof->receive_shadows = true;
    ASSERT_TRUE(without);

    // Pixels the roof darkens, traced to the ground: on the side away from the sun, within the
    // roof's reach. Where the walls' shadow lies already the roof adds nothing, so these are the
    // gable's own shade.
    int dark = 0, sunny_side = 0, too_far = 0;
    const float half = std::max(rb.extents.x, rb.extents.z);
    for (int y = 0; y < with->height; y += 2)
        for (int x = 0; x < with->width; x += 2) {
            if (luma(with->pixel(x, y)) > 0.85f * luma(without->pixel(x, y))) continue;
            const Ray ray = cam.screen_point_to_ray({float(x) + 0.5f, float(with->height - 1 - y) + 0.5f});
            const Vec3 w = ray.point((ray.origin.y - shade.y) / -ray.direction.y);
            ++dark;
            if (dot(w - foot, away) < -half) ++sunny_side;
            if (length(Vec3{w.x - foot.x, 0, w.z - foot.z}) > reach) ++too_far;
        }
    EXPECT_GT(dark, 300) << "the roof's shade darkens the ground beyond the walls' shadow";
    EXPECT_LE(sunny_side, dark / 50) << sunny_side << " of " << dark << " darkened pixels lie on the sunny side";
    EXPECT_LE(too_far, dark / 50) << too_far << " of " << dark << " darkened pixels lie beyond the roof's reach";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RoofShadow,
    ::testing::Values(RoofCase{"Battle", "Village/Building_1"}, RoofCase{"Mission", "Village/House_1"},
                      RoofCase{"Snow_Yard", "Buildings/Shed_1"}, RoofCase{"Snow_Yard", "Buildings/Shed_2"}),
    [](const auto& info) { return std::string(info.param.scene) + "_" + std::to_string(info.index); });

}  // namespace
}  // namespace tg
