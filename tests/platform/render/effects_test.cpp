/*
 * Checks the parts of effects that need no picture: which renderers share a material, how long
 * trail points last, and when a particle system counts as playing, emitting or stopped. Each test
 * builds its own world and moves time on in frames of 0.02 s, so the expected counts follow from
 * dividing durations by that frame. Trails and particles change only as the world steps; settings
 * are therefore made first and results read after the steps.
 */
#include <gtest/gtest.h>

#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/trail_renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

TEST(Material, InstanceIsPrivateWhileSharedChangesShowEverywhere) {
    World world{WorldSettings{1, false}};
    auto shared = std::make_shared<Material>(Color::red());
    MeshRenderer& a = world.create_object("A").add<MeshRenderer>();
    MeshRenderer& b = world.create_object("B").add<MeshRenderer>();
    a.set_shared_material(shared);
    b.set_shared_material(shared);

    // The first call copies the shared material and puts the copy into this renderer, so merely
    // reading through material() ends the sharing. Code that wants to change every user has to go
    // through shared_material(), as is done with b below.
    MaterialPtr own = a.material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(a.material(), own) << "the instance is made once and kept";
    EXPECT_EQ(a.shared_material(), own) << "the renderer now uses its instance";
    EXPECT_EQ(own->color, Color::red()) << "the instance starts as a copy";

    own->set_texture_offset("_MainTex", {0.25f, 0});
    EXPECT_EQ(shared->texture_offset("_MainTex"), (Vec2{0, 0}));
    EXPECT_EQ(a.material()->texture_offset("_MainTex"), (Vec2{0.25f, 0}));

    b.shared_material()->color = Color::blue();
    EXPECT_EQ(shared->color, Color::blue());
    EXPECT_EQ(own->color, Color::red());

    // Assigning a shared material again ends the private copy; asking again makes a new one.
    a.set_shared_material(shared);
    // The old copy is still held by own, so a new one cannot land at its address and the
    // comparison is reliable.
    EXPECT_NE(a.material(), own);
}

TEST(Material, TextureOffsetsAreKeptPerPropertyAndIgnoreNonFiniteValues) {
    Material m;
    EXPECT_EQ(m.texture_offset("_MainTex"), (Vec2{0, 0}));
    EXPECT_EQ(m.texture_scale("_BumpMap"), (Vec2{1, 1}));
    m.set_texture_offset("_MainTex", {0.5f, 0.1f});
    m.set_texture_offset("_BumpMap", {-1, 0});
    // The whole write is dropped, not just the bad half: y stays 0.1 and does not become 0.
    m.set_texture_offset("_MainTex", {std::nanf(""), 0});
    EXPECT_EQ(m.texture_offset("_MainTex"), (Vec2{0.5f, 0.1f}));
    EXPECT_EQ(m.texture_offset("_BumpMap"), (Vec2{-1, 0}));
}

TEST(Trail, PointsAgeOutAfterTheTrailTime) {
    World world{WorldSettings{1, false}};
    GameObject& shell = world.create_object("Shell");
    TrailRenderer& trail = shell.add<TrailRenderer>();
    trail.time = 0.1f;
    trail.min_vertex_distance = 0.01f;
    // Moving 1 unit per frame of 0.02 s: five frames of points fit in the trail's 0.1 s.
    for (int i = 0; i < 20; ++i) {
        // Moved before the step, so the step records the new place; the last pass leaves the
        // newest point at z = 19, at the back of the list.
        shell.set_position({0, 0, float(i)});
        world.step(0.02f);
    }
    ASSERT_GE(trail.position_count(), 5);
    // A sixth point is allowed because one whose age is right at 0.1 s may fall on either side of
    // the limit through rounding.
    EXPECT_LE(trail.position_count(), 6);
    const double now = world.time().now();
    for (const auto& p : trail.points()) EXPECT_LE(now - p.time, 0.1 + 1e-6);
    EXPECT_NEAR(trail.points().back().position.z, 19, 1e-5f);

    // A resting object adds nothing; once emission stops the rest fades away.
    world.step(0.02f);
    const int resting = trail.position_count();
    EXPECT_LE(resting, 6);
    trail.emitting = false;
    // Ten frames are 0.2 s, twice the trail's time, so even the newest point has aged out.
    for (int i = 0; i < 10; ++i) world.step(0.02f);
    EXPECT_EQ(trail.position_count(), 0);
}

TEST(Particles, NonLoopingSystemStopsAfterItsDurationAndLastParticle) {
    World world{WorldSettings{1, false}};
    ParticleSystem& ps = world.create_object("Smoke").add<ParticleSystem>();
    ps.looping = false;
    ps.duration = 1;
    ps.start_lifetime = 0.5f;
    ps.emission_rate = 50;
    // The component starts playing by itself when added, so it is stopped and started again to run
    // from the beginning with the settings above.
    ps.stop(true);
    ps.play();
    ASSERT_TRUE(ps.is_playing());
    int frames = 0;
    // The frame limit keeps a system that never ends from hanging the test. The second loop goes
    // on with the same counter, so the limit covers both.
    while (ps.is_emitting() && frames < 1000) {
        world.step(0.02f);
        ++frames;
    }
    // One second is 50 frames; the tolerance allows one frame more or less.
    EXPECT_NEAR(frames * 0.02f, 1.0f, 0.021f) << "emission ends with the duration";
    // 50 per second for one second makes 50 particles. Those from the first half second, about 25,
    // have outlived their 0.5 s by now.
    EXPECT_NEAR(ps.particle_count(), 50 - 25, 3) << "only the last 0.5 s of particles are still alive";
    EXPECT_TRUE(ps.is_playing()) << "still playing while particles are alive";
    while (ps.is_playing() && frames < 1000) {
        world.step(0.02f);
        ++frames;
    }
    // The last particles are born at about 1.0 s and live 0.5 s. Two frames of tolerance cover one
    // at the end of emission and one at the last death.
    EXPECT_NEAR(frames * 0.02f, 1.5f, 0.041f);
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_TRUE(ps.is_stopped());
}

TEST(Particles, LoopingSystemKeepsPlayingAndStopEndsIt) {
    World world{WorldSettings{1, false}};
    GameObject& o = world.create_object("Flare");
    ParticleSystem& ps = o.add<ParticleSystem>();  // plays on awake
    ps.duration = 0.5f;
    ps.start_lifetime = 0.2f;
    ps.start_speed = 10;
    // With no spread every particle leaves straight along the object's forward axis, so after the
    // turn below the whole speed of 10 is in y.
    ps.cone_angle = 0;
    o.set_rotation(euler(-90, 0, 0));  // forward points up
    // 100 frames are 2 s, four times the duration, so a system that did not loop would have ended
    // long ago.
    world.run_frames(100, 0.02f);
    EXPECT_TRUE(ps.is_playing());
    EXPECT_GT(ps.particle_count(), 0);
    for (const auto& p : ps.particles()) {
        EXPECT_NEAR(p.velocity.y, 10, 1e-3f);
        EXPECT_GE(p.position.y, 0);
    }
    ps.stop();
    // 0.4 s is twice the lifetime, enough for the particles still in flight at the stop to die.
    world.run_frames(20, 0.02f);
    EXPECT_FALSE(ps.is_playing());
    // A paused game freezes the system.
    ps.play();
    world.time().set_scale(0);
    world.run_frames(10, 0.02f);
    // Starting from none, frames without game time emit nothing, though the system still reports
    // that it is emitting.
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_TRUE(ps.is_emitting());
}

}  // namespace
}  // namespace tg
