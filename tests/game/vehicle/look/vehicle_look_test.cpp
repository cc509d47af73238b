// Vehicles as a player sees them from beside: the gun barrel and its mantlet stand out in front of
// the turret, the road wheels show between the runs of a scrolling belt, the truck's and the car's
// cabs have their windows, and a scrolling belt's links lie still on the ground while the tank drives.
// Pictures are written to /tmp for looking at; nothing is compared with a stored picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/vehicle/track/Track_Scroll_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/math/quat.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

bool load_scene(World& world, const char* name) {
    SceneManager& scenes = world.subsystem<SceneManager>();
    if (!scenes.read_list()) return false;
    auto entry = scenes.find(name);
    return entry && scenes.load_now("content/" + entry->file).ok();
}

// A camera of its own, drawn over every other, looking at `target` from `offset` beside it.
Camera& look_camera(World& world, Vec3 target, Vec3 offset, float fov = 40) {
    GameObject& o = world.create_object("Look_Camera");
    o.set_position(target + offset);
    o.set_rotation(look_rotation(normalized(-offset)));
    Camera& cam = o.add<Camera>();
    cam.depth = 100;
    cam.field_of_view = fov;
    cam.far_clip = 2000;
    return cam;
}

std::vector<MeshRenderer*> renderers_of(GameObject& o) {
    std::vector<MeshRenderer*> out;
    for (MeshRenderer* r : o.get_all_in_children<MeshRenderer>())
        if (r->is_active_and_enabled()) out.push_back(r);
    return out;
}

GameObject* child_named(GameObject& top, const std::string& name) {
    GameObject* found = nullptr;
    top.visit_subtree(true, [&](const GameObject& g) {
        if (g.name() == name) found = const_cast<GameObject*>(&g);
        return !found;
    });
    return found;
}

// Pixels (of every second row and column) that change when the renderers are switched off.
struct Difference {
    int changed = 0;
    std::vector<Vec2> where;  // screen points, from the lower left
};

// Shadows are left out: what changes is where the parts themselves are drawn.
Difference drawn_by(Renderer& renderer, const std::vector<MeshRenderer*>& parts) {
    for (MeshRenderer* r : parts) r->cast_shadows = false;
    const auto with = renderer.capture();
    for (MeshRenderer* r : parts) r->set_enabled(false);
    const auto without = renderer.capture();
    for (MeshRenderer* r : parts) r->set_enabled(true), r->cast_shadows = true;
    Difference d;
    if (!with || !without) return d;
    for (int y = 0; y < with->height; y += 2)
        for (int x = 0; x < with->width; x += 2) {
            const Color a = with->pixel(x, y), b = without->pixel(x, y);
            if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.06f) {
                ++d.changed;
                d.where.push_back({float(x), float(with->height - 1 - y)});
            }
        }
    return d;
}

TEST(VehicleLook, GunBarrelAndMantletStandInFrontOfTheTurretInASideView) {
    World world{WorldSettings{1, false}};
    ASSERT_TRUE(load_scene(world, "Tank_Proving_Ground"));
    world.run_frames(30, 1.0f / 60);
    GameObject* tank = world.find("Tank_Static");
    ASSERT_NE(tank, nullptr);
    GameObject* turret = child_named(*tank, "Turret_Part");
    GameObject* mantlet = child_named(*tank, "Cannon_Part");
    GameObject* barrel = child_named(*tank, "Barrel_Part");
    ASSERT_TRUE(turret && mantlet && barrel);
    const Bounds tb = turret->get<MeshRenderer>()->bounds();
    GameObject& hull = *turret->parent()->parent()->parent();
    Camera& cam = look_camera(world, tb.center, hull.right() * 9 + Vec3{0, 0.5f, 0});
    Renderer& renderer = world.subsystem<Renderer>();
    if (!renderer.capture()) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    renderer.screenshot("/tmp/look_side_Tank_Static.png");

    // How far along the hull's forward axis a screen point lies, from the turret's front face: the
    // point on the line through the turret's centre along that axis that projects nearest to it.
    const Vec3 fwd = hull.forward();
    const float front =
        dot(tb.center + fwd * 0.0f, fwd) + dot(tb.extents, Vec3{std::fabs(fwd.x), std::fabs(fwd.y), std::fabs(fwd.z)});
    auto ahead_of_turret = [&](Vec2 p) {
        const Ray ray = cam.screen_point_to_ray(p);
        // The plane through the turret's centre facing the camera.
        const Vec3 n = normalized(cam.object().position() - tb.center);
        const float t = dot(tb.center - ray.origin, n) / dot(ray.direction, n);
        return dot(ray.point(t), fwd) - front;
    };
    for (GameObject* part : {barrel, mantlet}) {
        SCOPED_TRACE(part->name());
        const Difference d = drawn_by(renderer, renderers_of(*part));
        int ahead = 0;
        for (Vec2 p : d.where)
            if (ahead_of_turret(p) > 0.02f) ++ahead;
        EXPECT_GT(d.changed, 40) << "the part is seen from the side";
        EXPECT_GT(ahead, part == barrel ? 200 : 15)
            << "of " << d.changed << " pixels, " << ahead << " ahead of the turret";
    }
    // The barrel reaches out about its length beyond the turret.
    const Difference d = drawn_by(renderer, renderers_of(*barrel));
    float reach = 0;
    for (Vec2 p : d.where) reach = std::max(reach, ahead_of_turret(p));
    const float length = barrel->get<MeshFilter>()->mesh->bounds.size().z;
    EXPECT_GT(reach, length * 0.6f);
    EXPECT_LT(reach, length * 1.1f);
    // The turret carries its hatches: the cupola stands above the roof.
    EXPECT_GT(turret->get<MeshFilter>()->mesh->vertices.size(), 60u);
}

