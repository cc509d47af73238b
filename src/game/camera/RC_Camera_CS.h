#pragma once
// The remote camera: a scene camera that rides with no vehicle. It stands at the fixed spot of its
// position pack nearest the current vehicle (or where it was placed), looks at that vehicle, and can
// be zoomed and turned away by the player. Tab switches between it and the vehicle's orbit camera; it
// is the chosen one at start, and stays off while the current vehicle's gun sight fills the screen.
#include <vector>

#include "game/core/Current_ID_Receiver.h"
#include "platform/math/vec.h"

namespace tg {

class Camera;
class AudioListener;
class Game_Controller_CS;

class RC_Camera_CS : public Current_ID_Receiver {
public:
    int Input_Type = 4;
    float FOV = 20;
    float Horizontal_Speed = 1;
    float Vertical_Speed = 1;
    float Zoom_Speed = 0.3f;
    float Min_FOV = 1;
    float Max_FOV = 50;
    Ref<GameObject> Position_Pack;

    void on_create() override;
    void on_start() override;
    void on_update() override;
    void on_late_update() override;

    // Called by the scene controller right after it has broadcast a new current vehicle ID, and by the
    // camera itself while the vehicle it watches is missing.
    void Receive_Current_ID(int id) override;
    // Called by the current vehicle's gun camera on every change of its mode.
    void Change_GunCamera_Mode(int tempMode);

    int current_id() const { return currentID; }
    bool rc_camera_enabled() const { return isRcCamEnabled; }
    int gun_camera_mode() const { return gunCamMode; }
    bool is_turning() const { return isTurning; }
    GameObject* target() const { return targetTransform.get(); }
    const std::vector<Vec3>& positions() const { return camPositions; }
    Camera* camera() const { return thisCamera.get(); }
    // In how many frame updates the camera found its vehicle missing and asked for it again.
    int lookups() const { return lookupCount; }

private:
    void Set_Positions();
    void Control_Enabled();
    void Control_Position();
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    void Zoom(float speed);
    void Stick_Rotate();
    void Rotate();
    void Broadcast_Switch();

    Ref<GameObject> thisTransform;
    bool isRcCamEnabled = true;
    Ref<GameObject> targetTransform;
    Ref<Camera> thisCamera;
    Ref<AudioListener> thisAudioListener;
    int gunCamMode = 0;
    std::vector<Vec3> camPositions;
    float horizontal = 0;
    float vertical = 0;
    bool isTurning = false;
    Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
    Vec2 previousMousePos;
    int lookupCount = 0;
};

}  // namespace tg
