#pragma once
// Keeps a wheel or a physical belt piece on its track: every frame it puts the object's sideways offset
// (local Y) and its tilt (the local X and Z Euler angles) back to their values at start, leaving only the spin
// about the parent's Y axis (a wheel's axle, a link's pin) to the physics. An initial local Y above 0 is the left side.
//
// A belt link, which hangs only from its neighbours, is also held in its plane by a joint to the body it
// rides on (the nearest rigid body above it), so that the solver sees the hold: see on_start. Once the
// parking brake has held the hull for a few seconds, the belt rests: the hold lets go and the links take
// a drag that calms them.
#include "platform/math/vec.h"
#include "platform/world/component.h"
#include "platform/world/ref.h"

namespace tg {

class ConfigurableJoint;
class Drive_Control_CS;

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
    void Rest(bool rest);

    float initialPosY = 0;
    Vec3 angles;
    int direction = 0;
    Ref<ConfigurableJoint> holdJoint;
    float holdDamper = 0;
    float parkedTime = 0;
    float linkDrag = 0, linkAngularDrag = 0;
    bool resting = false;
    Ref<Drive_Control_CS> driveControl;
};

}  // namespace tg
