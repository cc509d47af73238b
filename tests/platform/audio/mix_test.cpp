// The offline mix: what a headless run's listener hears, written into a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr int kRate = 48000;
// At 48000 Hz one such step covers 800 samples per channel.
constexpr float kFrame = 1.0f / 60;

// The two sides of a stereo mix as separate lists, scaled so that full 16-bit range becomes -1 to
// just under 1.
struct Channels {
    std::vector<float> left, right;
};

// Takes a time window out of an interleaved stereo mix: frame i has its left sample at 2i and its
// right at 2i + 1. The end is limited to the mix's length, so the large default means "to the
// end", and a window starting past the end comes back empty.
Channels split(const AudioClip& mix, float from_s = 0, float to_s = 1e9f) {
    Channels c;
    const auto s = mix.samples();
    const size_t a = size_t(from_s * kRate), b = std::min(mix.frame_count(), size_t(to_s * kRate));
    for (size_t i = a; i < b; ++i) {
        c.left.push_back(float(s[i * 2]) / 32768);
        c.right.push_back(float(s[i * 2 + 1]) / 32768);
    }
    return c;
}

float rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double(x) * x;
    return v.empty() ? 0.0f : float(std::sqrt(sum / double(v.size())));
}

// Frequency from the rising zero crossings.
float frequency(const std::vector<float>& v) {
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (first < 0) first = int(i);
            last = int(i);
            ++count;
        }
    // n crossings enclose n - 1 periods. For example, 11 crossings spread over 1091 samples give
    // 10 * 48000 / 1091, about 440 Hz. Fewer than two crossings give 0, which also avoids dividing
    // by zero.
    return count > 1 ? float(count - 1) * kRate / float(last - first) : 0.0f;
}

class MixTest : public ::testing::Test {
protected:
    // The members declared at the bottom of the class are initialised before this body runs, so
    // audio and ears are ready to use. The mix is started before a frame has run, so time 0 in the
    // buffer is the first frame of the test.
    MixTest() {
        audio.start_mix(kRate);
        ears.add<AudioListener>();
    }
    AudioSource& source(const char* name, Vec3 at, float hz, float volume = 0.5f) {
        GameObject& o = world.create_object(name);
        o.set_position(at);
        auto& s = o.add<AudioSource>();
        // Made at 22050 Hz while the mix runs at 48000 Hz, so the mixer has to convert the rate
        // and still keep the pitch.
        s.clip = AudioClip::sine(hz, 1.0f, nullptr, 0.5f, 22050);
        s.loop = true;
        s.volume = volume;
        s.min_distance = 1;
        s.max_distance = 100;
        return s;
    }
    // Rounds to the nearest frame; plain truncation could lose one when the division lands just
    // under a whole number.
    void run(float seconds) { world.run_frames(int(std::lround(seconds / kFrame)), kFrame); }

    World world{WorldSettings{1, false}};
    Audio& audio = world.subsystem<Audio>();
    GameObject& ears = world.create_object("Ears");
};

TEST_F(MixTest, TheMixRunsInRealTimeAtTheClipsPitch) {
    // At distance 1, equal to min_distance, nothing is lost to falloff. The peak is then 0.5 * 0.5
    // = 0.25 and a sine's RMS is its peak over the square root of 2, about 0.177, which is the
    // level expected at the end.
    AudioSource& s = source("Tone", {0, 0, 1}, 440);
    run(1);
    s.pitch = 2;
    run(1);
    auto mix = audio.mix();
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->channels(), 2);
    EXPECT_NEAR(double(mix->frame_count()), 2.0 * kRate, 2);
    EXPECT_NEAR(frequency(split(*mix, 0.1f, 0.9f).left), 440, 440 * 0.01);
    EXPECT_NEAR(frequency(split(*mix, 1.1f, 1.9f).left), 880, 880 * 0.01);
    // A sine of amplitude 0.5 at volume 0.5, centred: 0.25 in each channel times the centre's pan gain.
    EXPECT_NEAR(rms(split(*mix, 0.1f, 0.9f).left), 0.25f / std::sqrt(2.0f), 0.01f);
}

