// Pictures of sloped faces in the light: a flat face that nothing shades is evenly lit all over,
// whatever its slope and however low the sun, with no dark stripes from shadowing itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_gen.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

enum class Shape { Plane, Roof, Glacis };

struct Slope {
    Shape shape;
    float tilt;       // the shape's tilt towards the sun, degrees
    float elevation;  // the sun's height above the horizon, degrees
    float distance;   // the shadows' reach: the map's texels grow with it
};

MeshPtr shape_mesh(Shape s) {
    switch (s) {
        case Shape::Plane: return make_plane({8, 8}, 4);
        case Shape::Roof: return make_gable_roof({6, 3, 9}, 2.5f);
        case Shape::Glacis: {
            HullBlockShape h;
            h.size = {3.2f, 1.4f, 6.5f};
            h.front_top = 1.6f;
            return make_hull_block(h);
        }
    }
    return nullptr;
}

class ShadowAcneTest : public ::testing::TestWithParam<Slope> {};

TEST_P(ShadowAcneTest, LitSlopedFacesHaveNoDarkStripes) {
    std::string why;
    if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
    const Slope sl = GetParam();
    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    renderer.set_screen_size(640, 480);
    auto& settings = world.create_object("Render_Settings").add<RenderSettings>();
    settings.fog = false;
    settings.shadow_distance = sl.distance;
    GameObject& cam = world.create_object("Main Camera");
    cam.add<Camera>().far_clip = 1000;
    cam.set_tag("MainCamera");
    // The sun in the south (-Z) shining north, the shape's faces tilted up towards it, and the
    // camera looking at them from the south-west.
    GameObject& sun = world.create_object("Sun");
    sun.add<Light>().type = LightType::Directional;
    sun.set_rotation(euler(sl.elevation, 0, 0));
    GameObject& ground = world.create_object("Ground");
    ground.add<MeshFilter>().mesh = make_plane({400, 400}, 1);
    ground.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color{0.5f, 0.5f, 0.45f, 1}));
    GameObject& obj = world.create_object("Shape");
    const MeshPtr mesh = shape_mesh(sl.shape);
    obj.add<MeshFilter>().mesh = mesh;
    obj.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color{0.6f, 0.35f, 0.3f, 1}));
    obj.set_position({0, 4, 0});               // clear of the ground at every tilt
    obj.set_rotation(euler(sl.tilt, 180, 0));  // its front (+Z) to the sun, its top tilted towards it
    cam.set_position({-7, 10, -13});
    cam.look_at({0, 4, 0});
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    const std::string name = "/tmp/acne_" + std::to_string(int(sl.shape)) + "_" + std::to_string(int(sl.tilt)) + "_" +
                             std::to_string(int(sl.elevation)) + ".png";
    renderer.screenshot(name);
    // Points inside every face that is turned to the sun and to the camera, grouped by the face's
    // plane: a flat face under one directional light is one colour all over.
    const Vec3 to_sun = -normalized(sun.forward());
    const Vec3 eye = cam.position();
    Camera& c = *cam.get<Camera>();
    int faces = 0;
    for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
        const Vec3 a = obj.transform_point(mesh->vertices[mesh->indices[t]]);
        const Vec3 b = obj.transform_point(mesh->vertices[mesh->indices[t + 1]]);
        const Vec3 d = obj.transform_point(mesh->vertices[mesh->indices[t + 2]]);
        const Vec3 n =
            normalized(obj.transform_point(mesh->vertices[mesh->indices[t]] + mesh->normals[mesh->indices[t]]) - a);
        const Vec3 centre = (a + b + d) * (1.0f / 3);
        if (dot(n, to_sun) < 0.2f || dot(n, normalized(eye - centre)) < 0.3f) continue;
        std::vector<float> l;
        for (float wa : {0.2f, 0.33f, 0.6f}) {
            for (float wb : {0.2f, 0.33f}) {
                const Vec3 p = a * wa + b * wb + d * (1 - wa - wb);
                const Vec3 s = c.world_to_screen_point(p);
                if (s.x < 1 || s.y < 1 || s.x > float(img->width - 2) || s.y > float(img->height - 2)) continue;
                l.push_back(luma(img->pixel(int(s.x), img->height - 1 - int(s.y))));
            }
        }
        if (l.size() < 4) continue;
        ++faces;
        const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
        EXPECT_LT(*hi - *lo, 0.05f) << "a lit face from " << *lo << " to " << *hi << " (" << name << ")";
    }
    EXPECT_GT(faces, 0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, ShadowAcneTest,
                         ::testing::Values(Slope{Shape::Plane, 30, 45, 80}, Slope{Shape::Plane, 35, 12, 80},
                                           Slope{Shape::Plane, 10, 8, 80}, Slope{Shape::Plane, 40, 15, 200},
                                           Slope{Shape::Roof, 0, 45, 80}, Slope{Shape::Roof, 0, 20, 80},
                                           Slope{Shape::Roof, 0, 30, 200}, Slope{Shape::Glacis, 0, 40, 80},
                                           Slope{Shape::Glacis, 0, 20, 80}, Slope{Shape::Glacis, 5, 30, 200}));

}  // namespace
}  // namespace tg
