/*
 * Runs a gun sight with three modes: off, a small window over the ordinary view, and full screen.
 * Input changes mode_, and Change_Mode then applies it to the camera, listener, reticle and tag
 * and passes it to the orbit and remote cameras, so they can adapt. Zoom and Rotate work from
 * zoomAxis and angleAxis, which the input methods fill just before calling them. The mode outlives
 * a change of vehicle: losing the current ID only switches the outputs off, and regaining it
 * applies the stored mode again.
 */
#include "game/camera/Gun_Camera_CS.h"

#include "game/camera/Camera_Distance_CS.h"
#include "game/camera/RC_Camera_CS.h"
#include "game/camera/camera_messages.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/audio/audio_listener.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr float kZoomInFactor = 0.9f;
constexpr float kZoomOutFactor = 1.1f;
// With the axis held at 1, one degree of tilt takes 20 frames.
constexpr float kTiltPerAxis = 0.05f;  // degrees of tilt per unit of the vertical axis, per frame
}  // namespace

void Gun_Camera_CS::on_create() {
    GameObject& o = object();
    o.set_tag("Untagged");
    if (Camera* cam = o.get<Camera>()) {
        cam->set_enabled(false);
        cam->culling_mask = -1;
        cam->depth = 1;  // over the orbit camera
        thisCamera = cam;
    }
    AudioListener* listener = o.get<AudioListener>();
    if (!listener) listener = &o.add<AudioListener>();
    listener->set_enabled(false);
    thisListener = listener;
    AudioListener::set_volume(world(), 1);

    // An orbit camera that is already assigned is kept; otherwise one is looked up below the hull.
    // Without either, the component logs an error and has itself destroyed.
    if (!MainCamera_Script) {
        if (MainBody_Setting_CS* hull = o.get_in_parent<MainBody_Setting_CS>())
            MainCamera_Script = hull->object().get_in_children<Camera_Distance_CS>(true);
        if (!MainCamera_Script) {
            world().log().error("Gun_Camera cannont find the 'Main Camera'.");
            world().destroy(*this);
        }
    }

    // Running without a reticle is allowed: reticleImage stays null, and the code that uses it
    // tests for that.
    if (Reticle_Name.empty()) return;
    GameObject* r = world().find(Reticle_Name);
    Image* img = r ? r->get<Image>() : nullptr;
    if (!img) {
        world().log().warning(Reticle_Name + " cannot be found in the scene.");
        return;
    }
    // The size recorded below is what Place_Reticle_Small uses to work out the offset for the
    // small window.
    reticleImage = img;
    if (const UIRect* rect = r->get<UIRect>())
        reticleSize = rect->rect_size();
    else
        reticleSize = img->default_size();
}

void Gun_Camera_CS::on_update() {
    // The reticle is found by name in the scene, so several gun cameras can hold the same image.
    // Returning here keeps a vehicle that is not current from overwriting its state.
    if (!isCurrent) return;
    switch (inputType) {
        case 0: KeyBoard_Input(); break;
        case 1:
        case 2:
        case 3: GamePad_Input(); break;
        case 4:
        case 5:
        case 10: Mouse_Input(); break;
        default: break;
    }
    if (Image* img = reticleImage.get()) {
        // Change_Mode only sets the flag; the image itself is switched here, after the input, so a
        // mode change made by input shows in the same update.
        img->set_enabled(reticleEnabled);
        // A stretched reticle follows the screen's size; the small window's placement follows it too.
        if (mode_ == 1)
            if (const UIRect* rect = img->object().get<UIRect>(); rect && rect->rect_size() != reticleSize) {
                reticleSize = rect->rect_size();
                Place_Reticle_Small();
            }
    }
}

void Gun_Camera_CS::KeyBoard_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_key_down(Key::R)) {
        Cycle_Mode();
    } else if (mode_ != 0 && in.get_key(Key::F)) {
        // Zoom and Rotate both run while the key is held; an axis at 0 leaves its own value
        // unchanged.
        zoomAxis = in.get_axis_raw("Horizontal");
        angleAxis = in.get_axis_raw("Vertical") * kTiltPerAxis;
        Zoom();
        Rotate();
    }
}

void Gun_Camera_CS::GamePad_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_button_down("Fire2")) {
        Cycle_Mode();
    } else if (mode_ != 0 && in.get_button("Jump")) {
        zoomAxis = in.get_axis("Horizontal");
        angleAxis = in.get_axis("Vertical") * kTiltPerAxis;
        Zoom();
        Rotate();
    }
}

void Gun_Camera_CS::Mouse_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_key_down(Key::R)) {
        Cycle_Mode();
    } else if (in.get_mouse_button_down(1) && mode_ == 2) {
        // Only full screen closes this way; the small window leaves the right button to the orbit camera.
        mode_ = 0;
        // The right button also hands the wheel to the orbit camera, which needs to be rendering
        // again before it accepts zoom input.
        Change_Mode();
    } else if (mode_ != 0 && !in.get_mouse_button(1)) {
        const float w = in.get_axis("Mouse ScrollWheel");
        if (w != 0) {
            if (in.get_key(Key::F)) {
                // The wheel value is used directly as degrees, without kTiltPerAxis.
                angleAxis = w;
                Rotate();
            } else {
                zoomAxis = w;
                Zoom();
            }
        }
    }
}

