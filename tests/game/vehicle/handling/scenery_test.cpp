// The scenery the vehicles drive on, in every scene of the game: what is drawn is what collides, and
// a vehicle driven straight on from where it stands stays on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg::testing {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> scene_files() {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("content/scenes"))
        if (e.path().extension() == ".json") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

Bounds merge(const Bounds& a, const Bounds& b) {
    return Bounds::from_min_max(min(a.min(), b.min()), max(a.max(), b.max()));
}

// What draws a static collider: the mesh on its own object, or else the meshes below it on objects
// without a collider of their own (a ground's visible surface).
bool drawn_bounds(const GameObject& o, Bounds& out) {
    if (const auto* r = o.get<MeshRenderer>()) {
        out = r->bounds();
        return true;
    }
    bool any = false;
    o.visit_subtree(true, [&](const GameObject& g) {
        if (&g == &o || g.get<Collider>()) return true;
        if (const auto* r = g.get<MeshRenderer>()) {
            out = any ? merge(out, r->bounds()) : r->bounds();
            any = true;
        }
        return true;
    });
    return any;
}

class Scenery : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Each static collider's box matches the box of what draws it: the same footprint and top, and the
// same bottom where the drawing is solid (a ground may be drawn as its top face alone).
TEST_P(Scenery, WhatIsDrawnIsWhatCollides) {
    World world({.echo_log = false});
    TestInput::install(world);
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now(GetParam()).ok());
    world.step(0.02f);
    for (Collider* c : world.find_components<Collider>()) {
        const GameObject& o = c->object();
        // Scenery only: a walking character's capsule moves by itself, without a rigid body.
        if (c->is_trigger || c->attached_rigidbody() || !c->enabled() || o.get<CharacterController>()) continue;
        Bounds drawn;
        ASSERT_TRUE(drawn_bounds(o, drawn)) << o.path() << " collides but is not drawn";
        const Bounds b = c->bounds();
        const float tol = 0.02f;
        for (int axis : {0, 2}) {
            EXPECT_NEAR(b.min()[axis], drawn.min()[axis], tol) << o.path() << " axis " << axis;
            EXPECT_NEAR(b.max()[axis], drawn.max()[axis], tol) << o.path() << " axis " << axis;
        }
        EXPECT_NEAR(b.max().y, drawn.max().y, tol) << o.path() << ": the drawn top is the top it collides with";
        if (drawn.max().y - drawn.min().y > tol) {
            EXPECT_NEAR(b.min().y, drawn.min().y, tol) << o.path();
        }
    }
}

// Every vehicle of the scene driven at full throttle for a minute from where it stands, with no
// steering, is still on the scene's ground or against its edge, not fallen off it.
TEST_P(Scenery, VehiclesDrivenStraightOnStayOnTheGround) {
    World world({.echo_log = false});
    TestInput& input = TestInput::install(world);
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now(GetParam()).ok());
    world.step(1.0f / 60);
    const std::vector<Drive_Control_CS*> drives = world.find_components<Drive_Control_CS>();
    // Every vehicle takes the keyboard's axes. Computer tanks may destroy one another meanwhile, which
    // removes their drive; the hull stays, so the hulls are what is checked.
    std::vector<Ref<GameObject>> hulls;
    for (Drive_Control_CS* d : drives) {
        d->Receive_Current_ID(d->tank_id());
        hulls.emplace_back(&d->object());
    }
    input.set_axis("Vertical", 1);
    world.run_frames(60 * 60, 1.0f / 60);
    for (const Ref<GameObject>& hull : hulls) {
        ASSERT_TRUE(hull);
        const Vec3 p = hull->position();
        EXPECT_GT(p.y, -1.0f) << hull->path() << " left the ground at " << p.x << ", " << p.z;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Scenery, ::testing::ValuesIn(scene_files()),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

}  // namespace tg::testing
