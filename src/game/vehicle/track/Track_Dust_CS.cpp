/*
 * Maps the hull's horizontal speed to a particle emission rate each frame. on_enable finds the
 * particle system on its own object and looks upward for the body and the main script; on_update
 * feeds the speed through rate_at, and Quiet stops the emission and removes the component when its
 * track or the hull breaks.
 */
#include "game/vehicle/track/Track_Dust_CS.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particle_system.h"
#include "platform/world/world.h"

namespace tg {

void Track_Dust_CS::on_enable() {
    particles = object().get<ParticleSystem>();
    body = object().get_in_parent<RigidBody>();
    mainScript = object().get_in_parent<MainBody_Setting_CS>();
    if (!particles) {
        world().log().warning("Track_Dust_CS on '" + object().path() + "' has no particle system to drive.");
        world().destroy(*this);
        return;
    }
    particles->emission_rate = 0;
}

float Track_Dust_CS::rate_at(float speed) const {
    // The negated test also refuses NaN thresholds and equal ones, which would divide by zero.
    if (!std::isfinite(speed) || !std::isfinite(Max_Rate) || !(Full_Speed > Min_Speed)) return 0;
    // With the default fields, 4.5 lies halfway from 1 to 8 and gives 7 particles a second.
    return std::max(0.0f, Max_Rate) * std::clamp((speed - Min_Speed) / (Full_Speed - Min_Speed), 0.0f, 1.0f);
}

void Track_Dust_CS::on_update() {
    if (!particles) return;
    // Without a main script the hull counts as seen.
    const bool seen = !mainScript || mainScript->Visible_Flag;
    float speed = 0;
    if (body && seen) {
        const Vec3 v = body->velocity();
        // Vertical speed is left out, so a straight fall raises no dust.
        speed = std::sqrt(v.x * v.x + v.z * v.z);
    }
    particles->emission_rate = rate_at(speed);
    if (particles->emission_rate > 0 && !particles->is_emitting()) particles->play();
}

void Track_Dust_CS::Quiet() {
    if (particles) particles->emission_rate = 0;
    world().destroy(*this);
}

void Track_Dust_CS::TrackBroken_Linkage(int side) {
    // A side other than 0 or 1 silences both.
    if (side == Direction || side < 0 || side > 1) Quiet();
}

void Track_Dust_CS::MainBodyBroken_Linkage() { Quiet(); }

TG_COMPONENT(Track_Dust_CS, "Track_Dust_CS") {
    t.field("Max_Rate", &Track_Dust_CS::Max_Rate);
    t.field("Min_Speed", &Track_Dust_CS::Min_Speed);
    t.field("Full_Speed", &Track_Dust_CS::Full_Speed);
    t.field("Direction", &Track_Dust_CS::Direction);
    t.handler<&Track_Dust_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
    t.handler<&Track_Dust_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
