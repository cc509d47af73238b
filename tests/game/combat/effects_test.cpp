// Effect objects, flares and timers: the flash, the sound that travels at the speed of sound and drops
// in pitch with distance, and the rules by which effects remove themselves.
#include <gtest/gtest.h>

#include "game/combat/Delete_Timer_CS.h"
#include "game/combat/Flare_Control_CS.h"
#include "game/combat/Particle_Control_CS.h"
#include "game/combat/combat_scene.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"

namespace tg {
namespace {

// Builds effect objects in code, steps a world in 0.01 s frames and checks when light, sound and
// object change. The options select which components the template gets; each test instantiates it
// and lets the effect run by itself. Sound depends on the tagged camera created in SetUp, so that
// has to exist before an effect starts. Removal is observed through Ref handles, which test false
// once their object is destroyed.
struct EffectOptions {
    bool light = true;
    bool sound = true;
    float sound_seconds = 0.5f;
    float particle_life = 0.3f;
    bool looping = false;
    float max_distance = 500;
};

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = &world.create_object("Main Camera");
        camera->set_tag("MainCamera");
        camera->add<Camera>();
        camera->add<AudioListener>();
    }
    GameObject& effect_template(const EffectOptions& e) {
        GameObject& root = world.create_template_root("Effects");
        GameObject& o = world.create_object("Explosion", &root);
        auto& ps = o.add<ParticleSystem>();
        ps.looping = e.looping;
        ps.duration = 0.05f;
        ps.burst_count = 20;
        // With no steady emission the burst is the only source of particles, so start_lifetime
        // decides how long a non-looping effect stays visible.
        ps.emission_rate = 0;
        ps.start_lifetime = e.particle_life;
        if (e.light) {
            auto& l = o.add<Light>();
            // The template's light starts switched off, so a light found on after the first step
            // was lit by the effect itself.
            l.set_enabled(false);
        }
        if (e.sound) {
            auto& a = o.add<AudioSource>();
            a.clip = AudioClip::noise(e.sound_seconds, 7);
            a.max_distance = e.max_distance;
        }
        o.add<Particle_Control_CS>();
        return o;
    }
    // Adding 0.5 before the cast rounds to the nearest frame; a quotient of 95.99 would otherwise
    // lose a frame of the 96 wanted.
    void run(float seconds) { world.run_frames(int(seconds / 0.01f + 0.5f), 0.01f); }

    World world{{.seed = 1, .echo_log = false}};
    GameObject* camera = nullptr;
};

TEST_F(EffectsTest, AnExplosionIsHeardWhenItsSoundHasTravelledAtThePitchOfItsDistance) {
    GameObject& t = effect_template({});
    // Sound covers about 340.29 m in one second, so this explosion should be heard one second
    // after it starts.
    GameObject& near = world.instantiate(t, Vec3{0, 0, 340.29f}, Quat::identity());
    GameObject& far = world.instantiate(t, Vec3{0, 0, 900}, Quat::identity());
    world.step(0.01f);  // the effects start
    AudioSource* a = near.get<AudioSource>();
    // The expected pitch is 1 - 0.9 * 0.68058, about 0.387.
    EXPECT_NEAR(a->pitch, 1 - 0.9f * (340.29f / 500), 1e-4f);
    // At 900 the same line would give -0.62; beyond max_distance the pitch stays at 0.1, its value
    // at 500.
    EXPECT_FLOAT_EQ(far.get<AudioSource>()->pitch, 0.1f);
    EXPECT_FLOAT_EQ(Particle_Control_CS::Pitch_At(0, 500), 1);
    run(0.96f);
    EXPECT_TRUE(a->is_playing());
    // A source waiting out its delay already reports playing, so only its time shows whether the
    // sound has begun. This is 0.97 s in; the next run ends at 1.03 s.
    EXPECT_EQ(a->time(), 0);  // still on its way
    run(0.06f);
    EXPECT_GT(a->time(), 0);
}

TEST_F(EffectsTest, TheLightFlashesOnceForAnInstant) {
    GameObject& o = world.instantiate(effect_template({}), Vec3{0, 0, 10}, Quat::identity());
    Light* l = o.get<Light>();
    world.step(0.01f);
    EXPECT_TRUE(l->enabled());
    run(0.05f);
    EXPECT_TRUE(l->enabled());
    // The light is still on at 0.06 s and has to be off by 0.10 s.
    run(0.04f);
    EXPECT_FALSE(l->enabled());
}

