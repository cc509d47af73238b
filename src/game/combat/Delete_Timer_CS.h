#pragma once
// Removes its object a fixed time after it first runs.
#include "platform/world/component.h"

namespace tg {

class Delete_Timer_CS : public Component {
public:
    float Count = 0;  // seconds; positive infinity keeps the object

    void on_start() override;
};

}  // namespace tg
