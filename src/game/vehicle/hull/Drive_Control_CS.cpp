/*
 * Turns player or AI input into a signed drive rate and a brake drag for each track. Each update
 * reads one input scheme into L_Input_Rate, R_Input_Rate and the drags, then optionally ramps the
 * speed rates towards them and scales Torque by the slope. The sides are mirrored: forward is a
 * negative L_Input_Rate but a positive R_Input_Rate, so equal values on both sides turn the
 * vehicle on the spot. Stop_Flag, set by the input step, is what the physics step uses to decide
 * whether the parking brake may engage.
 */
#include "game/vehicle/hull/Drive_Control_CS.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Drive_Control_CS::on_start() {
    // Limit_Torque overwrites Torque, so the configured value is kept here as the base for each
    // scaling.
    defaultTorque = Torque;
    if (Acceleration_Flag) {
        // A zero time makes the change instant: the rate is then infinite.
        acceleRate = 1 / Acceleration_Time;
        deceleRate = 1 / Deceleration_Time;
    }
    // Receivers get a pointer to this component at a point where the torque base and ramp rates
    // are set but mainRigidbody is not yet.
    world().broadcast(object(), msg::Get_Drive_Control, this);
    mainRigidbody = object().get<RigidBody>();
}

// The order matters: Acceleration needs this update's input rates, and Limit_Torque needs the
// direction flags Acceleration sets. Limit_Torque also comes last so that it can cancel both when
// the slope is too steep. Without isCurrent no input is read, but the other two steps still run.
void Drive_Control_CS::on_update() {
    if (isCurrent) {
        switch (inputType) {
            case input_type::kKeyboard: KeyBoard_Input(); break;
            case input_type::kStick: Stick_Input(); break;
            case input_type::kTrigger: Trigger_Input(); break;
            case input_type::kStickAndTrigger: Stick_Trigger_Input(); break;
            case input_type::kMouse: Mouse_Input(); break;
            case input_type::kEasyMouse: Mouse_Input_Easy(); break;
            case input_type::kAI: AI_Input(); break;
            default: break;
        }
    }
    if (Acceleration_Flag) Acceleration();
    if (Torque_Limitter) Limit_Torque();
}

// Leaves the speed rates and brake drags alone: with Acceleration_Flag set the vehicle slows at
// deceleRate rather than halting at once, and callers that want other drags set them themselves.
void Drive_Control_CS::Full_Stop() {
    Stop_Flag = true;
    L_Input_Rate = 0;
    R_Input_Rate = 0;
}

// Drops the ramped speed of both sides at once, with no deceleration; used where the vehicle must
// halt rather than coast.
void Drive_Control_CS::Clear_Speed_Rates() {
    leftForwardRate = leftBackwardRate = rightForwardRate = rightBackwardRate = 0;
}

void Drive_Control_CS::KeyBoard_Input() {
    const Input& input = world().subsystem<Input>();
    // The stop keys win over the axes, which are not even read while one is held.
    if (input.get_key("z") || input.get_key("f")) {
        Full_Stop();
        return;
    }
    vertical = input.get_axis("Vertical");
    horizontal = input.get_axis("Horizontal");
    Basic_Drive();
}

void Drive_Control_CS::Stick_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("Jump")) {
        Full_Stop();
        return;
    }
    vertical = input.get_axis("Vertical");
    horizontal = input.get_axis("Horizontal");
    Basic_Drive();
}

// Expects vertical and horizontal to be set by the caller. Exactly zero on both means stop; any
// other value clears Stop_Flag, which lets the next physics step release the parking brake.
void Drive_Control_CS::Basic_Drive() {
    if (vertical == 0 && horizontal == 0) {
        Full_Stop();
        return;
    }
    Stop_Flag = false;
    if (turnType == turn_type::kEasy)
        Easy_Turn();
    else if (turnType == turn_type::kClassic)
        Classic_Turn();
}

