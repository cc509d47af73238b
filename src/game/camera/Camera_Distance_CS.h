#pragma once
// The player's ordinary view of a vehicle: a camera that orbits the vehicle's look-at point at an
// adjustable distance and becomes a first-person view when pulled all the way in. It sits on the
// camera object, a direct child of the look-at point, and only slides along its own viewing axis; the
// look-at point does the turning. It also decides whether its camera renders: only for the current
// vehicle, and not while the gun sight fills the screen or the remote camera is in use.
#include "platform/world/component.h"

namespace tg {

class Camera;
class AudioListener;

class Camera_Distance_CS : public Component {
public:
    float FPV_FOV = 50;
    float TPV_FOV = 30;
    float Clipping_Planes_Near = 0.05f;
    float Min_Distance = 1;
    float Max_Distance = 30;

    void on_create() override;
    void on_update() override;

    // Message handlers
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Switch_Camera(bool rcEnabled);

    // Called by the gun camera with its new mode (0 off, 1 small window, 2 full screen).
    void Change_GunCamera_Mode(int tempMode);

    // Pull in and push out by `rate` units along the viewing axis.
    void Forward(float rate);
    void Backward(float rate);

    bool is_third_person() const { return isTPV; }
    bool is_current() const { return isCurrent; }
    int gun_camera_mode() const { return gunCamMode; }
    bool rc_camera_enabled() const { return isRcCamEnabled; }
    float current_zoom_travel() const { return currentDistance; }
    float target_zoom_travel() const { return targetDistance; }
    Camera* camera() const { return thisCamera.get(); }
    // Straight-line distance from the camera to the look-at point.
    float distance_to_pivot() const;

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    void Control_Enabled();
    void Set_Rendering(bool on);

    Ref<GameObject> thisTransform;
    Ref<GameObject> parentTransform;
    float currentDistance = 0;
    float targetDistance = 0;
    Ref<Camera> thisCamera;
    Ref<AudioListener> thisAudioListener;
    bool isTPV = true;
    int gunCamMode = 0;
    bool isRcCamEnabled = false;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace tg
