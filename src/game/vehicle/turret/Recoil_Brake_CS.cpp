/*
 * Plays one recoil movement per accepted shot, as a routine spread over several frames.
 * Complete_Turret stores the rest position, Fire_Linkage starts the routine, and isReady stays
 * false until it has finished, so two routines cannot move the barrel at once.
 */
#include "game/vehicle/turret/Recoil_Brake_CS.h"

#include <cmath>

#include "game/combat/gun_messages.h"
#include "game/vehicle/turret/turret_messages.h"
#include "platform/world/world.h"

namespace tg {

void Recoil_Brake_CS::Complete_Turret() {
    thisTransform = &object();
    initialPos = object().local_position();
}

void Recoil_Brake_CS::Fire_Linkage(int direction) {
    if (!isReady || !thisTransform) return;
    // Type 0 answers to every shot, the other types only to a shot of their own direction.
    if (barrelType != 0 && barrelType != direction) return;
    isReady = false;
    start_routine(Recoil_Brake(), "Recoil_Brake");
}

Routine Recoil_Brake_CS::Recoil_Brake() {
    float tempTime = 0;
    while (tempTime < Recoil_Time) {
        if (!thisTransform) co_return;
        // The offset is worked out from initialPos, so no error adds up. The sine starts fast and
        // slows down: halfway through Recoil_Time the barrel is 0.707 * 0.2 = 0.141 back.
        thisTransform->set_local_position(Vec3{
            initialPos.x, initialPos.y, initialPos.z + std::sin(-HALF_PI * tempTime / Recoil_Time) * Recoil_Length});
        tempTime += world().time().delta();
        co_await next_frame();
    }
    tempTime = 0;
    while (tempTime < Return_Time) {
        if (!thisTransform) co_return;
        // Shifted by half a pi, the sine falls from 1 towards 0 and brings the barrel forward from
        // full recoil.
        thisTransform->set_local_position(
            Vec3{initialPos.x, initialPos.y,
                 initialPos.z - std::sin(HALF_PI * tempTime / Return_Time + HALF_PI) * Recoil_Length});
        tempTime += world().time().delta();
        co_await next_frame();
    }
    isReady = true;
}

void Recoil_Brake_CS::TurretBroken_Linkage() {
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Recoil_Brake_CS, "Recoil_Brake_CS") {
    using R = Recoil_Brake_CS;
    t.field("Recoil_Time", &R::Recoil_Time);
    t.field("Return_Time", &R::Return_Time);
    t.field("Recoil_Length", &R::Recoil_Length);
    t.handler<&R::Complete_Turret>(msg::Complete_Turret);
    t.handler<&R::Set_Barrel_Type>(msg::Set_Barrel_Type);
    t.handler<&R::Fire_Linkage>(msg::Fire_Linkage);
    t.handler<&R::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg
