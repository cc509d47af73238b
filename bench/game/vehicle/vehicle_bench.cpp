// Headless real-time factor of tanks on flat ground at 60 frames per second, 1, 10 and 30 tanks with
// physical or static tracks. Every tank drives with its own orders: each carries a computer control
// (input type 10) whose speed order is held at full ahead, so none depends on which tank is the
// player's. The static-track tank runs its physics at 50 Hz; the physical-track tank at the 100 Hz its
// belt needs (see content/vehicles/medium_tank.json), and also at 50 Hz for comparison. The parked
// cases hold every order at zero and measure after the tanks have had time to settle.
//
// The tanks with track level of detail (medium_tank_lod.json) run at the physical belt's step with the
// main camera beside their lane: a few tanks are within its physical distance at any time as the
// columns drive past, the rest run on their static belts.
//
// Reported counters: simulated seconds per wall-clock second ("rtf"); how many tanks drove ("driving":
// more than 10 m in the measured 5 s) out of "tanks"; bodies awake at the end out of all simulated bodies; the
// objects per tank and the heap bytes per tank ("bytes_per_tank", from mallinfo2 around the spawn);
// with track level of detail, the mean number of tanks on their physical belts ("physical") and the
// switches between belts in the measured time ("switches").
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "game/ai/AI_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/Track_LOD_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"

// Allocations through operator new (the engine's and the game's; Bullet allocates with malloc).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

// Where the camera stands: high above the whole field, or as the main camera beside the lane of the
// first column, where the tanks drive past it.
enum class View { Above, Beside };

void drive(benchmark::State& state, const std::string& vehicle, float fixed_step, float speed_order,
           float settle_seconds, View view = View::Above) {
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
        if (view == View::Above) {
            cam.set_position(Vec3{20, 80, 30});
            cam.set_rotation(euler(90, 0, 0));
        } else {
            cam.set_tag("MainCamera");
            cam.set_position(Vec3{-34, 4, 60});
            cam.set_rotation(euler(0, 90, 0));
        }
        // A player's view beside the lane; the view from above takes in the whole field.
        cam.add<Camera>().field_of_view = view == View::Above ? 120 : 60;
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
        const auto t0 = std::chrono::steady_clock::now();
        const int frames = 5 * 60;
        std::vector<Track_LOD_CS*> lods = world.find_components<Track_LOD_CS>();
        int switches_before = 0;
        for (const Track_LOD_CS* lod : lods) switches_before += lod->switch_count();
        long physical = 0;
        for (int i = 0; i < frames; ++i) {
            give_orders(), world.step(1.0f / 60);
            for (const Track_LOD_CS* lod : lods) physical += lod->Is_Physical();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        int driving = 0;
        for (size_t i = 0; i < hulls.size(); ++i)
            if (hulls[i] && length(hulls[i]->position() - start[i]) > 10) ++driving;
        int bodies = 0, awake = 0;
        for (RigidBody* rb : world.find_components<RigidBody>())
            if (rb->enabled() && rb->simulated()) ++bodies, awake += rb->is_sleeping() ? 0 : 1;
        state.ResumeTiming();
        state.counters["rtf"] = 5.0 / wall;
        state.counters["tanks"] = tanks;
        state.counters["driving"] = driving;
        state.counters["bodies"] = bodies;
        state.counters["awake"] = awake;
        if (!lods.empty()) {
            int switches = -switches_before;
            for (const Track_LOD_CS* lod : lods) switches += lod->switch_count();
            state.counters["physical"] = double(physical) / frames;
            state.counters["switches"] = switches;
        }
    }
}

void BM_PhysicalTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 1, 1); }
void BM_PhysicalTrack50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", 0.02f, 1, 1); }
void BM_StaticTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 1, 1); }
void BM_StaticTrack100Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", kPhysicalBeltStep, 1, 1); }
void BM_TrackLod(benchmark::State& s) {
    drive(s, "vehicles/medium_tank_lod.json", kPhysicalBeltStep, 1, 1, View::Beside);
}
// The same at 50 Hz, where the physical belt does not hold yet: what the level of detail costs once it does.
void BM_TrackLod50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank_lod.json", 0.02f, 1, 1, View::Beside); }
// One driving tank switched between its belts every half second: the cost of a switch (the switch
// itself and the frame after it, less a frame without a switch) and its allocations, from the third
// switch on ("us_per_switch", "allocations_per_switch"), and the allocations of the switch itself
// ("allocations_in_the_switch"; the frame after it draws up the renderers' visibility changes and
// makes the wheels' collider shapes of their new size where no other collider keeps one).
void BM_TrackLodSwitch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        GearScene g = make_gear_scene(
            world, "vehicles/medium_tank_lod.json", Vec3{}, 0, [](World& w) { make_flat_ground(w, 2000); }, 0,
            kPhysicalBeltStep);
        auto* lod = g.hull ? g.hull->get<Track_LOD_CS>() : nullptr;
        if (!lod) {
            state.SkipWithError("no Track_LOD_CS");
            return;
        }
        lod->Mode = Track_LOD_CS::kPhysicalOnly;
        g.input->set_axis("Vertical", 1);
        for (int i = 0; i < 200; ++i) world.step(kPhysicalBeltStep);
        using Clock = std::chrono::steady_clock;
        double switch_seconds = 0, step_seconds = 0;
        long switch_allocs = 0, step_allocs = 0, in_switch_allocs = 0;
        int switches = 0, steps = 0;
        for (int n = 0; n < 42; ++n) {
            const bool counted = n >= 2;
            const long a0 = g_allocations;
            const auto t0 = Clock::now();
            lod->Mode = lod->Is_Physical() ? Track_LOD_CS::kStaticOnly : Track_LOD_CS::kPhysicalOnly;
            lod->Set_Gear(!lod->Is_Physical());
            const long a1 = g_allocations;
            world.step(kPhysicalBeltStep);
            if (counted) {
                switch_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
                switch_allocs += g_allocations - a0;
                in_switch_allocs += a1 - a0;
                ++switches;
            }
            for (int i = 0; i < 49; ++i) {
                const long b0 = g_allocations;
                const auto t1 = Clock::now();
                world.step(kPhysicalBeltStep);
                if (counted && i == 24) {
                    step_seconds += std::chrono::duration<double>(Clock::now() - t1).count();
                    step_allocs += g_allocations - b0;
                    ++steps;
                }
            }
        }
        state.counters["us_per_switch"] = 1e6 * (switch_seconds / switches - step_seconds / steps);
        state.counters["allocations_per_switch"] = double(switch_allocs) / switches - double(step_allocs) / steps;
        state.counters["allocations_in_the_switch"] = double(in_switch_allocs) / switches;
        state.counters["switches"] = lod->switch_count();
        state.ResumeTiming();
    }
}
void BM_PhysicalTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 0, 15); }
void BM_StaticTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 0, 15); }
BENCHMARK(BM_PhysicalTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrack50Hz)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack100Hz)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLod)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLod50Hz)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLodSwitch)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrackParked)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrackParked)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
