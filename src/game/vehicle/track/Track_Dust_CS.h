#pragma once
// Dust thrown up behind a moving track: drives the emission of the particle system on its own object
// by the hull's speed over the ground, nothing while the hull stands or is off screen, up to Max_Rate
// particles a second at Full_Speed. The side (Direction, 0 left, 1 right) goes quiet when its track
// breaks, both when the hull is destroyed. The building tools put one behind each track.
#include "platform/world/component.h"

namespace tg {

class MainBody_Setting_CS;
class ParticleSystem;
class RigidBody;

class Track_Dust_CS : public Component {
public:
    float Max_Rate = 14;   // particles a second at Full_Speed and above
    float Min_Speed = 1;   // metres a second below which no dust rises
    float Full_Speed = 8;  // metres a second
    int Direction = 0;     // the side: 0 left, 1 right

    void on_enable() override;
    void on_update() override;

    // Message handlers
    void TrackBroken_Linkage(int side);
    void MainBodyBroken_Linkage();

    // The emission rate for a speed over the ground, in particles a second.
    float rate_at(float speed) const;

private:
    void Quiet();

    Ref<ParticleSystem> particles;
    Ref<RigidBody> body;
    Ref<MainBody_Setting_CS> mainScript;
};

}  // namespace tg
