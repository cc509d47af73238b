/*
 * Slides a camera along its own axis towards or away from its parent object, and flips between
 * third-person and first-person view at the near end. On each update the input of the chosen type
 * ends in Forward or Backward, which move the camera and tell the parent when the view flips.
 * Separately, the current vehicle's ID, the gun camera's mode and the remote camera's state decide
 * whether this camera renders and hears. The two paths meet in on_update: while the camera is
 * disabled, zoom input is ignored.
 */
#include "game/camera/Camera_Distance_CS.h"

#include <cmath>

#include "game/camera/camera_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/audio/audio_listener.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/render/camera.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr float kZoomRate = 0.5f;       // units per frame, not per second
constexpr float kWheelNotchTravel = 3;  // one wheel notch spreads this much travel over several frames
constexpr float kLeaveFirstPerson = 3;  // extra step back on leaving first-person view
}  // namespace

void Camera_Distance_CS::on_create() {
    GameObject& o = object();
    o.set_tag("MainCamera");
    if (Camera* cam = o.get<Camera>()) {
        cam->set_enabled(false);
        cam->culling_mask = -1;
        cam->depth = 0;
        cam->near_clip = Clipping_Planes_Near;
        cam->field_of_view = TPV_FOV;
        thisCamera = cam;
    }
    if (AudioListener* l = o.get<AudioListener>()) {
        l->set_enabled(false);
        thisAudioListener = l;
    }
    thisTransform = &o;
    parentTransform = o.parent();
    // Forward and Backward step along the camera's own axis, so it has to point at the pivot for
    // those steps to change the distance to it.
    if (GameObject* p = o.parent()) o.look_at(p->position());
}

float Camera_Distance_CS::distance_to_pivot() const {
    const GameObject* self = thisTransform.get();
    const GameObject* pivot = parentTransform.get();
    // With the default Min_Distance, a result of 0 makes Forward act as if the near limit had been
    // reached.
    if (!self || !pivot) return 0;
    return distance(self->position(), pivot->position());
}

void Camera_Distance_CS::on_update() {
    if (!isCurrent) return;
    Camera* cam = thisCamera.get();
    if (!cam || !cam->enabled()) return;
    switch (inputType) {
        case 0: KeyBoard_Input(); break;
        case 1:
        case 3: Stick_Input(); break;
        case 2: Trigger_Input(); break;
        case 4:
        case 5:
        case 10: Mouse_Input(); break;
        default: break;
    }
}

void Camera_Distance_CS::KeyBoard_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_key(Key::E))
        Forward(kZoomRate);
    else if (in.get_key(Key::Q))
        Backward(kZoomRate);
}

void Camera_Distance_CS::Stick_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_button("Fire3"))
        Forward(kZoomRate);
    else if (in.get_button("Fire1"))
        Backward(kZoomRate);
}

void Camera_Distance_CS::Trigger_Input() {
    const Input& in = world().subsystem<Input>();
    if (!in.get_button("Fire1")) return;
    const float v = in.get_axis("Vertical");
    // Only the sign of the axis counts: 0.2 and 1 both give a step of 0.5.
    if (v > 0)
        Forward(kZoomRate);
    else if (v < 0)
        Backward(kZoomRate);
}

void Camera_Distance_CS::Mouse_Input() {
    const Input& in = world().subsystem<Input>();
    // The wheel belongs to the orbit camera only while the right button is held (the gun sight takes
    // it otherwise); a gesture once started runs to its end.
    if (in.get_mouse_button(1)) {
        const float wheel = in.get_axis("Mouse ScrollWheel");
        if (wheel > 0)
            targetDistance -= kWheelNotchTravel;
        else if (wheel < 0)
            targetDistance += kWheelNotchTravel;
    }
    // Both values count wheel travel, not the camera's distance. One notch forward sets the target
    // to -3; six frames of 0.5 bring the current value to -3 as well, and the next frame finds no
    // difference and clears both.
    const float diff = targetDistance - currentDistance;
    if (diff < -0.1f) {
        currentDistance = move_towards(currentDistance, targetDistance, kZoomRate);
        Forward(kZoomRate);
    } else if (diff > 0.1f) {
        currentDistance = move_towards(currentDistance, targetDistance, kZoomRate);
        Backward(kZoomRate);
    } else {
        currentDistance = 0;
        targetDistance = 0;
    }
}