void Drive_Control_CS::Brake_Drag_Rule() {
    // The side towards which the vehicle steers is braked in proportion to the steer input.
    if (horizontal < 0) {
        L_Brake_Drag = -horizontal * Turn_Brake_Drag;
        R_Brake_Drag = 0;
    } else if (horizontal > 0) {
        L_Brake_Drag = 0;
        R_Brake_Drag = horizontal * Turn_Brake_Drag;
    } else {
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
    }
}

// Steering without throttle turns on the spot: horizontal 1 gives -1 on both sides, which is left
// forward and right backward, a turn to the right. With throttle both sides run the same way and
// the turn comes from braking the inner one.
void Drive_Control_CS::Easy_Turn() {
    if (vertical == 0) {
        L_Input_Rate = -horizontal;
        R_Input_Rate = -horizontal;
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
        return;
    }
    L_Input_Rate = -vertical;
    R_Input_Rate = vertical;
    Brake_Drag_Rule();
}

// Differs from Easy_Turn in having no turn on the spot: with vertical at 0 both rates are 0 and
// only the brake drag acts.
void Drive_Control_CS::Classic_Turn() {
    L_Input_Rate = -vertical;
    R_Input_Rate = vertical;
    Brake_Drag_Rule();
}

// Each side has its own pair of controls: the trigger drives it forward, the button backward. The
// harder a control is pressed, the less that side is braked, so a trigger at 0.25 gives full
// forward rate with 0.75 of Turn_Brake_Drag.
void Drive_Control_CS::Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    const float lt = input.get_axis("L_Trigger");
    const float rt = input.get_axis("R_Trigger");
    const float lb = input.get_axis("L_Button");
    const float rb = input.get_axis("R_Button");
    if (!(lt > 0) && !(rt > 0) && !(lb > 0) && !(rb > 0)) {
        Full_Stop();
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
        return;
    }
    Stop_Flag = false;
    // The left side is worked out first, so it can only follow the right side's rate from before
    // this update.
    const float previousRight = R_Input_Rate;
    if (lt <= 0 && lb > 0) {
        L_Input_Rate = lb;
        L_Brake_Drag = (1 - lb) * Turn_Brake_Drag;
    } else if (lt > 0 && lb == 0) {
        L_Input_Rate = -1;
        L_Brake_Drag = (1 - lt) * Turn_Brake_Drag;
    } else {
        // With neither or both left controls pressed, the side takes the other's rate under full
        // drag. Equal values are opposite directions, so it is driven against the right side: from
        // rest, holding only the right trigger gives left 0 in the first update and 1, backward,
        // in the next.
        L_Input_Rate = previousRight;
        L_Brake_Drag = Turn_Brake_Drag;
    }
    if (rt <= 0 && rb > 0) {
        R_Input_Rate = -rb;
        R_Brake_Drag = (1 - rb) * Turn_Brake_Drag;
    } else if (rt > 0 && rb == 0) {
        R_Input_Rate = 1;
        R_Brake_Drag = (1 - rt) * Turn_Brake_Drag;
    } else {
        // Uses the left rate just computed, so unlike the left side this follows without a delay
        // of one update.
        R_Input_Rate = L_Input_Rate;
        R_Brake_Drag = Turn_Brake_Drag;
    }
}

void Drive_Control_CS::Stick_Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("Jump")) {
        Full_Stop();
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
        return;
    }
    // The triggers oppose each other, so pressing both equally gives 0 and leaves the stick to
    // turn the vehicle on the spot.
    vertical = input.get_axis("R_Trigger") - input.get_axis("L_Trigger");
    horizontal = input.get_axis("Horizontal");
    if (vertical != 0) {
        Stop_Flag = false;
        L_Input_Rate = -vertical;
        R_Input_Rate = vertical;
        Brake_Drag_Rule();
    } else if (horizontal != 0) {
        Stop_Flag = false;
        L_Input_Rate = -horizontal;
        R_Input_Rate = -horizontal;
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
    } else {
        Full_Stop();
        L_Brake_Drag = 0;
        R_Brake_Drag = 0;
    }
}

