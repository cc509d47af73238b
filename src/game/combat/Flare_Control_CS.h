#pragma once
// A flare that bursts again and again at random intervals: each burst plays the particles, its light
// rises to the authored intensity in half a second and fades out over the particles' lifetime.
#include "platform/world/component.h"

namespace tg {

class ParticleSystem;
class Light;

class Flare_Control_CS : public Component {
public:
    float Min_Interval = 1;
    float Max_Interval = 10;

    void on_start() override;
    void on_update() override;

    Routine Light_Control();

    float current_intensity() const { return currentIntensity; }
    float target_intensity() const { return targetIntensity; }

private:
    Ref<ParticleSystem> thisParticleSystem;
    float lifeTime = 0;
    Ref<Light> thisLight;
    float targetIntensity = 0;
    float currentIntensity = 0;
    bool isPrepared = true;
};

}  // namespace tg
