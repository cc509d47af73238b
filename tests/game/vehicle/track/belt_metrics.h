#pragma once
// How far the pieces of a physical belt are from the loop round their wheels. The loop is the convex
// outline of the wheels' colliders, grown by the distance from a wheel's surface to a piece's origin,
// in the belt object's frame (X up, Y sideways, Z forward); a piece on its wheels lies on that outline.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/vehicle/track/Create_Records.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"

namespace tg::testing {

struct BeltError {
    float worst = 0;       // largest distance of a piece origin from its side's loop
    float worst_side = 0;  // largest sideways distance from the belt's plane
    std::string worst_piece;
};

namespace belt_detail {

inline float cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

inline std::vector<Vec2> outline(const std::vector<Vec3>& circles) {
    std::vector<Vec2> pts;
    for (const Vec3& c : circles)
        for (int i = 0; i < 90; ++i) {
            const float a = 6.2831853f * float(i) / 90;
            pts.push_back(Vec2{c.x + c.z * std::cos(a), c.y + c.z * std::sin(a)});
        }
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross2(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross2(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

inline float distance_to_outline(const std::vector<Vec2>& poly, Vec2 p) {
    float best = 1e9f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const Vec2 ab = b - a;
        const float t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        best = std::min(best, length(p - (a + ab * t)));
    }
    return best;
}

inline bool is_belt_wheel(const std::string& n) {
    for (const char* p : {"RoadWheel", "SprocketWheel", "IdlerWheel", "SupportWheel"})
        if (n.rfind(p, 0) == 0) return true;
    return false;
}

}  // namespace belt_detail

// `belt` is the object that holds the pieces (the track belt record's object); `origin_offset` the
// distance from a wheel's collider surface to a piece's origin, `half_distance` half the distance
// between the two belts.
inline BeltError belt_error(GameObject& belt, float origin_offset, float half_distance) {
    using namespace belt_detail;
    BeltError e;
    GameObject* hull = belt.parent();
    if (!hull) return e;
    std::vector<Vec3> circles[2];
    hull->visit_subtree(true, [&](const GameObject& g) {
        if (!is_belt_wheel(g.name()) || !g.get<RigidBody>()) return true;
        const auto* sphere = g.get<SphereCollider>();
        if (!sphere) return true;
        const Vec3 p = belt.inverse_transform_point(g.position());
        circles[p.y > 0 ? 0 : 1].push_back(Vec3{p.x, p.z, sphere->radius + origin_offset});
        return true;
    });
    const std::vector<Vec2> loops[2] = {outline(circles[0]), outline(circles[1])};
    for (GameObject* piece : belt.children()) {
        if (!piece->get<RigidBody>()) continue;
        const Vec3 p = belt.inverse_transform_point(piece->position());
        const int side = piece->name().find("_L_") != std::string::npos ? 0 : 1;
        const float d = distance_to_outline(loops[side], Vec2{p.x, p.z});
        const float lateral = std::fabs(p.y - (side == 0 ? half_distance : -half_distance));
        if (d > e.worst) e.worst = d, e.worst_piece = piece->name();
        e.worst_side = std::max(e.worst_side, lateral);
    }
    return e;
}

inline BeltError belt_error(GameObject& hull) {
    GameObject* belt = hull.find("Create_TrackBelt");
    if (!belt) return BeltError{1e9f, 1e9f, "no belt"};
    // The generator's record is gone in play; the pieces keep the collider it gave them.
    GameObject* first = belt->child_count() > 0 ? belt->child(0) : nullptr;
    const BoxCollider* box = first ? first->get<BoxCollider>() : nullptr;
    const float offset = box ? box->center.y + box->size.y / 2 : 0;
    const float half = first ? std::fabs(first->local_position().y) : 0;
    return belt_error(*belt, offset, half);
}

// How far the links of a belt have pulled apart at their pins, as a share of a link's length: the
// distance between the two ends of each link joint over the length of the link it joins.
inline float worst_link_gap(GameObject& hull) {
    GameObject* belt = hull.find("Create_TrackBelt");
    if (!belt) return 1e9f;
    float worst = 0;
    for (GameObject* piece : belt->children()) {
        const auto* hinge = piece->get<HingeJoint>();
        const RigidBody* next = hinge ? hinge->connected_body.get() : nullptr;
        if (!next) continue;
        const float link = length(hinge->anchor - hinge->connected_anchor);
        const Vec3 a = piece->transform_point(hinge->anchor);
        const Vec3 b = next->object().transform_point(hinge->connected_anchor);
        worst = std::max(worst, length(a - b) / std::max(link, 1e-6f));
    }
    return worst;
}

// How deep the worst wheel has sunk into the belt under it: for each wheel and each link of its side
// whose inner face it stands over, the wheel's radius minus its centre's height above that face.
// Nothing where no wheel reaches a link.
inline float worst_wheel_sink(GameObject& hull) {
    GameObject* belt = hull.find("Create_TrackBelt");
    if (!belt) return 1e9f;
    float worst = 0;
    hull.visit_subtree(true, [&](const GameObject& g) {
        if (!belt_detail::is_belt_wheel(g.name()) || !g.get<RigidBody>()) return true;
        const auto* sphere = g.get<SphereCollider>();
        if (!sphere) return true;
        const bool left = belt->inverse_transform_point(g.position()).y > 0;
        for (GameObject* piece : belt->children()) {
            const auto* box = piece->get<BoxCollider>();
            if (!box || (piece->name().find("_L_") != std::string::npos) != left) continue;
            // The link's frame: its inner face lies towards the wheels along +Y.
            const Vec3 c = piece->inverse_transform_point(g.position()) - box->center;
            if (std::fabs(c.z) > box->size.z / 2 || std::fabs(c.x) > box->size.x / 2 || c.y < 0) continue;
            if (c.y > sphere->radius + box->size.y) continue;
            worst = std::max(worst, sphere->radius - (c.y - box->size.y / 2));
        }
        return true;
    });
    return worst;
}

}  // namespace tg::testing
