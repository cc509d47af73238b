/*
 * Drops a barrage of shells around a point. Fire fixes the point and starts the Create_Shells
 * routine, which counts frame time against random intervals and has Create_Shell build each shell
 * from the battery's settings. isFiring is held from the order to the routine's end and blocks
 * further orders.
 */
#include "game/combat/Artillery_Fire_CS.h"

#include <algorithm>
#include <cmath>

#include "game/combat/Bullet_Control_CS.h"
#include "platform/math/mathf.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Artillery_Fire_CS::Fire(GameObject* targetTransform, int num) {
    if (isFiring || !targetTransform) return;
    isFiring = true;
    const RigidBody* body = targetTransform->get_in_children<RigidBody>();
    // Prefers the object with the rigid body. The position is copied, so the barrage no longer
    // depends on the target existing.
    const Vec3 targetPos = body ? body->object().position() : targetTransform->position();
    start_routine(Create_Shells(targetPos, num), "Create_Shells");
}

// The lower bound also keeps the division in Create_Shells away from zero.
float Artillery_Fire_CS::Next_Interval() {
    return std::max(world().random().range(Interval_Min, Interval_Max), kMinInterval);
}

Routine Artillery_Fire_CS::Create_Shells(Vec3 targetPos, int totalNum) {
    int shellNum = 0;
    float timeCount = 0;
    float currentInterval = Next_Interval();
    while (shellNum < totalNum) {
        timeCount += world().time().delta();
        if (timeCount > currentInterval) {
            // A long frame makes up for missed intervals: 0.035 s at an interval of 0.01 s gives 3
            // shells. Limiting the value while it is still a float keeps the conversion to int in
            // range.
            const int n = int(std::min(std::floor(timeCount / currentInterval), float(totalNum)));
            for (int i = 0; i < n && shellNum < totalNum; ++i) {
                Create_Shell(targetPos);
                ++shellNum;
            }
            currentInterval = Next_Interval();
            timeCount = 0;
        }
        co_await next_frame();
    }
    isFiring = false;
}

void Artillery_Fire_CS::Create_Shell(Vec3 targetPos) {
    Random& random = world().random();
    const float r1 = random.range(0.0f, Radius);
    const float a1 = random.range(0.0f, 2 * kPi);
    const float r2 = random.range(0.0f, Radius);
    const float a2 = random.range(0.0f, 2 * kPi);
    // Each axis draws its own radius and angle, so the offsets in x and z are independent, each
    // within Radius. With Radius 10, r1 = 8 and a1 = 0 shift x by 8.
    const Vec3 at{targetPos.x + r1 * std::cos(a1), targetPos.y + Height, targetPos.z + r2 * std::sin(a2)};
    World& w = world();
    GameObject& shell = w.create_object("Artillery_Shell");
    shell.set_position(at);
    // Add the body before Bullet_Control_CS, which looks it up in its on_create.
    shell.add<RigidBody>().mass = Mass;
    shell.add<SphereCollider>();
    auto& bullet = shell.add<Bullet_Control_CS>();
    bullet.Type = Bullet_Control_CS::kHE;
    bullet.Delete_Time = Delete_Time;
    bullet.Explosion_Force = Explosion_Force;
    bullet.Explosion_Radius = Explosion_Radius;
    bullet.Explosion_Object = Explosion_Object;
    ++shellsFired;
}

TG_COMPONENT(Artillery_Fire_CS, "Artillery_Fire_CS") {
    using A = Artillery_Fire_CS;
    // The numbers default to zero; an unset Radius drops every shell directly over the target
    // point.
    t.field("Interval_Min", &A::Interval_Min);
    t.field("Interval_Max", &A::Interval_Max);
    t.field("Radius", &A::Radius);
    t.field("Height", &A::Height);
    t.field("Mass", &A::Mass);
    t.field("Delete_Time", &A::Delete_Time);
    t.field("Explosion_Force", &A::Explosion_Force);
    t.field("Explosion_Radius", &A::Explosion_Radius);
    t.field("Explosion_Object", &A::Explosion_Object);
}

}  // namespace tg
