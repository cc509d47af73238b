// Sound effects from recipes: reproducible from a seed, shaped by their envelopes and filters.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/sound_synth.h"

namespace tg {
namespace {

SynthRecipe burst(uint64_t seed, float lowpass = 0) {
    SynthRecipe r;
    r.name = "burst";
    r.seed = seed;
    r.seconds = 1;
    SynthLayer l;
    l.decay = 0.2f;
    l.lowpass = lowpass;
    r.layers.push_back(l);
    return r;
}

double rms(const AudioClip& c, float from, float to) {
    const auto s = c.samples();
    const size_t a = size_t(from * float(c.sample_rate())), b = std::min(s.size(), size_t(to * float(c.sample_rate())));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

int zero_crossings(const AudioClip& c) {
    const auto s = c.samples();
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += (s[i] >= 0) != (s[i - 1] >= 0);
    return n;
}

TEST(SoundSynthTest, TheSameSeedGivesTheSameSoundAndAnotherSeedAnother) {
    auto a = synthesize(burst(5)), b = synthesize(burst(5)), c = synthesize(burst(6));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->to_wav(), b->to_wav());
    EXPECT_NE(a->to_wav(), c->to_wav());
    EXPECT_EQ(a->frame_count(), 22050u);
    EXPECT_EQ(a->channels(), 1);
}

TEST(SoundSynthTest, ABurstDecaysToSilenceAtItsPeakLevel) {
    auto a = synthesize(burst(5));
    ASSERT_TRUE(a);
    int16_t loudest = 0;
    for (int16_t v : a->samples()) loudest = std::max<int16_t>(loudest, int16_t(std::abs(v)));
    EXPECT_NEAR(loudest, 0.9 * 32767, 2);
    EXPECT_GT(rms(*a, 0, 0.1f), 20 * rms(*a, 0.7f, 0.8f));
    EXPECT_EQ(a->samples().back(), 0);  // faded out
}

TEST(SoundSynthTest, ALowPassDarkensTheNoise) {
    auto bright = synthesize(burst(5)), dark = synthesize(burst(5, 300));
    ASSERT_TRUE(bright && dark);
    EXPECT_LT(zero_crossings(*dark) * 5, zero_crossings(*bright));
}

TEST(SoundSynthTest, ADelayedLayerIsSilentUntilItStarts) {
    SynthRecipe r = burst(5);
    r.layers[0].delay = 0.5f;
    auto a = synthesize(r);
    ASSERT_TRUE(a);
    EXPECT_EQ(rms(*a, 0, 0.49f), 0);
    EXPECT_GT(rms(*a, 0.5f, 0.6f), 1000);
}

TEST(SoundSynthTest, BadRecipesAreRefusedWithTheirReason) {
    std::string why;
    SynthRecipe empty;
    empty.name = "empty";
    EXPECT_EQ(synthesize(empty, &why), nullptr);
    EXPECT_EQ(why, "sound 'empty': a sound needs at least one layer");
    SynthRecipe r = burst(1);
    r.seconds = NAN;
    EXPECT_EQ(synthesize(r, &why), nullptr);
    r = burst(1);
    r.layers[0].gain = INFINITY;
    EXPECT_EQ(synthesize(r, &why), nullptr);
    EXPECT_EQ(why, "sound 'burst': every layer parameter must be a finite number");
}

}  // namespace
}  // namespace tg
