#pragma once
// The gunner's sight: a second camera in the turret tree that looks along the gun. Its modes cycle off,
// small window in the lower-left corner, full screen; it zooms and tilts down. The scene's reticle
// image is shown over it, scaled and moved to fit the small window. Every change of mode is reported
// to the orbit camera and the remote camera, which switch off while the sight fills the screen.
#include <string>

#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Camera;
class AudioListener;
class Image;
class Camera_Distance_CS;
class RC_Camera_CS;

class Gun_Camera_CS : public Component {
public:
    Ref<Camera_Distance_CS> MainCamera_Script;
    std::string Reticle_Name = "Reticle";
    float Small_Width = 0.4f;
    float Small_Height = 0.4f;

    static constexpr float kMinFov = 0.1f;
    static constexpr float kMaxFov = 50;
    static constexpr float kMaxTilt = 90;

    void on_create() override;
    void on_update() override;

    // Message handlers
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void TurretBroken_Linkage();

    // Called by the remote camera whenever the current vehicle changes; returns the present mode.
    int Get_RC_Camera_Object(RC_Camera_CS& tempScript);

    int mode() const { return mode_; }
    float tilt() const { return angleX; }
    bool is_current() const { return isCurrent; }
    Camera* camera() const { return thisCamera.get(); }

private:
    void KeyBoard_Input();
    void GamePad_Input();
    void Mouse_Input();
    void Cycle_Mode();
    void Change_Mode();
    void Zoom();
    void Rotate();
    void Show_Reticle(bool on);
    void Place_Reticle_Small();

    int mode_ = 0;
    Ref<Camera> thisCamera;
    Ref<AudioListener> thisListener;
    Ref<Image> reticleImage;
    Vec2 reticleSize;
    bool reticleEnabled = false;
    float angleX = 0;
    float zoomAxis = 0;
    float angleAxis = 0;
    Ref<RC_Camera_CS> rcCameraScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace tg
