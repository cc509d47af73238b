/*
 * Moves an upright capsule through the Bullet world by sweeps. simple_move() turns a horizontal
 * velocity and its own fall speed into a displacement for move(), which pushes the capsule out of
 * overlaps, sweeps it, then writes the result to the Bullet object and the game object. The flags
 * left by one move() tell the next simple_move() whether the character stands. Outside the
 * simulation move() just shifts the object.
 */
#include "platform/physics/character_controller.h"

#include "platform/physics/internal/queries.h"

#include "platform/world/world.h"

namespace tg {

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = 1;
    return s;
}

// The velocity's y is ignored; height comes from fall_speed_. With gravity -9.81 and a step of
// 0.02, a standing character gets -0.196, a drop of about 0.004, and one in the air gains another
// -0.196 per call.
bool CharacterController::simple_move(Vec3 velocity) {
    // Checked before move(), which clears the flags before it refuses and so would lose the
    // grounded state returned here.
    if (!is_finite(velocity)) {
        world().log().error("Physics: CharacterController of '" + object().path() + "' refused a non-finite velocity.");
        return is_grounded();
    }
    const float dt = world().time().delta();
    const float g = world().subsystem<Physics>().gravity().y;
    // Standing characters keep a small downward speed so that they follow the ground down slopes.
    fall_speed_ = is_grounded() ? g * dt : fall_speed_ + g * dt;
    move(Vec3{velocity.x * dt, fall_speed_ * dt, velocity.z * dt});
    // Matters when a direct move() takes the character off the ground before the next call: the
    // fall then starts from zero, not from the landing speed.
    if (is_grounded()) fall_speed_ = 0;
    return is_grounded();
}

TG_COMPONENT(CharacterController, "CharacterController") {
    t.field("center", &CharacterController::center);
    t.field("radius", &CharacterController::radius);
    t.field("height", &CharacterController::height);
    t.field("slope_limit", &CharacterController::slope_limit);
    t.field("step_offset", &CharacterController::step_offset);
    t.field("skin_width", &CharacterController::skin_width);
}

// Character movement: sweeps of the capsule that slide along what they hit, in three passes (up by the
// step height, along, down again), so that low steps and gentle slopes are climbed and walls are not.

