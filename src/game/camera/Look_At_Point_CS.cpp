/*
 * Places and turns the pivot from which the orbit camera hangs. On each update of the current
 * vehicle, inputType picks a reader that fills horizontal and vertical, and then Rotate_TPS or
 * Rotate_FPS applies them, in world angles or in angles local to the parent. Nothing is read or
 * turned while the orbit camera is disabled. Messages from outside set the input type, the IDs,
 * the view and, when the turret breaks, the new parent.
 */
#include "game/camera/Look_At_Point_CS.h"

#include "game/camera/camera_messages.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr float kMouseTurnScale = 0.1f;  // turn input per screen pixel of drag
}

void Look_At_Point_CS::on_start() {
    GameObject& o = object();
    thisTransform = &o;
    initialPos = o.local_position();
    // initialPos keeps the position without the offset, because Switch_View returns to it for
    // first person and adds the offset again for third person.
    o.set_local_position(initialPos + offset());
    const Vec3 e = o.euler_angles();
    // Seeds the running angles, so that the first Rotate_TPS carries on from the present direction
    // and not from zero.
    angY = e.y;
    angZ = e.z;
    invertNum = Invert_Flag ? -1 : 1;
    // The orbit camera below the pivot (the pivot itself carries none).
    for (GameObject* c : o.children())
        if (Camera* cam = c->get_in_children<Camera>(true)) {
            mainCamera = cam;
            break;
        }
}

void Look_At_Point_CS::on_update() {
    if (!isCurrent) return;
    Camera* cam = mainCamera.get();
    if (!cam || !cam->enabled()) return;
    switch (inputType) {
        case 0:
        case 2: KeyBoard_Input(); break;
        case 1:
        case 3: GamePad_Input(); break;
        case 4:
        case 5:
        case 10: Mouse_Input(); break;
        default: break;  // the previous frame's values stay
    }
    if (isThirdPersonView)
        Rotate_TPS();
    else
        Rotate_FPS();
}

void Look_At_Point_CS::KeyBoard_Input() {
    const Input& in = world().subsystem<Input>();
    horizontal = in.get_axis("Horizontal2");
    vertical = in.get_axis("Vertical2");
}

void Look_At_Point_CS::GamePad_Input() {
    const Input& in = world().subsystem<Input>();
    // With the left button held the same sticks traverse the turret and elevate the gun.
    if (in.get_button("L_Button")) {
        // Returning without clearing would leave the last stick values in force and keep the view
        // turning while the button is held.
        horizontal = 0;
        vertical = 0;
        return;
    }
    horizontal = in.get_axis("Horizontal2");
    vertical = in.get_axis("Vertical2");
}

void Look_At_Point_CS::Mouse_Input() {
    const Input& in = world().subsystem<Input>();
    // The press only records where the drag starts, so pointer travel between two drags does not
    // turn the view.
    if (in.get_mouse_button_down(1)) {
        previousMousePos = in.mouse_position();
    } else if (in.get_mouse_button(1)) {
        const Vec2 p = in.mouse_position();
        horizontal = (p.x - previousMousePos.x) * kMouseTurnScale;
        vertical = (p.y - previousMousePos.y) * kMouseTurnScale;
        previousMousePos = p;
    } else {
        horizontal = 0;
        vertical = 0;
    }
}

// Adds to stored angles instead of reading them back, so parent motion does not leak into them.
// With vertical 1 and Vertical_Speed 2, angZ falls by 2 degrees, or rises by 2 with Invert_Flag
// set.
void Look_At_Point_CS::Rotate_TPS() {
    angY += horizontal * Horizontal_Speed;
    angZ -= vertical * Vertical_Speed * float(invertNum);
    object().set_euler_angles(Vec3{0, angY, angZ});
}

// Works from the present local angles and leaves angY and angZ alone; they go stale here, which is
// why Switch_View reloads them.
void Look_At_Point_CS::Rotate_FPS() {
    GameObject& o = object();
    const Vec3 e = o.local_euler_angles();
    o.set_local_euler_angles(
        Vec3{e.x, e.y + horizontal * Horizontal_Speed, e.z - vertical * Vertical_Speed * float(invertNum)});
}

void Look_At_Point_CS::Switch_View(bool isTPV) {
    isThirdPersonView = isTPV;
    GameObject& o = object();
    if (isTPV) {
        // Turning carries on from the present direction.
        const Vec3 e = o.euler_angles();
        angY = e.y;
        angZ = e.z;
        o.set_local_position(initialPos + offset());
    } else {
        // First person starts from a fixed direction relative to the parent, whichever way the
        // view pointed before.
        o.set_local_euler_angles(Vec3{0, 90, 0});
        o.set_local_position(initialPos);
    }
}

// Searches upwards for the hull, so it relies on the pivot still being below it; with none found
// the parent stays as it is.
void Look_At_Point_CS::TurretBroken_Linkage() {
    GameObject& o = object();
    if (MainBody_Setting_CS* hull = o.get_in_parent<MainBody_Setting_CS>()) o.set_parent(&hull->object(), true);
}

TG_COMPONENT(Look_At_Point_CS, "Look_At_Point_CS") {
    t.field("Offset_X", &Look_At_Point_CS::Offset_X);
    t.field("Offset_Y", &Look_At_Point_CS::Offset_Y);
    t.field("Offset_Z", &Look_At_Point_CS::Offset_Z);
    t.field("Horizontal_Speed", &Look_At_Point_CS::Horizontal_Speed);
    t.field("Vertical_Speed", &Look_At_Point_CS::Vertical_Speed);
    t.field("Invert_Flag", &Look_At_Point_CS::Invert_Flag);
    t.handler<&Look_At_Point_CS::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&Look_At_Point_CS::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&Look_At_Point_CS::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&Look_At_Point_CS::Switch_View>(msg::Switch_View);
    t.handler<&Look_At_Point_CS::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg
