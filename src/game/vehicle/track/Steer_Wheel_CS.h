#pragma once
// The steering hub of a steered wheel: every frame it reads the steering input of the vehicle's
// control scheme, moves its steering angle towards the angle that input asks for at a limited rate,
// and hands the result to the hub's hinge-joint spring as its target. It does not steer while the
// drive control reports that no drive command is given.
#include "game/vehicle/hull/Drive_Orders.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/physics/joint.h"
#include "platform/world/component.h"

namespace tg {

class Drive_Control_CS;

class Steer_Wheel_CS : public Component {
public:
    float Reverse = 1;
    float Max_Angle = 35;
    float Rotation_Speed = 45;

    void on_enable() override;
    void on_update() override;

    // Message handlers
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID || inputType == input_type::kAI; }
    void Get_AI(Ref<Drive_Orders> ai) { aiScript = ai; }
    void Get_Drive_Control(Ref<Drive_Control_CS> script) { controlScript = script; }
    void MainBodyBroken_Linkage();

    float current_angle() const { return currentAng; }
    float horizontal_input() const { return horizontal; }
    bool is_current() const { return isCurrent; }
    int input_type() const { return inputType; }

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Stick_Trigger_Input();
    void Mouse_Input();
    void AI_Input();
    void Basic_Input();
    void Steer();
    void Hold_Hub(HingeJoint& joint) const;

    float horizontal = 0;
    float currentAng = 0;
    Ref<HingeJoint> thisHingeJoint;
    JointSpring jointSpring;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
    Ref<Drive_Orders> aiScript;
    Ref<Drive_Control_CS> controlScript;
    bool initialized = false;
};

}  // namespace tg
