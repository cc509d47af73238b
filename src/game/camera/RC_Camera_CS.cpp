/*
 * Runs a scene camera that watches the current vehicle from outside. Receive_Current_ID turns an
 * ID into a hull to watch, tells that hull whether this camera is chosen, and fetches the gun
 * sight's mode; Control_Enabled then derives the on or off state from the choice and the mode.
 * While the camera is on, each update reads input, moves to the nearest spot and looks at the
 * hull, unless isTurning says the player is steering the view. When the hull is missing, the
 * lookup is repeated with the stored ID.
 */
#include "game/camera/RC_Camera_CS.h"

#include <limits>

#include "game/camera/Gun_Camera_CS.h"
#include "game/camera/camera_messages.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "platform/audio/audio_listener.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/drawn_pose.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr float kMouseTurnScale = 0.1f;  // turn input per screen pixel of drag
constexpr float kStickPitch = -22.5f;    // degrees of view offset at full stick
constexpr float kStickYaw = 45;
}  // namespace

// Camera and listener begin switched off and untagged; Control_Enabled turns them on once a
// vehicle has been found.
void RC_Camera_CS::on_create() {
    GameObject& o = object();
    o.set_tag("Untagged");
    if (Camera* cam = o.get<Camera>()) {
        cam->set_enabled(false);
        cam->culling_mask = -1;
        cam->depth = 0;
        cam->near_clip = 0.05f;
        cam->field_of_view = FOV;
        thisCamera = cam;
    }
    if (AudioListener* l = o.get<AudioListener>()) {
        l->set_enabled(false);
        thisAudioListener = l;
    }
    AudioListener::set_volume(world(), 1);
}

void RC_Camera_CS::on_start() {
    thisTransform = &object();
    GameObject* c = world().find_with_tag("GameController");
    Game_Controller_CS* controller = c ? c->get<Game_Controller_CS>() : nullptr;
    if (!controller) {
        world().log().error("There is no 'Game_Controller' in the scene. (Quillon)");
        // Without the controller no vehicle could be looked up, so the object removes itself, and
        // the return keeps the code below from touching it.
        world().destroy_now(object());
        return;
    }
    controllerScript = controller;
    // Registers this camera with the controller, which holds the vehicle list that
    // Receive_Current_ID reads.
    controller->RC_Cam_Script = this;
    Set_Positions();
}

// Copies the spots' world positions once, so moving the pack later has no effect. With no pack the
// list stays empty and the camera remains where it was placed; a pack without children yields the
// camera's own position as the single spot.
void RC_Camera_CS::Set_Positions() {
    GameObject* pack = Position_Pack.get();
    if (!pack) return;
    camPositions.clear();
    if (pack->child_count() == 0) {
        camPositions.push_back(object().position());
        return;
    }
    for (GameObject* spot : pack->children()) camPositions.push_back(spot->position());
    object().set_position(camPositions.front());
}

// Sends the player's choice, not whether the camera is actually on: with the gun sight full screen
// the hull can still be told true.
void RC_Camera_CS::Broadcast_Switch() {
    if (GameObject* hull = targetTransform.get()) world().broadcast(*hull, msg::Switch_Camera, isRcCamEnabled);
}

void RC_Camera_CS::Receive_Current_ID(int id) {
    // Stored before any check can fail, so that the retries in on_update and on_late_update ask
    // for the newest ID.
    currentID = id;
    Game_Controller_CS* controller = controllerScript.get();
    if (!controller || id < 0 || id >= int(controller->Operable_Tanks.size())) return;
    Tank_ID_Control_CS* top = controller->Operable_Tanks[size_t(id)].get();
    if (!top) return;
    RigidBody* body = top->object().get_in_children<RigidBody>();
    if (!body) return;
    // The object that carries the rigid body is the one watched, since that is what physics moves;
    // the top object only serves to find it.
    targetTransform = &body->object();
    Broadcast_Switch();
    Gun_Camera_CS* sight = body->object().get_in_children<Gun_Camera_CS>();
    // Passes this camera to the sight and takes its mode in return. A vehicle without a sight
    // counts as mode 0, so a full-screen mode left from the previous vehicle cannot keep this
    // camera off.
    gunCamMode = sight ? sight->Get_RC_Camera_Object(*this) : 0;
    Control_Enabled();
}

