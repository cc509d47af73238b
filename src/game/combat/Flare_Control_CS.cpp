/*
 * Runs a repeating burst of particles and light on one object. At start the light's authored
 * intensity becomes the peak and the light goes dark. Each update starts Light_Control when
 * isPrepared is set, and the routine sets that flag again only after its fade, so two bursts never
 * overlap.
 */
#include "game/combat/Flare_Control_CS.h"

#include <algorithm>

#include "platform/math/mathf.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/world/world.h"

namespace tg {

void Flare_Control_CS::on_start() {
    auto* ps = object().get<ParticleSystem>();
    auto* light = object().get<Light>();
    if (!ps || !light) {
        // Nothing to burn: the component goes, and nothing of it runs.
        set_enabled(false);
        world().destroy(*this);
        return;
    }
    thisParticleSystem = ps;
    lifeTime = ps->start_lifetime;
    thisLight = light;
    targetIntensity = light->intensity;
    light->intensity = 0;
}

void Flare_Control_CS::on_update() {
    if (!isPrepared || !thisLight) return;
    isPrepared = false;
    start_routine(Light_Control(), "Light_Control");
}

Routine Flare_Control_CS::Light_Control() {
    co_await wait_seconds(world().random().range(Min_Interval, Max_Interval));
    if (ParticleSystem* ps = thisParticleSystem.get()) ps->play();
    currentIntensity = 0;
    // An authored intensity of zero or less skips both loops, so the burst is particles alone.
    while (currentIntensity < targetIntensity) {
        // The step is twice the peak per second: a peak of 4 rises by 8 a second and is reached
        // after 0.5 s.
        currentIntensity =
            move_towards(currentIntensity, targetIntensity, targetIntensity * 2 * world().time().delta());
        if (Light* l = thisLight.get()) l->intensity = currentIntensity;
        co_await next_frame();
    }
    // A particle lifetime of zero or less puts the light out at once.
    const float fall = lifeTime > 0 ? targetIntensity / lifeTime : kInfinity;
    while (currentIntensity > 0) {
        // With a peak of 4 and a particle lifetime of 2 s, the light falls by 2 a second.
        currentIntensity = move_towards(currentIntensity, 0.0f, fall * world().time().delta());
        if (Light* l = thisLight.get()) l->intensity = currentIntensity;
        co_await next_frame();
    }
    isPrepared = true;
}

TG_COMPONENT(Flare_Control_CS, "Flare_Control_CS") {
    t.field("Min_Interval", &Flare_Control_CS::Min_Interval);
    t.field("Max_Interval", &Flare_Control_CS::Max_Interval);
}

}  // namespace tg
