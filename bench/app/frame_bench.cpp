// One test vehicle driving on the proving ground: how a frame's time splits between the game logic
// (every component callback) and the physics world's step.
#include <benchmark/benchmark.h>

#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

void BM_ProvingGroundFrame(benchmark::State& state) {
    World world({.seed = 1, .echo_log = false});
    std::string error;
    auto script = InputScript::parse("t=0 key down w\nt=3 key down a\nt=5 key up a\n", "bench", error);
    world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    if (!world.subsystem<SceneManager>().load_now("content/scenes/proving_ground.json").ok()) {
        state.SkipWithError("cannot load content/scenes/proving_ground.json (run from the source folder)");
        return;
    }
    world.run_frames(60, 1.0f / 60);  // settle
    world.set_profiling(true);
    for (auto _ : state) world.step(1.0f / 60);
    const FrameProfile& p = world.profile();
    const double frames = double(p.frames);
    state.counters["logic_us"] = 1e6 * p.logic() / frames;
    state.counters["physics_us"] = 1e6 * p.physics_subsystems / frames;
    state.counters["logic_per_physics"] = p.logic() / p.physics_subsystems;
}
BENCHMARK(BM_ProvingGroundFrame)->Iterations(3000);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();
