/*
 * Hands the listener volume and enable events to the world's Audio subsystem; the component stores
 * nothing itself, so the volume belongs to that subsystem.
 */
#include "platform/audio/audio_listener.h"

#include "platform/audio/audio.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(AudioListener, "AudioListener") { t.unique(); }

void AudioListener::set_volume(World& world, float volume) { world.subsystem<Audio>().set_listener_volume(volume); }

float AudioListener::volume(World& world) { return world.subsystem<Audio>().listener_volume(); }

void AudioListener::on_enable() { world().subsystem<Audio>().listener_enabled(*this); }

}  // namespace tg