void Gun_Camera_CS::Cycle_Mode() {
    // Runs 0, 1, 2 and back to 0.
    mode_ = mode_ >= 2 ? 0 : mode_ + 1;
    Change_Mode();
}

// Switches the image at once. It is needed when this camera stops being current or is about to be
// destroyed, because on_update will not apply reticleEnabled then.
void Gun_Camera_CS::Show_Reticle(bool on) {
    if (Image* img = reticleImage.get()) img->set_enabled(on);
}

// Code that sets mode_ must call this afterwards, or the orbit and remote cameras keep acting on
// the old mode.
void Gun_Camera_CS::Change_Mode() {
    Camera* cam = thisCamera.get();
    AudioListener* listener = thisListener.get();
    Image* img = reticleImage.get();
    switch (mode_) {
        case 2:
            if (cam) {
                cam->rect = Rect{0, 0, 1, 1};
                cam->set_enabled(true);
            }
            if (listener) listener->set_enabled(true);
            if (img) {
                reticleEnabled = true;
                img->object().set_local_scale(Vec3{1, 1, 1});
                img->object().set_local_position(Vec3{});
            }
            object().set_tag("MainCamera");
            break;
        case 1:
            if (cam) {
                cam->rect = Rect{0, 0, Small_Width, Small_Height};
                cam->set_enabled(true);
            }
            if (listener) listener->set_enabled(false);  // the orbit camera keeps the sound
            if (img) {
                reticleEnabled = true;
                Place_Reticle_Small();
            }
            object().set_tag("Untagged");
            break;
        default:
            if (cam) cam->set_enabled(false);
            if (listener) listener->set_enabled(false);
            if (img) reticleEnabled = false;
            object().set_tag("Untagged");
            break;
    }
    // In mode 2 the orbit camera turns itself off and gives up the MainCamera tag; in modes 0 and
    // 1 it renders again unless the remote camera is in use.
    if (Camera_Distance_CS* orbit = MainCamera_Script.get()) orbit->Change_GunCamera_Mode(mode_);
    if (RC_Camera_CS* rc = rcCameraScript.get()) rc->Change_GunCamera_Mode(mode_);
}

void Gun_Camera_CS::Place_Reticle_Small() {
    Image* img = reticleImage.get();
    if (!img) return;
    img->object().set_local_scale(Vec3{Small_Width, Small_Height, 1});
    // Centres a screen-filling, screen-centred reticle on the small window.
    img->object().set_local_position(Vec3{reticleSize.x * Small_Width * 0.5f - reticleSize.x * 0.5f,
                                          reticleSize.y * Small_Height * 0.5f - reticleSize.y * 0.5f, 0});
}

void Gun_Camera_CS::Zoom() {
    Camera* cam = thisCamera.get();
    if (!cam) return;
    // A smaller field of view magnifies more. The two factors are not exact inverses: 10 becomes 9
    // on zooming in and 9.9 on zooming out again.
    if (zoomAxis > 0)
        cam->field_of_view *= kZoomInFactor;
    else if (zoomAxis < 0)
        cam->field_of_view *= kZoomOutFactor;
    cam->field_of_view = clamp(cam->field_of_view, kMinFov, kMaxFov);
}

void Gun_Camera_CS::Rotate() {
    // The tilt is accumulated in angleX and written as an absolute angle, so it cannot drift past
    // its limits; a positive axis value lowers it towards 0.
    angleX = clamp(angleX - angleAxis, 0.0f, kMaxTilt);
    object().set_local_euler_angles(Vec3{angleX, 0, 0});
}

void Gun_Camera_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
        // The order in which the two cameras receive the ID does not matter: the orbit camera
        // stores the mode passed on here and applies it once it is current itself.
        Change_Mode();
    } else if (isCurrent) {
        isCurrent = false;
        if (Camera* cam = thisCamera.get()) cam->set_enabled(false);
        if (AudioListener* l = thisListener.get()) l->set_enabled(false);
        Show_Reticle(false);
    }
}

void Gun_Camera_CS::TurretBroken_Linkage() {
    // Sent even when this vehicle is not current, so that the orbit camera does not stay off on
    // account of a full-screen sight that no longer exists.
    if (Camera_Distance_CS* orbit = MainCamera_Script.get()) orbit->Change_GunCamera_Mode(0);
    if (isCurrent) {
        Show_Reticle(false);
        if (RC_Camera_CS* rc = rcCameraScript.get()) rc->Change_GunCamera_Mode(0);
    }
    // This has to come last, as it destroys the object that owns this component.
    world().destroy_now(object());
}

int Gun_Camera_CS::Get_RC_Camera_Object(RC_Camera_CS& tempScript) {
    // The remote camera registers itself and gets the present mode as its starting point; later
    // changes reach it through Change_Mode.
    rcCameraScript = &tempScript;
    return mode_;
}

TG_COMPONENT(Gun_Camera_CS, "Gun_Camera_CS") {
    t.field("MainCamera_Script", &Gun_Camera_CS::MainCamera_Script);
    t.field("Reticle_Name", &Gun_Camera_CS::Reticle_Name);
    t.field("Small_Width", &Gun_Camera_CS::Small_Width);
    t.field("Small_Height", &Gun_Camera_CS::Small_Height);
    t.handler<&Gun_Camera_CS::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&Gun_Camera_CS::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&Gun_Camera_CS::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&Gun_Camera_CS::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg
