/*
 * Steps a wheel's scale towards 1 once per update and removes the component on arrival. Enabling
 * checks the values and picks the direction, which on_update then follows without looking again.
 */
#include "game/vehicle/track/Wheel_Resize_CS.h"

#include <cmath>

#include "platform/world/world.h"

namespace tg {

void Wheel_Resize_CS::on_enable() {
    if (initialized) return;
    initialized = true;
    // The negated comparison also rejects a NaN speed; a zero or negative one would never bring
    // the scale to 1.
    if (!std::isfinite(ScaleDown_Size) || !(Return_Speed > 0) || !std::isfinite(Return_Speed) || ScaleDown_Size <= 0) {
        world().log().warning(
            "Wheel_Resize_CS on '" + object().path() +
            "' needs a positive starting scale and a positive Return_Speed; the wheel is shown at full size.");
        ScaleDown_Size = 1;
        Return_Speed = 1;
        object().set_local_scale(Vec3::one());
        world().destroy(*this);
        return;
    }
    isSmall = ScaleDown_Size <= 1;
    object().set_local_scale(Vec3::one() * ScaleDown_Size);
}

void Wheel_Resize_CS::on_update() {
    GameObject& o = object();
    o.set_local_scale(Vec3::one() * ScaleDown_Size);
    if (isSmall) {
        ScaleDown_Size += Return_Speed;
        // The last step may overshoot, so exactly 1 is written: 0.98 plus 0.05 gives 1.03, which
        // is not applied.
        if (ScaleDown_Size >= 1) {
            o.set_local_scale(Vec3::one());
            world().destroy(*this);
        }
    } else {
        ScaleDown_Size -= Return_Speed;
        if (ScaleDown_Size <= 1) {
            o.set_local_scale(Vec3::one());
            world().destroy(*this);
        }
    }
}

TG_COMPONENT(Wheel_Resize_CS, "Wheel_Resize_CS") {
    t.field("ScaleDown_Size", &Wheel_Resize_CS::ScaleDown_Size);
    t.field("Return_Speed", &Wheel_Resize_CS::Return_Speed);
}

}  // namespace tg
