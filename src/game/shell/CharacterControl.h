#pragma once
// A first-person walking character: the mouse turns the body left and right and tilts its child
// camera up and down; keys or a stick walk relative to where the body faces; Left Shift sprints.
#include "platform/physics/character_controller.h"
#include "platform/world/component.h"

namespace tg {

class CharacterControl : public Component {
public:
    float speed = 6;

    void on_start() override;
    void on_update() override;

private:
    float xRotation = 0;
    Ref<GameObject> cam;
    Ref<CharacterController> charController;
};

}  // namespace tg
