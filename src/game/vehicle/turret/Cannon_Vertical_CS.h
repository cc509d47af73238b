#pragma once
// Raises and lowers a gun: it pitches its cannon base (directly below the turret base) relative to the
// turret. The keyboard, stick and trigger schemes move it directly; the mouse schemes and the AI follow
// the traverse's aim point in every physics step, along the line of sight (free aiming) or by the
// ballistic angle of the current shell (lock-on and AI). After Complete_Turret the two limit settings
// hold the absolute pitch bounds (a positive pitch points the gun down).
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/world/component.h"

namespace tg {

class AI_CS;
class Bullet_Generator_CS;
class Drive_Orders;
class Turret_Horizontal_CS;

class Cannon_Vertical_CS : public Component {
public:
    float Max_Elevation = 13;
    float Max_Depression = 7;
    float Speed_Mag = 5;
    float Buffer_Angle = 5;
    bool Auto_Angle_Flag = true;
    bool Upper_Course = false;
    float OpenFire_Angle = 180;

    // Public state
    float Current_Rate = 0;  // negative raises the gun
    bool OpenFire_Flag = false;

    void on_update() override;
    void on_physics_step() override;

    // Message handlers
    void Complete_Turret();
    void Start_Tracking(bool isAutoAngle);
    void Stop_Tracking() { isTracking = false; }
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID; }
    void Get_AI(Ref<Drive_Orders> ai);
    void TurretBroken_Linkage();

    // The elevation, in degrees relative to the turret base, at which the current shell reaches the aim
    // point; 45 when no trajectory reaches it.
    float Auto_Angle() const;
    // The elevation of the line of sight from the gun's pivot to the aim point.
    float Manual_Angle() const;

    float ang_x() const { return angX; }
    bool is_moving() const { return isMoving; }
    bool is_tracking() const { return isTracking; }
    bool is_current() const { return isCurrent; }

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Rotate(float rate);
    void Auto_Turn();
    void Apply_Pitch();

    bool isMoving = false;
    bool isTracking = false;
    float angX = 0;
    float grabity = 0;
    Ref<GameObject> thisTransform;
    Ref<GameObject> parentTransform;
    Ref<Turret_Horizontal_CS> turretScript;
    Ref<AI_CS> aiScript;
    Ref<Bullet_Generator_CS> generatorScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
    bool completed = false;
};

}  // namespace tg
