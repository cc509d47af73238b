// Pictures of the lit look: a box's shadow falls on the ground on the side away from the light,
// the sky is its zenith colour at the top and fog blends far ground into the horizon.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class LitLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(480, 320);
        settings = &world.create_object("Render_Settings").add<RenderSettings>();
        settings->fog_start = 40;
        settings->fog_end = 400;
        cam_obj.add<Camera>().far_clip = 2000;
        cam_obj.set_tag("MainCamera");
        // Looking down at the origin from the south, 12 m up and 20 m back.
        cam_obj.set_position({0, 12, -20});
        cam_obj.look_at({0, 0, 0});
        // The sun shines from the west (-X) down at 45 degrees: shadows fall towards +X.
        sun.add<Light>().type = LightType::Directional;
        sun.set_rotation(euler(45, 90, 0));
        ground.add<MeshFilter>().mesh = make_plane({4000, 4000}, 1);
        ground.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color{0.6f, 0.6f, 0.55f, 1}));
        box.add<MeshFilter>().mesh = make_box({2, 2, 2});
        box.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color{0.3f, 0.5f, 0.3f, 1}));
        box.set_position({0, 1, 0});
        world.step(0.02f);
    }

    // The picture pixel (from the top left) of a world point.
    Color at(const PixelImage& img, Vec3 p) {
        const Vec3 s = cam_obj.get<Camera>()->world_to_screen_point(p);
        return img.pixel(int(s.x), img.height - 1 - int(s.y));
    }

    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    RenderSettings* settings = nullptr;
    GameObject& cam_obj = world.create_object("Main Camera");
    GameObject& sun = world.create_object("Sun");
    GameObject& ground = world.create_object("Ground");
    GameObject& box = world.create_object("Box");
};

TEST_F(LitLookTest, ShadowFallsOnTheGroundAwayFromTheLight) {
    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    // The box's shadow: 2 m tall at 45 degrees, so ground from x = 1 to x = 3 is dark beside it;
    // the same distance on the lit side (-X) and far off stay bright.
    const float shade = luma(at(*img, {2, 0, 0}));
    const float lit_side = luma(at(*img, {-2, 0, 0}));
    const float open = luma(at(*img, {6, 0, 4}));
    renderer.screenshot("/tmp/look_shadow_test.png");
    EXPECT_LT(shade, lit_side * 0.7f) << "shadow " << shade << ", lit side " << lit_side;
    EXPECT_NEAR(lit_side, open, 0.03f);
    // A receiver that does not take shadows, and a box that casts none, show no shadow.
    ground.get<MeshRenderer>()->receive_shadows = false;
    auto flat = renderer.capture();
    EXPECT_NEAR(luma(at(*flat, {2, 0, 0})), lit_side, 0.03f);
    ground.get<MeshRenderer>()->receive_shadows = true;
    box.get<MeshRenderer>()->cast_shadows = false;
    flat = renderer.capture();
    EXPECT_NEAR(luma(at(*flat, {2, 0, 0})), lit_side, 0.03f);
}

// Soft shadows are their own program: the same shadow, only its edge blurred wider.
TEST_F(LitLookTest, SoftShadowsDarkenTheSameGroundAsHardOnes) {
    const auto hard = renderer.capture();
    settings->soft_shadows = true;
    const auto soft = renderer.capture();
    ASSERT_TRUE(hard && soft) << renderer.last_error();
    for (const Vec3 p : {Vec3{2, 0, 0}, Vec3{2, 0, 0.5f}, Vec3{-2, 0, 0}, Vec3{6, 0, 4}})
        EXPECT_NEAR(luma(at(*soft, p)), luma(at(*hard, p)), 0.03f) << p.x << ", " << p.z;
    EXPECT_LT(luma(at(*soft, {2, 0, 0})), luma(at(*soft, {-2, 0, 0})) * 0.7f);
    // Along a line across the shadow's far edge (x = 3), the soft picture has more pixels between
    // shadow and light.
    auto between = [&](const PixelImage& img) {
        const float dark = luma(at(img, {2, 0, 0})), light = luma(at(img, {4.5f, 0, 0}));
        int n = 0;
        for (float x = 2; x < 4.5f; x += 0.02f) {
            const float l = luma(at(img, {x, 0, 0}));
            n += l > dark + 0.1f * (light - dark) && l < light - 0.1f * (light - dark);
        }
        return n;
    };
    EXPECT_GT(between(*soft), between(*hard));
}

TEST_F(LitLookTest, ShadowFollowsTheLight) {
    sun.set_rotation(euler(45, -90, 0));  // now from the east: the shadow falls towards -X
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    EXPECT_LT(luma(at(*img, {-2, 0, 0})), luma(at(*img, {2, 0, 0})) * 0.7f);
}

TEST_F(LitLookTest, SkyAtTheTopAndFogAtTheHorizon) {
    cam_obj.set_position({0, 10, 0});
    cam_obj.set_rotation(euler(-5, 0, 0));  // looking just above the horizon
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    renderer.screenshot("/tmp/look_sky_test.png");
    auto close = [](Color a, Color b, float tol) {
        return std::fabs(a.r - b.r) < tol && std::fabs(a.g - b.g) < tol && std::fabs(a.b - b.b) < tol;
    };
    // The top row is well up the gradient: bluer than the horizon, on the way to the zenith.
    const Color top = img->pixel(240, 0);
    EXPECT_GT(top.b - top.r, settings->sky_horizon.b - settings->sky_horizon.r + 0.05f);
    // Far ground just below the horizon has faded into the horizon colour, and the sky meets it there.
    const Vec3 far_ground = cam_obj.get<Camera>()->world_to_screen_point({0, 0, 1200});
    const Color fogged = img->pixel(240, img->height - 1 - int(far_ground.y) + 1);
    EXPECT_TRUE(close(fogged, settings->sky_horizon, 0.06f))
        << fogged.r << " " << fogged.g << " " << fogged.b << " at row " << img->height - 1 - int(far_ground.y);
    // Near ground keeps its own colour.
    const Color near_ground = img->pixel(240, img->height - 2);
    EXPECT_FALSE(close(near_ground, settings->sky_horizon, 0.1f));
}

TEST_F(LitLookTest, WithoutSettingsTheCameraClearColourStays) {
    settings->set_enabled(false);
    cam_obj.get<Camera>()->clear_color = Color::black();
    cam_obj.set_rotation(euler(-60, 0, 0));  // up at the sky
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    const Color c = img->pixel(240, 10);
    EXPECT_LT(c.r + c.g + c.b, 0.02f);
}

}  // namespace
}  // namespace tg
