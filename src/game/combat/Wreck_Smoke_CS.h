#pragma once
// Smoke from a destroyed vehicle: the particle system on its own object (above the hull) stays idle
// until the hull breaks, then smokes for Smoke_Time seconds of game time and dies away. The building
// tools put one on every hull.
#include "platform/world/component.h"

namespace tg {

class ParticleSystem;

class Wreck_Smoke_CS : public Component {
public:
    float Smoke_Time = 30;  // seconds the wreck smokes

    void on_enable() override;
    void on_update() override;

    // Message handler
    void MainBodyBroken_Linkage();

    bool smoking() const { return burning; }

private:
    Ref<ParticleSystem> particles;
    bool burning = false;
    float left = 0;
};

}  // namespace tg
