// What seeing into a running scene costs, on the tank proving ground (three tanks, about 700 objects):
// one frame of the scene, one dump line (objects, settings and state), one hash of the simulation
// state, and one frame with the inspector's window open (its tree closed) against one without.
#include <benchmark/benchmark.h>

#include "platform/inspect/inspector.h"
#include "platform/scene/state_dump.h"
#include "platform/world/world.h"

namespace tg {

bool load_initial_scene(World& world, const std::string& scene, std::string& error);

namespace {

constexpr float kDt = 1.0f / 60;

struct Scene {
    World world{{.echo_log = false}};
    Scene() {
        std::string error;
        if (!load_initial_scene(world, "Tank_Proving_Ground", error)) std::abort();
        world.run_frames(60, kDt);
    }
};

void BM_Frame(benchmark::State& state) {
    Scene s;
    s.world.subsystem<Inspector>().set_open(state.range(0) != 0);
    for (auto _ : state) s.world.step(kDt);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->ArgName("inspector_open")->Unit(benchmark::kMicrosecond);

void BM_DumpLine(benchmark::State& state) {
    Scene s;
    size_t bytes = 0;
    for (auto _ : state) bytes = dump_state_line(s.world).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DumpLine)->Unit(benchmark::kMicrosecond);

void BM_StateHash(benchmark::State& state) {
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(state_hash(s.world));
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();