TEST_F(EffectsTest, AnEffectGoesWhenItsParticlesAndItsSoundAreDone) {
    EffectOptions quiet;
    quiet.sound = false;
    quiet.light = false;
    Ref<GameObject> silent = &world.instantiate(effect_template(quiet), Vec3{0, 0, 10}, Quat::identity());
    EffectOptions loud;
    loud.sound_seconds = 2;
    // At a distance of 1 the travel delay is only about 3 ms, so the 2 s clip decides when this
    // effect ends. Both effects share one clock, with checks at 0.2, 0.4, 1.9 and 2.4 s.
    Ref<GameObject> long_sound = &world.instantiate(effect_template(loud), Vec3{0, 0, 1}, Quat::identity());
    run(0.2f);
    EXPECT_TRUE(silent);
    run(0.2f);
    EXPECT_FALSE(silent);  // particles of 0.3 s
    run(1.5f);
    EXPECT_TRUE(long_sound);
    run(0.5f);
    EXPECT_FALSE(long_sound);
}

TEST_F(EffectsTest, ADeleteCountEndsAnEffectWhoseParticlesLoop) {
    EffectOptions trouble;
    trouble.looping = true;
    trouble.sound = false;
    Ref<GameObject> o = &world.instantiate(effect_template(trouble), Vec3{}, Quat::identity());
    // The result is the number of receivers, so 1 proves that the message reached the effect.
    EXPECT_EQ(world.send(*o, "Set_Delete_Count", Payload(20.0f), Receiver::Required), 1);
    run(19.9f);
    EXPECT_TRUE(o);
    run(0.2f);
    EXPECT_FALSE(o);
}

TEST_F(EffectsTest, WithoutAMainCameraThereIsNoSound) {
    // The camera has to go before the effect is created, so that none is there when the effect
    // starts.
    world.destroy_now(*camera);
    GameObject& o = world.instantiate(effect_template({}), Vec3{0, 0, 10}, Quat::identity());
    run(0.1f);
    EXPECT_FALSE(o.get<AudioSource>()->is_playing());
}

TEST_F(EffectsTest, AFlareBurstsAfterARandomWaitAndItsLightPeaksHalfASecondLater) {
    world.begin_edit();
    GameObject& o = world.create_object("Flare");
    auto& ps = o.add<ParticleSystem>();
    ps.play_on_awake = false;
    ps.looping = false;
    ps.duration = 0.5f;
    ps.start_lifetime = 2;
    auto& light = o.add<Light>();
    light.intensity = 3;
    auto& flare = o.add<Flare_Control_CS>();
    world.end_edit();
    // A value of -1 means not seen yet. The 1500 frames cover 15 s, more than the longest sequence
    // of 10 + 0.5 + 2 s.
    double burst = -1, peak = -1, dark = -1;
    for (int i = 0; i < 1500 && dark < 0; ++i) {
        world.step(0.01f);
        const double now = world.time().now();
        if (burst < 0 && ps.is_playing()) burst = now;
        if (peak < 0 && light.intensity >= 3) peak = now;
        // Darkness counts only after the peak, because the light is also dark while the flare
        // waits.
        if (peak >= 0 && dark < 0 && light.intensity <= 0) dark = now;
    }
    EXPECT_FLOAT_EQ(flare.target_intensity(), 3);
    ASSERT_GE(burst, 0);
    // The margin of 0.011 allows for one frame of 0.01 s and a little rounding.
    EXPECT_GE(burst, 1.0 - 0.011);
    EXPECT_LE(burst, 10.0 + 0.011);
    EXPECT_NEAR(peak - burst, 0.5, 0.02);
    EXPECT_NEAR(dark - peak, 2, 0.03);  // over the particles' lifetime
}

TEST_F(EffectsTest, ADeleteTimerRemovesItsObjectAfterItsCount) {
    Ref<GameObject> o = &world.create_object("Smoke");
    o->add<Delete_Timer_CS>().Count = 2;
    run(1.95f);
    EXPECT_TRUE(o);
    run(0.1f);
    EXPECT_FALSE(o);
}

}  // namespace
}  // namespace tg