void Camera_Distance_CS::Forward(float rate) {
    GameObject* self = thisTransform.get();
    if (!self) return;
    // The limit is tested before the step, so the camera may end up slightly inside it: from 1.2
    // with a minimum of 1, a step of 0.5 leaves 0.7, and the next call switches to first person.
    if (distance_to_pivot() > Min_Distance) {
        self->set_position(self->position() + self->forward() * rate);
        return;
    }
    if (isTPV) {
        isTPV = false;
        if (GameObject* p = parentTransform.get()) world().send(*p, msg::Switch_View, false);
        self->set_local_position(Vec3{});
        if (Camera* cam = thisCamera.get()) cam->field_of_view = FPV_FOV;
    }
    // Drops the rest of a wheel gesture, which would otherwise keep calling this method at the
    // limit.
    currentDistance = 0;
    targetDistance = 0;
}

void Camera_Distance_CS::Backward(float rate) {
    GameObject* self = thisTransform.get();
    if (!self) return;
    if (distance_to_pivot() < Max_Distance) {
        self->set_position(self->position() - self->forward() * rate);
        if (!isTPV) {
            isTPV = true;
            if (GameObject* p = parentTransform.get()) world().send(*p, msg::Switch_View, true);
            // Coming from the pivot itself, the normal step of 0.5 plus this 3 puts the camera 3.5
            // units out. With 0.5 alone it would still be inside the default Min_Distance of 1,
            // and the next Forward would flip the view straight back.
            self->set_position(self->position() - self->forward() * kLeaveFirstPerson);
            if (Camera* cam = thisCamera.get()) cam->field_of_view = TPV_FOV;
        }
        return;
    }
    currentDistance = 0;
    targetDistance = 0;
}

void Camera_Distance_CS::Set_Rendering(bool on) {
    if (Camera* cam = thisCamera.get()) cam->set_enabled(on);
    if (AudioListener* l = thisAudioListener.get()) l->set_enabled(on);
}

void Camera_Distance_CS::Control_Enabled() {
    // Mode 1, the small window, leaves this camera on, since the gun camera then draws over only
    // part of the screen.
    const bool on = gunCamMode != 2 && !isRcCamEnabled;
    Set_Rendering(on);
    object().set_tag(on ? "MainCamera" : "Untagged");
}

void Camera_Distance_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
        Control_Enabled();
    } else if (isCurrent) {
        isCurrent = false;
        Set_Rendering(false);
    }
}

void Camera_Distance_CS::Switch_Camera(bool rcEnabled) {
    isRcCamEnabled = rcEnabled;
    Control_Enabled();
}

void Camera_Distance_CS::Change_GunCamera_Mode(int tempMode) {
    gunCamMode = tempMode;
    // The mode is stored even for a vehicle that is not current, so Receive_Current_ID can apply
    // it when that vehicle is selected.
    if (isCurrent) Control_Enabled();
}

TG_COMPONENT(Camera_Distance_CS, "Camera_Distance_CS") {
    t.field("FPV_FOV", &Camera_Distance_CS::FPV_FOV);
    t.field("TPV_FOV", &Camera_Distance_CS::TPV_FOV);
    t.field("Clipping_Planes_Near", &Camera_Distance_CS::Clipping_Planes_Near);
    t.field("Min_Distance", &Camera_Distance_CS::Min_Distance);
    t.field("Max_Distance", &Camera_Distance_CS::Max_Distance);
    t.handler<&Camera_Distance_CS::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&Camera_Distance_CS::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&Camera_Distance_CS::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&Camera_Distance_CS::Switch_Camera>(msg::Switch_Camera);
}

}  // namespace tg
