/*
 * Checks AudioClip's two ways of getting samples: reading WAV bytes and generating tones or noise.
 * The WAV tests use to_wav as the source of valid input, then patch or shorten its bytes to reach
 * particular parse_wav errors, so they depend on the writer putting fields at the standard
 * offsets. The generator tests look at lengths, seeds and the join a looping clip makes. Failures
 * are compared by their full text, which starts with the file name or reference that was passed
 * in.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tg {
namespace {

// Starts from a valid mono clip and overwrites three fields of its fmt chunk: format tag at byte
// 20, channel count at 22, bits per sample at 34. WAV stores these low byte first, so 3 is written
// as 03 00. The other header fields keep their old values.
std::vector<uint8_t> wav_header_with(uint16_t format, uint16_t channels, uint16_t bits) {
    AudioClip clip("x", 1, 8000, std::vector<int16_t>(4, 100));
    auto bytes = clip.to_wav();
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    };
    put16(20, format);
    put16(22, channels);
    put16(34, bits);
    return bytes;
}

TEST(AudioClipWav, MonoAndStereoSurviveARoundTrip) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> samples = {0, 32767, -32768, 1234, -5, 77};
        AudioClip clip("clip", channels, 11025, samples);
        std::string error;
        auto back = AudioClip::parse_wav(clip.to_wav(), "clip.wav", error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->channels(), channels);
        EXPECT_EQ(back->sample_rate(), 11025);
        // A frame holds one sample per channel, so the six samples make 6 frames in mono and 3 in
        // stereo.
        EXPECT_EQ(back->frame_count(), samples.size() / size_t(channels));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), back->samples().begin(), back->samples().end()));
    }
}

TEST(AudioClipWav, UnsupportedOrBrokenFilesSayWhy) {
    // 100 samples of 2 bytes make a 200-byte data chunk; dropping 10 bytes leaves the 190 named in
    // the expected error.
    auto truncated = AudioClip("x", 1, 8000, std::vector<int16_t>(100, 1)).to_wav();
    truncated.resize(truncated.size() - 10);
    auto no_data = AudioClip("x", 1, 8000, {}).to_wav();
    // Keeps the 12-byte RIFF header and the 24-byte fmt chunk, so the file ends just where the
    // data chunk would begin.
    no_data.resize(36);
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {{'n', 'o', 'p', 'e'}, "f.wav: not a WAV file (no RIFF/WAVE header)"},
        {wav_header_with(1, 1, 8), "f.wav: only 16-bit samples are supported (found 8-bit)"},
        {wav_header_with(1, 3, 16), "f.wav: only mono and stereo are supported (found 3 channels)"},
        {wav_header_with(3, 1, 16), "f.wav: only PCM WAV files are supported (format tag 3)"},
        {truncated, "f.wav: the data chunk is cut short (190 of 200 bytes)"},
        {no_data, "f.wav: has no data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(AudioClip::parse_wav(c.bytes, "f.wav", error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(AudioClipWav, FilesLoadFromDisk) {
    const std::string path = ::testing::TempDir() + "tg_audio_clip_test.wav";
    std::string error;
    ASSERT_TRUE(AudioClip::sine(100, 0.25f)->save_wav(path, error)) << error;
    auto clip = AudioClip::load_wav(path, error);
    // Removed before the assertion so a failed load leaves no file behind, and so the second load
    // below finds nothing to open.
    std::remove(path.c_str());
    ASSERT_TRUE(clip) << error;
    EXPECT_NEAR(clip->length(), 0.25f, 1.0f / 22050);  // a whole number of samples
    EXPECT_FALSE(AudioClip::load_wav(path, error));
    EXPECT_EQ(error, path + ": cannot be opened");
}

TEST(AudioClipGenerated, TonesLoopWithoutAJump) {
    // Neither request fits whole cycles: 437.3 Hz for 0.5 s is 218.65 cycles and 41.7 Hz for 1.5 s
    // is 62.55. Cutting such a wave off at its end would leave a jump at the loop point.
    for (auto clip : {AudioClip::sine(437.3f, 0.5f), AudioClip::engine(41.7f, 1.5f)}) {
        ASSERT_TRUE(clip);
        SCOPED_TRACE(clip->name());
        const auto s = clip->samples();
        int peak = 0, step = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            peak = std::max(peak, std::abs(int(s[i])));
            step = std::max(step, std::abs(int(s[i]) - int(s[i - 1])));
        }
        // Rules out a silent clip, which would pass the wrap check below with 0 <= 0.
        EXPECT_GT(peak, 8000);
        EXPECT_LE(peak, 16384);  // amplitude 0.5
        // Wrapping from the last sample to the first is no bigger a step than any inside the clip.
        EXPECT_LE(std::abs(int(s.front()) - int(s.back())), step);
    }
}

TEST(AudioClipGenerated, LengthsAreExactAndNoiseRepeatsByItsSeed) {
    EXPECT_FLOAT_EQ(AudioClip::sine(440, 1)->length(), 1.0f);
    EXPECT_FLOAT_EQ(AudioClip::engine(30, 0.5f)->length(), 0.5f);
    auto a = AudioClip::noise(0.1f, 7), b = AudioClip::noise(0.1f, 7), c = AudioClip::noise(0.1f, 8);
    EXPECT_TRUE(std::ranges::equal(a->samples(), b->samples()));
    EXPECT_FALSE(std::ranges::equal(a->samples(), c->samples()));
}

TEST(AudioClipGenerated, BadArgumentsGiveNoClipAndAReason) {
    std::string why;
    EXPECT_FALSE(AudioClip::sine(440, 0, &why));
    EXPECT_EQ(why, "clip length must be above 0 and at most 600 seconds");
    EXPECT_FALSE(AudioClip::engine(NAN, 1, &why));
    EXPECT_EQ(why, "tone frequency must be a finite number above 0");
    // The reason pointer is optional; without one the failure shows only as a null clip.
    EXPECT_FALSE(AudioClip::noise(INFINITY));
}

TEST(AudioClipReference, GeneratedClipsAndFilesByName) {
    std::string error;
    auto tone = AudioClip::from_reference("sine:880:0.25", error);
    ASSERT_TRUE(tone) << error;
    EXPECT_NEAR(tone->length(), 0.25f, 1.0f / 22050);
    ASSERT_TRUE(AudioClip::from_reference("noise:2", error)) << error;
    struct Case {
        const char* reference;
        const char* error;
    };
    // A part that is not a number gets the same format message as a part that is absent. "-5" does
    // parse, so it gets as far as the generator's own frequency check, whose reason is put after
    // the reference.
    const Case cases[] = {
        {"sine:880", "sine:880: expected sine:<hertz>:<seconds>"},
        {"engine:fast:1", "engine:fast:1: expected engine:<hertz>:<seconds>"},
        {"sine:-5:1", "sine:-5:1: tone frequency must be a finite number above 0"},
        {"noise:1:2", "noise:1:2: expected noise:<seconds>"},
        {"missing.wav", "missing.wav: cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_FALSE(AudioClip::from_reference(c.reference, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace tg
