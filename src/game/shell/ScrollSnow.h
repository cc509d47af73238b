#pragma once
// A snow pile that grows upwards in steps once something calls `produceJerk`; each step schedules the
// next.
#include "platform/world/component.h"

namespace tg {

class ScrollSnow : public Component {
public:
    void produceJerk();
};

}  // namespace tg
