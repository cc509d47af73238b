#pragma once
// Track level of detail. A vehicle built with both running gears (a physical belt of jointed links
// and a static belt animated on the wheels) simulates its links only while the main camera is near:
// within Physical_Distance it runs on the physical belt, beyond Static_Distance on the static one, and
// in between it keeps the gear it has, so that a vehicle at the boundary does not switch every frame.
// The distance is as the camera shows it: shortened by the camera's zoom against a 60-degree view, so
// that a tank seen through a gun sight's narrow view counts as near.
//
// The gear that is not in use is switched off, not taken apart: its bodies are taken out of the
// simulation with their colliders and joints kept (RigidBody::set_simulated), so are the static belt's
// track colliders (Collider::set_simulated), the renderers are hidden, and switching back puts them in
// again without building anything. At a switch the bodies
// that come in take the hull's motion (the links the hull's velocity at their place plus the belt's
// run round the wheels, the wheels the spin that rolls them at the ground speed), and the wheels'
// colliders grow or shrink by the belt's thickness, so that the hull stands at the same height and
// keeps its pose, speed and heading.
//
// The building tools fill Physical_Gear, Static_Gear, Wheels and Belt_Thickness; the author sets the
// distances (and Mode, to hold one gear). After a track or the hull breaks, the vehicle keeps the gear
// it is in.
#include <vector>

#include "platform/world/component.h"

namespace tg {

class Collider;
class Drawable;
class Drive_Wheel_CS;
class RigidBody;
class SphereCollider;

class Track_LOD_CS : public Component {
public:
    static constexpr int kByDistance = 0;
    static constexpr int kPhysicalOnly = 1;
    static constexpr int kStaticOnly = 2;

    float Physical_Distance = 40;
    float Static_Distance = 60;
    // 0 switches by distance from the main camera; 1 holds the physical belt, 2 the static one.
    int Mode = kByDistance;
    // The physical belt's object (its links below it) and the static belt's track parent.
    Ref<GameObject> Physical_Gear;
    Ref<GameObject> Static_Gear;
    // The physical wheels whose colliders stand for the static belt's thickness; a wheel that also
    // carries a Static_Wheel_CS (a return roller) is a static wheel while the static belt is in use.
    std::vector<Ref<GameObject>> Wheels;
    float Belt_Thickness = 0;

    void on_start() override;
    void on_update() override;

    // Message handlers
    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    // Puts the vehicle on the physical (true) or the static belt now, carrying its motion over.
    void Set_Gear(bool physical);

    bool Is_Physical() const { return isPhysical; }
    int switch_count() const { return switchCount; }

private:
    struct Wheel {
        Ref<SphereCollider> sphere;
        Ref<Drive_Wheel_CS> drive;
        Ref<RigidBody> body;
        float bareRadius = 0;
    };
    // What one gear switches: the bodies it takes out of the simulation and puts back, the colliders
    // and components it disables, the renderers it hides.
    struct Gear {
        std::vector<Ref<RigidBody>> bodies;
        std::vector<Ref<Collider>> colliders;
        std::vector<Ref<Component>> behaviours;
        std::vector<Ref<Drawable>> renderers;
    };

    void Gather();
    void Apply(bool physical, bool carry_motion);
    void Switch_On(Gear& gear);
    static void Switch_Off(Gear& gear);
    void Carry_Motion(bool physical);
    bool Wanted(bool current) const;

    Ref<RigidBody> hullBody;
    Gear physicalGear;
    Gear staticGear;
    std::vector<Wheel> wheels;
    bool isPhysical = true;
    bool frozen = false;
    bool ready = false;
    int switchCount = 0;
};

}  // namespace tg
