#pragma once
// Manages a short-lived effect object (muzzle flash, impact, ricochet, explosion, damage or trouble
// smoke): flashes its light once, plays its sound after the time the sound takes to reach the main
// camera, lower the further away it is, and removes the effect when its particles and its sound are
// done, or when the time a `Set_Delete_Count` gave runs out.
#include "platform/world/component.h"

namespace tg {

class ParticleSystem;
class Light;
class AudioSource;

class Particle_Control_CS : public Component {
public:
    // Units per second.
    static constexpr float kSpeedOfSound = 340.29f;
    static constexpr float kFlashSeconds = 0.08f;

    // The pitch of a sound `distance` from the listener whose source falls silent at `maxDistance`:
    // 1 at the listener, 0.1 at the silent distance and beyond.
    static float Pitch_At(float distance, float maxDistance);

    void on_create() override;
    void on_start() override;
    void on_update() override;

    void Set_Delete_Count(float count);
    Routine Flash();

private:
    Ref<GameObject> thisTransform;
    Ref<ParticleSystem> thisParticleSystem;
    Ref<AudioSource> audioSource;
    Ref<Light> thisLight;
};

}  // namespace tg
