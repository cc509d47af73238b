// Frames drawn at 1280 x 720 the way a window plays them (the renderer draws at the end of every
// frame), offscreen on whatever GL the machine has: a four-against-four battle of static-track
// tanks on rolling ground under the scene's sky, fog and shadows, dust and smoke particles and a
// heads-up display. The frame rate of drawing alone (the world stands still: no physics step
// between frames) with the look's settings on and off, and the split of a frame into visibility,
// shadow pass, main pass, effects and the user interface (measured with the GL finished after each
// phase). Pin the run to cores with taskset to see the figure for fewer cores.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/widgets.h"

namespace {

using namespace tg;
using namespace tg::testing;

// An offscreen context that poses as a window of the screen's size, so the renderer draws every
// frame at the end of the frame as it does for a window.
class PlayingContext : public GlContext {
public:
    explicit PlayingContext(std::unique_ptr<GlContext> inner) : inner_(std::move(inner)) {}
    bool make_current() override { return inner_->make_current(); }
    // A window's swap waits for the frame to be drawn: without this the software GL would keep
    // drawing earlier frames while the next ones are prepared, a rate no window reaches.
    void present() override {
        if (present_waits) finish_gl();
    }
    bool present_waits = true;
    bool has_surface() const override { return true; }
    int surface_width() const override { return 1280; }
    int surface_height() const override { return 720; }
    std::string description() const override { return inner_->description(); }

private:
    std::unique_ptr<GlContext> inner_;
};

struct Battle {
    std::unique_ptr<World> world;
    RenderSettings* settings = nullptr;
    std::shared_ptr<PlayingContext> context;
};

void add_effect(World& world, const std::string& name, Vec3 at, Color color, float rate, float size) {
    GameObject& o = world.create_object(name);
    o.set_position(at);
    o.set_rotation(euler(-90, 0, 0));
    auto& ps = o.add<ParticleSystem>();
    ps.start_color = color;
    ps.emission_rate = rate;
    ps.start_lifetime = 3;
    ps.start_speed = 2;
    ps.start_size = size;
    ps.set_shared_material(std::make_shared<Material>(Color::white()));
    ps.shared_material()->blend = BlendMode::Transparent;
}

std::optional<Battle> make_battle(benchmark::State& state, int tanks = 8) {
    Battle b;
    b.world = std::make_unique<World>(WorldSettings{.echo_log = false});
    World& world = *b.world;
    world.subsystem<Physics>();
    TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = 0.02f;
    make_flat_ground(world, 2000);
    b.settings = &world.create_object("Render_Settings").add<RenderSettings>();
    GameObject& ground = world.create_object("Terrain");
    ground.set_position({-300, 0, -300});
    std::string error;
    Assets& assets = world.subsystem<Assets>();
    ground.add<MeshFilter>().mesh =
        std::static_pointer_cast<Mesh>(assets.load_asset(Mesh::asset_type(), "builtin:terrain:600:0.5:4", error));
    auto& ground_renderer = ground.add<MeshRenderer>();
    ground_renderer.set_shared_material(std::static_pointer_cast<Material>(
        assets.load_asset(Material::asset_type(), "builtin:ground:0.36,0.42,0.3", error)));
    // Gentle ground throws no shadow worth its triangles; it only receives them.
    ground_renderer.cast_shadows = false;
    GameObject& sun = world.create_object("Sun");
    sun.set_rotation(euler(45, -50, 0));
    sun.add<Light>().type = LightType::Directional;
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    if (!t) {
        state.SkipWithError("template does not load");
        return std::nullopt;
    }
    generate_running_gear(*t);
    for (int i = 0; i < tanks; ++i) {
        const bool red = i >= 4;
        const Vec3 p{float(i % 4) * 9.0f - 13.5f, 0.2f, red ? 40.0f : 0.0f};
        GameObject& tank = world.instantiate(*t, p, euler(0, red ? 180.0f : 0.0f, 0));
        tank.get<Tank_ID_Control_CS>()->Input_Type = 0;
        add_effect(world, "Dust", p + Vec3{0, 0.3f, red ? 3.0f : -3.0f}, Color{0.55f, 0.5f, 0.4f, 0.5f}, 20, 1.5f);
    }
    add_effect(world, "Smoke", {6, 1, 30}, Color{0.2f, 0.2f, 0.2f, 0.6f}, 30, 3);
    // The player's view: behind and above the near group, looking at the far one.
    GameObject& cam = world.create_object("Main Camera");
    cam.set_tag("MainCamera");
    cam.set_position({0, 9, -16});
    cam.look_at({0, 0, 25});
    cam.add<Camera>().far_clip = 1500;
    // A heads-up display: messages, markers and labels.
    GameObject& canvas = world.create_object("Canvas");
    canvas.add<Canvas>();
    for (int i = 0; i < 12; ++i) {
        GameObject& label = world.create_object("Label", &canvas);
        label.set_position({120.0f + float(i % 4) * 300, 60.0f + float(i / 4) * 40, 0});
        auto& text = label.add<Text>();
        text.text = "Tank " + std::to_string(i + 1) + "  Speed 24 km/h";
        text.font_size = 18;
    }
    world.end_edit();
    std::string why;
    auto ctx = create_offscreen_context(&why);
    if (!ctx) {
        state.SkipWithError(("no offscreen GL: " + why).c_str());
        return std::nullopt;
    }
    // Settle the tanks and fill the air with particles, then play with drawing.
    for (int i = 0; i < 120; ++i) world.step(1.0f / 60);
    b.context = std::make_shared<PlayingContext>(std::move(ctx));
    world.subsystem<Renderer>().attach(b.context);
    return b;
}

// Processor time of the whole process (the software GL's threads included), which a busy machine
// distorts much less than wall time.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Frames drawn with the world standing still: the physics and the game logic take no time between
// frames, so this is the drawing's own rate.
void draw_frames(benchmark::State& state, bool look, bool measure, AntiAliasing aa = AntiAliasing::Fxaa,
                 int tanks = 8) {
    auto b = make_battle(state, tanks);
    if (!b) return;
    World& world = *b->world;
    Renderer& renderer = world.subsystem<Renderer>();
    b->settings->set_enabled(look);
    b->settings->antialiasing = aa;
    renderer.measure_phases = measure;
    // Warm up: uploads, and the software GL compiling its shader variants on first use.
    for (int i = 0; i < 10; ++i) world.step(0);
    FramePhaseTimes sum;
    int frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        world.step(0);
        const FramePhaseTimes& p = renderer.phase_times();
        sum.visibility_ms += p.visibility_ms;
        sum.shadow_ms += p.shadow_ms;
        sum.main_ms += p.main_ms;
        sum.effects_ms += p.effects_ms;
        sum.ui_ms += p.ui_ms;
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms"] = (process_cpu_ms() - cpu0) / std::max(frames, 1);
    state.counters["draw_calls"] = renderer.last_draw_calls();
    if (measure && frames > 0) {
        state.counters["visibility_ms"] = sum.visibility_ms / frames;
        state.counters["shadow_ms"] = sum.shadow_ms / frames;
        state.counters["main_ms"] = sum.main_ms / frames;
        state.counters["effects_ms"] = sum.effects_ms / frames;
        state.counters["ui_ms"] = sum.ui_ms / frames;
    }
}

// Playing: the simulation steps at 60 frames per second of game time and every frame is drawn.
void play_frames(benchmark::State& state) {
    auto b = make_battle(state);
    if (!b) return;
    World& world = *b->world;
    for (int i = 0; i < 10; ++i) world.step(1.0f / 60);
    int frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        world.step(1.0f / 60);
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms"] = (process_cpu_ms() - cpu0) / std::max(frames, 1);
}

// Settings drawn in turn in one process, a few frames each, so that every variant meets the same
// load on a shared machine: the frame rate and the processor time per frame of each.
struct Variant {
    std::string name;
    std::function<void(RenderSettings&, PlayingContext&)> set;
    double wall = 0, cpu = 0;
    int frames = 0;
};

void side_by_side(benchmark::State& state, std::vector<Variant> variants) {
    auto b = make_battle(state);
    if (!b) return;
    World& world = *b->world;
    RenderSettings& rs = *b->settings;
    const auto defaults = std::tuple(rs.sky, rs.fog, rs.shadows, rs.shadow_resolution, rs.linear_lighting,
                                     rs.soft_shadows, rs.antialiasing);
    auto apply = [&](const Variant& v) {
        std::tie(rs.sky, rs.fog, rs.shadows, rs.shadow_resolution, rs.linear_lighting, rs.soft_shadows,
                 rs.antialiasing) = defaults;
        b->context->present_waits = true;
        for (MeshRenderer* m : world.find_components<MeshRenderer>()) m->receive_shadows = true;
        v.set(rs, *b->context);
    };
    for (Variant& v : variants) {
        apply(v);
        for (int i = 0; i < 5; ++i) world.step(0);
    }
    constexpr int kBlock = 4;
    for (auto _ : state) {
        for (Variant& v : variants) {
            apply(v);
            world.step(0);  // the switch's frame is not counted
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = process_cpu_ms();
            for (int i = 0; i < kBlock; ++i) world.step(0);
            v.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            v.cpu += process_cpu_ms() - cpu0;
            v.frames += kBlock;
        }
    }
    for (const Variant& v : variants) {
        state.counters[v.name + "_fps"] = v.frames / std::max(v.wall, 1e-9);
        state.counters[v.name + "_cpu_ms"] = v.cpu / std::max(v.frames, 1);
    }
}

using Settings = RenderSettings&;
using Context = PlayingContext&;

void BM_AntiAliasingSideBySide(benchmark::State& state) {
    side_by_side(
        state,
        {{"none", [](Settings r, Context) { r.antialiasing = AntiAliasing::None; }},
         {"fxaa", [](Settings r, Context) { r.antialiasing = AntiAliasing::Fxaa; }},
         {"msaa", [](Settings r, Context) { r.antialiasing = AntiAliasing::Msaa4; }},
         // Frames not waited for: what a rate measured without presenting looked like.
         {"none_nowait", [](Settings r, Context c) { r.antialiasing = AntiAliasing::None, c.present_waits = false; }},
         {"fxaa_nowait", [](Settings r, Context c) { r.antialiasing = AntiAliasing::Fxaa, c.present_waits = false; }}});
}

void BM_LookSideBySide(benchmark::State& state) {
    auto none = [](Settings r) { r.antialiasing = AntiAliasing::None; };
    side_by_side(state, {{"all", [&](Settings r, Context) { none(r); }},
                         {"noshadow", [&](Settings r, Context) { none(r), r.shadows = false; }},
                         {"nofog", [&](Settings r, Context) { none(r), r.fog = false; }},
                         {"nosky", [&](Settings r, Context) { none(r), r.sky = false; }},
                         {"nolinear", [&](Settings r, Context) { none(r), r.linear_lighting = false; }},
                         {"shadow1k", [&](Settings r, Context) { none(r), r.shadow_resolution = 1024; }},
                         // The map drawn, but nothing darkened by it.
                         {"noreceive", [&](Settings r, Context) {
                              none(r);
                              for (MeshRenderer* m : r.world().find_components<MeshRenderer>())
                                  m->receive_shadows = false;
                          }}});
}

// Pictures of the battle in each anti-aliasing mode, written as PNG files into the folder that
// TG_BENCH_SHOTS names (nothing is written without it): to look at what the figures are for.
void BM_BattleShots(benchmark::State& state) {
    const char* dir = std::getenv("TG_BENCH_SHOTS");
    auto b = make_battle(state);
    if (!b) return;
    World& world = *b->world;
    const std::pair<const char*, AntiAliasing> modes[] = {
        {"none", AntiAliasing::None}, {"fxaa", AntiAliasing::Fxaa}, {"msaa", AntiAliasing::Msaa4}};
    for (auto _ : state) {
        for (const auto& [name, aa] : modes) {
            b->settings->antialiasing = aa;
            world.step(0);
            if (dir) world.subsystem<Renderer>().screenshot(std::string(dir) + "/battle_" + name + ".png");
        }
    }
}

// The frame without drawing (the renderer detached): what the frame loop costs besides the GL.
void BM_FrameWithoutDrawing(benchmark::State& state) {
    auto b = make_battle(state);
    if (!b) return;
    World& world = *b->world;
    world.subsystem<Renderer>().attach(nullptr);
    for (auto _ : state) world.step(0);
}

void BM_DrawBattle(benchmark::State& s) { draw_frames(s, true, false); }
void BM_DrawBattlePlainLook(benchmark::State& s) { draw_frames(s, false, false); }
void BM_DrawBattlePhases(benchmark::State& s) { draw_frames(s, true, true); }
void BM_DrawBattleNoAA(benchmark::State& s) { draw_frames(s, true, false, AntiAliasing::None); }
void BM_DrawBattleMsaa(benchmark::State& s) { draw_frames(s, true, false, AntiAliasing::Msaa4); }
// The same view with no tanks (and no dust): what the ground, the sky and the display cost alone.
void BM_DrawEmptyField(benchmark::State& s) { draw_frames(s, true, true, AntiAliasing::Fxaa, 0); }
void BM_PlayBattle(benchmark::State& s) { play_frames(s); }
BENCHMARK(BM_DrawBattle)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBattlePlainLook)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBattlePhases)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBattleNoAA)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBattleMsaa)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawEmptyField)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiAliasingSideBySide)->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookSideBySide)->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleShots)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutDrawing)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayBattle)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
