#pragma once
// The sound device behind the mixer, as the mixer sees it. Internal to the audio module; the OpenAL
// implementation lives in openal_backend.cpp so that its headers stay there.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/math/vec.h"

namespace tg {

// What one voice should be doing after this frame's mix.
struct VoiceState {
    std::shared_ptr<AudioClip> clip;
    bool playing = false;
    uint32_t generation = 0;  // a change means "start again from `position`"
    double position = 0;      // seconds into the clip
    bool loop = false;
    float gain = 0;   // everything included: volume, listener volume, falloff, mute
    float pitch = 1;  // pitch times time scale; 0 holds the voice where it is
    Vec3 relative;    // position in the listener's frame, engine axes (X right, Y up, Z forward)
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual uint32_t create_voice() = 0;  // 0 when no voice can be made
    virtual void update_voice(uint32_t voice, const VoiceState& state) = 0;
    virtual void destroy_voice(uint32_t voice) = 0;
    // How many voices can play at once; 0 for no fixed limit.
    virtual int max_voices() const { return 0; }
    // After every voice of the frame was updated, with the frame's unscaled length: a chance to free
    // unused clip data, or to mix the frame.
    virtual void end_update(float /*unscaled_seconds*/) {}
};

// Null, with the reason in `why`, when no device can be opened.
std::unique_ptr<AudioBackend> open_openal_backend(std::string& why);

}  // namespace tg