void RC_Camera_CS::Change_GunCamera_Mode(int tempMode) {
    gunCamMode = tempMode;
    Control_Enabled();
}

// The one place that combines both conditions, so call it after changing either. Camera, listener
// and tag change together: with isRcCamEnabled true, mode 1 gives on and "MainCamera", mode 2
// gives off and "Untagged".
void RC_Camera_CS::Control_Enabled() {
    const bool on = gunCamMode != 2 && isRcCamEnabled;
    if (Camera* cam = thisCamera.get()) cam->set_enabled(on);
    if (AudioListener* l = thisAudioListener.get()) l->set_enabled(on);
    object().set_tag(on ? "MainCamera" : "Untagged");
}

void RC_Camera_CS::on_update() {
    GameObject* hull = targetTransform.get();
    if (!hull) {
        // The vehicle is gone or has not registered yet: ask again every frame.
        ++lookupCount;
        Receive_Current_ID(currentID);
        return;
    }
    // Read before the enabled check below, since Tab must also work while this camera is off.
    // During a full-screen sight it changes the choice, but the camera stays off until the mode
    // changes.
    if (world().subsystem<Input>().get_key_down(Key::Tab)) {
        isRcCamEnabled = !isRcCamEnabled;
        Broadcast_Switch();
        Control_Enabled();
    }
    Camera* cam = thisCamera.get();
    if (!cam || !cam->enabled()) return;
    switch (Input_Type) {
        case 0: KeyBoard_Input(); break;
        case 1:
        case 3: Stick_Input(); break;
        case 2: Trigger_Input(); break;
        case 4: Mouse_Input(); break;
        default: break;
    }
    // Input may have ended the watched vehicle's life (nothing here does, but stay safe).
    hull = targetTransform.get();
    if (!hull) return;
    // The spot first, then the view from it: looking first would show one frame from the new spot in
    // the old direction whenever the nearest spot changes.
    if (Position_Pack) Control_Position();
    // Looks where the vehicle is drawn, which moves evenly between physics steps.
    if (!isTurning) object().look_at(drawn_position(*hull));
}

void RC_Camera_CS::on_late_update() {
    // A vehicle that went in this frame's updates (a respawn replaces its hull) is looked for again
    // before the frame ends: its successor's orbit camera starts on, and must hear at once that this
    // camera is chosen, or both would show and be heard for a frame.
    if (!targetTransform) Receive_Current_ID(currentID);
}

// Picks the nearest spot by straight-line distance. The strict comparison lets the earlier spot
// win a tie: distances 30, 12 and 12 select the second.
void RC_Camera_CS::Control_Position() {
    const GameObject* hull = targetTransform.get();
    if (!hull || camPositions.empty()) return;
    const Vec3 target = hull->position();
    size_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < camPositions.size(); ++i) {
        const float d = distance(camPositions[i], target);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    object().set_position(camPositions[best]);
}

// A smaller angle magnifies, so a negative speed zooms in: from 20, a step of -0.3 gives 19.7. The
// clamp keeps the result within Min_FOV and Max_FOV.
void RC_Camera_CS::Zoom(float speed) {
    FOV = clamp(FOV + speed, Min_FOV, Max_FOV);
    if (Camera* cam = thisCamera.get()) cam->field_of_view = FOV;
}

void RC_Camera_CS::KeyBoard_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_key(Key::E))
        Zoom(-Zoom_Speed);
    else if (in.get_key(Key::R))
        Zoom(Zoom_Speed);
}

void RC_Camera_CS::Stick_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_button("Fire3"))
        Zoom(-Zoom_Speed);
    else if (in.get_button("Fire1"))
        Zoom(Zoom_Speed);
    if (in.get_button("L_Button")) {
        // isTurning keeps on_update from aiming straight at the hull afterwards, which would undo
        // the offset set by Stick_Rotate.
        isTurning = true;
        horizontal = in.get_axis("Horizontal2");
        vertical = in.get_axis("Vertical2");
        Stick_Rotate();
    } else {
        isTurning = false;
    }
}

