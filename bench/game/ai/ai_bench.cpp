// The Battle scene with sixteen computer-driven tanks: the computer drivers' own work per frame (drive
// orders, target searches and sight rays, path planning, the contact sensors, the controller's sight
// tests) against the physics world's step, measured in the same frames.
#include <benchmark/benchmark.h>

#include "game/ai/AI_CS.h"
#include "game/ai/AI_Profile.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

void BM_BattleAiAgainstPhysics(benchmark::State& state) {
    World world({.seed = 17, .echo_log = false});
    if (!world.subsystem<SceneManager>().load_now("content/scenes/battle.json").ok()) {
        state.SkipWithError("cannot load content/scenes/battle.json (run from the source folder)");
        return;
    }
    const float dt = 1.0f / 60;
    world.run_frames(60, dt);  // the navigation mesh is baked by the first plans; keep that out
    const size_t drivers = world.find_components<AI_CS>().size();
    world.set_profiling(true);
    AI_Profile::enabled = true;
    AI_Profile::seconds = 0;
    for (auto _ : state) world.step(dt);
    AI_Profile::enabled = false;
    const FrameProfile& p = world.profile();
    const double frames = double(p.frames);
    state.counters["drivers"] = double(drivers);
    state.counters["drivers_left"] = double(world.find_components<AI_CS>().size());
    state.counters["ai_us"] = 1e6 * AI_Profile::seconds / frames;
    state.counters["physics_us"] = 1e6 * p.physics_subsystems / frames;
    state.counters["logic_us"] = 1e6 * p.logic() / frames;
    state.counters["ai_per_physics"] = AI_Profile::seconds / p.physics_subsystems;
}
// The first ten seconds, all sixteen driving (patrols, first sightings), and the first minute of battle
// (chases, fire; drivers drop out as their tanks are destroyed).
BENCHMARK(BM_BattleAiAgainstPhysics)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleAiAgainstPhysics)->Iterations(3600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();
