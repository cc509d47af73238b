// The firing range as the game loads it, and the effect templates in content/effects as the shells
// and the damage model create them.
#include <gtest/gtest.h>

#include "game/combat/Artillery_Fire_CS.h"
#include "game/combat/combat_scene.h"
#include "game/core/test_input.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"

namespace tg {
namespace {

// Runs the game's own content rather than objects built by hand. Two tests load the Firing_Range
// scene, one measuring how far its objects move and the other looking for a blast in rendered
// pixels; the third instantiates effect templates straight from their files. The scene list is
// read before a scene is loaded by name, and a first step runs before objects are looked up. Two
// of the tests also require a log without warnings or errors.
TEST(FiringRangeTest, RunsWithoutWarningsAndTheWallShieldsTheCrateBehindIt) {
    World world{{.seed = 1, .echo_log = false}};
    testing::TestInput& input = testing::TestInput::install(world);
    auto& scenes = world.subsystem<SceneManager>();
    ASSERT_TRUE(scenes.read_list());
    ASSERT_TRUE(scenes.load_scene("Firing_Range"));

    world.step(1.0f / 60);
    GameObject* exposed = world.find("Crate_Exposed");
    GameObject* sheltered = world.find("Crate_Sheltered");
    GameObject* moving = world.find("Target_Moving/MainBody");
    GameObject* player = world.find("Player_Tank/MainBody");
    ASSERT_TRUE(exposed && sheltered && moving && player);
    // Positions are copied after the first step, so later distances leave out whatever that step
    // moved.
    const Vec3 e0 = exposed->position(), s0 = sheltered->position(), p0 = player->position();
    // The player drives up to the firing line and stops.
    input.set_axis("Vertical", 1);
    world.run_frames(2 * 60, 1.0f / 60);
    input.set_axis("Vertical", 0);
    float travelled = 0;  // by the circling target
    // With the 2 s of driving this makes 40 s in all, time for the battery to fire at least six
    // shells.
    for (int second = 0; second < 38; ++second) {
        const Vec3 before = moving->position();
        world.run_frames(60, 1.0f / 60);
        // The target circles, so the distance between its first and last positions could be near
        // zero. Adding one chord per second gives a lower bound on the path it drove.
        travelled += distance(moving->position(), before);
    }
    auto* battery = world.find("Artillery_Battery")->get<Artillery_Fire_CS>();
    EXPECT_GE(battery->shells_fired(), 6);
    EXPECT_GT(distance(exposed->position(), e0), 0.3f);
    // The limit is 1 cm, against at least 30 cm for the exposed crate, so the wall has to stop
    // practically the whole push.
    EXPECT_LT(distance(sheltered->position(), s0), 0.01f);
    EXPECT_GT(travelled, 100);
    EXPECT_GT(player->position().z - p0.z, 3);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

// What the player sees: the first artillery blast at the wall shows as a fireball on screen.
TEST(FiringRangeTest, TheFirstBlastAtTheWallIsOnScreen) {
    std::string why;
    // A machine without an offscreen context skips the test, since nothing could be drawn there.
    if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
    World world{{.seed = 1, .echo_log = false}};
    Renderer& renderer = world.subsystem<Renderer>();
    renderer.set_screen_size(320, 180);
    auto& scenes = world.subsystem<SceneManager>();
    ASSERT_TRUE(scenes.read_list());
    ASSERT_TRUE(scenes.load_scene("Firing_Range"));
    auto fiery = [&] {
        const auto img = renderer.capture();
        int n = 0;
        // A failed capture gives -1, which fails both the check for exactly 0 and the one for more
        // than 20, so it can't pass as a picture without fire.
        if (!img) return -1;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                const Color c = img->pixel(x, y);
                // Each comparison adds 0 or 1. Orange such as (1, 0.5, 0.1) counts, while white
                // fails on green and blue.
                n += c.r > 0.8f && c.g > 0.3f && c.g < 0.8f && c.b < 0.4f;
            }
        return n;
    };
    world.run_frames(60, 1.0f / 60);
    // The frame-rate window would cover much of so small a picture; the blast is in the 3D view.
    GameObject* window = world.find("Frame_Rate");
    ASSERT_TRUE(window);
    window->set_active(false);
    // The scene has to show no such pixels before the blast, or the later count would prove
    // nothing.
    EXPECT_EQ(fiery(), 0);
    int frames = 0;
    while (!world.find("Explosion") && frames < 20 * 60) world.step(1.0f / 60), ++frames;
    ASSERT_NE(world.find("Explosion"), nullptr) << "no blast in 20 s";
    // Six frames, 0.1 s, let the fireball develop before the picture is taken.
    world.run_frames(6, 1.0f / 60);
    EXPECT_GT(fiery(), 20);
}

TEST(FiringRangeTest, EffectTemplatesFlashSoundAndRemoveThemselves) {
    World world{{.seed = 1, .echo_log = false}};
    GameObject& cam = world.create_object("Main Camera");
    // The effects stay silent without a main camera, so the tag is needed for the sound checks
    // below.
    cam.set_tag("MainCamera");
    cam.add<Camera>();
    for (const char* path : {"effects/muzzle_fire.json", "effects/impact.json", "effects/ricochet.json",
                             "effects/explosion.json", "effects/damage.json"}) {
        SCOPED_TRACE(path);
        GameObject* t = load_template(world, path);
        ASSERT_NE(t, nullptr);
        Ref<GameObject> o = &world.instantiate(*t, Vec3{0, 0, 30}, Quat::identity());
        world.step(0.02f);
        // A light is optional in these templates, but every one of the five needs an audio source.
        if (Light* l = o->get<Light>()) {
            EXPECT_TRUE(l->enabled());
        }
        ASSERT_NE(o->get<AudioSource>(), nullptr);
        // At 30 units the sound is still on its way after 0.02 s, but a source waiting out its
        // delay already counts as playing.
        EXPECT_TRUE(o->get<AudioSource>()->is_playing());
        world.run_frames(300, 0.02f);
        EXPECT_FALSE(o);  // within 6 s
    }
    GameObject* trouble = load_template(world, "effects/trouble.json");
    ASSERT_NE(trouble, nullptr);
    Ref<GameObject> smoke = &world.instantiate(*trouble, Vec3{}, Quat::identity());
    EXPECT_EQ(world.send(*smoke, "Set_Delete_Count", Payload(4.0f), Receiver::Required), 1);
    // The checks fall at 3.8 s and 4.2 s, on either side of the count of 4.
    world.run_frames(190, 0.02f);
    EXPECT_TRUE(smoke);  // its smoke loops
    world.run_frames(20, 0.02f);
    EXPECT_FALSE(smoke);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

}  // namespace
}  // namespace tg
