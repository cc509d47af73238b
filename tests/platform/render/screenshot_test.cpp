/*
 * Renders a small scene offscreen and judges it by the colour of single pixels. The fixture puts a
 * lit red cube straight ahead of a camera with a black background; each test changes the scene,
 * captures it and samples points well inside or outside the expected outline. Without an offscreen
 * context the tests are skipped.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/world/world.h"

namespace tg {
namespace {

bool offscreen_available(std::string* why) { return create_offscreen_context(why) != nullptr; }

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The skip returns before the renderer is touched, and the test body is then not run.
        if (!offscreen_available(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(320, 240);
        Camera& cam = cam_obj.add<Camera>();
        cam.clear_color = Color{0, 0, 0, 1};
        GameObject& sun = world.create_object("Sun");
        sun.add<Light>().type = LightType::Directional;
        cube.add<MeshFilter>().mesh = make_box();
        cube.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color::red()));
        cube.set_position({0, 0, 5});
        world.step(0.02f);
    }

    // Declared first because the references below are initialised from it, in order of
    // declaration. Each test gets a fresh fixture, so changes to the cube or camera don't carry
    // over.
    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    GameObject& cam_obj = world.create_object("Camera");
    GameObject& cube = world.create_object("Cube");
};

// The two tests leave a wide gap between them: a half-covered edge pixel with red at 0.3 is
// neither, so samples must keep clear of edges.
bool is_red(Color c) { return c.r > 0.6f && c.g < 0.15f && c.b < 0.15f; }
bool is_black(Color c) { return c.r < 0.05f && c.g < 0.05f && c.b < 0.05f; }

TEST_F(ScreenshotTest, RedCubeInTheCentreOfABlackScreen) {
    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    ASSERT_EQ(img->width, 320);
    ASSERT_EQ(img->height, 240);
    EXPECT_TRUE(is_red(img->pixel(160, 120))) << "centre";
    // The unit cube's near face, 4.5 units away, reaches 0.5 / (4.5 tan 30) of the half-height up:
    // about 23 of 120 pixels.
    EXPECT_TRUE(is_red(img->pixel(160, 120 - 18)));
    EXPECT_TRUE(is_red(img->pixel(160 + 18, 120)));
    // With the edge about 23 pixels out, 18 must be red and 30 black, which bounds the cube's size
    // from both sides.
    EXPECT_TRUE(is_black(img->pixel(160, 120 - 30)));
    EXPECT_TRUE(is_black(img->pixel(160 - 30, 120)));
    EXPECT_TRUE(is_black(img->pixel(10, 10)));
    EXPECT_TRUE(is_black(img->pixel(310, 230)));
    EXPECT_GT(renderer.last_draw_calls(), 0);
}

TEST_F(ScreenshotTest, MovedCubeAppearsWhereTheCameraProjectsIt) {
    cube.set_position({1.5f, 0.8f, 6});
    // At depth 6 the half-height is 6 tan 30, about 3.46, for 120 pixels. So 1.5 across lands some
    // 52 pixels right of centre, near column 212, and 0.8 up some 28 pixels higher, near row 92.
    const Vec3 s = cam_obj.get<Camera>()->world_to_screen_point(cube.position());
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    // Screen points count from the bottom, image rows from the top.
    EXPECT_TRUE(is_red(img->pixel(int(s.x), 240 - 1 - int(s.y))));
    EXPECT_TRUE(is_black(img->pixel(160 - 40, 120 + 40)));
}

TEST_F(ScreenshotTest, SecondCameraDrawsIntoItsOwnViewportOnTop) {
    // A sight camera in the lower-left corner looking away from the cube, with a green clear colour.
    GameObject& sight = world.create_object("Sight");
    Camera& c = sight.add<Camera>();
    // The sight has to be drawn after the main camera, whose full-screen black clear would
    // otherwise wipe out the green corner.
    c.depth = 1;
    // A quarter of 320 x 240 is 80 x 60 pixels from the lower left. The sample 20 across and 20 up
    // falls inside, the one 100 across and 70 up outside.
    c.rect = Rect{0, 0, 0.25f, 0.25f};
    c.clear_color = Color::green();
    sight.set_rotation(euler(0, 180, 0));
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    const Color corner = img->pixel(20, 240 - 20);  // lower left of the picture
    EXPECT_GT(corner.g, 0.9f);
    EXPECT_LT(corner.r, 0.1f);
    EXPECT_TRUE(is_red(img->pixel(160, 120)));
    EXPECT_TRUE(is_black(img->pixel(100, 240 - 70))) << "just outside the sight's viewport";
}

TEST_F(ScreenshotTest, CulledLayerAndDisabledRendererAreNotDrawn) {
    cube.set_layer(9);
    // Clears bit 9 alone, so the camera still accepts every other layer.
    cam_obj.get<Camera>()->culling_mask = ~(1 << 9);
    auto img = renderer.capture();
    ASSERT_TRUE(img);
    EXPECT_TRUE(is_black(img->pixel(160, 120)));
    // All bits set again, so that the second black centre can come only from the disabled
    // renderer.
    cam_obj.get<Camera>()->culling_mask = -1;
    cube.get<MeshRenderer>()->set_enabled(false);
    img = renderer.capture();
    EXPECT_TRUE(is_black(img->pixel(160, 120)));
}

TEST_F(ScreenshotTest, WritesAPngWithTheSamePixels) {
    // The process id keeps test processes running side by side from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tg_render_screenshot_test_" + std::to_string(::getpid()) + ".png"))
            .string();
    // A file left by an earlier run must not be what gets loaded below if nothing is written.
    std::remove(path.c_str());
    ASSERT_TRUE(renderer.screenshot(path)) << renderer.last_error();
    std::string error;
    const TexturePtr png = load_texture(path, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, 320);
    EXPECT_EQ(png->height, 240);
    EXPECT_TRUE(is_red(png->pixel(160, 120)));
    EXPECT_TRUE(is_black(png->pixel(5, 5)));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace tg
