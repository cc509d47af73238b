// What the renderer leaves out or simplifies to save a software GL's time must not show: a camera
// hidden under a later one, a far heightfield drawn in coarser pieces, a small mesh drawn from a
// simplified copy.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

bool is_red(Color c) { return c.r > 0.45f && c.g < 0.15f && c.b < 0.15f; }
bool is_magenta(Color c) { return c.r > 0.9f && c.g < 0.1f && c.b > 0.9f; }

class DrawingEconomyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(320, 240);
        Camera& cam = cam_obj.add<Camera>();
        cam.clear_color = Color{0, 0, 0, 1};
        cam.far_clip = 3000;
        world.create_object("Sun").add<Light>().type = LightType::Directional;
    }

    GameObject& add_mesh(const std::string& name, MeshPtr mesh, Color color) {
        GameObject& o = world.create_object(name);
        o.add<MeshFilter>().mesh = std::move(mesh);
        o.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(color));
        return o;
    }

    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    GameObject& cam_obj = world.create_object("Camera");
};

// A second camera over the first, looking away from the cube: whether the first one's picture
// (the cube) still shows, and whether the first one was drawn at all.
TEST_F(DrawingEconomyTest, CameraUnderALaterOneThatClearsItAllIsNotDrawn) {
    add_mesh("Cube", make_box(), Color::red()).set_position({0, 0, 5});
    struct Case {
        const char* what;
        ClearMode clear;
        Rect rect;
        bool cube_shows;
    };
    const Case cases[] = {
        {"clears colour over the whole screen", ClearMode::Color, Rect{0, 0, 1, 1}, false},
        {"clears colour over a corner", ClearMode::Color, Rect{0, 0, 0.25f, 0.25f}, true},
        {"clears depth only", ClearMode::DepthOnly, Rect{0, 0, 1, 1}, true},
    };
    world.step(0.02f);
    ASSERT_TRUE(renderer.capture()) << renderer.last_error();
    const int alone = renderer.last_draw_calls();
    GameObject& over = world.create_object("Over");
    Camera& c = over.add<Camera>();
    c.depth = 1;
    over.set_rotation(euler(0, 180, 0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.clear_mode = k.clear;
        c.rect = k.rect;
        world.step(0.02f);
        const auto img = renderer.capture();
        ASSERT_TRUE(img);
        EXPECT_EQ(is_red(img->pixel(160, 120)), k.cube_shows);
        // The covered camera draws nothing; the other cases draw the cube again.
        if (k.cube_shows)
            EXPECT_GE(renderer.last_draw_calls(), alone);
        else
            EXPECT_LT(renderer.last_draw_calls(), alone);
    }
}

// Rolling ground far bigger than the view, seen from just above it: its far pieces are coarser than
// its near ones, and no gap may open between them to show the clear colour below the horizon.
TEST_F(DrawingEconomyTest, CoarseFarGroundLeavesNoGapsBelowTheHorizon) {
    cam_obj.get<Camera>()->clear_color = Color{1, 0, 1, 1};
    auto relief = [](float x, float z) {
        return 3.0f * std::sin(x * 0.05f) * std::cos(z * 0.043f) + 1.5f * std::sin(x * 0.9f) * std::cos(z * 0.7f);
    };
    add_mesh("Ground", make_heightfield(relief, {1600, 6, 1600}, 401, 401), Color{0.3f, 0.5f, 0.3f, 1})
        .set_position({-800, -6, -800});
    cam_obj.set_position({0, 2, -700});
    cam_obj.look_at({0, -8, 0});
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    int gaps = 0, ground = 0;
    // The lower half of the picture looks down at ground all the way (the far edge is 1500 m off).
    for (int y = img->height / 2 + 8; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            ++ground;
            if (is_magenta(img->pixel(x, y))) ++gaps;
        }
    EXPECT_EQ(gaps, 0) << "of " << ground << " ground pixels";
}

// A sphere of hundreds of triangles a few pixels across covers about the disc it projects to.
TEST_F(DrawingEconomyTest, SmallFarMeshKeepsItsSizeAndShape) {
    for (const float distance : {20.0f, 40.0f, 70.0f}) {
        SCOPED_TRACE(distance);
        GameObject& ball = add_mesh("Ball", make_sphere(0.5f, 24, 16), Color::red());
        ball.set_position({0, 0, distance});
        world.step(0.02f);
        const auto img = renderer.capture();
        ASSERT_TRUE(img) << renderer.last_error();
        int red = 0;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) red += is_red(img->pixel(x, y)) ? 1 : 0;
        const float focal = 120.0f / std::tan(30.0f * kDeg2Rad);
        const float r = 0.5f * focal / distance;
        EXPECT_NEAR(float(red), 3.14159f * r * r, 0.3f * 3.14159f * r * r + 4) << "radius " << r << " px";
        world.destroy_now(ball);
    }
}

}  // namespace
}  // namespace tg
