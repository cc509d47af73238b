/*
 * Builds small navigation meshes from hand-made ground planes and boxes and checks the paths found
 * on them. Geometry goes into build, obstacles are added, moved or removed by id, and update
 * applies those changes before find_path sees them. Distances are measured on the ground plane,
 * and path lengths are held against hand-worked bounds with some slack for voxel rounding. The
 * corridor tests share a fixture with two gaps in a wall, and the tests of bad input read what the
 * mesh sends to a warning sink.
 */
#include "platform/nav/nav_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/nav/nav_geometry.h"

namespace tg {
namespace {

// Height is left out, so a small error in the mesh's y cannot lengthen a path.
float dist_xz(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

float length_of(const NavPath& p) {
    float len = 0;
    for (size_t i = 1; i < p.corners.size(); ++i) len += dist_xz(p.corners[i - 1], p.corners[i]);
    return len;
}

// Whether the segment a-b passes through the axis-aligned rectangle [lo, hi] of the ground plane.
bool segment_hits_rect(Vec3 a, Vec3 b, float lo_x, float lo_z, float hi_x, float hi_z) {
    // The part of the segment still inside is kept as the range t0..t1 and clipped against one
    // axis at a time. From (0, -10) to (0, 10) against z -0.4..0.4 it shrinks to 9.6 / 20 = 0.48
    // up to 10.4 / 20 = 0.52, which is not empty, so the segment hits.
    float t0 = 0, t1 = 1;
    const float d[2] = {b.x - a.x, b.z - a.z};
    const float o[2] = {a.x, a.z};
    const float lo[2] = {lo_x, lo_z}, hi[2] = {hi_x, hi_z};
    for (int k = 0; k < 2; ++k) {
        // Parallel to this pair of sides the division below would be by about zero; such a segment
        // lies between them for its whole length or not at all.
        if (std::fabs(d[k]) < 1e-9f) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        float ta = (lo[k] - o[k]) / d[k], tb = (hi[k] - o[k]) / d[k];
        // A segment running towards smaller values meets the hi side first.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// A path of fewer than two corners hits nothing, so a test must check the status before it trusts
// a false result.
bool path_hits_rect(const NavPath& p, float lo_x, float lo_z, float hi_x, float hi_z) {
    for (size_t i = 1; i < p.corners.size(); ++i)
        if (segment_hits_rect(p.corners[i - 1], p.corners[i], lo_x, lo_z, hi_x, hi_z)) return true;
    return false;
}

// Collects warnings so that tests can check that bad input is reported.
struct Warnings {
    std::vector<std::string> lines;
    // The callable keeps a pointer to this object, which must therefore stay in place for as long
    // as the mesh may warn.
    NavMesh::WarningSink sink() {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

TEST(NavMesh, PathGoesAroundAWall) {
    NavGeometry g;
    g.add_ground(-20, -20, 20, 20, 0);
    // The arguments are the centre and the half extents: this wall covers x -8..8, y 0..3 and z
    // -0.5..0.5.
    g.add_box({0, 1.5f, 0}, {8, 1.5f, 0.5f});
    NavMesh nav;
    ASSERT_TRUE(nav.build(g.vertices, g.indices));
    EXPECT_GT(nav.polygon_count(), 0);

    const NavPath p = nav.find_path({0, 0, -10}, {0, 0, 10});
    ASSERT_EQ(p.status, PathStatus::Complete);
    ASSERT_GE(p.corners.size(), 3u);
    EXPECT_NEAR(p.corners.front().x, 0, 0.01f);
    EXPECT_NEAR(p.corners.front().z, -10, 0.01f);
    EXPECT_NEAR(p.corners.back().x, 0, 0.01f);
    EXPECT_NEAR(p.corners.back().z, 10, 0.01f);
    // The wall, shrunk a little for the voxel rounding, must not be crossed; and the detour around an
    // end at x = +-8.5 is only as long as going round that end needs.
    EXPECT_FALSE(path_hits_rect(p, -7.9f, -0.4f, 7.9f, 0.4f));
    // A straight line would be 20 long. Two equal legs past x = 8.5 give 2 * 13.12 = 26.25 and
    // past x = 9.5 give 27.59, so with the slack the length must fall between about 25.75 and
    // 28.09.
    EXPECT_GT(length_of(p), 2 * std::hypot(8.5f, 10.0f) - 0.5f);
    EXPECT_LT(length_of(p), 2 * std::hypot(9.5f, 10.0f) + 0.5f);
}

// North and south halves joined by a short gap at x = 0 and a far gap at x = 24..28.
class CorridorTest : public ::testing::Test {
protected:
    void SetUp() override {
        NavGeometry g;
        g.add_ground(-30, -20, 30, 20, 0);
        g.add_box({-16, 1.5f, 0}, {14, 1.5f, 0.5f});  // x -30..-2
        g.add_box({13, 1.5f, 0}, {11, 1.5f, 0.5f});   // x 2..24
        g.add_box({29, 1.5f, 0}, {1, 1.5f, 0.5f});    // x 28..30
        nav.set_warning_sink(warnings.sink());
        ASSERT_TRUE(nav.build(g.vertices, g.indices));
    }
    NavPath path() const { return nav.find_path(start, end); }
    // The path through the short gap keeps near x = 0, while the far gap begins at x = 24, so a
    // corner beyond 20 tells the two routes apart.
    static bool uses_far_gap(const NavPath& p) {
        for (const Vec3& c : p.corners)
            if (c.x > 20) return true;
        return false;
    }

    NavMesh nav;
    Warnings warnings;
    Vec3 start{0, 0, -10}, end{0, 0, 10};
};

TEST_F(CorridorTest, CarvingTheShortGapSendsThePathTheLongWayAndRemovingItRestoresIt) {
    const NavPath open = path();
    ASSERT_EQ(open.status, PathStatus::Complete);
    EXPECT_NEAR(length_of(open), 20, 0.5f);

    // The box covers x -2.5..2.5, half a metre more than the gap of x -2..2 on either side, so no
    // sliver stays open.
    const ObstacleId block = nav.add_box_obstacle({0, 1, 0}, {2.5f, 1, 1}, 0);
    ASSERT_TRUE(block);
    // Nothing changes until the pending change is applied.
    EXPECT_TRUE(nav.has_pending_changes());
    EXPECT_NEAR(length_of(path()), 20, 0.5f);
    const uint64_t before = nav.revision();
    EXPECT_GT(nav.update(), 0);
    EXPECT_GT(nav.revision(), before);
    EXPECT_FALSE(nav.has_pending_changes());

    const NavPath around = path();
    ASSERT_EQ(around.status, PathStatus::Complete);
    EXPECT_TRUE(uses_far_gap(around));
    // The far gap starts 24 to the side and each half is 10 deep, so even the shortest route
    // through it is longer than 2 * 26 = 52.
    EXPECT_GT(length_of(around), 2 * std::hypot(24.0f, 10.0f));

    ASSERT_TRUE(nav.remove_obstacle(block));
    nav.update();
    EXPECT_NEAR(length_of(path()), 20, 0.5f);
    EXPECT_FALSE(nav.has_obstacle(block));
    // Adding, updating and removing with a valid id must not warn at all.
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(CorridorTest, MovingTheObstacleFromOneGapToTheOtherMovesTheCarving) {
    const ObstacleId block = nav.add_box_obstacle({0, 1, 0}, {2.5f, 1, 1}, 0);
    nav.update();
    // Without this check the test could pass on a mesh that was never carved, since the path is
    // expected back in the short gap afterwards.
    ASSERT_TRUE(uses_far_gap(path()));
    // Now the box covers x 23.5..28.5 and so closes the far gap of 24..28; the one update after it
    // has to reopen the old place and carve the new one.
    ASSERT_TRUE(nav.move_obstacle(block, {26, 1, 0}, {2.5f, 1, 1}, 0));
    nav.update();
    const NavPath p = path();
    EXPECT_FALSE(uses_far_gap(p));
    EXPECT_NEAR(length_of(p), 20, 0.5f);
    // With both gaps closed there is no way through: the path ends on the near side.
    nav.add_box_obstacle({0, 1, 0}, {2.5f, 1, 1}, 0);
    nav.update();
    const NavPath closed = path();
    // Both ends are on the mesh but not connected, which gives a partial path with corners rather
    // than an invalid one without.
    EXPECT_EQ(closed.status, PathStatus::Partial);
    ASSERT_FALSE(closed.corners.empty());
    EXPECT_LT(closed.corners.back().z, 0);
}

TEST_F(CorridorTest, ObstaclesAddedBeforeTheBakeCarveTheNewMesh) {
    // The fixture's mesh is already built, so a second one is needed to add an obstacle before any
    // bake.
    NavMesh fresh;
    fresh.add_box_obstacle({0, 1, 0}, {2.5f, 1, 1}, 0);
    NavGeometry g;
    g.add_ground(-30, -20, 30, 20, 0);
    g.add_box({-16, 1.5f, 0}, {14, 1.5f, 0.5f});
    g.add_box({13, 1.5f, 0}, {11, 1.5f, 0.5f});
    g.add_box({29, 1.5f, 0}, {1, 1.5f, 0.5f});
    ASSERT_TRUE(fresh.build(g.vertices, g.indices));
    // The build has carved the waiting obstacle itself, so no update is called before the path is
    // asked for.
    EXPECT_FALSE(fresh.has_pending_changes());
    EXPECT_TRUE(uses_far_gap(fresh.find_path(start, end)));
}

TEST(NavMesh, ObstacleYawTurnsToTheRight) {
    NavGeometry g;
    g.add_ground(-20, -20, 20, 20, 0);
    NavMesh nav;
    ASSERT_TRUE(nav.build(g.vertices, g.indices));
    // A thin box, long along its own z, turned 45 degrees right: it lies along the line x = z.
    nav.add_box_obstacle({0, 1, 0}, {0.5f, 1, 8}, 45);
    nav.update();
    // This line is z = x + 4, which runs about 2.8 from the box's long axis and clears its half
    // width of 0.5. Turned left instead, the box would lie along x = -z and block the line at (-2,
    // 2).
    const NavPath along = nav.find_path({-10, 0, -6}, {6, 0, 10});
    EXPECT_EQ(along.corners.size(), 2u) << "a path beside the box and parallel to it goes straight";
    // The straight line is 16.97 long and crosses the middle of the box, whose ends are 8 away, so
    // the detour adds well over the 1 checked here.
    const NavPath across = nav.find_path({-6, 0, 6}, {6, 0, -6});
    EXPECT_GT(across.corners.size(), 2u) << "a path across the box goes round it";
    EXPECT_GT(length_of(across), std::hypot(12.0f, 12.0f) + 1);
}

TEST(NavMesh, LargeObstacleSpanningManyTilesCarvesWithoutGaps) {
    NavGeometry g;
    g.add_ground(-45, -20, 45, 20, 0);
    NavMesh nav;
    NavSettings s;
    s.tile_size = 32;  // 8 m tiles: the 71 m obstacle crosses nine of them
    ASSERT_TRUE(nav.build(g.vertices, g.indices, s));
    nav.add_box_obstacle({0, 1, 0}, {35, 1, 0.5f}, 0);
    nav.update();
    const NavPath p = nav.find_path({0, 0, -10}, {0, 0, 10});
    ASSERT_EQ(p.status, PathStatus::Complete);
    // A tile left uncarved would open a hole in the obstacle, and the path would cut through the
    // rectangle there. The ground reaches x = +-45, so there is room to pass at both ends.
    EXPECT_FALSE(path_hits_rect(p, -35, -0.5f, 35, 0.5f));
    bool round_an_end = false;
    for (const Vec3& c : p.corners) round_an_end |= std::fabs(c.x) > 35;
    EXPECT_TRUE(round_an_end);
}

TEST(NavMesh, UnreachableAndOffMeshEnds) {
    NavGeometry g;
    g.add_ground(-10, -10, 10, 10, 0);
    g.add_ground(20, -10, 30, 10, 0);  // an island with no way to it
    NavMesh nav;
    Warnings w;
    nav.set_warning_sink(w.sink());
    ASSERT_TRUE(nav.build(g.vertices, g.indices));

    const NavPath island = nav.find_path({0, 0, 0}, {25, 0, 0});
    EXPECT_EQ(island.status, PathStatus::Partial);
    ASSERT_FALSE(island.corners.empty());
    // The partial path stops where the mesh nearest to the island ends, which is the ground's edge
    // at x = 10 drawn in by the agent's radius.
    EXPECT_NEAR(island.corners.back().x, 10 - nav.settings().agent_radius, 0.6f);

    struct Case {
        const char* what;
        Vec3 start, end;
    };
    const Case cases[] = {
        {"destination far above the mesh", {0, 0, 0}, {0, 50, 0}},
        {"destination beyond the edge", {0, 0, 0}, {15, 0, 0}},
        {"start off the mesh", {15, 0, 0}, {0, 0, 0}},
        {"non-finite destination", {0, 0, 0}, {NAN, 0, 0}},
    };
    for (const Case& c : cases) {
        const NavPath p = nav.find_path(c.start, c.end);
        EXPECT_EQ(p.status, PathStatus::Invalid) << c.what;
        EXPECT_TRUE(p.corners.empty()) << c.what;
    }
    // The sink has been listening since before the build, so the unreachable island and the points
    // off the mesh are shown to be ordinary results without a warning.
    EXPECT_EQ(w.lines.size(), 1u) << "only the non-finite destination is bad input";
    // A destination just off the edge, within the search box, is moved onto the mesh.
    const NavPath near_edge = nav.find_path({0, 0, 0}, {11, 0, 0});
    // This destination is 1 past the edge, against 5 for the rejected one at x = 15.
    EXPECT_EQ(near_edge.status, PathStatus::Complete);
    ASSERT_FALSE(near_edge.corners.empty());
    EXPECT_LT(near_edge.corners.back().x, 10);
    const auto snapped = nav.nearest_point({11, 0.5f, 0});
    ASSERT_TRUE(snapped.has_value());
    EXPECT_NEAR(snapped->y, 0, 0.3f);
}

TEST(NavMesh, SteepAndHighSurfacesAreNotWalkable) {
    NavGeometry g;
    g.add_ground(-10, -10, 10, 10, 0);
    g.add_box({0, 1.0f, 0}, {3, 1.0f, 3});  // a block too high to step onto
    g.add_box({0, 0.2f, 7}, {2, 0.2f, 2});  // a kerb low enough to step onto
    NavMesh nav;
    ASSERT_TRUE(nav.build(g.vertices, g.indices));
    // The destination is on the block's top at y = 2, where there is mesh to snap to; it cannot be
    // reached, so the result is partial and not invalid.
    const NavPath onto_block = nav.find_path({0, 0, -8}, {0, 2, 0});
    EXPECT_EQ(onto_block.status, PathStatus::Partial) << "the top of the 2 m block is an island";
    const NavPath onto_kerb = nav.find_path({0, 0, -8}, {7, 0.4f, 7});
    EXPECT_EQ(onto_kerb.status, PathStatus::Complete);
    EXPECT_NEAR(onto_kerb.corners.back().y, 0.4f, 0.25f);
}

TEST(NavMesh, BadInputIsReportedAndNeverFatal) {
    Warnings w;
    NavMesh nav;
    nav.set_warning_sink(w.sink());
    // An empty build fails but leaves the mesh usable: queries on it return an invalid path or no
    // point.
    EXPECT_FALSE(nav.build({}, {}));
    EXPECT_TRUE(nav.empty());
    EXPECT_EQ(nav.find_path({0, 0, 0}, {1, 0, 1}).status, PathStatus::Invalid);
    EXPECT_FALSE(nav.nearest_point({0, 0, 0}).has_value());

    NavGeometry g;
    g.add_ground(-10, -10, 10, 10, 0);
    g.indices.insert(g.indices.end(), {0, 1, 99});  // a triangle past the vertex array
    g.vertices.push_back({NAN, 0, 0});
    g.indices.insert(g.indices.end(), {0, 1, static_cast<uint32_t>(g.vertices.size() - 1)});
    ASSERT_TRUE(nav.build(g.vertices, g.indices));
    // The two bad triangles are dropped and the ground is still baked from the good ones.
    EXPECT_EQ(nav.find_path({-5, 0, -5}, {5, 0, 5}).status, PathStatus::Complete);
    // Nothing was cleared since the start, so this also shows that the empty build and the queries
    // on the empty mesh gave no warning. Both bad triangles are summed up in a single line.
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("2 triangles"), std::string::npos) << w.lines[0];

    w.lines.clear();
    EXPECT_FALSE(nav.add_box_obstacle({NAN, 0, 0}, {1, 1, 1}, 0));
    EXPECT_FALSE(nav.add_box_obstacle({0, 0, 0}, {1, 1, 1}, INFINITY));
    EXPECT_FALSE(nav.move_obstacle(ObstacleId{12345}, {0, 0, 0}, {1, 1, 1}, 0));
    EXPECT_FALSE(nav.remove_obstacle(ObstacleId{}));
    const ObstacleId ok = nav.add_box_obstacle({0, 0, 0}, {1, 1, 1}, 0);
    EXPECT_FALSE(nav.move_obstacle(ok, {0, INFINITY, 0}, {1, 1, 1}, 0));
    // One warning for each refused call: two adds, a move with an unknown id, a removal with an
    // empty id and a move to a non-finite place. The valid add in between is silent.
    EXPECT_EQ(w.lines.size(), 5u);
    // The refused adds left nothing behind, and the refused move did not drop the obstacle it
    // named.
    EXPECT_EQ(nav.obstacle_count(), 1);
    EXPECT_EQ(nav.find_path({0, 0, 0}, {NAN, 0, 0}).status, PathStatus::Invalid);
}

}  // namespace
}  // namespace tg
