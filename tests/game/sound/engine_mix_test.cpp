// What a headless run's listener hears, from the runner's --audio-out: the engine's note follows its
// pitch as the tank speeds up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/audio/audio_clip.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// The left channel of a stretch of the mix, as floats.
std::vector<float> stretch(const AudioClip& mix, float from, float to) {
    std::vector<float> out;
    const auto s = mix.samples();
    const int rate = mix.sample_rate();
    for (size_t i = size_t(from * float(rate)); i < size_t(to * float(rate)) && i < mix.frame_count(); ++i)
        out.push_back(float(s[i * size_t(mix.channels())]) / 32768);
    return out;
}

// The fundamental: the shortest lag between 1/150 s and 1/18 s whose autocorrelation comes within 10 %
// of the best one there.
float fundamental(const std::vector<float>& x, int rate) {
    const int lo = rate / 150, hi = rate / 18;
    std::vector<double> r(size_t(hi + 1), 0);
    double best = 0;
    for (int lag = lo; lag <= hi; ++lag) {
        double sum = 0;
        for (size_t i = 0; i + size_t(lag) < x.size(); ++i) sum += double(x[i]) * x[i + size_t(lag)];
        r[size_t(lag)] = sum;
        best = std::max(best, sum);
    }
    for (int lag = lo + 1; lag < hi; ++lag)
        if (r[size_t(lag)] >= 0.9 * best && r[size_t(lag)] >= r[size_t(lag - 1)] &&
            r[size_t(lag)] >= r[size_t(lag + 1)]) {
            // Refine between samples with a parabola through the peak.
            const double a = r[size_t(lag - 1)], b = r[size_t(lag)], c = r[size_t(lag + 1)];
            const double shift = (a - c) / (2 * (a - 2 * b + c));
            return float(rate / (lag + shift));
        }
    return 0;
}

TEST(EngineMix, TheEnginesNoteRisesByItsPitchAsTheTankSpeedsUp) {
    const fs::path wav = fs::temp_directory_path() / ("tg_engine_mix_" + std::to_string(::getpid()) + ".wav");
    ASSERT_EQ(
        run_command_line({"run", "tests/data/sound/drive_scene.json", "--input", "tests/data/sound/drive_input.txt",
                          "--seconds", "12", "--audio-out", wav.string(), "--quiet"}),
        0);
    std::string error;
    auto mix = AudioClip::load_wav(wav.string(), error);
    fs::remove(wav);
    ASSERT_TRUE(mix) << error;
    EXPECT_EQ(mix->sample_rate(), 48000);
    EXPECT_NEAR(mix->length(), 12, 0.05);
    // Idling (pitch 1), then at top speed, where the engine's pitch has reached 2.
    const float idle = fundamental(stretch(*mix, 0.5f, 1.5f), mix->sample_rate());
    const float flat_out = fundamental(stretch(*mix, 10.5f, 11.5f), mix->sample_rate());
    EXPECT_NEAR(idle, 32, 32 * 0.03) << "the engine clip fires 32 times a second";
    EXPECT_NEAR(flat_out / idle, 2, 2 * 0.03);
}

TEST(EngineMix, TheSameRunWritesTheSameFile) {
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
        const fs::path wav = fs::temp_directory_path() /
                             ("tg_engine_same_" + std::to_string(::getpid()) + "_" + std::to_string(i) + ".wav");
        ASSERT_EQ(
            run_command_line({"run", "tests/data/sound/drive_scene.json", "--input", "tests/data/sound/drive_input.txt",
                              "--seconds", "4", "--audio-out", wav.string(), "--quiet"}),
            0);
        std::string error;
        auto clip = AudioClip::load_wav(wav.string(), error);
        ASSERT_TRUE(clip) << error;
        files.emplace_back(reinterpret_cast<const char*>(clip->samples().data()), clip->samples().size() * 2);
        fs::remove(wav);
    }
    EXPECT_EQ(files[0], files[1]);
}

}  // namespace
}  // namespace tg
