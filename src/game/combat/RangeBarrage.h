#pragma once
// A scene script of the firing range: orders the range's artillery battery to shell its target areas
// in turn, one barrage every `Interval` seconds, standing in for the scenario events that order
// barrages in a mission.
#include <vector>

#include "platform/world/component.h"

namespace tg {

class Artillery_Fire_CS;

class RangeBarrage : public Component {
public:
    Ref<Artillery_Fire_CS> Battery;
    std::vector<Ref<GameObject>> Targets;
    int Shells = 6;
    float First_Delay = 3;
    float Interval = 25;

    void on_start() override;
    Routine Order_Barrages();
};

}  // namespace tg
