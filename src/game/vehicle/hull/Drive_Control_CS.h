#pragma once
// The vehicle's drive computer, on the hull. Every frame it turns the control input of the vehicle's
// scheme (or the AI's orders) into per-side values that the driven wheels read every physics step: a
// signed input rate, a brake drag and, in acceleration mode, a speed rate for each side. Around that it
// keeps a slope torque limiter, a straight-line stabiliser and a parking brake.
//
// Side sign convention: each side's rate lies in -1 to 1; for the left side negative drives forward,
// for the right side positive drives forward. Straight ahead is left -1, right +1.
#include "game/vehicle/hull/Drive_Orders.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/world/component.h"

namespace tg {

class RigidBody;

class Drive_Control_CS : public Component {
public:
    // Settings
    float Torque = 400;  // lowered at run time by the slope limiter, from its value at start
    float Max_Speed = 10;
    float Turn_Brake_Drag = 100;
    float MaxAngVelocity_Limit = 45;
    bool Acceleration_Flag = false;
    float Acceleration_Time = 4;
    float Deceleration_Time = 2;
    float Lost_Drag_Rate = 0.85f;
    float Lost_Speed_Rate = 0.3f;
    bool Torque_Limitter = false;
    float Max_Slope_Angle = 35;
    float ParkingBrake_Velocity = 0.5f;
    float ParkingBrake_Lag = 0.5f;
    bool Fix_Useless_Rotaion = false;

    // Public state, read by the wheels
    bool Parking_Brake = false;
    float L_Input_Rate = 0, R_Input_Rate = 0;
    float L_Brake_Drag = 0, R_Brake_Drag = 0;
    float L_Speed_Rate = 0, R_Speed_Rate = 0;
    bool Is_Forward_L = false, Is_Forward_R = false;
    bool Stop_Flag = true;

    void on_start() override;
    void on_update() override;
    void on_physics_step() override;

    // Message handlers
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Turn_Type(int type) { turnType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID || inputType == input_type::kAI; }
    void Get_AI(Ref<Drive_Orders> ai) { aiScript = ai; }
    void MainBodyBroken_Linkage();

    // Read access for the display and for tests.
    int input_type() const { return inputType; }
    int turn_type() const { return turnType; }
    int speed_step() const { return speedStep; }
    int turn_step() const { return turnStep; }
    int tank_id() const { return myID; }
    bool is_current() const { return isCurrent; }
    float lag_count() const { return lagCount; }
    float left_forward_rate() const { return leftForwardRate; }
    float left_backward_rate() const { return leftBackwardRate; }
    float right_forward_rate() const { return rightForwardRate; }
    float right_backward_rate() const { return rightBackwardRate; }

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Stick_Trigger_Input();
    void Mouse_Input();
    void Mouse_Input_Easy();
    void AI_Input();
    void Basic_Drive();
    void Easy_Turn();
    void Classic_Turn();
    void Brake_Drag_Rule();
    void Rate_Control();
    void Full_Stop();
    void Clear_Speed_Rates();
    void Acceleration();
    float Calculate_Speed_Rate(float currentRate, float inputRate) const;
    void Stabilize();
    void Limit_Torque();
    void Release_Parking_Brake();

    int turnType = 0;
    float vertical = 0, horizontal = 0;
    int speedStep = 0;
    int turnStep = 0;
    float defaultTorque = 0;
    float acceleRate = 0, deceleRate = 0;
    float leftForwardRate = 0, leftBackwardRate = 0, rightForwardRate = 0, rightBackwardRate = 0;
    float lagCount = 0;
    Ref<RigidBody> mainRigidbody;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
    Ref<Drive_Orders> aiScript;
};

}  // namespace tg
