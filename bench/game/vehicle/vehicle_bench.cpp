// Headless real-time factor of tanks driving on flat ground at 60 frames per second, 1, 10 and 30
// tanks with physical or static tracks. The static-track tank runs its physics at 50 Hz; the
// physical-track tank at the 100 Hz its belt needs (see content/vehicles/medium_tank.json), and also
// at 50 Hz for comparison. Reported counters: simulated seconds per wall-clock second ("rtf"), the
// objects per tank and the heap bytes per tank ("bytes_per_tank", from mallinfo2 around the spawn).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <string>

#include "game/core/Tank_ID_Control_CS.h"
#include "platform/physics/physics.h"
#include "game/vehicle/track/running_gear_scene.h"

namespace {

using namespace tg;
using namespace tg::testing;

void drive(benchmark::State& state, const std::string& vehicle, float fixed_step) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        world.subsystem<Physics>();
        auto input = &TestInput::install(world);
        world.begin_edit();
        world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = fixed_step;
        make_flat_ground(world, 2000);
        GameObject* t = load_template(world, vehicle);
        if (!t) {
            state.SkipWithError("template does not load");
            return;
        }
        generate_running_gear(*t);
        const size_t before = world.object_count();
        const size_t heap_before = mallinfo2().uordblks;
        for (int i = 0; i < tanks; ++i) {
            GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
            tank.get<Tank_ID_Control_CS>()->Input_Type = 0;
        }
        GameObject& cam = world.create_object("Camera");
        cam.set_position(Vec3{20, 80, 30});
        cam.set_rotation(euler(90, 0, 0));
        cam.add<Camera>().field_of_view = 120;
        world.end_edit();
        state.counters["objects_per_tank"] = double(world.object_count() - before) / tanks;
        // Measured after the first frame, once the physics holds the bodies, shapes and joints.
        world.step(1.0f / 60);
        state.counters["bytes_per_tank"] = double(mallinfo2().uordblks - heap_before) / tanks;
        input->set_axis("Vertical", 1);
        for (int i = 0; i < 60; ++i) world.step(1.0f / 60);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int frames = 5 * 60;
        for (int i = 0; i < frames; ++i) world.step(1.0f / 60);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["rtf"] = 5.0 / wall;
    }
}

void BM_PhysicalTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep); }
void BM_PhysicalTrack50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", 0.02f); }
void BM_StaticTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f); }
BENCHMARK(BM_PhysicalTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrack50Hz)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