void RC_Camera_CS::Trigger_Input() {
    const Input& in = world().subsystem<Input>();
    // While Fire1 is held the Vertical axis zooms; the second pair of axes turns the view whether
    // or not it is held.
    if (in.get_button("Fire1")) {
        const float v = in.get_axis("Vertical");
        if (v > 0)
            Zoom(-Zoom_Speed);
        else if (v < 0)
            Zoom(Zoom_Speed);
    }
    horizontal = in.get_axis("Horizontal2");
    vertical = in.get_axis("Vertical2");
    if (horizontal != 0 || vertical != 0) {
        isTurning = true;
        Stick_Rotate();
    } else {
        isTurning = false;
    }
}

// Aims at the hull afresh and then adds the stick offset, so a centred stick looks straight at it.
// Half deflection on both axes gives -11.25 degrees of pitch and 22.5 of yaw; roll is set to zero.
void RC_Camera_CS::Stick_Rotate() {
    GameObject* hull = targetTransform.get();
    if (!hull) return;
    GameObject& o = object();
    o.look_at(drawn_position(*hull));
    // An offset from the direction of the vehicle, not a turn that accumulates.
    const Vec3 e = o.euler_angles();
    o.set_euler_angles(Vec3{e.x + vertical * kStickPitch, e.y + horizontal * kStickYaw, 0});
}

void RC_Camera_CS::Mouse_Input() {
    const Input& in = world().subsystem<Input>();
    if (in.get_mouse_button_down(1)) {
        previousMousePos = in.mouse_position();
    } else if (in.get_mouse_button(1)) {
        // The wheel counts only during a drag and moves three steps at once, 0.9 degrees with the
        // default Zoom_Speed.
        const float wheel = in.get_axis("Mouse ScrollWheel");
        if (wheel > 0)
            Zoom(Zoom_Speed * -3);
        else if (wheel < 0)
            Zoom(Zoom_Speed * 3);
        const Vec2 p = in.mouse_position();
        const Vec2 d = p - previousMousePos;
        // Holding the button without moving leaves the camera following the vehicle. Once the
        // pointer has moved, isTurning stays set until release, so a pause in the drag does not
        // snap the view back.
        if (d.x * d.x + d.y * d.y >= 1e-10f) isTurning = true;
        horizontal = d.x * kMouseTurnScale;
        vertical = d.y * kMouseTurnScale;
        Rotate();
        previousMousePos = p;
    } else if (in.get_mouse_button_up(1)) {
        isTurning = false;
    }
}

// Unlike Stick_Rotate this accumulates from the present angles. A 10-pixel drag in x arrives as 1
// and turns the view by 1 degree at the default speed.
void RC_Camera_CS::Rotate() {
    GameObject& o = object();
    Vec3 e = o.local_euler_angles();
    if (horizontal != 0) e.y += horizontal * Horizontal_Speed;
    if (vertical != 0) e.x -= vertical * Vertical_Speed;
    o.set_local_euler_angles(e);
}

// Registers settings only: IDs and sight modes arrive through direct method calls, not message
// handlers.
TG_COMPONENT(RC_Camera_CS, "RC_Camera_CS") {
    t.field("Input_Type", &RC_Camera_CS::Input_Type);
    t.field("FOV", &RC_Camera_CS::FOV);
    t.field("Horizontal_Speed", &RC_Camera_CS::Horizontal_Speed);
    t.field("Vertical_Speed", &RC_Camera_CS::Vertical_Speed);
    t.field("Zoom_Speed", &RC_Camera_CS::Zoom_Speed);
    t.field("Min_FOV", &RC_Camera_CS::Min_FOV);
    t.field("Max_FOV", &RC_Camera_CS::Max_FOV);
    t.field("Position_Pack", &RC_Camera_CS::Position_Pack);
}

}  // namespace tg
