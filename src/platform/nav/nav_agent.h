#pragma once
// Plans paths over the navigation mesh from its object's position. It never moves its object: whoever
// drives the object reads the corners and steers.
#include <vector>

#include "platform/math/vec.h"
#include "platform/nav/nav_mesh.h"
#include "platform/world/component.h"

namespace tg {

class NavAgent : public Component {
public:
    // The agent's size picks the mesh it plans on: agents of one size share a mesh baked for it.
    float radius = 0.5f;
    float height = 2.0f;

    // Plans a path from the object's position to `target` at once. A target off the mesh is moved to
    // the nearest point within the search box; false when no path could be made at all.
    bool set_destination(Vec3 target);
    void reset_path();
    Vec3 destination() const { return destination_; }

    // The path is kept current: it is planned again when the mesh changes (a carving obstacle appeared,
    // moved or went) and when the object has moved more than a small distance since the last plan.
    // Without a destination, or when planning failed, the status is Invalid and there are no corners.
    PathStatus path_status() const;
    bool is_path_invalid() const { return path_status() == PathStatus::Invalid; }
    bool has_path() const { return path_status() != PathStatus::Invalid; }
    // Paths are planned synchronously, so one is never waiting.
    bool path_pending() const { return false; }
    // From (near) the object's position to the destination, in order; the second corner is where to
    // steer for. The list may be replaced by the next call that re-plans, so copy what must be kept.
    const std::vector<Vec3>& corners() const;

private:
    void refresh() const;
    void plan() const;

    Vec3 destination_{};
    bool has_destination_ = false;
    mutable NavPath path_;
    mutable Vec3 planned_from_{};
    mutable uint64_t planned_revision_ = 0;
};

}  // namespace tg