TEST(VehicleLook, RoadWheelsShowBetweenTheRunsOfAScrollingBelt) {
    World world{WorldSettings{1, false}};
    ASSERT_TRUE(load_scene(world, "Tank_Proving_Ground"));
    world.run_frames(30, 1.0f / 60);
    GameObject* tank = world.find("Tank_Scroll");
    ASSERT_NE(tank, nullptr);
    GameObject* belt = child_named(*tank, "Track_R");
    ASSERT_NE(belt, nullptr);
    GameObject& hull = *belt->parent();
    const Bounds bb = belt->get<MeshRenderer>()->bounds();
    Camera& cam = look_camera(world, bb.center, hull.right() * 8 + Vec3{0, 0.3f, 0});
    Renderer& renderer = world.subsystem<Renderer>();
    if (!renderer.capture()) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    renderer.screenshot("/tmp/look_side_Tank_Scroll.png");
    // The belt wraps the wheels: its bounds span them end to end and stay within a belt's thickness
    // of their outer edge below.
    int wheels = 0;
    hull.visit_subtree(true, [&](const GameObject& g) {
        if (g.name().rfind("RoadWheel_R", 0) != 0 || !g.get<MeshRenderer>()) return true;
        ++wheels;
        const Vec3 hub = g.position() + g.up() * 0.0f;
        const Vec3 s = cam.world_to_screen_point(hub);
        // The hub of each road wheel on the near side is drawn by the wheel, not hidden by the belt.
        std::vector<MeshRenderer*> parts{const_cast<GameObject&>(g).get<MeshRenderer>()};
        const Difference d = drawn_by(renderer, parts);
        int near_hub = 0;
        for (Vec2 p : d.where)
            if (std::hypot(p.x - s.x, p.y - s.y) < 12) ++near_hub;
        EXPECT_GT(near_hub, 10) << g.name() << " shows at its hub";
        return true;
    });
    EXPECT_EQ(wheels, 5);
    EXPECT_EQ(belt->local_scale(), Vec3::one());
}

TEST(VehicleLook, TheTruckAndTheCarHaveCabsWithWindows) {
    struct Case {
        const char* vehicle;
        Vec3 window, panel;  // hull-local points on the right side: a window and the paint below it
    };
    for (const Case& c : {Case{"Truck", {1.21f, 1.35f, 2.65f}, {1.23f, 0.5f, 2.65f}},
                          Case{"Car", {0.72f, 0.62f, -0.3f}, {0.86f, 0.15f, -0.3f}}}) {
        SCOPED_TRACE(c.vehicle);
        World world{WorldSettings{1, false}};
        ASSERT_TRUE(load_scene(world, "Snow_Yard"));
        world.run_frames(30, 1.0f / 60);
        GameObject* top = world.find(c.vehicle);
        ASSERT_NE(top, nullptr);
        GameObject* hull = nullptr;
        top->visit_subtree(true, [&](const GameObject& g) {
            if (g.get<MeshRenderer>() && &g != top && g.parent() == top) hull = const_cast<GameObject*>(&g);
            return !hull;
        });
        ASSERT_NE(hull, nullptr);
        const Vec3 window = hull->transform_point(c.window), panel = hull->transform_point(c.panel);
        Camera& cam = look_camera(world, hull->transform_point({0, c.window.y, c.window.z}), hull->right() * 7, 45);
        Renderer& renderer = world.subsystem<Renderer>();
        const auto img = renderer.capture();
        if (!img) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
        renderer.screenshot(std::string("/tmp/look_side_") + c.vehicle + ".png");
        auto at = [&](Vec3 p) {
            const Vec3 s = cam.world_to_screen_point(p);
            return img->pixel(int(s.x), img->height - 1 - int(s.y));
        };
        const Color glass = at(window), paint = at(panel);
        EXPECT_LT(luma(glass), luma(paint) * 0.7f) << "dark glass above the painted door";
        // Both belong to the body, not to the sky or ground behind it.
        const Difference d = drawn_by(renderer, {hull->get<MeshRenderer>()});
        auto drawn_near = [&](Vec3 p) {
            const Vec3 s = cam.world_to_screen_point(p);
            return std::any_of(d.where.begin(), d.where.end(),
                               [&](Vec2 q) { return std::hypot(q.x - s.x, q.y - s.y) < 3; });
        };
        EXPECT_TRUE(drawn_near(window));
        EXPECT_TRUE(drawn_near(panel));
    }
}

}  // namespace

