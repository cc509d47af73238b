// The cameras' share of a frame with 30 static-track tanks driving at 60 frames per second, each with
// its camera rig (look-at point, orbit camera, gun sight). Measured side by side in one run:
// - "camera_us": the camera components' frame work for all 30 rigs (the current vehicle's cameras
//   read input and turn, the others test that they are not current), per frame;
// - "physics_us": the physics world's steps of the same frames (contacts included), per frame;
// - "drawn_us" against "plain_us": the world matrices of every mesh renderer as drawn between steps
//   (interpolated by their bodies) against the objects' own matrices, per frame;
// - "draw_frame_us": one frame drawn offscreen (software GL here), for the scale of drawing itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/camera/Camera_Distance_CS.h"
#include "game/camera/Gun_Camera_CS.h"
#include "game/camera/Look_At_Point_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"
#include "platform/render/drawn_pose.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"

namespace {

using namespace tg;
using namespace tg::testing;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_CameraRigs(benchmark::State& state) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        world.subsystem<Physics>();
        auto input = &TestInput::install(world);
        world.begin_edit();
        world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = 0.02f;
        make_flat_ground(world, 2000);
        GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
        if (!t) {
            state.SkipWithError("template does not load");
            return;
        }
        generate_running_gear(*t);
        for (int i = 0; i < tanks; ++i) {
            GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
            tank.get<Tank_ID_Control_CS>()->Input_Type = 0;
        }
        world.end_edit();
        input->set_axis("Vertical", 1);
        input->set_axis("Horizontal2", 0.5f);  // the current vehicle's view keeps turning
        for (int i = 0; i < 60; ++i) world.step(1.0f / 60);
        const auto orbits = world.find_components<Camera_Distance_CS>();
        const auto pivots = world.find_components<Look_At_Point_CS>();
        const auto sights = world.find_components<Gun_Camera_CS>();
        const auto meshes = world.find_components<MeshRenderer>();
        state.ResumeTiming();

        world.set_profiling(true);
        const FrameProfile before = world.profile();
        double camera = 0, drawn = 0, plain = 0, sink = 0;
        const int frames = 300;
        for (int f = 0; f < frames; ++f) {
            world.step(1.0f / 60);
            // The camera components' frame work once more, timed on its own; without new input it
            // repeats this frame's turn, which costs what the frame's own pass cost.
            auto t0 = Clock::now();
            for (auto* c : orbits) c->on_update();
            for (auto* c : pivots) c->on_update();
            for (auto* c : sights) c->on_update();
            camera += seconds_since(t0);
            t0 = Clock::now();
            for (auto* m : meshes) sink += drawn_local_to_world(m->object()).m[12];
            drawn += seconds_since(t0);
            t0 = Clock::now();
            for (auto* m : meshes) sink += m->object().local_to_world().m[12];
            plain += seconds_since(t0);
        }
        benchmark::DoNotOptimize(sink);
        // A frame drawn offscreen, for scale: what drawing itself costs beside its poses.
        double draw = 0;
        int drawn_frames = 0;
        auto& renderer = world.subsystem<Renderer>();
        for (int f = 0; f < 10; ++f) {
            const auto t0 = Clock::now();
            if (!renderer.capture()) break;
            if (f > 0) draw += seconds_since(t0), ++drawn_frames;  // the first opens the context
        }
        if (drawn_frames > 0) state.counters["draw_frame_us"] = draw / drawn_frames * 1e6;
        const double physics = world.profile().physics_subsystems - before.physics_subsystems;
        state.counters["camera_us"] = camera / frames * 1e6;
        state.counters["physics_us"] = physics / frames * 1e6;
        state.counters["camera_per_physics"] = camera / physics;
        state.counters["drawn_us"] = drawn / frames * 1e6;
        state.counters["plain_us"] = plain / frames * 1e6;
        state.counters["drawn_per_plain"] = drawn / plain;
        state.counters["drawn_per_physics"] = drawn / physics;
        state.counters["meshes"] = double(meshes.size());
    }
}
BENCHMARK(BM_CameraRigs)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
