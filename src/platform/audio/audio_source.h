#pragma once
// A sound emitter on a scene object. Its settings are public fields, as content sets them; playback
// runs on the world's audio subsystem (platform/audio/audio.h), which also explains the time base.
#include <cstdint>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/world/component.h"

namespace tg {

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    float volume = 1;  // 0 to 1
    float pitch = 1;   // playback speed factor; 2 plays an octave up and ends in half the time
    bool play_on_awake = true;
    bool mute = false;
    bool spatial = true;  // fades with the distance to the listener; off: heard at full volume anywhere
    // Linear falloff: full volume up to min_distance, silent from max_distance on.
    float min_distance = 1;
    float max_distance = 500;
    // Which sources keep a voice when more play than the device has: lower numbers first, then the
    // louder (after distance). 0 to 256.
    int priority = 128;

    // Starts the clip from its beginning (again, if it was playing).
    void play();
    // Starts it after `seconds` of game time; it counts as playing during the wait.
    void play_delayed(float seconds);
    void stop();
    bool is_playing() const;
    // Playback position in the clip, seconds; 0 while waiting to start.
    float time() const;
    // The volume the mixer applies now: volume, listener volume and distance falloff; 0 when muted or
    // when no listener is enabled.
    float audible_volume() const;

    void on_enable() override;
    void on_disable() override;

private:
    friend class Audio;
    enum class State : uint8_t { Stopped, Waiting, Playing };
    void start(double position);

    State state_ = State::Stopped;
    bool awake_pending_ = false;  // enabled with play_on_awake: starts at the next mix unless told otherwise
    double position_ = 0;
    double delay_ = 0;
    uint32_t generation_ = 0;  // bumped at every start so that the device restarts its voice
    bool reported_ = false;    // one log line per source for bad settings
};

}  // namespace tg
