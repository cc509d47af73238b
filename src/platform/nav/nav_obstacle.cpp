/*
 * Reduces an object's transformed box to an upright box with only a heading, and decides when
 * Navigation should cut it into its meshes. Enabling obtains the handle that later carve calls
 * need, and disabling or destroying gives it back. In between, refresh compares the current pose
 * with the last carved one and the last resting one, so that small movements cause no rebuild.
 */
#include "platform/nav/nav_obstacle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/nav/navigation.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(NavObstacle, "NavObstacle") {
    t.field("center", &NavObstacle::center);
    t.field("size", &NavObstacle::size);
    t.field("carving", &NavObstacle::carving);
    t.field("carving_move_threshold", &NavObstacle::carving_move_threshold);
    t.field("carve_only_stationary", &NavObstacle::carve_only_stationary);
    t.field("carving_time_to_stationary", &NavObstacle::carving_time_to_stationary);
}

void NavObstacle::on_enable() {
    handle_ = world().subsystem<Navigation>().register_obstacle(*this);
    carved_ = false;
    // Forgetting the rest pose makes a re-enabled box count as standing still, so it can carve at
    // its first refresh.
    has_rest_ = false;
}

void NavObstacle::on_disable() { detach(); }

void NavObstacle::on_destroy() { detach(); }

void NavObstacle::detach() {
    // Disable and destroy both come here; the zeroed handle turns a second call into a no-op. Real
    // handles start at 1.
    if (handle_ != 0) {
        // The subsystem may already be gone when the world itself is going away.
        if (Navigation* nav = world().find_subsystem<Navigation>()) nav->unregister_obstacle(handle_);
    }
    handle_ = 0;
    carved_ = false;
}

bool NavObstacle::pose(Pose& out) const {
    if (!is_finite(center) || !is_finite(size)) return false;
    const GameObject& o = object();
    const Vec3 hs{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    const Vec3 wc = o.transform_point(center);
    // The heading comes from the forward axis, or from the right axis when forward points straight up
    // or down.
    const Vec3 f = o.forward();
    float yaw;
    if (f.x * f.x + f.z * f.z > 1e-8f) {
        // A forward axis of (1, 0, 0) gives atan2(1, 0), a yaw of 90 degrees.
        yaw = std::atan2(f.x, f.z);
    } else {
        const Vec3 r = o.right();
        yaw = std::atan2(-r.z, r.x);
    }
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Taking the largest reach over all corners makes the upright box hold a tilted one: a unit
    // cube rolled 45 degrees about its forward axis gets half sizes of about (0.707, 0.707, 0.5).
    Vec3 half{0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const Vec3 local{center.x + ((i & 1) ? hs.x : -hs.x), center.y + ((i & 2) ? hs.y : -hs.y),
                         center.z + ((i & 4) ? hs.z : -hs.z)};
        const Vec3 d = o.transform_point(local) - wc;
        // Into the turned frame: local x runs along (cos, -sin), local z along (sin, cos).
        half.x = std::max(half.x, std::fabs(d.x * c - d.z * s));
        half.y = std::max(half.y, std::fabs(d.y));
        half.z = std::max(half.z, std::fabs(d.x * s + d.z * c));
    }
    out.center = wc;
    out.half = half;
    out.yaw = yaw * kRad2Deg;
    return is_finite(wc) && is_finite(half) && std::isfinite(out.yaw);
}

// How far the furthest corner of one box lies from the matching corner of the other.
float NavObstacle::moved(const Pose& a, const Pose& b) {
    auto corner = [](const Pose& p, int i) {
        const float y = p.yaw * kDeg2Rad, c = std::cos(y), s = std::sin(y);
        const float lx = (i & 1) ? p.half.x : -p.half.x;
        const float ly = (i & 2) ? p.half.y : -p.half.y;
        const float lz = (i & 4) ? p.half.z : -p.half.z;
        return Vec3{p.center.x + c * lx + s * lz, p.center.y + ly, p.center.z - s * lx + c * lz};
    };
    // Turning counts as movement too: a cube of half size 0.5 turned by 90 degrees covers the same
    // ground, yet its corners each moved by 1.
    float m = 0;
    for (int i = 0; i < 8; ++i) m = std::max(m, distance(corner(a, i), corner(b, i)));
    return m;
}

void NavObstacle::refresh(double now) {
    Navigation& nav = world().subsystem<Navigation>();
    auto uncarve = [&] {
        if (carved_) nav.clear_carve(handle_);
        carved_ = false;
    };
    auto carve = [&](const Pose& p) {
        nav.set_carve(handle_, Navigation::Carve{p.center, p.half, p.yaw});
        carved_pose_ = p;
        carved_ = true;
    };
    if (!carving) {
        uncarve();
        has_rest_ = false;
        return;
    }
    Pose p;
    if (!pose(p)) {
        if (!warned_)
            world().log().warning("NavObstacle on '" + object().name() +
                                  "': its box or placement is not finite; it does not carve.");
        warned_ = true;
        uncarve();
        return;
    }
    warned_ = false;
    const float threshold = std::isfinite(carving_move_threshold) ? std::max(0.0f, carving_move_threshold) : 0.0f;
    if (!carve_only_stationary) {
        if (!carved_ || moved(p, carved_pose_) > threshold) carve(p);
        return;
    }
    if (!has_rest_) {
        // Not seen moving yet: it counts as having stood still for ever.
        rest_pose_ = p;
        rest_since_ = -std::numeric_limits<double>::infinity();
        has_rest_ = true;
    } else if (moved(p, rest_pose_) > threshold) {
        // The rest pose is replaced only past the threshold, so slow drift adds up: at 0.04 per
        // refresh and a threshold of 0.1, the third refresh measures 0.12 and restarts the wait.
        rest_pose_ = p;
        rest_since_ = now;
    }
    const double settle = std::isfinite(carving_time_to_stationary) ? std::max(0.0f, carving_time_to_stationary) : 0.0;
    if (now - rest_since_ < settle) {
        uncarve();
        return;
    }
    // With a settle time of 0 the cut is never taken out while moving, so this comparison is what
    // makes it follow the object.
    if (!carved_ || moved(p, carved_pose_) > threshold) carve(p);
}

}  // namespace tg
