// The game's scenes from their default cameras, as a player first sees them: a vehicle's shadow lies
// on the ground beside it on the side away from the sun (and no darkening on the sunny side), the sky
// is its zenith colour towards the top of the picture and far ground melts into the horizon colour.
// Pictures are written to /tmp for looking at; nothing is compared with a stored picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/math/quat.h"
#include "platform/physics/collider.h"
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
                                           SceneCase{"Battle", "Player_Tank"}, SceneCase{"Mission", "Player_Tank"}),
                         [](const auto& info) { return std::string(info.param.scene) + "_" + info.param.vehicle; });

// Roads and houses of the battle and the mission, seen from a few metres up beside the road: the road
// is drawn where it lies, in its own colour rather than the grass's, and a house's wall facing the
// camera shows the windows of its texture under a roof.
struct TownCase {
    const char* scene;
    const char* road;  // path of a road object
    Vec3 road_point;   // a world point (x, z) on the road's middle line; y is found on the ground
    Vec3 along;        // the road's direction there
    const char* house;
    float spread;  // the least spread of brightness over the house's wall
};

class TownLook : public ::testing::TestWithParam<TownCase> {};

float green_excess(Color c) { return c.g - (c.r + c.b) / 2; }

TEST_P(TownLook, RoadPixelsWhereTheRoadIsAndWindowsInTheWalls) {
    const TownCase c = GetParam();
    World world{WorldSettings{1, false}};
    SceneManager& scenes = world.subsystem<SceneManager>();
    ASSERT_TRUE(scenes.read_list());
    auto entry = scenes.find(c.scene);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(scenes.load_now("content/" + entry->file).ok());
    world.run_frames(5, 1.0f / 60);
    Renderer& renderer = world.subsystem<Renderer>();
    GameObject* road = world.find(c.road);
    GameObject* house = world.find(c.house);
    ASSERT_TRUE(road && house);
    MeshRenderer* road_r = road->get<MeshRenderer>();
    ASSERT_NE(road_r, nullptr);
    // The road's surface under the point: the highest road vertex near it.
    const Mesh& mesh = *road->get<MeshFilter>()->mesh;
    float y = -1e9f;
    for (const Vec3& v : mesh.vertices) {
        const Vec3 w = road->transform_point(v);
        if (std::hypot(w.x - c.road_point.x, w.z - c.road_point.z) < 3) y = std::max(y, w.y);
    }
    ASSERT_GT(y, -1e8f) << "the road passes the point";
    const Vec3 on_road{c.road_point.x, y, c.road_point.z};

    GameObject& eye = world.create_object("Town_Camera");
    eye.set_position(on_road + Vec3{-6, 7, -14});
    eye.set_rotation(look_rotation(normalized(on_road - eye.position())));
    Camera& cam = eye.add<Camera>();
    cam.depth = 100;
    cam.far_clip = 2000;
    const auto with = renderer.capture();
    if (!with) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    renderer.screenshot(std::string("/tmp/look_road_") + c.scene + ".png");
    road_r->set_enabled(false);
    const auto without = renderer.capture();
    road_r->set_enabled(true);
    ASSERT_TRUE(without);
    // Points along the road's middle near the chosen one: each shows the road, less green than the
    // ground it covers.
    int road_pixels = 0, tried = 0;
    for (float t = -4; t <= 4; t += 1) {
        const Vec3 p = on_road + c.along * t;
        const Vec3 s = cam.world_to_screen_point(p);
        if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x >= float(with->width) || s.y >= float(with->height)) continue;
        ++tried;
        const int px = int(s.x), py = with->height - 1 - int(s.y);
        const Color a = with->pixel(px, py), b = without->pixel(px, py);
        if (green_excess(a) < green_excess(b) - 0.02f) ++road_pixels;
    }
    EXPECT_GE(tried, 5);
    EXPECT_EQ(road_pixels, tried) << "road pixels of the road's colour along its middle";

    // The house's wall towards the camera: a grid of points on it, under one light and facing one
    // way, varies with the texture's windows and courses; a plain box would be one shade.
    const auto* box = house->get<BoxCollider>();
    ASSERT_NE(box, nullptr);
    GameObject& look = world.create_object("House_Camera");
    const Vec3 centre = house->transform_point(box->center);
    const Vec3 toward = normalized(Vec3{-house->forward().x, 0, -house->forward().z});
    look.set_position(centre + toward * (box->size.z / 2 + 14) + Vec3{0, 1, 0});
    look.set_rotation(look_rotation(-toward));
    Camera& hc = look.add<Camera>();
    hc.depth = 200;
    hc.far_clip = 2000;
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    renderer.screenshot(std::string("/tmp/look_house_") + c.scene + ".png");
    std::vector<float> lumas;
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 8; ++j) {
            const Vec3 local = box->center + Vec3{box->size.x * (float(i) / 10 - 0.5f),
                                                  box->size.y * (float(j) / 8 - 0.5f), -box->size.z / 2 - 0.01f};
            const Vec3 s = hc.world_to_screen_point(house->transform_point(local));
            if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x >= float(img->width) || s.y >= float(img->height)) continue;
            lumas.push_back(luma(img->pixel(int(s.x), img->height - 1 - int(s.y))));
        }
    ASSERT_GE(lumas.size(), 30u);
    float mean = 0, var = 0;
    for (float l : lumas) mean += l;
    mean /= float(lumas.size());
    for (float l : lumas) var += (l - mean) * (l - mean);
    EXPECT_GT(std::sqrt(var / float(lumas.size())), c.spread) << "the wall is textured";
    // The roof stands above the walls.
    GameObject* roof = house->find("Roof");
    ASSERT_NE(roof, nullptr);
    EXPECT_GT(roof->get<MeshRenderer>()->bounds().max().y, house->transform_point(box->center).y + box->size.y / 2 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, TownLook,
    // A wall with windows varies more than one of planks.
    ::testing::Values(TownCase{"Battle", "Roads/Road_North", {12, 0, 20}, {0, 0, 1}, "Village/Building_1", 0.03f},
                      TownCase{"Battle", "Roads/Road_Main", {-100, 0, -22}, {1, 0, 0}, "Village/Building_0", 0.03f},
                      TownCase{"Mission", "Roads/Road", {0, 0, 60}, {0, 0, 1}, "Village/House_1", 0.03f},
                      TownCase{"Mission", "Roads/Crossroad", {-40, 0, 100}, {1, 0, 0}, "Village/Barn", 0.012f}),
    [](const auto& info) { return std::string(info.param.scene) + "_" + std::to_string(info.index); });

}  // namespace
}  // namespace tg
