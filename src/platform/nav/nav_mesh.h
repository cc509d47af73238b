#pragma once
// A tiled navigation mesh built from a triangle soup, with box obstacles that carve it at run time.
// This layer knows nothing of scenes or components: the Navigation subsystem feeds it the static
// scenery and the carving obstacles, and NavAgent asks it for paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/vec.h"

namespace tg {

// How the mesh is baked. The agent's size is baked into the mesh: walkable surfaces are shrunk by the
// radius and spaces lower than the height are dropped, so one NavMesh serves one agent size.
struct NavSettings {
    float agent_radius = 0.5f;
    float agent_height = 2.0f;
    float max_slope = 45.0f;   // degrees from horizontal
    float step_height = 0.4f;  // highest ledge an agent climbs
    // Voxel size of the bake. Smaller is more exact around obstacles and slower to build and carve.
    float cell_size = 0.25f;
    float cell_height = 0.2f;
    // Cells along one side of a tile. A carving change rebuilds only the tiles it touches, so smaller
    // tiles carve faster; larger tiles make fewer, longer polygons and faster long queries.
    int tile_size = 64;
    // Regions smaller than this many cells are dropped (specks on rooftops and between rocks).
    int min_region_area = 8;
    float max_edge_length = 12.0f;  // world units; long polygon edges are split beyond this
    float max_edge_error = 1.3f;    // in cells; how far simplified outlines may stray from the voxels
    int max_obstacles = 2048;       // carving boxes after large obstacles have been split into pieces
    // Half size of the box searched around a query point for the nearest point on the mesh.
    Vec3 query_extents{2.0f, 4.0f, 2.0f};
};

enum class PathStatus { Complete, Partial, Invalid };

struct NavPath {
    PathStatus status = PathStatus::Invalid;
    // From the start (moved onto the mesh) to the destination, or to the reachable point closest to it
    // when the path is partial. Only the points where the path turns are listed.
    std::vector<Vec3> corners;
};

// Names one obstacle of one NavMesh; 0 is never a valid id.
struct ObstacleId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const ObstacleId&) const = default;
};

class NavMesh {
public:
    using WarningSink = std::function<void(const std::string&)>;

    NavMesh();
    ~NavMesh();
    NavMesh(NavMesh&&) noexcept;
    NavMesh& operator=(NavMesh&&) noexcept;
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Where problems are reported (bad input, limits reached). Without one they go to stderr.
    void set_warning_sink(WarningSink sink);

    // Bakes the mesh from triangles (three indices each, front faces wound clockwise when seen from
    // above, the engine's convention). Triangles with bad indices or non-finite corners are skipped with
    // a warning. Existing obstacles are kept and carved into the new mesh. Returns false, leaving an
    // empty mesh, when nothing walkable is left.
    bool build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
               const NavSettings& settings = {});
    void clear();  // drops the baked mesh; obstacles are kept for the next build
    bool empty() const;
    const NavSettings& settings() const;
    int tile_count() const;  // tile layers holding polygons
    int polygon_count() const;

    // A box in world space turned by yaw_deg about the vertical axis (positive turns right). It stops
    // agents from passing through it: their centres keep agent_radius away from its sides, and surfaces
    // from agent_height below its bottom up to its top are cut. Changes wait for update().
    ObstacleId add_box_obstacle(Vec3 center, Vec3 half_extents, float yaw_deg);
    bool move_obstacle(ObstacleId id, Vec3 center, Vec3 half_extents, float yaw_deg);
    bool remove_obstacle(ObstacleId id);
    bool has_obstacle(ObstacleId id) const;
    int obstacle_count() const;
    bool has_pending_changes() const;
    // Applies every pending obstacle change at once and returns how many tile layers were rebuilt.
    int update();
    // Bumped whenever the polygons change (build, clear, or an update that rebuilt tiles), so that
    // holders of paths can tell that theirs may be stale.
    uint64_t revision() const;

    // Both ends are first moved to the nearest point on the mesh within settings().query_extents; an end
    // with no mesh in reach gives an invalid path. Pending obstacle changes are not applied here.
    NavPath find_path(Vec3 start, Vec3 end) const;
    std::optional<Vec3> nearest_point(Vec3 p, Vec3 extents) const;
    std::optional<Vec3> nearest_point(Vec3 p) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tg
