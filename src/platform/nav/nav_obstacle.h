#pragma once
// A box that cuts itself out of the navigation mesh while `carving` is on. Without carving it has no
// effect on paths: agents only plan paths and nothing steers them round obstacles locally.
//
// The box is `center` and `size` in the object's own frame, so it follows the object's position,
// rotation and scale; by default it is the unit cube around the object's origin. Only turns about the
// vertical axis are carved exactly: a tilted box carves the upright box that holds it.
#include <cstdint>

#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class NavObstacle : public Component {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};
    bool carving = false;
    // The carved box follows a moving object only once some corner of it has moved further than this
    // (world units) from where it was carved; smaller moves leave the mesh as it is.
    float carving_move_threshold = 0.1f;
    // When set, a box that is moving is not carved at all, and is carved again once it has stayed within
    // the threshold for `carving_time_to_stationary` seconds of game time. A box that has not been seen
    // moving carves as soon as it appears.
    bool carve_only_stationary = true;
    float carving_time_to_stationary = 0.5f;

    // Whether the box is cut out of the navigation mesh now.
    bool is_carved() const { return carved_; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    friend class Navigation;
    struct Pose {
        Vec3 center, half;
        float yaw = 0;
    };
    // Called by Navigation once per frame and before queries.
    void refresh(double now);
    bool pose(Pose& out) const;
    static float moved(const Pose& a, const Pose& b);
    void detach();

    uint32_t handle_ = 0;
    bool carved_ = false;
    Pose carved_pose_;
    Pose rest_pose_;
    bool has_rest_ = false;
    double rest_since_ = 0;
    bool warned_ = false;
};

}  // namespace tg
