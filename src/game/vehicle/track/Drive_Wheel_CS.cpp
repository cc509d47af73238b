/*
 * Turns the drive control's per-side values into spin limit, drag and torque on one wheel's rigid
 * body. The control arrives by message, and until then the physics step does nothing; the wheel's
 * side is read from its local Z angle at start. Each step, speed is governed through the spin
 * limit while the torque keeps its full size and only changes sign. A broken track or hull locks
 * the wheel and switches this component off.
 */
#include "game/vehicle/track/Drive_Wheel_CS.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Steer_Wheel_CS.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {

void Drive_Wheel_CS::on_start() {
    thisRigidbody = object().get<RigidBody>();
    // An exact comparison: a local Z angle of 0 means left, and any other value counts as right.
    isLeft = object().local_euler_angles().z == 0;
    isSteeredWheel = object().get_in_parent<Steer_Wheel_CS>() != nullptr;
    if (!thisRigidbody)
        world().log().error("Drive_Wheel_CS on '" + object().path() + "' finds no rigid body on the wheel.");
}

void Drive_Wheel_CS::Get_Drive_Control(Ref<Drive_Control_CS> script) {
    controlScript = script;
    const Drive_Control_CS* control = script.get();
    if (!control) return;
    if (!(Radius > 0) || !std::isfinite(Radius))
        world().log().error("Drive_Wheel_CS on '" + object().path() + "': Radius must be a positive finite value.");
    constexpr float kPi = 3.1415927f;
    constexpr float kDegToRad = 0.017453292f;
    // 360 degrees in radians is one turn, so this comes to Max_Speed / Radius: 10 / 0.3 gives
    // about 33.3 rad/s. It is worked out only when the message arrives, so later changes to
    // Max_Speed or Radius have no effect.
    maxAngVelocity = control->Max_Speed / (2 * kPi * Radius) * 360 * kDegToRad;
    // Zero speed over zero radius gives NaN, which clamp would let through. A zero radius with a
    // positive speed gives infinity and ends at the limit.
    if (std::isnan(maxAngVelocity)) maxAngVelocity = 0;
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires.
    maxAngVelocity = std::clamp(maxAngVelocity, 0.0f, std::max(control->MaxAngVelocity_Limit, 0.0f));
}

void Drive_Wheel_CS::on_physics_step() {
    const Drive_Control_CS* control = controlScript.get();
    RigidBody* body = thisRigidbody.get();
    if (!control || !body) return;
    if (control->Acceleration_Flag)
        Acceleration_Mode(*control, *body);
    else
        Constant_Mode(*control, *body);
}

void Drive_Wheel_CS::Acceleration_Mode(const Drive_Control_CS& control, RigidBody& body) {
    body.max_angular_velocity = maxAngVelocity * (isLeft ? control.L_Speed_Rate : control.R_Speed_Rate);
    // A steered wheel keeps the angular drag its body already has.
    if (!isSteeredWheel) body.angular_drag = isLeft ? control.L_Brake_Drag : control.R_Brake_Drag;
    if (!Drive_Flag) return;
    float torque;
    // The sides turn in opposite senses, so forward is negative torque on the left and positive on
    // the right.
    if (isLeft)
        torque = control.Is_Forward_L ? -control.Torque : control.Torque;
    else
        torque = control.Is_Forward_R ? control.Torque : -control.Torque;
    body.add_relative_torque(Vec3{0, torque, 0});
}

void Drive_Wheel_CS::Constant_Mode(const Drive_Control_CS& control, RigidBody& body) {
    const float rate = isLeft ? control.L_Input_Rate : control.R_Input_Rate;
    // The limit is a magnitude, the rate is signed: -0.5 on the left with 33.3 rad/s gives a limit
    // of about 16.7 and a negative, full torque.
    body.max_angular_velocity = std::fabs(maxAngVelocity * rate);
    if (!isSteeredWheel) body.angular_drag = isLeft ? control.L_Brake_Drag : control.R_Brake_Drag;
    // At rate 0 the spin limit holds the wheel still; a torque against it would only keep the
    // parked vehicle from falling asleep.
    if (!Drive_Flag || rate == 0) return;
    body.add_relative_torque(Vec3{0, control.Torque * (rate >= 0 ? 1.0f : -1.0f), 0});
}

void Drive_Wheel_CS::on_update() {
    const Drive_Control_CS* control = controlScript.get();
    if (control && control->Fix_Useless_Rotaion) Fix_Rotaion(*control);
}

void Drive_Wheel_CS::Fix_Rotaion(const Drive_Control_CS& control) {
    if (control.Parking_Brake) {
        // The rotation is captured once per parking and rewritten each frame; releasing the brake
        // clears the flag, so the next stop captures a new one.
        if (!isFixed) {
            isFixed = true;
            storedRot = object().local_rotation();
        }
        object().set_local_rotation(storedRot);
    } else {
        isFixed = false;
    }
}

void Drive_Wheel_CS::TrackBroken_Linkage(int side) {
    // Side 0 is left and 1 is right; any other value passes for both.
    if ((side == 0 && !isLeft) || (side == 1 && isLeft)) return;
    if (RigidBody* body = object().get<RigidBody>()) body->angular_drag = kInfinity;
    // With the belt gone the collider is the bare wheel, without the belt's offset.
    if (auto* sphere = object().get<SphereCollider>()) {
        if (const Mesh* mesh = running_gear::mesh_of(object())) sphere->radius = mesh->bounds.extents.x;
    }
    // Off at once, so that no later step of this frame drives or unlocks the wheel again.
    set_enabled(false);
    world().destroy(*this);
}

// Applies to both sides, and unlike a broken track leaves the component in place, only disabled.
void Drive_Wheel_CS::MainBodyBroken_Linkage() {
    if (RigidBody* body = object().get<RigidBody>()) body->angular_drag = kInfinity;
    set_enabled(false);
}

TG_COMPONENT(Drive_Wheel_CS, "Drive_Wheel_CS") {
    t.field("Drive_Flag", &Drive_Wheel_CS::Drive_Flag);
    t.field("Radius", &Drive_Wheel_CS::Radius);
    t.handler<&Drive_Wheel_CS::Get_Drive_Control>(msg::Get_Drive_Control);
    t.handler<&Drive_Wheel_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
    t.handler<&Drive_Wheel_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
