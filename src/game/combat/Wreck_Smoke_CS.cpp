/*
 * Smokes for a set time once the hull-broken message arrives. Enabling finds the particle system
 * and silences it, the message starts it and loads the countdown, and updates run that down, then
 * stop the particles and destroy this component.
 */
#include "game/combat/Wreck_Smoke_CS.h"

#include <cmath>

#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/render/particle_system.h"
#include "platform/world/world.h"

namespace tg {

void Wreck_Smoke_CS::on_enable() {
    // Enabling again must not reach the stop below, which would cut off smoke already running.
    if (particles) return;
    particles = object().get<ParticleSystem>();
    if (!particles) {
        world().log().warning("Wreck_Smoke_CS on '" + object().path() + "' has no particle system to drive.");
        world().destroy(*this);
        return;
    }
    // Idle until the hull breaks.
    particles->play_on_awake = false;
    particles->stop();
}

void Wreck_Smoke_CS::MainBodyBroken_Linkage() {
    // A repeated message does not restart the countdown.
    if (burning || !particles) return;
    burning = true;
    // A NaN or infinite time becomes 0, so the smoke stops at the next update.
    left = std::isfinite(Smoke_Time) ? Smoke_Time : 0;
    particles->looping = true;
    particles->play();
}

void Wreck_Smoke_CS::on_update() {
    if (!burning || !particles) return;
    left -= world().time().delta();
    if (left <= 0) {
        // The last puffs rise and fade; the emitter stays, idle.
        particles->stop();
        burning = false;
        world().destroy(*this);
    }
}

TG_COMPONENT(Wreck_Smoke_CS, "Wreck_Smoke_CS") {
    t.field("Smoke_Time", &Wreck_Smoke_CS::Smoke_Time);
    t.handler<&Wreck_Smoke_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