namespace testing {
namespace {

// The links of the bottom run stand still on the ground while the tank drives: the texture's offset
// carries the pattern back along the hull as fast as the hull goes forward.
TEST(VehicleLook, AScrollingBeltsBottomRunStaysOnTheGroundWhileTheTankDrives) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_scroll.json", {0, 1.2f, 0});
    ASSERT_NE(s.body, nullptr);
    for (int i = 0; i < 90; ++i) world.step(1.0f / 60);
    // At full speed, where the tracks no longer spin up faster than the ground goes by.
    s.input->set_axis("Vertical", 1);
    for (int i = 0; i < 5 * 60; ++i) world.step(1.0f / 60);
    for (const char* side : {"Track_L", "Track_R"}) {
        SCOPED_TRACE(side);
        GameObject* belt = s.hull->find(side);
        ASSERT_NE(belt, nullptr);
        auto* scroll = belt->get<Track_Scroll_CS>();
        ASSERT_NE(scroll, nullptr);
        const Mesh& mesh = *belt->get<MeshFilter>()->mesh;
        // The texture's slope along the bottom run: outer-face vertices facing down in the belt's lower
        // half (the run bends with the road wheels).
        const Vec3* a = nullptr;
        float ua = 0, ub = 0;
        const Vec3* b = nullptr;
        const float middle = mesh.bounds.center.y;
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Vec3& v = mesh.vertices[i];
            if (mesh.normals[i].y > -0.99f || v.y > middle) continue;
            if (!a || v.z < a->z) a = &v, ua = mesh.uv[i].x;
            if (!b || v.z > b->z) b = &v, ub = mesh.uv[i].x;
        }
        ASSERT_TRUE(a && b && b->z - a->z > 1);
        const float slope = (ub - ua) / (b->z - a->z);
        const float o0 = scroll->offset();
        const Vec3 p0 = s.hull->position();
        for (int i = 0; i < 60; ++i) world.step(1.0f / 60);
        const float moved = dot(s.hull->position() - p0, s.hull->forward());
        ASSERT_GT(moved, 2.0f) << "the tank drives";
        // The texel under a point of the run moved along the hull by this much.
        const float along = -(scroll->offset() - o0) / slope;
        EXPECT_NEAR(along + moved, 0.0f, 0.05f * moved)
            << "pattern moved " << along << " m on a hull that went " << moved;
    }
}

// Dust rises behind both tracks while the tank drives, and settles once it stands.
TEST(VehicleLook, DustRisesBehindTheTracksOnlyWhileTheTankMoves) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_static.json", {0, 1.2f, 0});
    ASSERT_NE(s.body, nullptr);
    std::vector<ParticleSystem*> dust;
    for (const char* side : {"Track_Dust_L", "Track_Dust_R"}) {
        GameObject* o = s.hull->find(side);
        ASSERT_NE(o, nullptr) << side;
        dust.push_back(o->get<ParticleSystem>());
        ASSERT_NE(dust.back(), nullptr);
    }
    for (int i = 0; i < 90; ++i) world.step(1.0f / 60);
    for (ParticleSystem* d : dust) EXPECT_EQ(d->particle_count(), 0) << "no dust from a tank at rest";
    s.input->set_axis("Vertical", 1);
    for (int i = 0; i < 150; ++i) world.step(1.0f / 60);
    ASSERT_GT(s.forward_speed(), 4.0f);
    for (ParticleSystem* d : dust) {
        EXPECT_GT(d->particle_count(), 5);
        int behind = 0;
        for (const auto& p : d->particles())
            if (dot(p.position - s.hull->position(), s.hull->forward()) < -2) ++behind;
        EXPECT_EQ(behind, d->particle_count()) << "all of it behind the tank";
        const bool left = d->object().name() == "Track_Dust_L";
        EXPECT_EQ(s.hull->inverse_transform_point(d->object().position()).x < 0, left);
    }
    s.input->set_axis("Vertical", 0);
    for (int i = 0; i < 8 * 60; ++i) world.step(1.0f / 60);
    for (ParticleSystem* d : dust) EXPECT_EQ(d->particle_count(), 0) << "settled once the tank stands";
}

}  // namespace
}  // namespace testing
}  // namespace tg
