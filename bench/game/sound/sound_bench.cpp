// The vehicle sounds of 30 tanks (engine, impact, turret and gun motors on each) per physics step,
// against the physics step of the same scene.
//
// Two copies of the scene are stepped in turn in one loop: one with the sound components and their
// sources, one with them taken out. The difference of the two worlds' game-logic time is the sound
// logic; the ratio is taken to the physics step of the scene with sounds.
#include <benchmark/benchmark.h>

#include <vector>

#include "../paired_worlds.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/sound/Sound_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics.h"

namespace {

using namespace tg;
using namespace tg::testing;

constexpr int kTanks = 30;

bool build(World& world, bool sounds) {
    world.subsystem<Physics>();
    world.subsystem<Audio>().start_mix(48000);
    TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    world.create_object("Ears").add<AudioListener>();
    make_flat_ground(world, 2000);
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    if (!t) return false;
    for (int i = 0; i < kTanks; ++i) {
        GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 15.0f, 0, float(i / 6) * 20.0f}, Quat{});
        tank.get<Tank_ID_Control_CS>()->Tank_ID = i == 0 ? 1 : 0;
        if (!sounds) {
            for (auto* c : tank.get_all_in_children<Sound_Control_CS>(true)) world.destroy_now(*c);
            for (auto* c : tank.get_all_in_children<AudioSource>(true)) world.destroy_now(*c);
        }
    }
    world.end_edit();
    return true;
}

void BM_SoundLogic30Tanks(benchmark::State& state) {
    World with({.seed = 1, .echo_log = false});
    World without({.seed = 1, .echo_log = false});
    if (!build(with, true) || !build(without, false)) {
        state.SkipWithError("cannot load vehicles/medium_tank_static.json (run from the source folder)");
        return;
    }
    bench::report(state, "sound", bench::step_pair(state, with, without));
    state.counters["sources"] = double(with.find_components<AudioSource>().size());
}
BENCHMARK(BM_SoundLogic30Tanks)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
