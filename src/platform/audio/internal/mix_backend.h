#pragma once
// A sound device made of arithmetic: mixes every voice into a stereo buffer at a fixed rate, one
// frame at a time, so that a headless run can be heard afterwards. Internal to the audio module.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/audio/internal/audio_backend.h"

namespace tg {

class MixBackend final : public AudioBackend {
public:
    // `max_voices` 0: no limit.
    MixBackend(int sample_rate, int max_voices);

    uint32_t create_voice() override;
    void update_voice(uint32_t voice, const VoiceState& state) override;
    void destroy_voice(uint32_t voice) override;
    void end_update(float unscaled_seconds) override;
    int max_voices() const override { return max_voices_; }

    int sample_rate() const { return rate_; }
    // Interleaved left and right.
    const std::vector<int16_t>& samples() const { return out_; }
    int voices() const { return int(voices_.size()); }

private:
    struct Voice {
        VoiceState state;
        double head = 0;  // seconds into the clip where the next output sample reads
        bool restart = true;
        bool done = false;
    };
    int rate_;
    int max_voices_;
    uint32_t next_id_ = 0;
    std::map<uint32_t, Voice> voices_;
    std::vector<float> mix_;
    std::vector<int16_t> out_;
    double carry_ = 0;  // fractions of a sample left over from earlier frames
};

}  // namespace tg
