#pragma once
// A vehicle's position marker on the heads-up display, as the vehicle's identity hands it its record.
// The marker itself (UI_PosMarker_Control_CS) lives in the hud module above this one.
#include "game/core/TankProp.h"
#include "platform/world/component.h"

namespace tg {

class Pos_Marker : public Component {
public:
    // The scene name of the marker component that an identity adds to a marker object without one.
    static constexpr const char* kComponentName = "UI_PosMarker_Control_CS";

    virtual void Create_PosMarker(const TankPropPtr& storedTankProp) = 0;
};

TG_COMPONENT_INTERFACE(Pos_Marker);

}  // namespace tg
