#pragma once
// The loading point of the snow job: a snow lump that touches it is switched off and the carried load
// is shown in its place, one load at a time.
#include "platform/world/component.h"

namespace tg {

class loadIce : public Component {
public:
    Ref<GameObject> handSnow;

    void on_trigger_enter(Collider& other) override;
};

}  // namespace tg
