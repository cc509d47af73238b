#pragma once
// Makes a part of a vehicle breakable: the hull, a turret, a cannon or barrel, a physics road wheel, a
// physics track piece, an invisible track collider or an extra armour collider. Every single hit is
// judged on its own against the part's durabilities; what breaking means depends on the part's type.
//
// The settings are what the building tools and the scene author fill in.
#include "platform/world/component.h"

namespace tg {

class Damage_Control_CS : public Component {
public:
    // Part types.
    static constexpr int kArmourCollider = 1;
    static constexpr int kTurret = 2;
    static constexpr int kCannon = 3;
    static constexpr int kBarrel = 4;
    static constexpr int kMainBody = 5;
    static constexpr int kPhysicsTrack = 6;
    static constexpr int kPhysicsWheel = 8;
    static constexpr int kTrackCollider = 9;

    int Type = kArmourCollider;
    float Mass = 200;   // turret: mass of the rigid body a turret gets when it comes off
    int Direction = 0;  // track pieces and track colliders: side, 0 left, 1 right
    float Durability = 130000;
    float Sub_Durability = 100000;
    float Trouble_Time = 20;
    bool Coming_Off = true;
    Ref<GameObject> Damage_Effect_Object;   // an object template
    Ref<GameObject> Trouble_Effect_Object;  // an object template
    int Turret_Number = 1;
    Ref<GameObject> Linked_Transform;  // track collider: the static track piece told to break with it

    // Judges one hit of `hitEnergy`; true when the part was penetrated.
    bool Breaker(float hitEnergy);
};

}  // namespace tg
