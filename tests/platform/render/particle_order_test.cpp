// Pictures of particles of two systems that overlap in depth: every particle takes its own place in
// the far-to-near order, so the nearest one is on top whichever system it belongs to.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

class ParticleOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(200, 200);
        settings = &world.create_object("Render_Settings").add<RenderSettings>();
        settings->sky = settings->fog = settings->shadows = false;
        settings->antialiasing = AntiAliasing::None;
        cam.add<Camera>().clear_color = Color::black();
    }

    // A system that holds still particles of one colour at the given distances along the view.
    ParticleSystem& cloud(const std::string& name, Color c, std::initializer_list<float> distances) {
        GameObject& o = world.create_object(name);
        auto& ps = o.add<ParticleSystem>();
        ps.play_on_awake = false;
        ps.looping = false;
        ps.emission_rate = 0;
        ps.start_speed = 0;
        ps.cone_angle = 0;
        ps.start_lifetime = 100;
        ps.fade_out = false;
        ps.start_size = 2;
        ps.start_color = c;
        auto m = std::make_shared<Material>(Color::white());
        m->blend = BlendMode::Transparent;
        ps.set_shared_material(m);
        for (float z : distances) {
            o.set_position({0, 0, z});
            ps.emit(1);
        }
        return ps;
    }

    Color centre() {
        world.step(0.02f);
        const auto img = renderer.capture();
        EXPECT_TRUE(img) << renderer.last_error();
        return img ? img->pixel(100, 100) : Color::black();
    }

    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    RenderSettings* settings = nullptr;
    GameObject& cam = world.create_object("Main Camera");
};

TEST_F(ParticleOrderTest, NearestParticleOfEitherSystemIsOnTop) {
    // Red at 14 and 6 m, blue between them at 9 m: the red system's middle is farther than the blue
    // one's, so drawn system by system the blue particle would cover the near red one.
    cloud("Red", Color{1, 0, 0, 0.85f}, {14, 6});
    ParticleSystem& blue = cloud("Blue", Color{0, 0, 1, 0.85f}, {9});
    Color c = centre();
    EXPECT_GT(c.r, 0.7f) << c.r << " " << c.g << " " << c.b;
    EXPECT_LT(c.b, 0.2f);
    // Moved nearest of all, the blue particle is on top.
    blue.clear();
    blue.object().set_position({0, 0, 4});
    blue.emit(1);
    c = centre();
    EXPECT_GT(c.b, 0.7f) << c.r << " " << c.g << " " << c.b;
    EXPECT_LT(c.r, 0.2f);
}

TEST_F(ParticleOrderTest, SystemsDrawnAlikeShareOneCall) {
    cloud("A", Color{1, 0, 0, 0.5f}, {14, 6});
    cloud("B", Color{0, 0, 1, 0.5f}, {9, 5});
    centre();
    const int two_alike = renderer.last_draw_calls();
    // A third system of the same look, its particles between the others', adds no draw call.
    cloud("C", Color{0, 1, 0, 0.5f}, {12, 7});
    centre();
    EXPECT_EQ(renderer.last_draw_calls(), two_alike);
}

// Particles fade into the horizon colour with distance as surfaces do: their own colour nearer than
// the fog's start, the horizon's beyond its end, half way between half of each.
TEST_F(ParticleOrderTest, FarParticlesTakeTheFogColour) {
    settings->fog = true;
    settings->fog_start = 20;
    settings->fog_end = 40;
    settings->fog_density = 1;
    const Color h = settings->sky_horizon;
    struct Case {
        float distance, fog;
    };
    for (const Case k : {Case{10, 0}, Case{30, 0.5f}, Case{60, 1}}) {
        ParticleSystem& ps = cloud("Red", Color{1, 0, 0, 1}, {k.distance});
        ps.start_size = k.distance / 5;
        ps.clear();
        ps.emit(1);
        const Color c = centre();
        EXPECT_NEAR(c.r, 1 + (h.r - 1) * k.fog, 0.06f) << k.distance;
        EXPECT_NEAR(c.g, h.g * k.fog, 0.06f) << k.distance;
        EXPECT_NEAR(c.b, h.b * k.fog, 0.06f) << k.distance;
        ps.object().set_active(false);
    }
}

}  // namespace
}  // namespace tg
