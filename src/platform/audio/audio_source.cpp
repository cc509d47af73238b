/*
 * Turns play, delay and stop requests into a state, a position, a delay and a generation number.
 * Playing, at once or delayed, also registers the source with the world's Audio subsystem through
 * track(), while stopping only resets fields. Enabling with play_on_awake sets a pending flag,
 * which a later play, delayed play or stop clears.
 */
#include "platform/audio/audio_source.h"

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(AudioSource, "AudioSource") {
    t.field("clip", &AudioSource::clip);
    t.field("loop", &AudioSource::loop);
    t.field("volume", &AudioSource::volume);
    t.field("pitch", &AudioSource::pitch);
    t.field("play_on_awake", &AudioSource::play_on_awake);
    t.field("mute", &AudioSource::mute);
    t.field("spatial", &AudioSource::spatial);
    t.field("min_distance", &AudioSource::min_distance);
    t.field("max_distance", &AudioSource::max_distance);
    t.field("priority", &AudioSource::priority);
}

void AudioSource::start(double position) {
    if (!clip) {
        // reported_ is shared with the warning in play(), so whichever problem comes first is the
        // one logged.
        if (!reported_) {
            world().log().warning("AudioSource on '" + object().name() + "' has no clip to play");
            reported_ = true;
        }
        state_ = State::Stopped;
        return;
    }
    state_ = State::Playing;
    position_ = position;
    delay_ = 0;
    // Counts up even when the same clip is replayed, as state and clip alone would then look
    // unchanged.
    ++generation_;
}

void AudioSource::play() {
    awake_pending_ = false;
    if (!is_active_and_enabled()) {
        if (!reported_) {
            world().log().warning("AudioSource on '" + object().name() + "' cannot play while it is disabled");
            reported_ = true;
        }
        return;
    }
    start(0);
    // start() leaves the state Stopped when there is no clip, and such a source is not tracked.
    if (state_ != State::Stopped) world().subsystem<Audio>().track(*this);
}

void AudioSource::play_delayed(float seconds) {
    // Has to come before the comparison below: NaN would fail it and infinity would wait for ever.
    if (!std::isfinite(seconds)) {
        world().log().error("AudioSource on '" + object().name() + "': play delay " + std::to_string(seconds) +
                            " is not a finite number; it plays at once");
        seconds = 0;
    }
    if (seconds <= 0) {
        play();
        return;
    }
    awake_pending_ = false;
    if (!is_active_and_enabled()) {
        play();  // reports the disabled source
        return;
    }
    if (!clip) {
        start(0);  // reports the missing clip
        return;
    }
    state_ = State::Waiting;
    delay_ = seconds;
    position_ = 0;
    world().subsystem<Audio>().track(*this);
}

void AudioSource::stop() {
    state_ = State::Stopped;
    awake_pending_ = false;
    position_ = 0;
    delay_ = 0;
}

bool AudioSource::is_playing() const {
    if (state_ != State::Stopped) return true;
    // A pending start counts only while its conditions still hold, so removing the clip turns the
    // answer false.
    return awake_pending_ && play_on_awake && clip && is_active_and_enabled();
}

float AudioSource::time() const { return state_ == State::Playing ? float(position_) : 0.0f; }

float AudioSource::audible_volume() const { return world().subsystem<Audio>().audible_volume(*this); }

void AudioSource::on_enable() {
    // Started at the next mix rather than here, so that a neighbour's creation callback can still
    // turn play_on_awake off before anything is heard.
    if (play_on_awake) {
        awake_pending_ = true;
        world().subsystem<Audio>().track(*this);
    }
}

void AudioSource::on_disable() { stop(); }

}  // namespace tg
