#include "game/vehicle/track/Stabilizer_CS.h"

#include <algorithm>
#include <cstdio>

#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/math/quat.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// How fast a link's sideways slip relative to its carrier dies away, per second: in about 50 ms.
// Stiffer holds pivot a tank more slowly than its ground friction would; this one pivots the
// physical-track tank as fast as the same tank on a static belt.
constexpr float kSideSlipRate = 20;

// How long the parking brake holds the hull before its belt rests, seconds, and the drag of a resting
// link: its motion dies away in about a tenth of a second.
constexpr float kBeltRestsAfter = 3;
constexpr float kRestingLinkDrag = 10;

// The coarsest physics step at which a belt of links holds together under full drive (measured with
// the reference medium tank: at 0.02 s its links pull apart by half their length).
constexpr float kLinkedBeltStep = 0.01f;

RigidBody* body_above(GameObject& o) {
    for (GameObject* p = o.parent(); p; p = p->parent())
        if (RigidBody* b = p->get<RigidBody>(); b && b->enabled()) return b;
    return nullptr;
}

// A body that hangs only from other stabilised bodies (a belt's links, joined to each other) has
// nothing else keeping it in its plane; a wheel's axle joint holds it already.
bool hangs_only_from_stabilised(const GameObject& o) {
    for (const Joint* j : o.get_all<Joint>()) {
        const RigidBody* other = j->connected_body.get();
        if (!other || !other->object().get<Stabilizer_CS>()) return false;
    }
    return true;
}

}  // namespace

void Stabilizer_CS::on_start() {
    initialPosY = object().local_position().y;
    angles = object().local_euler_angles();
    direction = initialPosY > 0 ? 0 : 1;
    RigidBody* carrier = body_above(object());
    if (!object().get<RigidBody>() || !carrier || !object().parent() || !hangs_only_from_stabilised(object())) return;
    // The pose hold below moves the body back without the solver knowing: ground friction pulling a
    // link sideways would never reach the hull, and a tank would pivot as if on ice. A joint to the
    // carrier damps the link's sideways slip inside the solver, as the guide horns between the wheels
    // give, and leaves it free otherwise: it runs round its loop and turns about its pin, its
    // neighbours' pins keep it square, and the pose hold takes back what it drifts sideways.
    auto& hold = object().add<ConfigurableJoint>();
    hold.connected_body = carrier;
    hold.axis = object().inverse_transform_direction(object().parent()->transform_direction(Vec3{0, 1, 0}));
    hold.secondary = Vec3{0, 0, 1} - hold.axis * hold.axis.z;
    if (length_sq(hold.secondary) < 1e-4f) hold.secondary = Vec3{0, 1, 0};
    holdDamper = object().get<RigidBody>()->mass * kSideSlipRate;
    hold.x_drive.damper = holdDamper;
    holdJoint = &hold;
    linkDrag = object().get<RigidBody>()->drag;
    linkAngularDrag = object().get<RigidBody>()->angular_drag;
    driveControl = object().get_in_parent<Drive_Control_CS>();
    // A belt of links is solved joint by joint and keeps together only at a fine enough step; at a
    // coarser one it stretches and sheds its wheels within seconds. A scene built for other vehicles
    // can still be given one (the showroom's choice goes into any scene), so the first link of a belt
    // says so, once, and the world steps finer from then on rather than let the player drive a tank
    // that falls apart.
    const float step = world().time().fixed_delta();
    if (step > kLinkedBeltStep * 1.001f && object().parent()->child(0) == &object()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "': a physical track belt needs a physics step of %.2f s or less; this scene steps at %.3g s "
                      "(Game_Controller_CS Fixed_TimeStep), so the physics step is now %.2f s.",
                      kLinkedBeltStep, step, kLinkedBeltStep);
        world().log().warning("Stabilizer_CS on '" + object().parent()->path() + text);
        world().time().set_fixed_delta(kLinkedBeltStep);
    }
}

void Stabilizer_CS::on_update() {
    // The parking brake holds the hull still on the ground, so a belt parked for a while has no slip to
    // pass on: its links rest. The damper then only feeds their settling, and the slack between the last
    // road wheel and the idler can rattle on for good (a parked group of tanks never fell asleep whole);
    // a drag calms it. A short stop keeps the belt as it was.
    if (holdJoint) {
        const Drive_Control_CS* control = driveControl.get();
        parkedTime = control && control->Parking_Brake ? parkedTime + world().time().delta() : 0.0f;
        Rest(parkedTime > kBeltRestsAfter);
    }
    GameObject& o = object();
    const Vec3 p = o.local_position();
    angles.y = o.local_euler_angles().y;
    // One write of the pose: each is a move the physics takes up before its next step.
    o.set_local_position_and_rotation(Vec3{p.x, initialPosY, p.z}, euler(angles));
}

void Stabilizer_CS::Rest(bool rest) {
    if (rest == resting) return;
    ConfigurableJoint* hold = holdJoint.get();
    RigidBody* body = object().get<RigidBody>();
    if (!hold || !body) return;
    resting = rest;
    hold->x_drive.damper = rest ? 0.0f : holdDamper;
    body->drag = rest ? std::max(linkDrag, kRestingLinkDrag) : linkDrag;
    body->angular_drag = rest ? std::max(linkAngularDrag, kRestingLinkDrag) : linkAngularDrag;
}

void Stabilizer_CS::TrackBroken_Linkage(int side) {
    if (side == direction) Remove();
}

void Stabilizer_CS::MainBodyBroken_Linkage() { Remove(); }

void Stabilizer_CS::Remove() {
    // Off at once: the wheel or link is free from this moment, and the component gone at the end of
    // the frame.
    Rest(false);
    if (ConfigurableJoint* hold = holdJoint.get()) {
        hold->set_enabled(false);
        world().destroy(*hold);
    }
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Stabilizer_CS, "Stabilizer_CS") {
    t.handler<&Stabilizer_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
    t.handler<&Stabilizer_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
