// The deforming belt's preparation: each anchor wheel owns the belt vertices inside its guide box, and
// in play those vertices follow the anchor's height while the rest keep their prepared place.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/track/Track_Deform_CS.h"
#include "platform/math/quat.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// A hull, two road wheels in the running gear frame (local X up) under a record object, and a flat
// belt mesh below them split into cells so that it has vertices near each wheel and between them.
struct DeformScene {
    World world{{.echo_log = false}};
    GameObject* hull = nullptr;
    GameObject* wheels[2] = {};
    Track_Deform_CS* deform = nullptr;

    explicit DeformScene(float box_width = 0.6f, float box_height = 0.8f) {
        world.begin_edit();
        hull = &world.create_object("MainBody");
        hull->add<MainBody_Setting_CS>();
        GameObject& gear = world.create_object("Create_RoadWheel", hull);
        gear.set_local_position(Vec3{0, -0.5f, 0});
        gear.set_local_rotation(euler(0, 0, 90));
        for (int i = 0; i < 2; ++i) {
            wheels[i] = &world.create_object("RoadWheel_L_" + std::to_string(i + 1), &gear);
            wheels[i]->set_local_position(Vec3{0, 1.2f, i == 0 ? 1.0f : -1.0f});
        }
        GameObject& belt = world.create_object("Track_L", hull);
        belt.set_local_position(Vec3{-1.2f, -0.8f, 0});
        // A belt 4 m long and 0.4 m wide lying in the belt's XZ plane: cells of 0.5 m along it.
        belt.add<MeshFilter>().mesh = make_plane(Vec2{0.4f, 4}, 8);
        deform = &belt.add<Track_Deform_CS>();
        deform->Anchor_Array = {wheels[0], wheels[1]};
        deform->Width_Array = {box_width, box_width};
        deform->Height_Array = {box_height, box_height};
        world.end_edit();
    }
};

}  // namespace

TEST(TrackDeform, PreparationListsTheVerticesInsideEachGuideBox) {
    DeformScene s;
    ASSERT_TRUE(s.deform->Prepare());
    EXPECT_TRUE(s.deform->Is_Prepared);
    EXPECT_EQ(s.deform->Anchor_Num, 2);
    const Mesh& mesh = *s.deform->object().get<MeshFilter>()->mesh;
    EXPECT_EQ(s.deform->Initial_Vertices.size(), mesh.vertices.size());
    ASSERT_EQ(s.deform->Initial_Pos_Array.size(), 2u);
    EXPECT_FLOAT_EQ(s.deform->Initial_Pos_Array[0], s.wheels[0]->local_position().x);
    ASSERT_EQ(s.deform->Movable_Vertices_List.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto& list = s.deform->Movable_Vertices_List[size_t(i)].intArray;
        // The box 0.6 m long round the wheel holds the row of vertices under its centre (rows every
        // 0.5 m along the belt), nine vertices across the 0.4 m belt.
        EXPECT_EQ(list.size(), 9u) << i;
        const float wheel_z = s.wheels[i]->position().z;
        for (int v : list) EXPECT_NEAR(mesh.vertices[size_t(v)].z, wheel_z, 0.3f);
    }
}

TEST(TrackDeform, OverlappingBoxesGiveEachVertexToTheNearestAnchor) {
    DeformScene s(/*box_width=*/2.2f);
    ASSERT_TRUE(s.deform->Prepare());
    const auto& a = s.deform->Movable_Vertices_List[0].intArray;
    const auto& b = s.deform->Movable_Vertices_List[1].intArray;
    for (int v : a) EXPECT_EQ(std::count(b.begin(), b.end(), v), 0) << v;
    // Every row of the belt lies in one box or both; the middle row, equally near both, goes to one.
    EXPECT_EQ(a.size() + b.size(), 81u);
}

TEST(TrackDeform, ListedVerticesFollowTheirAnchorInPlay) {
    DeformScene s;
    // Unprepared belts are prepared when first enabled, from the pose they start in.
    ASSERT_TRUE(s.deform->Is_Prepared);
    s.hull->get<MainBody_Setting_CS>()->Visible_Flag = true;
    s.wheels[0]->set_local_position(s.wheels[0]->local_position() + Vec3{0.05f, 0, 0});
    s.world.step(1.0f / 60);
    const Mesh& mesh = *s.deform->mesh();
    const auto& listed = s.deform->Movable_Vertices_List[0].intArray;
    ASSERT_FALSE(listed.empty());
    for (size_t v = 0; v < mesh.vertices.size(); ++v) {
        const bool moves = std::count(listed.begin(), listed.end(), int(v)) > 0;
        EXPECT_NEAR(mesh.vertices[v].y, s.deform->Initial_Vertices[v].y + (moves ? 0.05f : 0.0f), 1e-6f) << v;
    }
    // The box the renderer culls by is the bent mesh's own.
    Mesh measured = mesh;
    measured.recalculate_bounds();
    EXPECT_NEAR(length(mesh.bounds.min() - measured.bounds.min()), 0, 1e-5f);
    EXPECT_NEAR(length(mesh.bounds.max() - measured.bounds.max()), 0, 1e-5f);
}

// A vertex listed under two anchors moves by both offsets, and the mesh's box still holds it; the
// mesh is bent again (and marked changed for the renderer) only when an anchor moves.
TEST(TrackDeform, VerticesOfTwoAnchorsAddBothOffsetsAndRestingAnchorsLeaveTheMesh) {
    DeformScene s;
    ASSERT_TRUE(s.deform->Is_Prepared);
    const int shared = s.deform->Movable_Vertices_List[0].intArray.front();
    s.deform->Movable_Vertices_List[1].intArray.push_back(shared);
    s.hull->get<MainBody_Setting_CS>()->Visible_Flag = true;
    for (int i = 0; i < 2; ++i)
        s.wheels[i]->set_local_position(s.wheels[i]->local_position() + Vec3{i == 0 ? 0.5f : 0.25f, 0, 0});
    s.world.step(1.0f / 60);
    const Mesh& mesh = *s.deform->mesh();
    EXPECT_NEAR(mesh.vertices[size_t(shared)].y, s.deform->Initial_Vertices[size_t(shared)].y + 0.75f, 1e-5f);
    EXPECT_GE(mesh.bounds.max().y + 1e-5f, mesh.vertices[size_t(shared)].y);
    const uint32_t version = mesh.version;
    s.world.step(1.0f / 60);
    EXPECT_EQ(mesh.version, version) << "anchors at rest";
    s.wheels[1]->set_local_position(s.wheels[1]->local_position() + Vec3{0.01f, 0, 0});
    s.world.step(1.0f / 60);
    EXPECT_NE(mesh.version, version) << "an anchor moved";
    EXPECT_NEAR(mesh.vertices[size_t(shared)].y, s.deform->Initial_Vertices[size_t(shared)].y + 0.76f, 1e-5f);
}

TEST(TrackDeform, MissingAnchorOrBoxSizeIsReportedAndPreparesNothing) {
    DeformScene s;
    s.deform->Is_Prepared = false;
    s.deform->Height_Array.pop_back();
    EXPECT_FALSE(s.deform->Prepare());
    EXPECT_FALSE(s.deform->Is_Prepared);
    s.deform->Height_Array.push_back(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(s.deform->Prepare());
    int errors = 0;
    for (const auto& l : s.world.log().lines())
        errors += l.level == LogLevel::Error && l.text.rfind("Track_Deform_CS on 'MainBody/Track_L': ", 0) == 0;
    EXPECT_EQ(errors, 2);
}

}  // namespace tg
