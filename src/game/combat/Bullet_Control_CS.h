#pragma once
// The behaviour of a flying shell. The shell generator and the artillery barrage add it to every shell
// they create and fill in its fields. The shell keeps its nose along its path and looks one physics
// step ahead with a single ray, so that a shell faster than a plate is thick per step still stops on
// the plate; it handles its impact once. An armour-piercing shell hands its kinetic energy, scaled by
// the angle of the hit, to the part it strikes; a high-explosive shell hands its force to the part it
// strikes and then, falling off with distance, to every unshielded part and body in its radius.
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Collider;
class Physics;
class RigidBody;
struct Collision;

class Bullet_Control_CS : public Component {
public:
    static constexpr int kAP = 0;
    static constexpr int kHE = 1;
    // Every layer except the trigger volumes (2) and the belt pieces that touch nothing (10).
    static constexpr int kLayerMask = -1029;

    int Type = kAP;
    float Delete_Time = 0;
    float Explosion_Force = 0;
    float Explosion_Radius = 0;
    Ref<GameObject> Impact_Object;     // an object template
    Ref<GameObject> Ricochet_Object;   // an object template
    Ref<GameObject> Explosion_Object;  // an object template
    float Attack_Multiplier = 1;
    bool Debug_Flag = false;

    // The hit energy of an armour-piercing shell of `mass` at `velocity` striking a surface of
    // `normal`: the kinetic energy scaled by how square the hit is, 0 for a grazing one.
    static float AP_Energy(Vec3 velocity, Vec3 normal, float mass, float attackMultiplier);

    bool is_living() const { return isLiving; }
    // What the impact was on, once it has happened (empty for a shell still flying, one that struck
    // nothing known, or when that object is gone).
    GameObject* struck_object() const { return struckObject.get(); }
    bool is_detecting() const { return isDetecting; }

    void on_create() override;
    void on_start() override;
    void on_physics_step() override;
    void on_collision_enter(const Collision& collision) override;

    void Hit(GameObject* hitObject, Vec3 normal);

private:
    void Explode();
    void Add_Explosion_Force(Collider& collider);

    Ref<GameObject> thisTransform;
    Ref<RigidBody> thisRigidbody;
    Physics* physics = nullptr;  // the world's, which outlives every component
    bool isLiving = true;
    bool isDetecting = true;
    int layerMask = kLayerMask;
    Vec3 nextPos{};
    Ref<GameObject> rayHitObject;
    Ref<GameObject> struckObject;
    Vec3 rayHitNormal{};
    float noseLength = 0;   // from the shell's origin to the front of its collider
    Vec3 flightVelocity{};  // the velocity at the start of the latest step spent searching ahead
};

}  // namespace tg
