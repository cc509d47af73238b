// Sound effects from recipes: reproducible from a seed, shaped by their envelopes and filters.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/sound_synth.h"

namespace tg {
namespace {

// One second of sound from a single layer, otherwise at its default settings, that dies away with
// a decay of 0.2. Tests change one thing at a time from this recipe.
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

// Works in raw 16-bit units, so full scale is near 32767 and not 1. Times are turned straight into
// sample indexes, which is right for single-channel clips such as these. An empty window gives 0.
double rms(const AudioClip& c, float from, float to) {
    const auto s = c.samples();
    const size_t a = size_t(from * float(c.sample_rate())), b = std::min(s.size(), size_t(to * float(c.sample_rate())));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// Counts sign changes in both directions, with 0 taken as positive, so a plain tone gives two per
// cycle.
int zero_crossings(const AudioClip& c) {
    const auto s = c.samples();
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += (s[i] >= 0) != (s[i - 1] >= 0);
    return n;
}

TEST(SoundSynthTest, TheSameSeedGivesTheSameSoundAndAnotherSeedAnother) {
    auto a = synthesize(burst(5)), b = synthesize(burst(5)), c = synthesize(burst(6));
    ASSERT_TRUE(a && b && c);
    // Comparing the WAV bytes covers the header and the samples in one go.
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
    // The loudest sample is brought to 0.9 of full scale, about 29490, with room for rounding.
    EXPECT_NEAR(loudest, 0.9 * 32767, 2);
    EXPECT_GT(rms(*a, 0, 0.1f), 20 * rms(*a, 0.7f, 0.8f));
    EXPECT_EQ(a->samples().back(), 0);  // faded out
}

// Zero crossings stand in for brightness: slower waves cross zero less often, so the filtered
// noise must have less than a fifth of the crossings.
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
    // Expects exact zeros, not just a low level; the window stops 0.01 s short of the layer's
    // start.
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
    // Built afresh because the NaN length from the case above would also make the recipe fail and
    // hide the gain check.
    r = burst(1);
    r.layers[0].gain = INFINITY;
    EXPECT_EQ(synthesize(r, &why), nullptr);
    EXPECT_EQ(why, "sound 'burst': every layer parameter must be a finite number");
}

// A loop repeats without a click: the step from its last sample to its first is no larger than the
// steps inside it, and its tones keep whole cycles.
TEST(SoundSynthTest, ALoopJoinsItsEndToItsStart) {
    SynthRecipe r;
    r.name = "hum";
    r.seconds = 0.5f;
    r.loop = true;
    r.crossfade = 0.05f;
    SynthLayer tone;
    tone.kind = SynthLayer::Kind::Tone;
    // Sustained layers hold their level instead of dying away, which a loop needs if its end is to
    // match its start.
    tone.sustain = true;
    tone.frequency = 101.3f;  // 50.65 cycles in the clip: made 51
    SynthLayer rumble;
    rumble.sustain = true;
    rumble.gain = 0.3f;
    rumble.lowpass = 400;
    SynthLayer pulses;
    pulses.kind = SynthLayer::Kind::Pulse;
    pulses.sustain = true;
    pulses.frequency = 30;
    pulses.click = 0.004f;
    pulses.gain = 0.5f;
    r.layers = {tone, rumble, pulses};
    auto clip = synthesize(r);
    ASSERT_TRUE(clip);
    const auto s = clip->samples();
    // The largest step between neighbouring samples is the yardstick for the join, so the limit
    // follows the sound's own roughness and needs no fixed number.
    int largest = 0;
    for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(int(s[i]) - int(s[i - 1])));
    EXPECT_LE(std::abs(int(s.front()) - int(s.back())), largest);
    // Sustained layers keep their level to the end: no fade-out in a loop.
    EXPECT_NEAR(rms(*clip, 0.4f, 0.5f) / rms(*clip, 0.1f, 0.2f), 1, 0.25);

    // The noise and pulse layers would add crossings of their own, so the cycles are counted on
    // the tone alone: 51 cycles cross zero about 102 times.
    SynthRecipe pure = r;
    pure.layers = {tone};
    auto sine = synthesize(pure);
    EXPECT_NEAR(zero_crossings(*sine), 2 * 51, 2) << "the tone is rounded to whole cycles";
}

TEST(SoundSynthTest, EnginePulsesAtTheirFiringRate) {
    SynthRecipe r;
    r.name = "engine";
    r.seconds = 1;
    r.loop = true;
    SynthLayer pulses;
    pulses.kind = SynthLayer::Kind::Pulse;
    pulses.sustain = true;
    pulses.frequency = 40;
    pulses.click = 0.003f;
    pulses.jitter = 0;
    r.layers = {pulses};
    auto clip = synthesize(r);
    ASSERT_TRUE(clip);
    // Peaks, one per firing: count the samples that rise past half the peak after being below it.
    const auto s = clip->samples();
    // Two thresholds keep a ripple from counting twice: a peak counts on rising past 16000, and
    // the next can count only after a sample below 4000. At 40 Hz the pulses are 0.025 s apart,
    // far longer than the 0.003 click, so the level has time to fall between them.
    int peaks = 0;
    bool high = false;
    for (int16_t v : s) {
        if (!high && v > 16000) ++peaks, high = true;
        if (v < 4000) high = false;
    }
    // 40 firings a second over a one-second clip give 40 peaks; the margin of one allows for a
    // pulse at the clip's edge.
    EXPECT_NEAR(peaks, 40, 1);
}

}  // namespace
}  // namespace tg
