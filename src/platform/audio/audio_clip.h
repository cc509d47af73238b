#pragma once
// Sound data: 16-bit samples, mono or stereo, loaded from WAV files or generated (tones, noise, an
// engine-like hum), so that content can sound without recordings.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tg {

struct AssetType;

class AudioClip {
public:
    // The asset kind of clip fields in scene files ("audio"), with its loader; see from_reference().
    static const AssetType& asset_type();

    // `samples` are interleaved by channel. Channels must be 1 or 2 and the rate positive; otherwise
    // the clip is empty.
    AudioClip(std::string name, int channels, int sample_rate, std::vector<int16_t> samples);

    // 16-bit PCM WAV, mono or stereo. On failure returns null and says why in `error`.
    static std::shared_ptr<AudioClip> load_wav(const std::string& path, std::string& error);
    static std::shared_ptr<AudioClip> parse_wav(std::span<const uint8_t> bytes, std::string name, std::string& error);
    std::vector<uint8_t> to_wav() const;
    bool save_wav(const std::string& path, std::string& error) const;

    // Generated clips. Their lengths are whole numbers of samples and their tones whole numbers of
    // cycles, so that looping them does not click. Bad arguments (non-finite, not positive, longer
    // than ten minutes) give null with the reason in `error`.
    static std::shared_ptr<AudioClip> sine(float frequency, float seconds, std::string* error = nullptr,
                                           float amplitude = 0.5f, int sample_rate = 22050);
    static std::shared_ptr<AudioClip> noise(float seconds, uint64_t seed = 1, std::string* error = nullptr,
                                            float amplitude = 0.5f, int sample_rate = 22050);
    // A low hum of firing pulses with a slow throb, around `frequency` (tens of hertz for an engine).
    static std::shared_ptr<AudioClip> engine(float frequency, float seconds, std::string* error = nullptr,
                                             float amplitude = 0.5f, int sample_rate = 22050);
    // A generated clip "builtin:sine:<hz>:<seconds>", "builtin:noise:<seconds>" or
    // "builtin:engine:<hz>:<seconds>" (the prefix may be left out), or else a WAV file path. Clip fields
    // in scene files hold the same, with file paths inside the content folder.
    static std::shared_ptr<AudioClip> from_reference(std::string_view reference, std::string& error);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sample_rate() const { return sample_rate_; }
    size_t frame_count() const { return channels_ > 0 ? samples_.size() / size_t(channels_) : 0; }
    // Seconds at pitch 1.
    float length() const { return sample_rate_ > 0 ? float(double(frame_count()) / sample_rate_) : 0.0f; }
    std::span<const int16_t> samples() const { return samples_; }

private:
    std::string name_;
    int channels_ = 1;
    int sample_rate_ = 22050;
    std::vector<int16_t> samples_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace tg
