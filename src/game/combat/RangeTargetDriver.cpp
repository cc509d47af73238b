/*
 * Writes fixed track orders into a vehicle's drive control on every update. The control is looked
 * up once at start, and nothing is written while it is missing or disabled.
 */
#include "game/combat/RangeTargetDriver.h"

#include "game/vehicle/hull/Drive_Control_CS.h"
#include "platform/math/mathf.h"
#include "platform/world/world.h"

namespace tg {

void RangeTargetDriver::on_start() {
    if (GameObject* t = Target.get()) drive = t->get_in_children<Drive_Control_CS>();
    if (!drive) world().log().warning("RangeTargetDriver on '" + object().path() + "' finds no drive control.");
}

void RangeTargetDriver::on_update() {
    // Left negative drives forward, right positive (the drive control's side convention).
    Drive_Control_CS* d = drive.get();
    if (!d || !d->enabled()) return;
    // Speed 0.5 and Turn 0.1 give -0.6 left and 0.4 right: the left track runs faster, so the
    // vehicle bears right.
    d->L_Input_Rate = clamp(-Speed - Turn, -1.0f, 1.0f);
    d->R_Input_Rate = clamp(Speed - Turn, -1.0f, 1.0f);
    d->L_Brake_Drag = 0;
    d->R_Brake_Drag = 0;
    d->Stop_Flag = false;
}

TG_COMPONENT(RangeTargetDriver, "RangeTargetDriver") {
    t.field("Target", &RangeTargetDriver::Target);
    t.field("Speed", &RangeTargetDriver::Speed);
    t.field("Turn", &RangeTargetDriver::Turn);
}

}  // namespace tg
