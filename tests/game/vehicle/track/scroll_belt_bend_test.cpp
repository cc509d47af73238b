// The scrolling belt of the scroll-track tank bends with its suspension: driven over a kerb under
// its left track, the belt's lower run under each road wheel stays at that wheel's rim while the
// wheel rides up and down, and the belt round the sprocket, the idler and the return rollers keeps
// the shape it was drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/vehicle/handling/handling_course.h"
#include "game/vehicle/track/Track_Deform_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/track/running_gear_util.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;
// The tank's belt thickness (the Radius_Offset of its sprocket record).
constexpr float kBeltThickness = 0.065f;

// One road wheel of a belt and the outer-face vertex of the belt's lower run right under it.
struct UnderWheel {
    GameObject* wheel = nullptr;
    size_t vertex = 0;
    float rim_gap = 0;  // where the belt's outer face lies below the wheel's centre
};

std::vector<UnderWheel> under_wheels(const Track_Deform_CS& deform, const Mesh& mesh, const GameObject& belt) {
    std::vector<UnderWheel> out;
    for (size_t i = 0; i < deform.Anchor_Array.size(); ++i) {
        GameObject* wheel = deform.Anchor_Array[i].get();
        if (!wheel) continue;
        const Vec3 c = belt.inverse_transform_point(wheel->position());
        UnderWheel u{wheel, mesh.vertices.size(), 0};
        float best = 1e9f;
        for (int index : deform.Movable_Vertices_List[i].intArray) {
            const auto v = size_t(index);
            if (mesh.normals[v].y > -0.9f) continue;
            const Vec3 p = deform.Initial_Vertices[v];
            if (std::fabs(p.z - c.z) < best) best = std::fabs(p.z - c.z), u.vertex = v;
        }
        // The outer face of the belt lies its thickness out from the wheel's rim.
        u.rim_gap = -(running_gear::mesh_radius(*wheel) + kBeltThickness);
        if (u.vertex < mesh.vertices.size()) out.push_back(u);
    }
    return out;
}

}  // namespace

TEST(ScrollBeltBend, TheLowerRunFollowsEachRoadWheelOverAKerbAndTheRestKeepsItsShape) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(
        world, "vehicles/medium_tank_scroll.json", {0, 1.2f, 0}, 0,
        [](World& w) {
            make_flat_ground(w);
            // A 15 cm kerb under the left track only, 8 m ahead.
            handling::make_bump(w, handling::Frame{{0, 0, 0}, 0}, -1.25f, 8, 1.0f);
        },
        0);
    ASSERT_NE(s.body, nullptr);
    GameObject* belt = s.hull->find("Track_L");
    ASSERT_NE(belt, nullptr);
    auto* deform = belt->get<Track_Deform_CS>();
    ASSERT_NE(deform, nullptr) << "the building tools bend the scrolling belt";
    ASSERT_TRUE(deform->Is_Prepared);
    EXPECT_EQ(deform->Anchor_Num, 5) << "one anchor per road wheel of the side";
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    ASSERT_TRUE(s.settings->Visible_Flag) << "the belt bends only while the hull is seen";
    const Mesh& mesh = *belt->get<MeshFilter>()->mesh;
    ASSERT_EQ(deform->mesh().get(), &mesh) << "the belt drawn is the one bent";
    const std::vector<UnderWheel> wheels = under_wheels(*deform, mesh, *belt);
    ASSERT_EQ(wheels.size(), 5u);
    std::vector<bool> listed(mesh.vertices.size(), false);
    for (const IntArray& l : deform->Movable_Vertices_List)
        for (int v : l.intArray) listed[size_t(v)] = true;
    const auto moving = size_t(std::count(listed.begin(), listed.end(), true));
    EXPECT_GT(moving, 0u);
    EXPECT_LT(moving * 2, mesh.vertices.size()) << "the upper run and the ends are not listed";

    s.input->set_axis("Vertical", 0.4f);
    float worst = 0, worst_rest = 0;
    std::vector<float> highest(wheels.size(), -1e9f), lowest(wheels.size(), 1e9f);
    for (int frame = 0; frame < 8 * 60 && s.hull->position().z < 14; ++frame) {
        world.step(kFrame);
        for (size_t i = 0; i < wheels.size(); ++i) {
            const UnderWheel& u = wheels[i];
            const float centre = belt->inverse_transform_point(u.wheel->position()).y;
            worst = std::max(worst, std::fabs(mesh.vertices[u.vertex].y - centre - u.rim_gap));
            highest[i] = std::max(highest[i], centre);
            lowest[i] = std::min(lowest[i], centre);
        }
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            if (!listed[v]) worst_rest = std::max(worst_rest, distance(mesh.vertices[v], deform->Initial_Vertices[v]));
    }
    EXPECT_GT(s.hull->position().z, 12.0f) << "the tank drove over the kerb";
    for (size_t i = 0; i < wheels.size(); ++i)
        EXPECT_GT(highest[i] - lowest[i], 0.08f) << "road wheel " << i + 1 << " rode up on the kerb";
    EXPECT_LT(worst, 0.03f) << "the belt under a road wheel left its rim by " << worst << " m";
    EXPECT_EQ(worst_rest, 0.0f) << "vertices that follow no wheel stay where they were drawn";
}

