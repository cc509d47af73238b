#include "game/vehicle/track/Track_LOD_CS.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Stabilizer_CS.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/drawable.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// How near the vehicle looks through the camera: its distance, shortened by the camera's zoom against
// the default field of view, so that a tank seen through a gun sight's narrow view counts as near.
float seen_distance(const Camera& camera, const GameObject& hull) {
    constexpr float kHalfDefaultView = 30 * 0.017453292f;
    const float half = std::clamp(camera.field_of_view, 1.0f, 179.0f) * 0.5f * 0.017453292f;
    return distance(camera.object().position(), hull.position()) * std::tan(half) / std::tan(kHalfDefaultView);
}

}  // namespace

void Track_LOD_CS::on_start() {
    const std::string where = "Track_LOD_CS on '" + object().path() + "': ";
    if (!(Physical_Distance >= 0) || !std::isfinite(Physical_Distance)) {
        world().log().warning(where + "Physical_Distance must be a finite distance of 0 or more; 40 is used.");
        Physical_Distance = 40;
    }
    if (!(Static_Distance >= Physical_Distance)) {
        world().log().warning(where + "Static_Distance must not be below Physical_Distance; " +
                              std::to_string(Physical_Distance) + " is used.");
        Static_Distance = Physical_Distance;
    }
    hullBody = object().get<RigidBody>();
    if (!Physical_Gear || !Static_Gear || !hullBody) {
        world().log().error(where + "needs a rigid body on its object and both gears (Physical_Gear, Static_Gear).");
        set_enabled(false);
        return;
    }
    Gather();
    bool physical = Mode != kStaticOnly;
    if (Mode == kByDistance)
        if (const Camera* camera = Camera::main(world()))
            physical = seen_distance(*camera, object()) <= Physical_Distance;
    Apply(physical, false);
    ready = true;
}

void Track_LOD_CS::Gather() {
    // The physical gear's bodies go out of the simulation with their colliders and joints; of the
    // static gear only the colliders that are on in the built vehicle (the track colliders, not the
    // pieces' boxes kept for a break) are switched.
    auto take = [](const GameObject& o, Gear& gear, bool renderers) {
        for (Component* c : o.components()) {
            if (auto* body = dynamic_cast<RigidBody*>(c)) {
                gear.bodies.emplace_back(body);
            } else if (auto* renderer = dynamic_cast<Drawable*>(c)) {
                if (renderers) gear.renderers.emplace_back(renderer);
            } else if (dynamic_cast<Stabilizer_CS*>(c) || dynamic_cast<Drive_Wheel_CS*>(c)) {
                gear.behaviours.emplace_back(c);
            }
        }
    };
    Physical_Gear->visit_subtree(true, [&](const GameObject& o) {
        take(o, physicalGear, true);
        return true;
    });
    Static_Gear->visit_subtree(true, [&](const GameObject& o) {
        for (Component* c : o.components()) {
            if (auto* collider = dynamic_cast<Collider*>(c)) {
                if (collider->enabled()) staticGear.colliders.emplace_back(collider);
            } else if (auto* renderer = dynamic_cast<Drawable*>(c)) {
                staticGear.renderers.emplace_back(renderer);
            }
        }
        return true;
    });
    for (const Ref<GameObject>& ref : Wheels) {
        GameObject* o = ref.get();
        if (!o) continue;
        Wheel w;
        w.sphere = o->get<SphereCollider>();
        w.drive = o->get<Drive_Wheel_CS>();
        w.body = o->get<RigidBody>();
        if (!w.sphere || !w.body) continue;
        w.bareRadius = w.sphere->radius - Belt_Thickness;
        wheels.push_back(w);
        // A return roller carries nothing on the static belt: it is a static wheel turned from the
        // sprocket there, and a physical wheel under the physical belt.
        // Its renderer shows in both.
        if (auto* turned = o->get<Static_Wheel_CS>()) {
            take(*o, physicalGear, false);
            staticGear.behaviours.emplace_back(turned);
        }
    }
}

void Track_LOD_CS::on_update() {
    if (!ready || frozen) return;
    bool physical = isPhysical;
    if (Mode == kPhysicalOnly)
        physical = true;
    else if (Mode == kStaticOnly)
        physical = false;
    else
        physical = Wanted(isPhysical);
    if (physical != isPhysical) Set_Gear(physical);
}

bool Track_LOD_CS::Wanted(bool current) const {
    const Camera* camera = Camera::main(world());
    if (!camera) return current;
    const float d = seen_distance(*camera, object());
    return current ? !(d > Static_Distance) : d <= Physical_Distance;
}

