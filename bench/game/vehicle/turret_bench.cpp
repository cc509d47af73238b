// Turret and gun logic of 30 tanks that aim automatically at each other, as computer vehicles do
// (lock-on, automatic traverse and ballistic elevation every physics step, the firing gate with its
// line-of-fire rays, reload and barrel recoil), against the physics step of the same scene.
//
// Two copies of the scene are stepped in turn in one loop: one with the turret components, one with
// them taken out (their colliders stay, so the physics is the same). The difference of the two
// worlds' game-logic time is the turret and gun logic; the ratio is taken to the physics step of the
// scene with turrets. The generators make no shells, so that the shells' own flight stays out.
#include <benchmark/benchmark.h>

#include <vector>

#include "../paired_worlds.h"
#include "game/ai/AI_CS.h"
#include "game/combat/Bullet_Generator_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/turret/Barrel_Base_CS.h"
#include "game/vehicle/turret/Cannon_Fire_CS.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Recoil_Brake_CS.h"
#include "game/vehicle/turret/Turret_Finishing_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/physics/physics.h"

namespace {

using namespace tg;
using namespace tg::testing;

constexpr int kTanks = 30;

template <class T>
void remove_all(GameObject& top) {
    for (T* c : top.get_all_in_children<T>(true)) top.world().destroy_now(*c);
}

// 30 computer tanks on flat ground in a 6 x 5 grid, each locked onto the tank across the grid.
bool build(World& world, bool turrets) {
    world.subsystem<Physics>();
    TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    make_flat_ground(world, 2000);
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    if (!t) return false;
    std::vector<GameObject*> tanks;
    for (int i = 0; i < kTanks; ++i) {
        GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 15.0f, 0, float(i / 6) * 20.0f}, Quat{});
        tank.get<Tank_ID_Control_CS>()->Input_Type = 10;
        tank.get<Tank_ID_Control_CS>()->Tank_ID = 0;
        GameObject& hull = *tank.find("MainBody");
        GameObject& ai = world.create_object("AI", &hull);
        ai.add<AI_CS>();
        world.create_object("AI_Eye", &ai).set_local_position(Vec3{0, 2, 0});
        if (!turrets) {
            remove_all<Turret_Finishing_CS>(tank);
            remove_all<Turret_Horizontal_CS>(tank);
            remove_all<Cannon_Vertical_CS>(tank);
            remove_all<Cannon_Fire_CS>(tank);
            remove_all<Recoil_Brake_CS>(tank);
            remove_all<Barrel_Base_CS>(tank);
            remove_all<Bullet_Generator_CS>(tank);
        } else {
            for (auto* h : tank.get_all_in_children<Turret_Horizontal_CS>(true)) h->Aim_Marker_Name = "";
            for (auto* g : tank.get_all_in_children<Bullet_Generator_CS>(true)) g->Bullet_Type = 2;
        }
        tanks.push_back(&tank);
    }
    world.end_edit();
    world.step(1.0f / 60);
    for (int i = 0; i < kTanks; ++i) {
        GameObject& hull = *tanks[size_t(i)]->find("MainBody");
        GameObject& target = *tanks[size_t(kTanks - 1 - i)];
        if (AI_CS* ai = hull.get_in_children<AI_CS>()) {
            ai->set_enabled(false);  // only the fields the guns read, set here once
            ai->Detect_Flag = true;
            ai->Direct_Fire = true;
            ai->Target_Root_Transform = &target;
            ai->Target_Distance = distance(hull.position(), target.position());
            ai->OpenFire_Distance = 1000;
            ai->Fire_Count = 0.5f;
        }
        world.broadcast(hull, "AI_Set_Lock_On", Payload(target.find("MainBody")));
    }
    return true;
}

void BM_TurretLogic30Tanks(benchmark::State& state) {
    World with({.seed = 1, .echo_log = false});
    World without({.seed = 1, .echo_log = false});
    if (!build(with, true) || !build(without, false)) {
        state.SkipWithError("cannot load vehicles/medium_tank_static.json (run from the source folder)");
        return;
    }
    bench::report(state, "turret", bench::step_pair(state, with, without));
    int shots = 0;
    for (auto* f : with.find_components<Cannon_Fire_CS>()) shots += !f->is_reloaded();
    state.counters["guns_reloading"] = shots;
}
BENCHMARK(BM_TurretLogic30Tanks)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
