// 200 shells in flight at once over a field of 10 static-track tanks at the firing range's 100 Hz
// physics step. Each frame is one physics step; shells that hit something are replaced, so 200 are
// always flying, low over the tanks, where their rays meet bodies. Reported per physics step, side by
// side from the same steps: the shells' own logic (turning along the path, the look-ahead ray, the
// impact) in "shells_us" (the stopwatch's own cost taken out; "shells_raw_us" with it), the physics world's step with
// its contacts in "physics_us", their ratio in "shells_per_physics_pct", and heap allocations made inside the shells'
// logic per shell per step
// ("allocs_per_shell_step": impacts allocate, for the ray's hit record and what the hit makes, and
// the physics takes in the shells made since the last step at the first ray after them; the second
// run, the same shells high above everything, shows what is left when nothing is hit: that intake).
// "replaced_per_step": shells that hit something or ended their lifetime, made anew each step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "game/combat/Bullet_Control_CS.h"
#include "game/combat/Damage_Control_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"

// Counts heap allocations made inside the shells' logic. The replacement pair is malloc/free
// underneath, which GCC's pairing check cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> g_allocations{0};
thread_local bool g_counting = false;

}  // namespace

void* operator new(std::size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tg;
using namespace tg::testing;

// The shell behaviour with a stopwatch around its callbacks.
struct TimedBullet : Bullet_Control_CS {
    static inline double seconds = 0;
    static inline long calls = 0;
    void on_physics_step() override {
        g_counting = true;
        const auto t0 = std::chrono::steady_clock::now();
        Bullet_Control_CS::on_physics_step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g_counting = false;
        ++calls;
    }
    void on_collision_enter(const Collision& c) override {
        const auto t0 = std::chrono::steady_clock::now();
        Bullet_Control_CS::on_collision_enter(c);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

struct Field {
    World world{{.echo_log = false}};
    float altitude = 0;  // added to the launch height: high up, nothing lies ahead of the shells
    std::vector<Ref<Bullet_Control_CS>> shells;
    int fired = 0;

    void fire(size_t slot) {
        Random& r = world.random();
        GameObject& o = world.create_object("Bullet_AP");
        o.set_position(Vec3{r.range(-10.0f, 50.0f), altitude + r.range(1.2f, 3.0f), r.range(-80.0f, -20.0f)});
        const Vec3 dir = normalized(Vec3{r.range(-0.1f, 0.1f), r.range(-0.01f, 0.02f), 1});
        o.set_rotation(look_rotation(dir));
        o.set_local_scale(Vec3{0.762f, 0.762f, 0.762f});
        auto& body = o.add<RigidBody>();
        body.mass = 5;
        body.drag = 0.05f;
        o.add<BoxCollider>().size = Vec3{0.1f, 0.1f, 0.4f};
        auto& b = o.add<TimedBullet>();
        b.Type = Bullet_Control_CS::kAP;
        b.Delete_Time = 5;
        body.set_velocity(dir * 250);
        shells[slot] = &b;
        ++fired;
    }
    // Shells that hit something or timed out make way for new ones.
    void replenish() {
        for (size_t i = 0; i < shells.size(); ++i) {
            Bullet_Control_CS* b = shells[i].get();
            if (b && b->is_living()) continue;
            if (b) world.destroy_now(b->object());
            fire(i);
        }
    }
};

// What one stopwatch reading pair costs, to take out of the shells' time.
double clock_pair_seconds() {
    const int n = 200000;
    double sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        const auto a = std::chrono::steady_clock::now();
        sink += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sink);
    return total / n;
}

void BM_ShellsOverTanks(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool open_sky = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Field f;
        f.altitude = open_sky ? 300.0f : 0.0f;
        f.world.subsystem<Physics>();
        TestInput::install(f.world);
        f.world.begin_edit();
        f.world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = 0.01f;
        make_flat_ground(f.world, 2000);
        GameObject* t = load_template(f.world, "vehicles/medium_tank_static.json");
        if (!t) {
            state.SkipWithError("vehicles/medium_tank_static.json does not load: run from the source folder");
            return;
        }
        generate_running_gear(*t);
        for (int i = 0; i < 10; ++i) {
            GameObject& tank = f.world.instantiate(*t, Vec3{float(i % 5) * 10.0f, 0, float(i / 5) * 14.0f}, Quat{});
            tank.get<Tank_ID_Control_CS>()->Input_Type = 0;
            tank.get<Tank_ID_Control_CS>()->Marker_Name = "";
            // The tanks take the hits and stay: the field stays the same for every step measured.
            for (auto* d : tank.get_all_in_children<Damage_Control_CS>(true)) d->Durability = kInfinity;
        }
        f.world.end_edit();
        for (int i = 0; i < 50; ++i) f.world.step(0.01f);  // settle
        f.shells.resize(size_t(count));
        f.replenish();
        f.world.set_profiling(true);
        f.world.reset_profile();
        TimedBullet::seconds = 0;
        TimedBullet::calls = 0;
        g_allocations = 0;
        const int fired_before = f.fired;
        state.ResumeTiming();
        const int steps = 1000;
        for (int i = 0; i < steps; ++i) {
            f.world.step(0.01f);
            state.PauseTiming();
            f.replenish();
            state.ResumeTiming();
        }
        state.PauseTiming();
        const FrameProfile& p = f.world.profile();
        const double raw_us = TimedBullet::seconds / steps * 1e6;
        const double shells_us = raw_us - clock_pair_seconds() * double(TimedBullet::calls) / steps * 1e6;
        const double physics_us = p.physics_subsystems / double(f.world.time().physics_step_count() ? steps : 1) * 1e6;
        state.counters["shells_raw_us"] = raw_us;
        state.counters["shells_us"] = shells_us;
        state.counters["physics_us"] = physics_us;
        state.counters["shells_per_physics_pct"] = 100 * shells_us / physics_us;
        state.counters["shell_steps"] = double(TimedBullet::calls) / steps;
        state.counters["replaced_per_step"] = double(f.fired - fired_before) / steps;
        state.counters["allocs_per_shell_step"] =
            double(g_allocations) / double(TimedBullet::calls ? TimedBullet::calls : 1);
        state.ResumeTiming();
    }
}
// Second argument 0: low over the tanks; 1: the same shells 300 m up, flying only (no impacts).
BENCHMARK(BM_ShellsOverTanks)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
