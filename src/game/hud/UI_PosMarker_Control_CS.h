#pragma once
// The position marker of one vehicle on the heads-up display. It takes its vehicle's record, and the
// marker object is copied for every further vehicle.
#include "game/core/Pos_Marker.h"
#include "platform/math/color.h"

namespace tg {

class UI_PosMarker_Control_CS : public Pos_Marker {
public:
    bool Show_All = false;
    Color Friend_Color{0, 0, 1, 1};
    Color Hostile_Color{1, 0, 0, 1};
    float Upper_Offset = 14;
    float Side_Offset = 28;

    // The first vehicle takes this marker; every further one gets a copy of the marker object.
    void Create_PosMarker(const TankPropPtr& storedTankProp) override;
    const TankPropPtr& tank_prop() const { return tankProp; }

private:
    TankPropPtr tankProp;
};

}  // namespace tg
