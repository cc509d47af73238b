#pragma once
// The world's navigation service: the mesh baked from the scene's static scenery, the carving of the
// scene's NavObstacles into it, and path queries for NavAgents. Get it with world.subsystem<Navigation>().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math/vec.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_mesh.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class NavObstacle;

class Navigation : public Subsystem {
public:
    // Fills `out` with the static scenery of the world. The default one takes every enabled box and mesh
    // collider that is not a trigger and has no rigid body on its object or above it.
    using SceneryCollector = std::function<void(World& world, NavGeometry& out)>;

    explicit Navigation(World& world);
    ~Navigation() override;
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // Bake settings for every agent size; the agent radius and height in them are replaced by each
    // agent's own. Changing them drops the baked meshes (they are baked again on the next query).
    void set_settings(const NavSettings& settings);
    const NavSettings& settings() const { return settings_; }

    // Bakes from the given triangles instead of the scene. Returns false (and logs one warning) when
    // there is nothing walkable in them.
    bool build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices);
    bool build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices, const NavSettings& settings);
    // Bakes from the scene's static scenery. The first query of a scene does this by itself, so a game
    // calls it only to pick up scenery created after that.
    bool build_from_scene();
    void set_scenery_collector(SceneryCollector collector);
    // Whether a bake has been made or attempted since the last scene change.
    bool built() const { return attempted_; }
    bool has_scenery() const { return !geometry_.empty(); }

    // Paths for an agent of the given size; its mesh is baked on first use. Pending carving changes are
    // applied first, so obstacles placed earlier in the same frame are already cut out.
    NavPath find_path(Vec3 from, Vec3 to, float agent_radius, float agent_height);
    std::optional<Vec3> nearest_point(Vec3 p, float agent_radius, float agent_height);
    // The mesh for an agent size, or null when the scene has no scenery.
    const NavMesh* mesh(float agent_radius, float agent_height);
    // Changes with every bake and every carving change of any mesh; agents re-plan when it moves.
    uint64_t revision() const { return revision_; }
    // Reads the obstacles' placements and applies what changed. Runs every frame after late update and
    // again after the end-of-frame destruction.
    void apply_changes();
    // Whether some carving change waits for apply_changes (an obstacle went or changed its settings).
    bool has_pending_changes() const;

    void late_frame() override;
    void end_of_frame() override;
    void before_clear() override;

private:
    friend class NavObstacle;
    // A carved box as the NavMesh takes it.
    struct Carve {
        Vec3 center, half;
        float yaw = 0;
    };
    struct Layer {
        float radius = 0, height = 0;
        NavMesh mesh;
        std::vector<std::pair<uint32_t, ObstacleId>> ids;  // carve handle -> obstacle in this mesh
        uint64_t seen_revision = 0;
    };

    uint32_t register_obstacle(NavObstacle& obstacle);
    void unregister_obstacle(uint32_t handle);
    void set_carve(uint32_t handle, const Carve& carve);
    void clear_carve(uint32_t handle);
    void carve_into(Layer& layer, uint32_t handle, const Carve& carve);
    Layer* layer_for(float radius, float height);
    void ensure_built();
    bool bake(NavGeometry geometry);
    void drop_layers();

    World& world_;
    NavSettings settings_;
    SceneryCollector collector_;
    NavGeometry geometry_;
    bool attempted_ = false;
    uint64_t revision_ = 1;
    std::vector<std::unique_ptr<Layer>> layers_;
    struct Registered {
        uint32_t handle;
        Ref<NavObstacle> obstacle;
        std::optional<Carve> carve;
    };
    std::vector<Registered> obstacles_;
    uint32_t next_handle_ = 1;
    bool polling_ = false;
    bool warned_bad_size_ = false;
};

}  // namespace tg