// Works like a gear lever: speedStep survives between updates, so the vehicle keeps driving with
// no key held, while turnStep is chosen afresh each time.
void Drive_Control_CS::Mouse_Input() {
    const Input& input = world().subsystem<Input>();
    if (!input.any_key()) {
        turnStep = 0;
        Rate_Control();
        return;
    }
    // Reacts to the press and not the hold, so one press moves one step.
    if (input.get_key_down("w"))
        ++speedStep;
    else if (input.get_key_down("s"))
        --speedStep;
    else if (input.get_key("x"))
        speedStep = 0;
    // A step is a quarter of full rate: 4 is full forward and -2 is half rate backward.
    speedStep = std::clamp(speedStep, -2, 4);
    if (input.get_key("q"))
        turnStep = 1;
    else if (input.get_key("e"))
        turnStep = 2;
    else if (input.get_key("a"))
        turnStep = speedStep != 0 ? 3 : 5;
    else if (input.get_key("d"))
        turnStep = speedStep != 0 ? 4 : 6;
    else
        turnStep = 0;
    Rate_Control();
}

// Turns speedStep and turnStep into rates and drags. Both at 0 is a hard stop: unlike Full_Stop it
// also clears the speed rates and applies full drag.
void Drive_Control_CS::Rate_Control() {
    if (speedStep == 0 && turnStep == 0) {
        L_Input_Rate = 0;
        R_Input_Rate = 0;
        Clear_Speed_Rates();
        Stop_Flag = true;
        L_Brake_Drag = Turn_Brake_Drag;
        R_Brake_Drag = Turn_Brake_Drag;
        return;
    }
    Stop_Flag = false;
    // Steps 5 and 6 set their own rates below. For the rest, speedStep 3 gives -0.75 left and 0.75
    // right, which is forward.
    if (turnStep != 5 && turnStep != 6) {
        L_Input_Rate = -0.25f * float(speedStep);
        R_Input_Rate = 0.25f * float(speedStep);
    }
    const float dt = world().time().delta();
    switch (turnStep) {
        case 1:
            L_Brake_Drag = 0.15f * Turn_Brake_Drag;
            R_Brake_Drag = 0;
            break;
        case 2:
            L_Brake_Drag = 0;
            R_Brake_Drag = 0.15f * Turn_Brake_Drag;
            break;
        case 3: {
            // The faster the side runs, the weaker its brake: with Lost_Drag_Rate 0.5 and
            // L_Speed_Rate 0.8 the drag is 0.6 of Turn_Brake_Drag. L_Speed_Rate comes from the
            // latest Acceleration pass, which runs after this.
            L_Brake_Drag = Turn_Brake_Drag * (1 - Lost_Drag_Rate * L_Speed_Rate);
            R_Brake_Drag = 0;
            float r = Is_Forward_L ? leftForwardRate : leftBackwardRate;
            // A sharp turn costs speed: the braked side's rate shrinks by the fraction
            // Lost_Speed_Rate * dt and is given to both sides, so they stay matched. Acceleration
            // then ramps it towards the input rate again in the same update.
            r -= r * Lost_Speed_Rate * dt;
            if (Is_Forward_L)
                leftForwardRate = rightForwardRate = r;
            else
                leftBackwardRate = rightBackwardRate = r;
            break;
        }
        case 4: {
            L_Brake_Drag = 0;
            R_Brake_Drag = Turn_Brake_Drag * (1 - Lost_Drag_Rate * R_Speed_Rate);
            float r = Is_Forward_R ? rightForwardRate : rightBackwardRate;
            r -= r * Lost_Speed_Rate * dt;
            if (Is_Forward_R)
                leftForwardRate = rightForwardRate = r;
            else
                leftBackwardRate = rightBackwardRate = r;
            break;
        }
        case 5:
            L_Brake_Drag = 0;
            R_Brake_Drag = 0;
            L_Input_Rate = R_Input_Rate = 0.5f;
            break;
        case 6:
            L_Brake_Drag = 0;
            R_Brake_Drag = 0;
            L_Input_Rate = R_Input_Rate = -0.5f;
            break;
        default:
            L_Brake_Drag = 0;
            R_Brake_Drag = 0;
            break;
    }
}

