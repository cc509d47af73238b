#include "game/shell/CharacterControl.h"

#include <algorithm>

#include "platform/input/input.h"
#include "platform/world/world.h"

namespace tg {

void CharacterControl::on_start() {
    Input& input = world().subsystem<Input>();
    input.set_cursor_locked(true);
    charController = object().get<CharacterController>();
    cam = object().find("Camera");
    if (!charController) world().log().error("CharacterControl needs a CharacterController on " + object().name());
}

void CharacterControl::on_update() {
    const Input& input = world().subsystem<Input>();
    // Mouse look: the stored pitch is not limited, so input past a limit has to come back by the
    // excess before the camera moves again.
    const float mx = input.get_axis_raw("Mouse X");
    const float my = input.get_axis_raw("Mouse Y");
    xRotation -= my;
    if (GameObject* camera = cam.get())
        camera->set_local_euler_angles(Vec3{std::clamp(xRotation, -70.0f, 70.0f), 0, 0});
    object().rotate(Vec3{0, mx, 0});

    Vec3 move = object().right() * input.get_axis("Horizontal") + object().forward() * input.get_axis("Vertical");
    if (length(move) > 1) move = normalized(move);
    float s = speed;
    if (input.get_key(Key::LeftShift)) s *= 1.4f;
    if (CharacterController* controller = charController.get()) controller->simple_move(move * s);
}

TG_COMPONENT(CharacterControl, "CharacterControl") { t.field("speed", &CharacterControl::speed); }

}  // namespace tg
