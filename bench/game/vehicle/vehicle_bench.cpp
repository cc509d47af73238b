// Headless real-time factor of tanks on flat ground at 60 frames per second, 1, 10 and 30 tanks with
// physical or static tracks. Every tank drives with its own orders: each carries a computer control
// (input type 10) whose speed order is held at full ahead, so none depends on which tank is the
// player's. The static-track tank runs its physics at 50 Hz; the physical-track tank at the 100 Hz its
// belt needs (see content/vehicles/medium_tank.json), and also at 50 Hz for comparison. The parked
// cases hold every order at zero and measure after the tanks have had time to settle.
//
// Reported counters: simulated seconds per wall-clock second ("rtf"); how many tanks drove ("driving":
// more than 10 m in the measured 5 s) out of "tanks"; bodies awake at the end out of all bodies; the
// objects per tank and the heap bytes per tank ("bytes_per_tank", from mallinfo2 around the spawn).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <string>
#include <vector>

#include "game/ai/AI_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"

namespace {

using namespace tg;
using namespace tg::testing;

// A computer control under the hull, as a vehicle placed for the AI carries one; its orders are set by
// the benchmark instead of a route.
AI_CS& add_orders(World& world, GameObject& hull) {
    GameObject& core = world.create_object("AI_Core");
    core.set_parent(&hull, false);
    world.create_object("AI_Eye").set_parent(&core, false);
    return core.add<AI_CS>();
}

void drive(benchmark::State& state, const std::string& vehicle, float fixed_step, float speed_order,
           float settle_seconds) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        world.subsystem<Physics>();
        TestInput::install(world);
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
        std::vector<Ref<GameObject>> hulls;
        std::vector<Ref<AI_CS>> orders;
        for (int i = 0; i < tanks; ++i) {
            GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
            // The scene controller has ten player slots; tanks past them get ID 0, which a computer
            // control does not need.
            GameObject* hull = tank.find("MainBody");
            if (!hull) {
                state.SkipWithError("template has no MainBody");
                return;
            }
            hulls.emplace_back(hull);
            orders.emplace_back(&add_orders(world, *hull));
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
        auto give_orders = [&] {
            for (const auto& ai : orders)
                if (AI_CS* a = ai.get()) a->Speed_Order = speed_order, a->Turn_Order = 0;
        };
        const int settle_frames = int(settle_seconds * 60);
        for (int i = 0; i < settle_frames; ++i) give_orders(), world.step(1.0f / 60);
        std::vector<Vec3> start;
        for (const auto& h : hulls) start.push_back(h ? h->position() : Vec3{});
        state.ResumeTiming();
        // Under callgrind with --collect-atstart=no only the measured frames are counted.
        CALLGRIND_TOGGLE_COLLECT;
        const auto t0 = std::chrono::steady_clock::now();
        const int frames = 5 * 60;
        for (int i = 0; i < frames; ++i) give_orders(), world.step(1.0f / 60);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        CALLGRIND_TOGGLE_COLLECT;
        state.PauseTiming();
        int driving = 0;
        for (size_t i = 0; i < hulls.size(); ++i)
            if (hulls[i] && length(hulls[i]->position() - start[i]) > 10) ++driving;
        int bodies = 0, awake = 0;
        for (RigidBody* rb : world.find_components<RigidBody>()) ++bodies, awake += rb->is_sleeping() ? 0 : 1;
        state.ResumeTiming();
        state.counters["rtf"] = 5.0 / wall;
        state.counters["tanks"] = tanks;
        state.counters["driving"] = driving;
        state.counters["bodies"] = bodies;
        state.counters["awake"] = awake;
    }
}

void BM_PhysicalTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 1, 1); }
void BM_PhysicalTrack50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", 0.02f, 1, 1); }
void BM_StaticTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 1, 1); }
void BM_PhysicalTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 0, 15); }
void BM_StaticTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 0, 15); }
BENCHMARK(BM_PhysicalTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrack50Hz)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrackParked)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrackParked)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
