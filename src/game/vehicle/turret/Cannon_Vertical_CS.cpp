/*
 * Pitches the gun between its limits, either straight from player input in on_update or by chasing
 * an aim angle in on_physics_step. Both paths change angX, clamp it and write it out through
 * Apply_Pitch. The aim point and the manual correction come from the Turret_Horizontal_CS on the
 * parent object, so Complete_Turret has to run after the cannon has been put under the turret
 * base; until then neither path does anything.
 */
#include "game/vehicle/turret/Cannon_Vertical_CS.h"

#include <cmath>

#include "game/ai/AI_CS.h"
#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/gun_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "game/vehicle/turret/turret_input.h"
#include "game/vehicle/turret/turret_messages.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/math/quat.h"
#include "platform/physics/physics.h"
#include "platform/world/world.h"

namespace tg {

namespace {

constexpr float kRadToDeg = 57.29577951308232f;

float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

}  // namespace

void Cannon_Vertical_CS::Complete_Turret() {
    GameObject& self = object();
    thisTransform = &self;
    parentTransform = self.parent();
    angX = self.local_euler_angles().x;
    // The settings are distances from the resting pitch and become absolute bounds here: with a
    // rest of 0, 13 and 7 turn into -13 and 7. A second run would shift them again.
    Max_Elevation = angX - Max_Elevation;
    Max_Depression = angX + Max_Depression;
    grabity = world().subsystem<Physics>().gravity().y;
    turretScript = self.parent() ? self.parent()->get<Turret_Horizontal_CS>() : nullptr;
    generatorScript = self.get_in_children<Bullet_Generator_CS>();
    completed = true;
}

void Cannon_Vertical_CS::Start_Tracking(bool isAutoAngle) {
    isMoving = true;
    isTracking = true;
    Auto_Angle_Flag = isAutoAngle;
}

void Cannon_Vertical_CS::Get_AI(Ref<Drive_Orders> ai) {
    aiScript = dynamic_cast<AI_CS*>(ai.get());
    Auto_Angle_Flag = true;
    if (aiScript) OpenFire_Angle = aiScript->Fire_Angle;
}

void Cannon_Vertical_CS::on_update() {
    if (!completed || !isCurrent) return;
    using T = Cannon_Vertical_CS;
    read_frame_input(*this, inputType, Frame_Input_Routines<T>{&T::KeyBoard_Input, &T::Stick_Input, &T::Trigger_Input});
}

void Cannon_Vertical_CS::on_physics_step() {
    // isCurrent is not asked for here, so a gun keeps following its aim point while another id is
    // the current one.
    if (completed && isMoving &&
        (inputType == input_type::kMouse || inputType == input_type::kEasyMouse || inputType == input_type::kAI))
        Auto_Turn();
}

void Cannon_Vertical_CS::KeyBoard_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_key(Key::Z)) Rotate(-input.get_axis("Vertical"));
}

void Cannon_Vertical_CS::Stick_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("L_Button")) Rotate(-input.get_axis("Vertical2"));
}

void Cannon_Vertical_CS::Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    if (!input.get_button("Fire1") && !input.get_button("Jump") && input.get_axis("Vertical") != 0)
        Rotate(-input.get_axis("Vertical"));
}

void Cannon_Vertical_CS::Apply_Pitch() { thisTransform->set_local_rotation(euler(angX, 0, 0)); }

void Cannon_Vertical_CS::Rotate(float rate) {
    // Speed_Mag is in degrees per second: at 5, a full rate over 0.02 s turns 0.1 degrees. A
    // positive rate lowers the gun, which is why the input routines negate their axis.
    angX += Speed_Mag * rate * world().time().delta();
    angX = clamp(angX, Max_Elevation, Max_Depression);
    Apply_Pitch();
}

