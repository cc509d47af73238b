#pragma once
// A scene script of the firing range: keeps a target vehicle moving by giving its drive control
// steady orders, the way a computer driver does, until the vehicle is destroyed. `Speed` is forward
// positive and `Turn` positive to the right, both -1 to 1.
#include "platform/world/component.h"

namespace tg {

class Drive_Control_CS;

class RangeTargetDriver : public Component {
public:
    Ref<GameObject> Target;  // the vehicle's top object
    float Speed = 0.5f;
    float Turn = 0.1f;

    void on_start() override;
    void on_update() override;

private:
    Ref<Drive_Control_CS> drive;
};

}  // namespace tg
