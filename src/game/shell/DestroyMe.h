#pragma once
// A delay screen on the way into a scene: shown at creation, and its object gone four seconds of game
// time later.
#include "platform/world/component.h"

namespace tg {

class DestroyMe : public Component {
public:
    Ref<GameObject> delayCanvas;

    void on_create() override;
};

}  // namespace tg