void Drive_Control_CS::Mouse_Input_Easy() {
    const Input& input = world().subsystem<Input>();
    // Nothing is remembered here: releasing all keys ends in Full_Stop, unlike Mouse_Input, which
    // holds its speed step.
    if (!input.any_key()) {
        vertical = 0;
        horizontal = 0;
        Basic_Drive();
        return;
    }
    // With opposing keys held together, w wins over s, and a over d below.
    vertical = input.get_key("w") ? 1.0f : (input.get_key("s") ? -1.0f : 0.0f);
    if (input.get_key("x")) {
        L_Input_Rate = 0;
        R_Input_Rate = 0;
        Clear_Speed_Rates();
        L_Brake_Drag = Turn_Brake_Drag;
        R_Brake_Drag = Turn_Brake_Drag;
        return;
    }
    horizontal = input.get_key("a") ? -1.0f : (input.get_key("d") ? 1.0f : 0.0f);
    Basic_Drive();
}

void Drive_Control_CS::AI_Input() {
    // Until the AI has introduced itself there are no orders: the vehicle stands.
    const Drive_Orders* ai = aiScript.get();
    vertical = ai ? ai->Speed_Order : 0.0f;
    horizontal = ai ? ai->Turn_Order : 0.0f;
    // Tested before the clamp, which would pass a NaN through to the wheels. One bad value
    // discards both orders, and the vehicle stops.
    if (!std::isfinite(vertical) || !std::isfinite(horizontal)) vertical = horizontal = 0;
    if (vertical == 0 && horizontal == 0) {
        Full_Stop();
        return;
    }
    Stop_Flag = false;
    // Steering is mixed straight into the rates and the drags are not touched. Speed 0.5 with turn
    // 0.5 gives left -1 and right 0, a right turn on the left track; larger sums are cut to the
    // range -1 to 1.
    L_Input_Rate = std::clamp(-vertical - horizontal, -1.0f, 1.0f);
    R_Input_Rate = std::clamp(vertical - horizontal, -1.0f, 1.0f);
}

// Moves a rate one time step towards the size of the input. The sign is dropped because direction
// is held by which of a side's two rates is in use.
float Drive_Control_CS::Calculate_Speed_Rate(float currentRate, float inputRate) const {
    const float target = std::fabs(inputRate);
    if (currentRate == target) return currentRate;
    const float rate = currentRate < target ? acceleRate : deceleRate;
    // An infinite rate is not multiplied, since infinity times a zero delta would be NaN.
    const float step = std::isinf(rate) ? rate : rate * world().time().delta();
    // Landing on the target when it is within one step prevents overshoot. With a rate of 0.25 per
    // second and a delta of 0.02 the step is 0.005, so 0.5 becomes 0.505 and 0.998 becomes exactly
    // 1. The exact 0 matters to Acceleration, which tests for it before reversing.
    if (std::fabs(target - currentRate) <= step) return target;
    return currentRate < target ? currentRate + step : currentRate - step;
}

