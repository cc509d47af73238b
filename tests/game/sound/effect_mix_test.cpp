// Shots and blasts as a listener hears them in the mix: a muzzle effect beside the listener at once,
// an explosion 340.29 units away one second after it happens.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kFrame = 1.0f / 60;

// The first time after `from` at which a 5 ms window of the mix (both channels: a source to one side
// is panned to it) is louder than `level`.
float onset(const AudioClip& mix, float from, float level) {
    const auto s = mix.samples();
    const size_t rate = size_t(mix.sample_rate()), window = rate / 200;
    for (size_t start = size_t(from * float(rate)); start + window < mix.frame_count(); start += window) {
        double sum = 0;
        for (size_t i = start * 2; i < (start + window) * 2; ++i) sum += double(s[i]) * s[i];  // both channels
        if (std::sqrt(sum / double(2 * window)) / 32768 > level) return float(start) / float(rate);
    }
    return -1;
}

TEST(EffectMix, AShotIsHeardAtOnceAndABlastAfterTheTimeItsSoundTakes) {
    World world{WorldSettings{1, false}};
    Audio& audio = world.subsystem<Audio>();
    audio.start_mix(48000);
    GameObject& ears = world.create_object("Main Camera");
    ears.set_tag("MainCamera");
    ears.add<Camera>();
    ears.add<AudioListener>();
    Assets& assets = world.subsystem<Assets>();
    GameObject* muzzle = assets.load_template("effects/muzzle_fire.json");
    GameObject* blast = assets.load_template("effects/explosion.json");
    ASSERT_TRUE(muzzle && blast);
    world.run_frames(30, kFrame);
    world.instantiate(*muzzle, Vec3{2, 0, 0}, Quat{});  // the shot, at 0.5 s
    world.run_frames(120, kFrame);
    world.instantiate(*blast, Vec3{340.29f, 0, 0}, Quat{});  // the blast, at 2.5 s, once the shot has died away
    world.run_frames(120, kFrame);
    auto mix = audio.mix();
    ASSERT_TRUE(mix);
    EXPECT_NEAR(onset(*mix, 0, 0.01f), 0.5f, 0.03f) << "the shot is the first thing heard, at once";
    // Silence after the shot until the blast, which is heard a second after it happened, 340.29 units away.
    EXPECT_NEAR(onset(*mix, 2.3f, 0.0005f), 3.5f, 0.03f);
}

}  // namespace
}  // namespace tg