CollisionFlags CharacterController::move(Vec3 displacement) {
    flags_ = CollisionFlags::None;
    if (!refuse_non_finite(*this, is_finite(displacement), "displacement")) return flags_;
    const float dt = world().time().delta();
    if (!physics_ || id_ < 0) {
        object().set_position(object().position() + displacement);
        velocity_ = dt > 0 ? displacement / dt : Vec3{};
        return flags_;
    }
    Physics::Impl& m = *physics_->impl_;
    m.light_sync();
    ColliderRec& c = *m.colliders[size_t(id_)];
    if (!c.shape || !c.object) {
        object().set_position(object().position() + displacement);
        velocity_ = dt > 0 ? displacement / dt : Vec3{};
        return flags_;
    }
    const auto* shape = static_cast<const btConvexShape*>(c.shape.get());
    const uint32_t mask = m.collide_mask[c.layer];
    const float skin = std::fmax(skin_width, 0.001f);
    // A surface is walkable when its unit normal's y reaches this, 0.707 at 45 degrees. Without
    // the clamp, a limit above 90 would give a negative cosine and let overhangs pass as ground.
    const float cos_limit = std::cos(std::clamp(slope_limit, 0.0f, 90.0f) * kDeg2Rad);
    btCollisionObject* self = c.object.get();
    btVector3 pos = m.collider_world(c).getOrigin();
    const btVector3 start = pos;

    auto place_probe = [&](const btVector3& p) {
        btTransform t = btTransform::getIdentity();
        t.setOrigin(p);
        self->setWorldTransform(t);
    };
    // Out of whatever moved into the capsule since the last move.
    for (int i = 0; i < 4; ++i) {
        // Depth is negative inside an obstacle: -0.03 moves the capsule 0.0301 along the push.
        // Leaving one obstacle may enter another, hence the repeats.
        place_probe(pos);
        PenetrationCallback pc(m, self, mask);
        m.dyn.contactTest(self, pc);
        if (pc.depth > -1e-4f) break;
        pos += pc.push * (-pc.depth + 1e-4f);
    }

    struct Hit {
        float fraction;
        btVector3 normal;
        btVector3 point;
    };
    auto sweep = [&](const btVector3& from, const btVector3& to, Hit& hit) {
        const btVector3 d = to - from;
        if (d.length2() < 1e-12f) return false;
        btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
        a.setOrigin(from);
        b.setOrigin(to);
        SweepCallback cb(m, self, mask, false, d.normalized(), true);
        m.dyn.convexSweepTest(shape, a, b, cb);
        if (cb.collider < 0) return false;
        hit = {cb.m_closestHitFraction, cb.normal.normalized(), cb.point};
        return true;
    };
    // The edge of a step touches the capsule's round bottom with a slanted normal; the surface just
    // beyond the edge tells whether it is ground to stand on.
    auto walkable_beyond = [&](const btVector3& point, const btVector3& toward) {
        btVector3 ahead = toward;
        ahead.setY(0);
        if (ahead.length2() < 1e-10f) return false;
        ahead.normalize();
        // The ray starts 0.02 past the contact and runs from 0.05 above it to 0.05 below.
        const btVector3 from = point + ahead * 0.02f + btVector3(0, 0.05f, 0);
        RayCallback cb(m, mask, false, false);
        m.dyn.rayTest(from, from - btVector3(0, 0.1f, 0), cb);
        return !cb.hits.empty() && cb.hits[0].normal.normalized().y() >= cos_limit;
    };

    const btVector3 horizontal(displacement.x, 0, displacement.z);
    const float rise_wanted = std::fmax(displacement.y, 0.0f);
    const float fall_wanted = std::fmax(-displacement.y, 0.0f);
    struct Result {
        btVector3 pos;
        CollisionFlags flags;
        bool steep_landing;
    };
    // Works on a copy of pos, so that a second attempt starts from the same place.
    auto attempt = [&](float step) {
        Result r{pos, CollisionFlags::None, false};
        btVector3& p = r.pos;
        Hit h{};
        float risen = 0;
        const float rise = rise_wanted + step;
        if (rise > 0) {
            if (sweep(p, p + btVector3(0, rise, 0), h)) {
                risen = std::fmax(h.fraction * rise - skin, 0.0f);
                if (h.normal.y() < -0.5f) r.flags = r.flags | CollisionFlags::Above;
            } else {
                risen = rise;
            }
            p.setY(p.y() + risen);
        }
        btVector3 remaining = horizontal;
        for (int i = 0; i < 5 && remaining.length2() > 1e-10f; ++i) {
            const btVector3 target = p + remaining;
            if (!sweep(p, target, h)) {
                p = target;
                break;
            }
            const float len = remaining.length();
            p += remaining / len * std::fmax(h.fraction * len - skin, 0.0f);
            btVector3 n = h.normal;
            const bool walkable = n.y() >= cos_limit;
            if (n.y() < -0.5f)
                r.flags = r.flags | CollisionFlags::Above;
            else if (!walkable)
                r.flags = r.flags | CollisionFlags::Sides;
            if (!walkable) {
                // Too steep to walk on: it stops the character like a wall, with no lift.
                n.setY(0);
                // A flat ceiling leaves no sideways normal to slide along.
                if (n.length2() < 1e-8f) break;
                n.normalize();
            }
            remaining = target - p;
            // Takes out the part that runs into the surface. With (1, 0, 0) left and a walkable
            // normal (-0.6, 0.8, 0), (0.64, 0.48, 0) remains: the character goes up the slope.
            remaining -= n * remaining.dot(n);
            // Lift gained on a slope must not carry on up a wall met after it.
            if (!walkable) remaining.setY(std::fmin(remaining.y(), 0.0f));
        }
        // Undoes the step's share of the rise but keeps a wanted one. Walking on flat ground with
        // step 0.3 and skin 0.02, the sweep is at least 0.34 long and meets the ground after 0.32;
        // less the skin, the capsule drops 0.3, back to its old height.
        const float fall =
            fall_wanted + (risen - rise_wanted > 0 ? risen - std::fmin(risen, rise_wanted) : 0) + 2 * skin;
        if (sweep(p, p - btVector3(0, fall, 0), h)) {
            p.setY(p.y() - std::fmax(h.fraction * fall - skin, 0.0f));
            if (h.normal.y() >= cos_limit || (h.normal.y() > 0 && walkable_beyond(h.point, h.point - p)))
                r.flags = r.flags | CollisionFlags::Below;
            else {
                r.flags = r.flags | CollisionFlags::Sides;
                r.steep_landing = true;
            }
        } else {
            // Nothing below: the extra two skins only served to reach for ground and are not
            // fallen.
            p.setY(p.y() - (fall - 2 * skin));
        }
        return r;
    };
    const bool stepping = step_offset > 0 && horizontal.length2() > 1e-10f;
    Result r = attempt(stepping ? step_offset : 0.0f);
    // A step that only lands on steep ground would let the character climb it step by step.
    if (stepping && r.steep_landing) r = attempt(0.0f);
    pos = r.pos;
    flags_ = r.flags;
    place_probe(pos);
    // The world does not refresh the boxes of resting objects by itself, so the moved one is
    // updated here.
    m.dyn.updateSingleAabb(self);
    const Vec3 moved = tv(pos - start);
    object().set_position(object().position() + moved);
    // Must follow set_position(): it stores the new transform versions, so that the next
    // comparison of the chain does not take this move for an outside change.
    record_chain(c.chain, c.obj, nullptr);
    velocity_ = dt > 0 ? moved / dt : Vec3{};
    return flags_;
}

}  // namespace tg
