/*
 * Runs a one-shot effect from its first flash to its removal. Creation collects the parts on the
 * object, start launches the flash and the delayed sound, and each update checks whether particles
 * and sound have ended. A Set_Delete_Count message adds a time limit beside that check, and
 * whichever comes first removes the object.
 */
#include "game/combat/Particle_Control_CS.h"

#include <algorithm>
#include <cmath>

#include "game/combat/combat_messages.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/world/world.h"

namespace tg {

float Particle_Control_CS::Pitch_At(float distance, float maxDistance) {
    // At 50 units of a 200 maximum the ratio is 0.25 and the pitch 0.775. A maximum of zero or
    // less, or a NaN ratio, counts as fully distant and gives 0.1.
    const float ratio = maxDistance > 0 ? distance / maxDistance : 1.0f;
    return 1 - 0.9f * std::min(1.0f, std::max(0.0f, std::isnan(ratio) ? 1.0f : ratio));
}

void Particle_Control_CS::on_create() {
    GameObject& o = object();
    thisTransform = &o;
    thisParticleSystem = o.get<ParticleSystem>();
    thisLight = o.get<Light>();
    audioSource = o.get<AudioSource>();
    // The sound waits for its travel time; this component starts it.
    if (AudioSource* a = audioSource.get()) a->play_on_awake = false;
}

void Particle_Control_CS::on_start() {
    if (thisLight) start_routine(Flash(), "Flash");
    AudioSource* a = audioSource.get();
    Camera* camera = Camera::main(world());
    if (a && camera) {
        const float d = distance(object().position(), camera->object().position());
        a->pitch = Pitch_At(d, a->max_distance);
        // At 680.58 units the delay is 2 at normal game speed and 1 at half speed.
        a->play_delayed(d / kSpeedOfSound * world().time().scale());
    }
}

Routine Particle_Control_CS::Flash() {
    if (Light* l = thisLight.get()) l->set_enabled(true);
    co_await wait_seconds(kFlashSeconds);
    // Looked up again, because the light may have gone during the wait.
    if (Light* l = thisLight.get()) l->set_enabled(false);
}

void Particle_Control_CS::on_update() {
    // An effect without particles (a sound or a light alone) lasts as long as its sound.
    const ParticleSystem* ps = thisParticleSystem.get();
    const AudioSource* a = audioSource.get();
    // A missing particle system or audio source counts as finished, so neither can hold the object
    // back.
    if ((!ps || ps->is_stopped()) && (!a || !a->is_playing())) world().destroy(object());
}

void Particle_Control_CS::Set_Delete_Count(float count) {
    if (std::isinf(count) && count > 0) return;
    world().destroy(object(), std::isnan(count) ? 0 : count);
}

TG_COMPONENT(Particle_Control_CS, "Particle_Control_CS") {
    t.handler<&Particle_Control_CS::Set_Delete_Count>(msg::Set_Delete_Count);
}

}  // namespace tg
