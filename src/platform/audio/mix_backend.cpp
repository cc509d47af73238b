/*
 * Mixes voices in software: update_voice() only stores the wanted state, and end_update() turns
 * the stored states into samples, so voices have to be updated before the frame is ended. Each
 * voice keeps its own read head between frames and takes up the mixer's position only on a
 * restart. Voices add up as floats in mix_, which is then rounded onto the end of out_.
 */
#include "platform/audio/internal/mix_backend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tg {

MixBackend::MixBackend(int sample_rate, int max_voices) : rate_(std::max(8000, sample_rate)), max_voices_(max_voices) {}

uint32_t MixBackend::create_voice() {
    if (max_voices_ > 0 && int(voices_.size()) >= max_voices_) return 0;
    const uint32_t id = ++next_id_;
    voices_[id] = Voice{};
    return id;
}

void MixBackend::update_voice(uint32_t voice, const VoiceState& state) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    Voice& v = it->second;
    if (state.generation != v.state.generation || (state.playing && !v.state.playing)) v.restart = true;
    v.state = state;
}

void MixBackend::destroy_voice(uint32_t voice) { voices_.erase(voice); }

void MixBackend::end_update(float unscaled_seconds) {
    // The negated test also turns away NaN, which would otherwise stay in carry_ for later frames.
    if (!(unscaled_seconds > 0)) return;
    const double exact = double(unscaled_seconds) * rate_ + carry_;
    const size_t n = size_t(exact);
    // At 22050 Hz a 1/60 s frame is 367.5 samples: 367 now and 368 next time, so rounding does not
    // build up.
    carry_ = exact - double(n);
    mix_.assign(n * 2, 0.0f);
    for (auto& [id, v] : voices_) {
        const VoiceState& s = v.state;
        const AudioClip* clip = s.clip.get();
        if (!clip || !s.playing || clip->frame_count() == 0) continue;
        const double length = clip->length();
        const double step = double(s.pitch) / rate_;
        // Afterwards the head runs by itself and s.position is ignored. With pitch 1, rate 8000
        // and 80 samples, position 0.5 gives head 0.49.
        if (v.restart) {
            // The mixer has already advanced its playhead over this frame; hear the frame from its start.
            v.head = std::max(0.0, s.position - step * double(n));
            v.restart = false;
            v.done = false;
        }
        // A silent voice still moves its head, so it comes back at the right place when its gain
        // returns.
        if (v.done || s.gain <= 0) {
            v.head += step * double(n);
            continue;
        }
        // Equal-power panning by the direction of the source in the listener's frame.
        const float across =
            std::sqrt(s.relative.x * s.relative.x + s.relative.z * s.relative.z + s.relative.y * s.relative.y);
        const float pan = across > 1e-4f ? std::clamp(s.relative.x / across, -1.0f, 1.0f) : 0.0f;
        const float angle = (pan + 1) * float(std::numbers::pi) / 4;
        // The factor sqrt2 gives a centred source gain 1 on both sides; one fully to the right
        // gets 0 and 1.414.
        const float gl = s.gain * std::cos(angle) * float(std::numbers::sqrt2);
        const float gr = s.gain * std::sin(angle) * float(std::numbers::sqrt2);
        const auto samples = clip->samples();
        const int channels = clip->channels();
        const double frames = double(clip->frame_count());
        const double clip_rate = clip->sample_rate();
        for (size_t i = 0; i < n; ++i) {
            double t = v.head;
            if (t >= length) {
                if (!s.loop) {
                    v.done = true;
                    break;
                }
                t = std::fmod(t, length);
                v.head = t;
            }
            const double f = t * clip_rate;
            const size_t a = std::min(size_t(f), size_t(frames) - 1);
            // In a loop the last frame blends into the first; a one-shot has no next frame and
            // blends with itself.
            const size_t b = a + 1 < size_t(frames) ? a + 1 : (s.loop ? 0 : a);
            const float w = float(f - double(a));
            float left, right;
            if (channels == 2) {
                left = float(samples[a * 2]) * (1 - w) + float(samples[b * 2]) * w;
                right = float(samples[a * 2 + 1]) * (1 - w) + float(samples[b * 2 + 1]) * w;
            } else {
                left = right = float(samples[a]) * (1 - w) + float(samples[b]) * w;
            }
            mix_[i * 2] += left * gl;
            mix_[i * 2 + 1] += right * gr;
            v.head += step;
        }
    }
    const size_t start = out_.size();
    out_.resize(start + n * 2);
    // Clamping first makes loud sums saturate, where the bare cast would wrap.
    for (size_t i = 0; i < n * 2; ++i) out_[start + i] = int16_t(std::lround(std::clamp(mix_[i], -32768.0f, 32767.0f)));
}

}  // namespace tg