void Drive_Control_CS::Acceleration() {
    // Taken before the rates move, so the speed rates show the state at the end of the previous
    // update, plus whatever the input step changed.
    L_Speed_Rate = Is_Forward_L ? leftForwardRate : leftBackwardRate;
    R_Speed_Rate = Is_Forward_R ? rightForwardRate : rightBackwardRate;
    // A side never runs both ways at once: a change of direction first brings the old one to 0.
    if (L_Input_Rate < 0) {
        // Going from backward 0.3 to forward, the backward rate falls to 0 first while
        // Is_Forward_L stays false; only the next update starts the forward rate and flips the
        // flag.
        if (leftBackwardRate != 0) {
            leftBackwardRate = Calculate_Speed_Rate(leftBackwardRate, 0);
            Is_Forward_L = false;
        } else {
            leftForwardRate = Calculate_Speed_Rate(leftForwardRate, L_Input_Rate);
            Is_Forward_L = true;
        }
    } else if (L_Input_Rate > 0) {
        if (leftForwardRate != 0) {
            leftForwardRate = Calculate_Speed_Rate(leftForwardRate, 0);
            Is_Forward_L = true;
        } else {
            leftBackwardRate = Calculate_Speed_Rate(leftBackwardRate, L_Input_Rate);
            Is_Forward_L = false;
        }
    } else {
        // The flag is left as it is, so L_Speed_Rate keeps following the rate that is running
        // down.
        if (leftBackwardRate != 0) leftBackwardRate = Calculate_Speed_Rate(leftBackwardRate, 0);
        if (leftForwardRate != 0) leftForwardRate = Calculate_Speed_Rate(leftForwardRate, 0);
    }
    // Same as the left side with the signs swapped, since a positive rate is forward here.
    if (R_Input_Rate > 0) {
        if (rightBackwardRate != 0) {
            rightBackwardRate = Calculate_Speed_Rate(rightBackwardRate, 0);
            Is_Forward_R = false;
        } else {
            rightForwardRate = Calculate_Speed_Rate(rightForwardRate, R_Input_Rate);
            Is_Forward_R = true;
        }
    } else if (R_Input_Rate < 0) {
        if (rightForwardRate != 0) {
            rightForwardRate = Calculate_Speed_Rate(rightForwardRate, 0);
            Is_Forward_R = true;
        } else {
            rightBackwardRate = Calculate_Speed_Rate(rightBackwardRate, R_Input_Rate);
            Is_Forward_R = false;
        }
    } else {
        if (rightBackwardRate != 0) rightBackwardRate = Calculate_Speed_Rate(rightBackwardRate, 0);
        if (rightForwardRate != 0) rightForwardRate = Calculate_Speed_Rate(rightForwardRate, 0);
    }
    Stabilize();
}

void Drive_Control_CS::Stabilize() {
    // A sum near 0 means both sides are asked for the same direction at about the same rate, or
    // for nothing. Rates left unequal by a turn are then averaged, 0.6 and 0.4 both becoming 0.5,
    // so that the vehicle runs straight.
    if (std::fabs(L_Input_Rate + R_Input_Rate) < 0.1f && L_Speed_Rate != R_Speed_Rate) {
        leftForwardRate = rightForwardRate = (leftForwardRate + rightForwardRate) / 2;
        leftBackwardRate = rightBackwardRate = (leftBackwardRate + rightBackwardRate) / 2;
    }
}

// Weakens Torque in proportion to the slope being climbed and leaves it whole downhill. A pitch of
// 350 becomes -10, so the nose is 10 degrees up; with Max_Slope_Angle 40, driving forward leaves
// 0.75 of defaultTorque.
void Drive_Control_CS::Limit_Torque() {
    float pitch = object().euler_angles().x;
    if (pitch > 180) pitch -= 360;
    const float a = -pitch;  // positive with the nose up
    float r = a / Max_Slope_Angle;
    // Acceleration mode keeps the direction flags up to date. In constant mode they stay false, so
    // the direction is taken from the input rates: both sides driving forward climb nose up.
    const bool forward = Acceleration_Flag ? (Is_Forward_L && Is_Forward_R) : (L_Input_Rate < 0 && R_Input_Rate > 0);
    bool applies;
    if (forward) {
        applies = r >= 0;
    } else {
        // When not driving forward, climbing means nose down, so the ratio is negative and is
        // flipped for the scaling.
        applies = r <= 0;
        r = -r;
    }
    Torque = applies ? defaultTorque * (1 - std::min(r, 1.0f)) : defaultTorque;
    // Reached at Max_Slope_Angle or steeper while climbing. The rates are dropped as well, so that
    // no built-up speed carries on; the next input step may set new ones.
    if (Torque == 0) {
        L_Input_Rate = 0;
        R_Input_Rate = 0;
        Clear_Speed_Rates();
    }
}

// Removes all constraints on the body, not just those the parking brake set. It runs on each
// physics step while Stop_Flag is clear, which also restarts the lag count.
void Drive_Control_CS::Release_Parking_Brake() {
    Parking_Brake = false;
    if (RigidBody* body = mainRigidbody.get()) body->constraints = RigidbodyConstraints::None;
    lagCount = 0;
}

