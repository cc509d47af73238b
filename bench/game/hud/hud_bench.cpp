// The heads-up display over 32 tanks: a position marker for every tank and a state label for every
// computer driver, against the rest of the frame's game logic and the physics step of the same scene.
//
// Two copies of the scene are stepped in turn in one loop: one with the display, one without (no
// marker object, no labels), whose game logic is the frame's other logic. After each frame the
// display's update (every marker's and label's end-of-frame pass) is run once more on its own and
// timed, and the allocations it makes are counted, once both worlds have run for ten seconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "game/ai/AI_CS.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/hud/UI_AIState_Control_CS.h"
#include "game/hud/UI_PosMarker_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"

#include "../../counting_new.h"

namespace {

using namespace tg;
using namespace tg::testing;

constexpr int kTanks = 32;

// 32 tanks on flat ground in an 8 x 4 grid: the player's in front of the camera, 15 friends and 16
// computer-driven foes, every foe with a state label.
bool build(World& world, bool hud) {
    world.subsystem<Physics>();
    TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    make_flat_ground(world, 2000);
    GameObject& cam = world.create_object("Main Camera");
    cam.set_tag("MainCamera");
    cam.set_position(Vec3{50, 15, -40});
    cam.set_euler_angles(Vec3{12, 0, 0});
    cam.add<Camera>();
    GameObject& canvas = world.create_object("HUD");
    canvas.add<Canvas>();
    if (hud) {
        GameObject& marker = world.create_object("Pos_Marker", &canvas);
        marker.add<UIRect>().size = Vec2{24, 12};
        marker.add<Image>();
        marker.add<UI_PosMarker_Control_CS>().Show_All = true;
    }
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    if (!t) return false;
    for (int i = 0; i < kTanks; ++i) {
        GameObject& tank = world.instantiate(*t, Vec3{float(i % 8) * 15.0f, 0, float(i / 8) * 20.0f}, Quat{});
        auto* id = tank.get<Tank_ID_Control_CS>();
        id->Tank_ID = i < 10 ? i + 1 : 0;
        id->Relationship = i < 16 ? 0 : 1;
        id->Marker_Name = hud ? "Pos_Marker" : "";
        if (i >= 16) {
            GameObject& ai = world.create_object("AI", tank.find("MainBody"));
            ai.add<AI_CS>();
            world.create_object("AI_Eye", &ai).set_local_position(Vec3{0, 2, 0});
            id->Tank_Name = "Foe_" + std::to_string(i);
            if (hud) {
                GameObject& label = world.create_object("Label_" + std::to_string(i), &canvas);
                label.set_position(Vec3{140, 700 - float(i - 16) * 22, 0});
                label.add<Text>().font_size = 18;
                label.add<UI_AIState_Control_CS>();
                id->AI_State_Text = &label;
            }
        }
    }
    world.end_edit();
    world.step(1.0f / 60);
    // Hand each label its driver as the driver does at its start, and let the drivers' states cycle
    // through search, attack and a lost target counting down, so that the labels keep changing.
    for (auto* ai : world.find_components<AI_CS>()) {
        ai->set_enabled(false);
        if (auto* id = ai->object().get_in_parent<Tank_ID_Control_CS>(); id && id->AI_State_Text)
            if (auto* label = id->AI_State_Text->get<UI_AIState_Control_CS>()) {
                ai->Tank_Name = id->Tank_Name;
                label->Get_AI(ai);
            }
    }
    return true;
}

void Cycle_States(World& world, int frame) {
    int n = 0;
    for (auto* ai : world.find_components<AI_CS>(true)) {
        const int phase = (frame + n * 7) % 600;
        ai->Action_Type = phase < 200 ? 0 : 1;
        ai->Detect_Flag = phase >= 200 && phase < 400;
        ai->Losing_Count = phase >= 400 ? float(600 - phase) / 60.0f : 20.0f;
        ++n;
    }
}

void BM_Hud32Tanks(benchmark::State& state) {
    World with({.seed = 1, .echo_log = false});
    World without({.seed = 1, .echo_log = false});
    if (!build(with, true) || !build(without, false)) {
        state.SkipWithError("cannot load vehicles/medium_tank_static.json (run from the source folder)");
        return;
    }
    int frame = 0;
    for (; frame < 600; ++frame) {
        Cycle_States(with, frame);
        Cycle_States(without, frame);
        with.step(1.0f / 60), without.step(1.0f / 60);
    }
    std::vector<Component*> display;
    for (auto* m : with.find_components<UI_PosMarker_Control_CS>()) display.push_back(m);
    for (auto* l : with.find_components<UI_AIState_Control_CS>()) display.push_back(l);
    with.set_profiling(true);
    without.set_profiling(true);
    long allocs = 0;
    double hud = 0;
    for (auto _ : state) {
        Cycle_States(with, frame);
        Cycle_States(without, frame);
        ++frame;
        with.step(1.0f / 60);
        without.step(1.0f / 60);
        const long before = g_allocations;
        const auto t0 = std::chrono::steady_clock::now();
        for (Component* c : display) c->on_late_update();
        hud += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocs += g_allocations - before;
    }
    const FrameProfile& a = with.profile();
    const FrameProfile& b = without.profile();
    const double frames = double(a.frames);
    state.counters["hud_us"] = 1e6 * hud / frames;
    state.counters["other_logic_us"] = 1e6 * b.logic() / frames;
    state.counters["physics_us"] = 1e6 * b.physics_subsystems / frames;
    state.counters["hud_per_other_logic"] = hud / b.logic();
    state.counters["hud_allocs_per_frame"] = double(allocs) / frames;
    state.counters["display_components"] = double(display.size());
    int markers = 0;
    for (auto* m : with.find_components<UI_PosMarker_Control_CS>())
        if (auto* image = m->object().get<Image>(); image && image->enabled()) ++markers;
    state.counters["markers_shown"] = markers;
}
BENCHMARK(BM_Hud32Tanks)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
