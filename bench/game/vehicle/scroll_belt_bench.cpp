// The scroll-track tank driving over a row of kerbs, drawn every frame (offscreen, 1280 x 720): a
// frame with its belts bending with the suspension against the same frame with belts that keep the
// shape they were drawn with. Both run in one process; under callgrind, collect only the frames:
//   valgrind --tool=callgrind --toggle-collect='*drive_and_draw*' build/bench/game/vehicle/bench_scroll_belt
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/vehicle/handling/handling_course.h"
#include "game/vehicle/track/Track_Deform_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"

namespace {

using namespace tg;
using namespace tg::testing;

constexpr float kFrame = 1.0f / 60;

struct Drive {
    std::unique_ptr<World> world;
    GearScene scene;
};

std::unique_ptr<Drive> make_drive(benchmark::State& state, bool bend) {
    auto d = std::make_unique<Drive>();
    d->world = std::make_unique<World>(WorldSettings{.seed = 1, .echo_log = false});
    World& world = *d->world;
    d->scene = make_gear_scene(
        world, "vehicles/medium_tank_scroll.json", {0, 1.2f, 0}, 0,
        [](World& w) {
            make_flat_ground(w);
            // Kerbs under the left track, then under the right, then under both.
            const handling::Frame f{{0, 0, 0}, 0};
            handling::make_bump(w, f, -1.25f, 6, 1.0f);
            handling::make_bump(w, f, 1.25f, 11, 1.0f);
            handling::make_bump(w, f, 0, 16, 4.0f);
            GameObject& sun = w.create_object("Sun");
            sun.set_rotation(euler(45, -50, 0));
            sun.add<Light>().type = LightType::Directional;
            GameObject& cam = w.create_object("Side_Camera");
            cam.set_position({14, 3, 11});
            cam.look_at({0, 0.5f, 11});
            Camera& c = cam.add<Camera>();
            c.depth = 10;
            c.field_of_view = 60;
        },
        0);
    if (!d->scene.hull) {
        state.SkipWithError("vehicles/medium_tank_scroll.json does not load (run from the source folder)");
        return nullptr;
    }
    if (!bend)
        for (Track_Deform_CS* t : d->scene.top->get_all_in_children<Track_Deform_CS>(true)) world.destroy_now(*t);
    std::string why;
    auto ctx = create_offscreen_context(&why);
    if (!ctx) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return nullptr;
    }
    Renderer& renderer = world.subsystem<Renderer>();
    renderer.attach(std::move(ctx));
    // Settle, and let the software GL compile what it draws before the frames that count.
    for (int i = 0; i < 60; ++i) {
        world.step(kFrame);
        if (i % 6 == 0) benchmark::DoNotOptimize(renderer.capture());
    }
    d->scene.input->set_axis("Vertical", 0.5f);
    for (int i = 0; i < 5; ++i) {
        world.step(kFrame);
        benchmark::DoNotOptimize(renderer.capture());
    }
    return d;
}

// One frame of play and its picture.
__attribute__((noinline)) void drive_and_draw(World& world) {
    world.step(kFrame);
    benchmark::DoNotOptimize(world.subsystem<Renderer>().capture());
}

void BM_ScrollTankFrame(benchmark::State& state) {
    auto d = make_drive(state, state.range(0) != 0);
    if (!d) return;
    for (auto _ : state) drive_and_draw(*d->world);
    state.counters["z_m"] = d->scene.hull->position().z;
}
BENCHMARK(BM_ScrollTankFrame)->ArgName("bend")->Arg(0)->Arg(1)->Iterations(240)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