void Cannon_Vertical_CS::Auto_Turn() {
    const float dt = world().time().delta();
    float w = wrap360(angX);
    if (w > 180) w -= 360;
    float e = 0;
    if (isTracking) {
        const float theta = Auto_Angle_Flag ? Auto_Angle() : Manual_Angle();
        // theta counts upwards and pitch downwards, so their sum is the error: a wanted 5 degrees
        // gives 5 with the gun at pitch 0, and 0 at pitch -5.
        e = theta + w + (turretScript ? turretScript->Adjust_Ang.y : 0.0f);
    } else {
        const float r = wrap360(-angX);
        const float d = r > 180 ? r - 360 : r;
        // Without tracking the gun returns to pitch 0. The error is then the signed pitch itself,
        // so -10 gives a positive rate that lowers the gun.
        e = -d;
        if (std::fabs(e) < 0.01f) isMoving = false;
    }
    const float a = std::fabs(e);
    const float s = e >= 0 ? 1.0f : -1.0f;
    // The rate falls off near the goal. Adding the travel of one full step to Buffer_Angle keeps a
    // step from passing the goal even with no buffer. With speed 5, buffer 5 and 0.02 s, an error
    // of 1 gives 1 / 5.1, about 0.2 of full speed.
    Current_Rate = -s * std::fmin(1.0f, a / (Speed_Mag * dt + Buffer_Angle));
    angX += dt * Speed_Mag * Current_Rate;
    angX = clamp(angX, Max_Elevation, Max_Depression);
    Apply_Pitch();
    OpenFire_Flag = a <= OpenFire_Angle;
}

float Cannon_Vertical_CS::Auto_Angle() const {
    if (!turretScript || !parentTransform) return 45;
    const Vec3 p = thisTransform->position();
    const Vec3 t = turretScript->Target_Pos;
    const float dx = t.x - p.x, dz = t.z - p.z;
    const float D = std::sqrt(dx * dx + dz * dz);
    const float H = t.y - p.y;
    const float v = generatorScript ? generatorScript->current_speed() : 0.0f;
    const float c = D * D * grabity / (2 * v * v);
    // Solves H = D * tan + c * (1 + tan^2) for the tangent. c is negative because gravity points
    // down, and a negative q means the target is out of reach. With D 100, H 0, speed 100 and
    // gravity -9.81, c is -4.905 and the two courses rise at about 2.8 and 87.2 degrees.
    const float q = 0.25f * (D / c) * (D / c) - (c - H) / c;
    float theta = 45;
    if (!(q < 0) && !std::isnan(q)) {
        const float tanTheta = Upper_Course ? -0.5f * D / c + std::sqrt(q) : -0.5f * D / c - std::sqrt(q);
        theta = std::atan(tanTheta) * kRadToDeg;
        // A target straight above or below the pivot, or no speed at all, leaves nothing to solve.
        if (std::isnan(theta)) theta = 45;
    }
    const Vec3 f = parentTransform->forward();
    // theta is measured from the horizon, so the turret's own slope is taken off: 10 degrees on a
    // turret tilted up by 3 leaves 7.
    const float tilt = std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)) * kRadToDeg;
    return theta - tilt;
}

float Cannon_Vertical_CS::Manual_Angle() const {
    if (!turretScript || !parentTransform) return 0;
    const Vec3 v = parentTransform->inverse_transform_point(turretScript->Target_Pos);
    const Vec3 l = thisTransform->local_position();
    const float dist = length(l - v);
    if (!(dist > 0)) return 0;
    // Rounding could push the ratio just past 1, where asin gives NaN.
    return std::asin(clamp((v.y - l.y) / dist, -1.0f, 1.0f)) * kRadToDeg;
}

void Cannon_Vertical_CS::TurretBroken_Linkage() {
    if (thisTransform) thisTransform->set_local_rotation(euler(Max_Depression, 0, 0));
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Cannon_Vertical_CS, "Cannon_Vertical_CS") {
    using C = Cannon_Vertical_CS;
    t.field("Max_Elevation", &C::Max_Elevation);
    t.field("Max_Depression", &C::Max_Depression);
    t.field("Speed_Mag", &C::Speed_Mag);
    t.field("Buffer_Angle", &C::Buffer_Angle);
    t.field("Auto_Angle_Flag", &C::Auto_Angle_Flag);
    t.field("Upper_Course", &C::Upper_Course);
    t.field("OpenFire_Angle", &C::OpenFire_Angle);
    t.state("Current_Rate", &C::Current_Rate);
    t.state("OpenFire_Flag", &C::OpenFire_Flag);
    t.private_state("isMoving", &C::is_moving);
    t.private_state("isTracking", &C::is_tracking);
    t.private_state("isCurrent", &C::is_current);
    t.private_state("angX", &C::ang_x);
    t.handler<&C::Complete_Turret>(msg::Complete_Turret);
    t.handler<&C::Start_Tracking>(msg::Start_Tracking);
    t.handler<&C::Stop_Tracking>(msg::Stop_Tracking);
    t.handler<&C::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&C::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&C::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&C::Get_AI>(msg::Get_AI);
    t.handler<&C::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg
