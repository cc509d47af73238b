#pragma once
// Keeps a wheel or a physical belt piece on its track: every frame it puts the object's sideways offset
// (local Y) and its tilt (local X and Z angles) back to their values at start, leaving only the spin
// about the axle to the physics. An initial local Y above 0 is the left side.
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Stabilizer_CS : public Component {
public:
    void on_start() override;
    void on_update() override;

    // Message handlers
    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    int direction_side() const { return direction; }

private:
    void Remove();

    float initialPosY = 0;
    Vec3 angles;
    int direction = 0;
};

}  // namespace tg
