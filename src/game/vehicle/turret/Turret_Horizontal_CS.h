#pragma once
// Turns a turret about its vertical axis and keeps the vehicle's aim point. It sits on the turret base
// (after the turret assembly), whose parent is the turret's own object fixed to the hull. The keyboard,
// stick and trigger schemes turn it directly while their traverse control is held; the mouse schemes
// and the AI keep an aim point (free under the cursor, locked onto another vehicle, or the AI's target
// with lead and scatter) that the automatic traverse turns to in every physics step. It also keeps the
// aiming mode, tells the gun when to track, reports whether it is on target and shows the aim marker.
#include <string>

#include "game/combat/Trouble_Receiver.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/math/vec.h"

namespace tg {

class AI_CS;
class Bullet_Generator_CS;
class Drive_Orders;
class Camera;
class Image;
class RigidBody;

class Turret_Horizontal_CS : public Trouble_Receiver {
public:
    // Settings. After Complete_Turret the two limits hold the absolute yaw bounds.
    bool Limit_Flag = false;
    float Max_Right = 170;
    float Max_Left = 170;
    float Speed_Mag = 10;
    float Buffer_Angle = 5;
    float Acceleration_Time = 0.5f;
    float Deceleration_Time = 0.1f;
    float OpenFire_Angle = 180;
    std::string Aim_Marker_Name = "Aim_Marker";

    // Public state
    Vec3 Target_Pos;
    Vec3 Adjust_Ang;  // x adds to the traverse error, y to the elevation error
    float Current_Rate = 0;
    bool OpenFire_Flag = true;

    static constexpr int kLayerMask = kRayMask;

    void on_start() override;
    void on_update() override;
    void on_late_update() override;
    void on_physics_step() override;

    // Message handlers
    void Complete_Turret();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_AI(Ref<Drive_Orders> ai);
    void AI_Set_Lock_On(Ref<GameObject> target);
    void AI_Reset_Lock_On();
    void TurretBroken_Linkage();

    // New lead and scatter for the AI's lock-on.
    void AI_Random_Offset();

    // Read access for the neighbours, the display and tests.
    int mode() const { return mode_; }
    float ang_y() const { return angY; }
    bool is_moving() const { return isMoving; }
    bool is_tracking() const { return isTracking; }
    bool is_current() const { return isCurrent; }
    int input_type() const { return inputType; }
    GameObject* target() const { return targetTransform.get(); }
    Vec3 target_offset() const { return targetOffset; }
    GameObject* marker() const { return markerTransform.get(); }
    Camera* gun_camera() const;
    Bullet_Generator_CS* generator() const { return generatorScript.get(); }
    // The camera the mouse rays start from for a cursor at `mouse` (pixels).
    Camera* ray_camera(Vec2 mouse) const;

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    void Marker_Control();
    void Rotate(float rate);
    void Auto_Turn();
    void Switch_Mode();
    void Cast_Ray_LockOn(Vec3 mousePos);
    void Cast_Ray_Free(Vec3 mousePos);
    void Apply_Yaw();

    bool isMoving = false;
    bool isTracking = false;
    float angY = 0;
    Ref<GameObject> targetTransform;
    Ref<RigidBody> targetRigidbody;
    Vec3 targetOffset;
    Ref<GameObject> thisTransform;
    Ref<GameObject> bodyTransform;
    Ref<GameObject> rootTransform;
    Ref<Image> markerImage;
    Ref<GameObject> markerTransform;
    Ref<AI_CS> aiScript;
    Ref<Bullet_Generator_CS> generatorScript;
    Ref<Camera> gunCam;
    int mode_ = 0;
    int layerMask = kLayerMask;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
    Vec3 previousMousePos;
    bool completed = false;
};

}  // namespace tg