// The buffer keeps growing while game time stands still: 0 to 0.5 s is the delay, 0.5 to 1 the
// tone, 1 to 2 the pause and 2 to 2.5 the tone again. The windows stay 0.05 s clear of the
// changes.
TEST_F(MixTest, APausedGameIsSilentAndADelayedStartWaitsInGameTime) {
    AudioSource& s = source("Tone", {0, 0, 1}, 300);
    s.play_on_awake = false;
    s.play_delayed(0.5f);
    run(1);
    world.time().set_scale(0);
    run(1);
    world.time().set_scale(1);
    run(0.5f);
    auto mix = audio.mix();
    EXPECT_LT(rms(split(*mix, 0.0f, 0.45f).left), 1e-4f) << "waiting";
    EXPECT_GT(rms(split(*mix, 0.55f, 0.95f).left), 0.1f) << "playing";
    EXPECT_LT(rms(split(*mix, 1.05f, 1.95f).left), 1e-4f) << "paused";
    EXPECT_GT(rms(split(*mix, 2.05f, 2.45f).left), 0.1f) << "resumed";
}

TEST_F(MixTest, DistanceFadesAndDirectionPans) {
    source("Right", {10, 0, 0}, 500);
    run(0.5f);
    auto c = split(*audio.mix(), 0.1f, 0.5f);
    EXPECT_GT(rms(c.right), 4 * rms(c.left)) << "a source to the right is heard on the right";
    const float near_level = rms(c.right);

    // A second world records the far source into a buffer of its own. It lies in the same
    // direction with the same volume, so panning and clip level cancel out when the two levels are
    // divided.
    World far_world{WorldSettings{1, false}};
    Audio& far_audio = far_world.subsystem<Audio>();
    far_audio.start_mix(kRate);
    far_world.create_object("Ears").add<AudioListener>();
    GameObject& o = far_world.create_object("Far");
    o.set_position({55, 0, 0});
    auto& s = o.add<AudioSource>();
    s.clip = AudioClip::sine(500, 1.0f);
    s.loop = true;
    s.volume = 0.5f;
    s.max_distance = 100;
    far_world.run_frames(30, kFrame);
    // Linear falloff from 1 to 100: 10 units keeps 90/99 of the level, 55 keeps 45/99.
    EXPECT_NEAR(rms(split(*far_audio.mix(), 0.1f, 0.5f).right) / near_level, 45.0f / 90.0f, 0.03f);
}

TEST_F(MixTest, PastTheVoiceLimitTheQuietestGoSilentButNeverAPrioritySource) {
    // Starts the mix again with a limit of two voices. By linear falloff from 1 to 100 the sources
    // keep 98/99, 80/99 and 40/99 of their level, so at first the far one goes unheard.
    audio.start_mix(kRate, 2);
    AudioSource& near = source("Near", {0, 0, 2}, 200);
    AudioSource& middle = source("Middle", {0, 0, 20}, 300);
    AudioSource& far = source("Far", {0, 0, 60}, 400);
    run(0.5f);
    EXPECT_EQ(audio.voiced_sources(), 2);
    EXPECT_TRUE(far.is_playing()) << "a silent source still plays on, as the mixer counts it";
    far.priority = 0;  // say, the current vehicle's engine
    run(0.5f);
    EXPECT_EQ(audio.voiced_sources(), 2);
    const auto c = split(*audio.mix(), 0.6f, 1.0f);
    (void)near;
    (void)middle;
    // The far source is heard now, the middle one (quieter than the near one) is not: the mix of
    // 200 Hz and 400 Hz repeats every 1/200 s.
    std::vector<float> probe = c.left;
    float diff = 0;
    // 240 samples hold one cycle of 200 Hz and two of 400 Hz, but one and a half of 300 Hz. If the
    // middle source were still heard it would come back inverted after one period and make the
    // difference large.
    const size_t period = kRate / 200;
    for (size_t i = 0; i + period < probe.size(); ++i) diff = std::max(diff, std::fabs(probe[i] - probe[i + period]));
    EXPECT_LT(diff, 0.02f);
}

// The 0.3 s noise clip loops within the 50 frames, about 0.83 s, so the joins are compared as
// well. Each run builds its own world and copies the samples out before that world and its mix go
// away.
TEST_F(MixTest, TheSameRunMixesTheSameSamples) {
    auto run_once = [] {
        World w{WorldSettings{4, false}};
        Audio& a = w.subsystem<Audio>();
        a.start_mix(kRate);
        w.create_object("Ears").add<AudioListener>();
        GameObject& o = w.create_object("Noise");
        auto& s = o.add<AudioSource>();
        s.clip = AudioClip::noise(0.3f, 9);
        s.loop = true;
        w.run_frames(50, kFrame);
        auto m = a.mix();
        return std::vector<int16_t>(m->samples().begin(), m->samples().end());
    };
    EXPECT_EQ(run_once(), run_once());
}

}  // namespace
}  // namespace tg
