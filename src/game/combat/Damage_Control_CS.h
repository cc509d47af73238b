#pragma once
// Makes a part of a vehicle breakable: the hull, a turret, a cannon or barrel, a physics road wheel, a
// physics track piece, an invisible track collider or an extra armour collider. There are no hit
// points that wear down: every single hit is judged on its own against the part's durabilities. At or
// above `Durability` the part is penetrated and breaks, at or above `Sub_Durability` a turret, cannon
// or barrel is put in trouble for a while, below both nothing happens. Breakage reaches the rest of
// the vehicle by the linkage messages, to which the running gear, the turret and the identity react.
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

    // Loose parts (wheels, track pieces) are removed this long after they come off.
    static constexpr float kLoosePartLifetime = 20;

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

    // Judges one hit of `hitEnergy`; true when the part was penetrated. A part that has broken already
    // still answers, but nothing breaks twice.
    bool Breaker(float hitEnergy);

    bool is_living() const { return isLiving; }
    bool is_child_turret() const { return isChildTurret; }

    void on_start() override;
    void on_joint_break(float force) override;

    // Message handlers
    void Penetration();
    void Turret_Broken();
    void Reduce_Turret_Number();
    void Set_ChildTurret();
    void TurretBroken_Linkage();
    void MainBodyBroken_Linkage();
    void TrackBroken_Linkage(int tempDirection);

    Routine Disable_Constraints();

private:
    void Trouble();
    void MainBody_Broken();
    void PhysicsTrack_Broken();
    void Physics_Wheel_Broken();
    void TrackCollider_Broken();
    void Create_Trouble_Effect(GameObject& baseTransform);
    // Where a broken track is announced: the breaking vehicle's own top object.
    GameObject& Track_Linkage_Top() const;

    bool isChildTurret = false;
    bool isLiving = true;
};

}  // namespace tg
