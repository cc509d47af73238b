#pragma once
// The audio subsystem: plays the scene's audio sources for its enabled listener.
//
// Time base: playback follows game time. At the end of every frame each source advances by the
// frame's scaled time multiplied by its pitch, and delayed starts count down in scaled time. Pausing
// the game (time scale 0) therefore pauses every sound, and slow motion slows sounds down; on a sound
// device the voices' pitch follows the time scale so that what is heard matches.
//
// The mixer's own bookkeeping decides when a sound ends, with or without a device: headless runs and
// tests use it alone (silent), window runs call open_device() to hear it through OpenAL as well.
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_clip.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class AudioSource;
class AudioListener;

class Audio : public Subsystem {
public:
    explicit Audio(World& world);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the default sound device. When none can be opened, logs one info line and stays silent;
    // playback state is the same either way. Returns whether a device is open.
    bool open_device();
    void close_device();
    bool device_open() const;

    // Mixes what the listener hears into a stereo buffer at `sample_rate`, in place of a sound device
    // (one that is open is closed): the run can be written out afterwards. `max_voices` 0: no limit;
    // otherwise the sources past it that matter least stay silent, as on a device with few voices.
    void start_mix(int sample_rate = 48000, int max_voices = 0);
    bool mixing() const;
    // The mix so far as a stereo clip; null when not mixing.
    std::shared_ptr<AudioClip> mix() const;
    // Sources that have a voice on the device or in the mix this frame.
    int voiced_sources() const;
    bool has_voice(const AudioSource& source) const;

    // Global listener volume, 0 to 1 (starts at 1).
    void set_listener_volume(float volume);
    float listener_volume() const;
    // The listener being heard: the most recently enabled one that is still enabled; null if none.
    AudioListener* listener() const;

    // A clip by content reference (see AudioClip::from_reference), loaded once and shared. Logs one
    // error per reference that fails and returns null.
    std::shared_ptr<AudioClip> clip(std::string_view reference);

    float audible_volume(const AudioSource& source) const;
    // Sources currently playing or waiting to start.
    int active_sources() const;

    void end_of_frame() override;
    void before_clear() override;

    // Called by the components.
    void track(AudioSource& source);
    void listener_enabled(AudioListener& listener);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tg
