#pragma once
// The pivot the orbit camera circles, inside the vehicle's turret with the orbit camera as its child.
// In third-person view the player turns it in world angles, so the view stays level whatever the hull
// does; in first-person view it turns relative to the turret and rides with it. When the turret is
// destroyed the pivot moves over to the hull, so that the camera stays with the vehicle.
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Camera;

class Look_At_Point_CS : public Component {
public:
    float Offset_X = 0;
    float Offset_Y = -1;
    float Offset_Z = 0.75f;
    float Horizontal_Speed = 3;
    float Vertical_Speed = 2;
    bool Invert_Flag = false;

    void on_start() override;
    void on_update() override;

    // Message handlers
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID; }
    void Switch_View(bool isTPV);
    void TurretBroken_Linkage();

    bool is_third_person() const { return isThirdPersonView; }
    bool is_current() const { return isCurrent; }
    float yaw() const { return angY; }
    float pitch() const { return angZ; }
    Vec3 initial_position() const { return initialPos; }

private:
    void KeyBoard_Input();
    void GamePad_Input();
    void Mouse_Input();
    void Rotate_TPS();
    void Rotate_FPS();
    Vec3 offset() const { return {Offset_X, Offset_Y, Offset_Z}; }

    Ref<GameObject> thisTransform;
    Vec3 initialPos;
    float angY = 0;
    float angZ = 0;
    bool isThirdPersonView = true;
    float horizontal = 0;
    float vertical = 0;
    int invertNum = 1;
    Ref<Camera> mainCamera;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
    Vec2 previousMousePos;
};

}  // namespace tg
