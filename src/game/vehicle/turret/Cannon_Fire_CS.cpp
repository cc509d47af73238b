/*
 * Runs a gun's cycle of aiming, firing and reloading. Complete_Turret must arrive first to look up
 * the neighbouring parts, and a current-ID message must select the gun; until both have happened,
 * on_update does nothing. After that each frame is handed on by input type, and the input routines
 * share Ready() as their gate and Fire() as their exit. Fire() closes the gate and starts
 * Reload(), which opens it again after the reload time.
 */
#include "game/vehicle/turret/Cannon_Fire_CS.h"

#include "game/ai/AI_CS.h"
#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/gun_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "game/vehicle/turret/turret_input.h"
#include "game/vehicle/turret/turret_messages.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Cannon_Fire_CS::Complete_Turret() {
    GameObject& self = object();
    thisTransform = &self;
    mainRigidbody = self.get_in_parent<RigidBody>();
    turretScript = self.get_in_parent<Turret_Horizontal_CS>();
    cannonScript = self.get<Cannon_Vertical_CS>();
    Bullet_Generator_CS* gen = self.get_in_children<Bullet_Generator_CS>();
    // Without a generator this stays null, and AI_Cast_Ray then reports a clear line.
    generatorTransform = gen ? &gen->object() : nullptr;
    completed = true;
}

void Cannon_Fire_CS::Get_AI(Ref<Drive_Orders> ai) { aiScript = dynamic_cast<AI_CS*>(ai.get()); }

void Cannon_Fire_CS::on_update() {
    if (!completed || !isCurrent) return;
    using T = Cannon_Fire_CS;
    read_frame_input(
        *this, inputType,
        Frame_Input_Routines<T>{&T::KeyBoard_Input, &T::Stick_Input, &T::Trigger_Input, &T::Mouse_Input, &T::AI_Input});
}

void Cannon_Fire_CS::KeyBoard_Input() {
    if (Ready() && world().subsystem<Input>().get_key(Key::X)) Fire();
}

void Cannon_Fire_CS::Stick_Input() {
    if (Ready() && world().subsystem<Input>().get_button("R_Button")) Fire();
}

void Cannon_Fire_CS::Trigger_Input() {
    if (Ready() && world().subsystem<Input>().get_button("Fire3")) Fire();
}

void Cannon_Fire_CS::Mouse_Input() {
    // Unlike the other player schemes, the mouse also needs the turret's OpenFire_Flag, so holding
    // the button while that flag is down does not fire.
    if (Ready() && world().subsystem<Input>().get_mouse_button(0) && turretScript && turretScript->OpenFire_Flag)
        Fire();
}

void Cannon_Fire_CS::AI_Input() {
    // Permission is refreshed even while reloading, and before the fire decision, which reads
    // Can_Aim in the same frame. A gun without AI_Reference obeys that permission without
    // refreshing it.
    if (AI_Reference) AI_Set_Can_Aim();
    if (Ready()) AI_Fire_Process();
}

void Cannon_Fire_CS::AI_Set_Can_Aim() {
    AI_CS* ai = aiScript.get();
    if (!ai) return;
    if (!ai->Direct_Fire) {
        ai->Can_Aim = ai->Detect_Flag;
        return;
    }
    if (!ai->Detect_Flag) {
        ai->Can_Aim = false;
        castRayCount = 0;
        return;
    }
    // The fixed step, although this runs once per frame.
    castRayCount += world().time().fixed_delta();
    // Between rays Can_Aim keeps its last value. With a fixed step of 0.02 a ray goes out about
    // every 100 frames, whatever the frame rate.
    if (castRayCount > 2) {
        ai->Can_Aim = AI_Cast_Ray();
        castRayCount = 0;
    }
}

// Counts the line as clear unless the ray strikes something outside the target's own root; a
// missing part, zero distance or no hit gives true. A blocked line also asks the turret for a new
// random offset.
bool Cannon_Fire_CS::AI_Cast_Ray() {
    if (!generatorTransform || !turretScript) return true;
    const Vec3 from = generatorTransform->position();
    const Vec3 to = turretScript->Target_Pos;
    const float dist = distance(from, to);
    if (!(dist > 0)) return true;
    const auto hit = world().subsystem<Physics>().raycast(from, to - from, dist, layerMask);
    if (!hit) return true;
    const AI_CS* ai = aiScript.get();
    if (ai && hit->object && ai->Target_Root_Transform && &hit->object->root() == ai->Target_Root_Transform.get())
        return true;
    turretScript->AI_Random_Offset();
    return false;
}

void Cannon_Fire_CS::AI_Fire_Process() {
    AI_CS* ai = aiScript.get();
    if (!ai) return;
    const float dt = world().time().delta();
    if (ai->Target_Distance < ai->OpenFire_Distance && ai->Can_Aim) {
        const bool onTarget =
            turretScript && turretScript->OpenFire_Flag && cannonScript && cannonScript->OpenFire_Flag;
        if (onTarget) {
            aimingCount += dt;
            if (aimingCount > ai->Fire_Count) {
                Fire();
                aimingCount = waitingCount = 0;
                if (turretScript) turretScript->AI_Random_Offset();
            }
        } else if (!ai->Direct_Fire) {
            aimingCount = 0;
        } else if (!ai->Approach_Flag) {
            aimingCount = waitingCount = 0;
        } else {
            // Aiming time is kept while the aim is briefly lost, so it resumes where it stopped;
            // after more than 5 seconds of waiting both counts restart with a new offset.
            waitingCount += dt;
            if (waitingCount > 5) {
                aimingCount = waitingCount = 0;
                if (turretScript) turretScript->AI_Random_Offset();
            }
        }
    } else {
        aimingCount = waitingCount = 0;
    }
}

// Does not check Ready() itself, so that is left to the caller.
void Cannon_Fire_CS::Fire() {
    GameObject& self = object();
    GameObject* from = Karl_Flag && self.parent() ? self.parent() : &self;
    world().broadcast(*from, msg::Fire_Linkage, direction_);
    if (RigidBody* body = mainRigidbody.get())
        body->add_force_at_position(-self.forward() * Recoil_Force, self.position(), ForceMode::Impulse);
    isReloaded = false;
    start_routine(Reload(), "Reload");
}

Routine Cannon_Fire_CS::Reload() {
    co_await wait_seconds(Reload_Time);
    isReloaded = true;
    // The number changes only once the reload ends: shots go out as 1, 2, 1, so a barrel that
    // answers to one number takes every second shot.
    direction_ = direction_ == 1 ? 2 : 1;
}

void Cannon_Fire_CS::TurretBroken_Linkage() {
    // Withdraws the permission to aim before this gun, which kept it up to date, goes; a gun
    // without AI_Reference leaves it alone.
    if (inputType == input_type::kAI && AI_Reference)
        if (AI_CS* ai = aiScript.get()) ai->Can_Aim = false;
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Cannon_Fire_CS, "Cannon_Fire_CS") {
    using C = Cannon_Fire_CS;
    t.field("Reload_Time", &C::Reload_Time);
    t.field("Recoil_Force", &C::Recoil_Force);
    t.field("AI_Reference", &C::AI_Reference);
    t.field("Karl_Flag", &C::Karl_Flag);
    t.private_state("isReloaded", &C::is_reloaded);
    t.private_state("isTrouble", &C::is_trouble);
    t.private_state("isCurrent", &C::is_current);
    t.private_state("aimingCount", &C::aiming_count);
    t.handler<&C::Complete_Turret>(msg::Complete_Turret);
    t.handler<&C::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&C::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&C::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&C::Get_AI>(msg::Get_AI);
    t.handler<&C::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg
