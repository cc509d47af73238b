#pragma once
// A physical wheel that the drive control moves. Every physics step it turns its side's values of the
// drive control into the wheel body's spin limit, brake drag and drive torque about the wheel's own Y
// axis (its axle). It locks the wheel when its side's track breaks or the hull is destroyed.
//
// A wheel whose local rotation about Z is exactly 0 is on the left; any other value is the right.
#include "platform/math/quat.h"
#include "platform/world/component.h"

namespace tg {

class RigidBody;
class Drive_Control_CS;

class Drive_Wheel_CS : public Component {
public:
    bool Drive_Flag = true;
    float Radius = 0.3f;

    void on_start() override;
    void on_update() override;
    void on_physics_step() override;

    // Message handlers
    void Get_Drive_Control(Ref<Drive_Control_CS> script);
    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    float max_ang_velocity() const { return maxAngVelocity; }
    bool is_left() const { return isLeft; }
    bool is_steered_wheel() const { return isSteeredWheel; }
    Drive_Control_CS* control() const { return controlScript.get(); }

private:
    void Acceleration_Mode(const Drive_Control_CS& control, RigidBody& body);
    void Constant_Mode(const Drive_Control_CS& control, RigidBody& body);
    void Fix_Rotaion(const Drive_Control_CS& control);

    Ref<RigidBody> thisRigidbody;
    bool isLeft = true;
    bool isSteeredWheel = false;
    float maxAngVelocity = 0;
    Quat storedRot{0, 0, 0, 0};
    bool isFixed = false;
    Ref<Drive_Control_CS> controlScript;
};

}  // namespace tg