void Track_LOD_CS::Set_Gear(bool physical) {
    if (!ready || frozen || physical == isPhysical) return;
    Apply(physical, true);
    ++switchCount;
}

namespace {

template <class T>
void enable_all(const std::vector<Ref<T>>& list, bool on) {
    for (const Ref<T>& r : list)
        if (T* c = r.get()) c->set_enabled(on);
}

}  // namespace

void Track_LOD_CS::Switch_On(Gear& gear) {
    for (const Ref<RigidBody>& r : gear.bodies)
        if (RigidBody* body = r.get()) body->set_simulated(true);
    for (const Ref<Collider>& r : gear.colliders)
        if (Collider* collider = r.get()) collider->set_simulated(true);
    enable_all(gear.behaviours, true);
    enable_all(gear.renderers, true);
}

void Track_LOD_CS::Switch_Off(Gear& gear) {
    for (const Ref<RigidBody>& r : gear.bodies)
        if (RigidBody* body = r.get()) body->set_simulated(false);
    for (const Ref<Collider>& r : gear.colliders)
        if (Collider* collider = r.get()) collider->set_simulated(false);
    enable_all(gear.behaviours, false);
    enable_all(gear.renderers, false);
}

void Track_LOD_CS::Apply(bool physical, bool carry_motion) {
    // The links come back where they were left, riding with the hull, still joined as they were.
    if (physical) {
        Switch_Off(staticGear);
        Switch_On(physicalGear);
    } else {
        Switch_Off(physicalGear);
        Switch_On(staticGear);
    }
    // On the static belt the wheels meet the ground with the belt's outer face: the hull stands as
    // high on them as on the links, and their drive takes its spin rate at that radius.
    for (const Wheel& w : wheels) {
        SphereCollider* sphere = w.sphere.get();
        if (!sphere) continue;
        sphere->radius = w.bareRadius + (physical ? 0.0f : Belt_Thickness);
        if (Drive_Wheel_CS* drive = w.drive.get()) {
            drive->Radius = sphere->radius;
            if (Drive_Control_CS* control = drive->control()) drive->Get_Drive_Control(Ref<Drive_Control_CS>(control));
        }
    }
    isPhysical = physical;
    if (carry_motion) Carry_Motion(physical);
}

void Track_LOD_CS::Carry_Motion(bool physical) {
    RigidBody* hull = hullBody.get();
    if (!hull) return;
    const Vec3 spin = hull->angular_velocity();
    const Vec3 up = object().up(), forward = object().forward();
    if (physical) {
        // Each link moves with the hull at its place and runs round the wheels at the ground speed
        // of its side: the bottom run stands on the ground, the top run moves at twice the speed.
        for (const auto& r : physicalGear.bodies) {
            RigidBody* link = r.get();
            if (!link || link->object().parent() != Physical_Gear.get()) continue;
            const Vec3 v = hull->point_velocity(link->object().position());
            link->set_velocity(v - link->object().forward() * dot(v, forward));
            link->set_angular_velocity(spin);
        }
    }
    // Every wheel in use spins as if it rolled over the ground at its own radius.
    for (const Wheel& w : wheels) {
        RigidBody* body = w.body.get();
        SphereCollider* sphere = w.sphere.get();
        if (!body || !sphere || !body->enabled() || !body->simulated() || !(sphere->radius > 0)) continue;
        const GameObject& o = body->object();
        const Vec3 axle = o.transform_direction(Vec3{0, 1, 0});
        const Vec3 v = hull->point_velocity(o.position());
        const float roll = dot(v, cross(axle, up)) / sphere->radius;
        const Vec3 w_new = spin - axle * dot(spin, axle) + axle * roll;
        body->max_angular_velocity = std::max(body->max_angular_velocity, length(w_new));
        body->set_velocity(v);
        body->set_angular_velocity(w_new);
    }
}

void Track_LOD_CS::TrackBroken_Linkage(int) { frozen = true; }

void Track_LOD_CS::MainBodyBroken_Linkage() { frozen = true; }

TG_COMPONENT(Track_LOD_CS, "Track_LOD_CS") {
    using T = Track_LOD_CS;
    t.field("Physical_Distance", &T::Physical_Distance);
    t.field("Static_Distance", &T::Static_Distance);
    t.field("Mode", &T::Mode);
    t.field("Physical_Gear", &T::Physical_Gear);
    t.field("Static_Gear", &T::Static_Gear);
    t.field("Wheels", &T::Wheels);
    t.field("Belt_Thickness", &T::Belt_Thickness);
    t.state("Is_Physical", &T::Is_Physical);
    t.private_state("switchCount", &T::switch_count);
    t.handler<&T::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
    t.handler<&T::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
    t.unique();
}

}  // namespace tg