// What the renderer draws is the bent belt: lifting one road wheel's anchor on both sides clears the
// belt from under that wheel in a side view, and the belt under the other wheels stays where it was.
TEST(ScrollBeltBend, TheDrawnBeltIsTheBentOne) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank_scroll.json", {0, 1.2f, 0});
    ASSERT_NE(s.body, nullptr);
    for (int i = 0; i < 90; ++i) world.step(kFrame);
    GameObject* belt = s.hull->find("Track_L");
    ASSERT_NE(belt, nullptr);
    auto* left = belt->get<Track_Deform_CS>();
    auto* right = s.hull->find("Track_R")->get<Track_Deform_CS>();
    ASSERT_TRUE(left && right);
    GameObject& eye = world.create_object("Side_Camera");
    const Vec3 side = -s.hull->right();
    eye.set_position(s.hull->position() + side * 9 + Vec3{0, -0.3f, 0});
    eye.set_rotation(look_rotation(-side));
    Camera& cam = eye.add<Camera>();
    cam.depth = 100;
    cam.field_of_view = 40;
    Renderer& renderer = world.subsystem<Renderer>();
    if (!renderer.capture()) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    world.step(kFrame);
    // The middle of the belt's thickness under each road wheel, on screen.
    const Mesh& mesh = *left->mesh();
    const std::vector<UnderWheel> wheels = under_wheels(*left, mesh, *belt);
    ASSERT_EQ(wheels.size(), 5u);
    auto belt_point = [&](const UnderWheel& u) {
        const Vec3 p = belt->transform_point(mesh.vertices[u.vertex] + Vec3{0, kBeltThickness / 2, 0});
        const Vec3 at = cam.world_to_screen_point(p);
        return std::pair<int, int>{int(at.x), renderer.screen_height() - 1 - int(at.y)};
    };
    std::vector<std::pair<int, int>> points;
    for (const UnderWheel& u : wheels) points.push_back(belt_point(u));
    const auto before = renderer.capture();
    ASSERT_TRUE(before);
    for (Track_Deform_CS* d : {left, right}) d->Initial_Pos_Array[2] -= 0.2f;
    world.step(kFrame);
    const auto after = renderer.capture();
    ASSERT_TRUE(after);
    renderer.screenshot("/tmp/look_scroll_belt_lifted.png");
    auto change = [&](std::pair<int, int> p) {
        const Color a = before->pixel(p.first, p.second), b = after->pixel(p.first, p.second);
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
    };
    for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_TRUE(points[i].first >= 0 && points[i].second >= 0 && points[i].first < before->width &&
                    points[i].second < before->height);
        if (i == 2)
            EXPECT_GT(change(points[i]), 0.15f) << "the belt left the place under the lifted wheel";
        else
            EXPECT_LT(change(points[i]), 0.03f) << "the belt under road wheel " << i + 1 << " stays";
    }
}

}  // namespace tg::testing
