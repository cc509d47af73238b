#include "game/vehicle/track/Steer_Wheel_CS.h"

#include <cmath>

#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/running_gear_util.h"
#include "platform/input/input.h"
#include "platform/world/world.h"

namespace tg {

void Steer_Wheel_CS::on_enable() {
    if (initialized) return;
    initialized = true;
    thisHingeJoint = object().get<HingeJoint>();
    if (HingeJoint* joint = thisHingeJoint.get()) {
        jointSpring = joint->spring;
        Hold_Hub(*joint);
    } else {
        world().log().error("Steer_Wheel_CS on '" + object().path() + "' finds no hinge joint on the hub.");
    }
}

// A king-pin spring stiff enough to keep a road wheel on its line is far stiffer than the physics step
// can carry on a hub of a hub's inertia: the solver softens it to a few percent, and the tyres' side
// forces and the spinning wheels' precession then swing the hubs by degrees at speed (and round, in
// reverse). The hub is therefore also held at its spring's target by the hinge's limits, as a steering
// linkage holds a real wheel; the spring keeps its settings for whoever reads them.
void Steer_Wheel_CS::Hold_Hub(HingeJoint& joint) const {
    joint.use_limits = true;
    joint.limits = JointLimits{jointSpring.target_position, jointSpring.target_position};
}

void Steer_Wheel_CS::on_update() {
    if (!isCurrent) return;
    switch (inputType) {
        case input_type::kKeyboard: KeyBoard_Input(); break;
        case input_type::kStick: Stick_Input(); break;
        case input_type::kTrigger: Trigger_Input(); break;
        case input_type::kStickAndTrigger: Stick_Trigger_Input(); break;
        case input_type::kMouse:
        case input_type::kEasyMouse: Mouse_Input(); break;
        case input_type::kAI: AI_Input(); break;
        default: break;
    }
}

void Steer_Wheel_CS::KeyBoard_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_key("z") || input.get_key("c")) return;
    Basic_Input();
}

void Steer_Wheel_CS::Stick_Input() {
    if (world().subsystem<Input>().get_button("Jump")) return;
    Basic_Input();
}

void Steer_Wheel_CS::Basic_Input() {
    horizontal = world().subsystem<Input>().get_axis("Horizontal");
    if (horizontal != 0) Steer();
}

void Steer_Wheel_CS::Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    const float a = input.get_axis("L_Trigger") - input.get_axis("L_Button");
    const float b = input.get_axis("R_Trigger") - input.get_axis("R_Button");
    if (a > 0 || b > 0)
        horizontal = a - b;
    else if (a < 0 || b < 0)
        horizontal = b - a;
    else
        return;
    horizontal = std::fmin(std::fmax(horizontal, -1.0f), 1.0f);
    Steer();
}

void Steer_Wheel_CS::Stick_Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("Jump")) return;
    horizontal = input.get_axis("Horizontal");
    if (input.get_axis("R_Trigger") != 0 || input.get_axis("L_Trigger") != 0 || horizontal != 0) Steer();
}

void Steer_Wheel_CS::Mouse_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_key("e"))
        horizontal = 0.3f;
    else if (input.get_key("d"))
        horizontal = 1;
    else if (input.get_key("q"))
        horizontal = -0.3f;
    else if (input.get_key("a"))
        horizontal = -1;
    else
        horizontal = 0;
    Steer();
}

void Steer_Wheel_CS::AI_Input() {
    const Drive_Orders* ai = aiScript.get();
    if (!ai) return;
    horizontal = ai->Turn_Order;
    if (ai->Slow_Turn_Flag) horizontal = ai->Turn_Order / ai->Slow_Turn_Rate;
    Steer();
}

void Steer_Wheel_CS::Steer() {
    const Drive_Control_CS* control = controlScript.get();
    if (control && control->Stop_Flag) return;
    const float target = Max_Angle * horizontal;
    const float step = Rotation_Speed * world().time().delta();
    const float d = running_gear::wrap_delta(target - currentAng);
    float next;
    if (-step < d && d < step)
        next = target;
    else
        next = currentAng + (d > 0 ? step : -step);
    if (!std::isfinite(next)) return;
    currentAng = next;
    jointSpring.target_position = currentAng * Reverse;
    if (HingeJoint* joint = thisHingeJoint.get()) {
        joint->spring = jointSpring;
        Hold_Hub(*joint);
    }
}

void Steer_Wheel_CS::MainBodyBroken_Linkage() { world().destroy(*this); }

TG_COMPONENT(Steer_Wheel_CS, "Steer_Wheel_CS") {
    t.field("Reverse", &Steer_Wheel_CS::Reverse);
    t.field("Max_Angle", &Steer_Wheel_CS::Max_Angle);
    t.field("Rotation_Speed", &Steer_Wheel_CS::Rotation_Speed);
    t.handler<&Steer_Wheel_CS::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&Steer_Wheel_CS::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&Steer_Wheel_CS::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&Steer_Wheel_CS::Get_AI>(msg::Get_AI);
    t.handler<&Steer_Wheel_CS::Get_Drive_Control>(msg::Get_Drive_Control);
    t.handler<&Steer_Wheel_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
