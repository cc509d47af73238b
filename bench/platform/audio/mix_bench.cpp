// Mixing many playing sources at 48 kHz: the time to mix one second of audio, which is also the share
// of one core that mixing in real time would take ("real time" counter: 0.02 is 2 %).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/world/world.h"

namespace tg {
namespace {

void BM_MixOneSecond(benchmark::State& state) {
    const int sources = int(state.range(0));
    World world{WorldSettings{1, false}};
    Audio& audio = world.subsystem<Audio>();
    world.create_object("Ears").add<AudioListener>();
    auto clip = AudioClip::engine(32, 2.0f);
    for (int i = 0; i < sources; ++i) {
        GameObject& o = world.create_object("Source_" + std::to_string(i));
        o.set_position({float(i % 8) * 10 - 35, 0, float(i / 8) * 10 + 5});
        auto& s = o.add<AudioSource>();
        s.clip = clip;
        s.loop = true;
        s.pitch = 1 + float(i % 7) * 0.15f;  // every voice resampled
        s.volume = 0.3f;
    }
    constexpr int kFrames = 60;  // one second at 60 frames per second
    for (auto _ : state) {
        state.PauseTiming();
        audio.start_mix(48000);
        world.step(1.0f / 60);  // the voices start
        state.ResumeTiming();
        world.run_frames(kFrames, 1.0f / 60);
        benchmark::DoNotOptimize(audio.voiced_sources());
    }
    state.counters["real time"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sources"] = double(sources);
}

// The same frames without a mix: what the mixer's bookkeeping costs without any mixing.
void BM_SilentOneSecond(benchmark::State& state) {
    const int sources = int(state.range(0));
    World world{WorldSettings{1, false}};
    world.create_object("Ears").add<AudioListener>();
    auto clip = AudioClip::engine(32, 2.0f);
    for (int i = 0; i < sources; ++i) {
        auto& s = world.create_object("Source_" + std::to_string(i)).add<AudioSource>();
        s.clip = clip;
        s.loop = true;
    }
    for (auto _ : state) world.run_frames(60, 1.0f / 60);
    state.counters["real time"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MixOneSecond)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentOneSecond)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();