void Drive_Control_CS::on_physics_step() {
    if (!Stop_Flag) {
        Release_Parking_Brake();
        return;
    }
    RigidBody* body = mainRigidbody.get();
    if (!body) return;
    const float v = length(body->velocity());
    const float w = length(body->angular_velocity());
    if (Parking_Brake) {
        // A push that exceeds the threshold in either movement or rotation frees the body even
        // though the vehicle is still told to stop; the lag then has to build up again.
        if (v > ParkingBrake_Velocity || w > ParkingBrake_Velocity) Release_Parking_Brake();
        return;
    }
    // Both speeds must be below the same threshold. With a ParkingBrake_Lag of 0.5 and steps of
    // 0.02 the brake engages after about 26 slow steps.
    if (v < ParkingBrake_Velocity && w < ParkingBrake_Velocity) {
        lagCount += world().time().fixed_delta();
        if (lagCount > ParkingBrake_Lag) {
            Parking_Brake = true;
            // Holds sideways position and heading but leaves height, pitch and roll free, so the
            // hull can still settle.
            body->constraints = RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ |
                                RigidbodyConstraints::FreezeRotationY;
        }
    }
}

void Drive_Control_CS::MainBodyBroken_Linkage() {
    // Off at once, so that the wheels see no new command in the rest of the frame.
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Drive_Control_CS, "Drive_Control_CS") {
    using D = Drive_Control_CS;
    t.field("Torque", &D::Torque);
    t.field("Max_Speed", &D::Max_Speed);
    t.field("Turn_Brake_Drag", &D::Turn_Brake_Drag);
    t.field("MaxAngVelocity_Limit", &D::MaxAngVelocity_Limit);
    t.field("Acceleration_Flag", &D::Acceleration_Flag);
    t.field("Acceleration_Time", &D::Acceleration_Time);
    t.field("Deceleration_Time", &D::Deceleration_Time);
    t.field("Lost_Drag_Rate", &D::Lost_Drag_Rate);
    t.field("Lost_Speed_Rate", &D::Lost_Speed_Rate);
    t.field("Torque_Limitter", &D::Torque_Limitter);
    t.field("Max_Slope_Angle", &D::Max_Slope_Angle);
    t.field("ParkingBrake_Velocity", &D::ParkingBrake_Velocity);
    t.field("ParkingBrake_Lag", &D::ParkingBrake_Lag);
    t.field("Fix_Useless_Rotaion", &D::Fix_Useless_Rotaion);
    t.state("Parking_Brake", &D::Parking_Brake);
    t.state("L_Input_Rate", &D::L_Input_Rate);
    t.state("R_Input_Rate", &D::R_Input_Rate);
    t.state("L_Brake_Drag", &D::L_Brake_Drag);
    t.state("R_Brake_Drag", &D::R_Brake_Drag);
    t.state("L_Speed_Rate", &D::L_Speed_Rate);
    t.state("R_Speed_Rate", &D::R_Speed_Rate);
    t.state("Is_Forward_L", &D::Is_Forward_L);
    t.state("Is_Forward_R", &D::Is_Forward_R);
    t.state("Stop_Flag", &D::Stop_Flag);
    t.private_state("inputType", &D::input_type);
    t.private_state("turnType", &D::turn_type);
    t.private_state("speedStep", &D::speed_step);
    t.private_state("turnStep", &D::turn_step);
    t.private_state("myID", &D::tank_id);
    t.private_state("isCurrent", &D::is_current);
    t.private_state("lagCount", &D::lag_count);
    t.private_state("leftForwardRate", &D::left_forward_rate);
    t.private_state("leftBackwardRate", &D::left_backward_rate);
    t.private_state("rightForwardRate", &D::right_forward_rate);
    t.private_state("rightBackwardRate", &D::right_backward_rate);
    // The component is driven from outside through these messages; MainBodyBroken_Linkage, for
    // example, is called by none of the methods above.
    t.handler<&D::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&D::Set_Turn_Type>(msg::Set_Turn_Type);
    t.handler<&D::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&D::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&D::Get_AI>(msg::Get_AI);
    t.handler<&D::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
