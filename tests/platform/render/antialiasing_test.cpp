// Pictures of anti-aliasing: a slanted edge gets pixels between its two sides' colours with it and
// none without, while flat areas keep their own colour.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

class AntiAliasingTest : public ::testing::TestWithParam<AntiAliasing> {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(320, 240);
        settings = &world.create_object("Render_Settings").add<RenderSettings>();
        // Nothing but the edge: no sky, fog or shadow, colours as they are.
        settings->sky = settings->fog = settings->shadows = settings->linear_lighting = false;
        auto& cam = cam_obj.add<Camera>();
        cam.clear_color = Color::black();
        cam_obj.set_position({0, 0, -10});
        // A white square turned 20 degrees on the view axis: all four edges slant.
        auto white = std::make_shared<Material>(Color::white());
        white->shading = Shading::Unlit;
        box.add<MeshFilter>().mesh = make_box({4, 4, 0.1f});
        box.add<MeshRenderer>().set_shared_material(white);
        box.set_rotation(euler(0, 0, 20));
        world.step(0.02f);
    }

    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    RenderSettings* settings = nullptr;
    GameObject& cam_obj = world.create_object("Main Camera");
    GameObject& box = world.create_object("Box");
};

TEST_P(AntiAliasingTest, SlantedEdgeHasIntermediatePixelsOnlyWhenSmoothed) {
    settings->antialiasing = GetParam();
    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    int between = 0;
    for (int y = 0; y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x) {
            const Color c = img->pixel(x, y);
            const float l = (c.r + c.g + c.b) / 3;
            if (l > 0.1f && l < 0.9f) ++between;
        }
    }
    // The square's edges run about 4 x 90 pixels across the picture.
    if (GetParam() == AntiAliasing::None)
        EXPECT_EQ(between, 0);
    else
        EXPECT_GT(between, 150) << "pixels between black and white";
    // Away from the edges, the square stays white and the background black.
    const Color centre = img->pixel(160, 120), corner = img->pixel(5, 5);
    EXPECT_GT(centre.r + centre.g + centre.b, 2.97f);
    EXPECT_LT(corner.r + corner.g + corner.b, 0.03f);
}

TEST_P(AntiAliasingTest, ASightWindowsEdgeDoesNotBlendWithTheViewUnderIt) {
    settings->antialiasing = GetParam();
    const auto alone = renderer.capture();
    ASSERT_TRUE(alone) << renderer.last_error();
    // A sight in the lower left quarter, looking away at nothing: its upper right corner is the
    // middle of the square.
    GameObject& sight = world.create_object("Sight");
    Camera& c = sight.add<Camera>();
    c.depth = 1;
    c.rect = Rect{0, 0, 0.5f, 0.5f};
    c.clear_color = Color::black();
    sight.set_rotation(euler(0, 180, 0));
    world.step(0.02f);
    const auto both = renderer.capture();
    ASSERT_TRUE(both);
    for (int y = 121; y < 240; ++y) {
        for (int x = 160; x < 164; ++x) {
            const Color a = alone->pixel(x, y), b = both->pixel(x, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "outside the sight at " << x << ", " << y;
        }
        for (int x = 150; x < 160; ++x) {
            const Color b = both->pixel(x, y);
            ASSERT_LT(b.r + b.g + b.b, 0.01f) << "inside the sight at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AntiAliasingTest,
                         ::testing::Values(AntiAliasing::None, AntiAliasing::Fxaa, AntiAliasing::Msaa4),
                         [](const auto& info) {
                             switch (info.param) {
                                 case AntiAliasing::None: return std::string("None");
                                 case AntiAliasing::Fxaa: return std::string("Fxaa");
                                 default: return std::string("Msaa4");
                             }
                         });

}  // namespace
}  // namespace tg
