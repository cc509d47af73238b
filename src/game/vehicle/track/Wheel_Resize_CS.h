#pragma once
// Lets a wheel grow (or shrink) to its full size over the first frames after it appears: the scale
// changes by Return_Speed per frame, not per second, and the component goes once the wheel is at 1.
#include "platform/world/component.h"

namespace tg {

class Wheel_Resize_CS : public Component {
public:
    float ScaleDown_Size = 0.5f;  // the starting scale; while running, the current one
    float Return_Speed = 0.05f;

    void on_enable() override;
    void on_update() override;

private:
    bool isSmall = true;
    bool initialized = false;
};

}  // namespace tg
