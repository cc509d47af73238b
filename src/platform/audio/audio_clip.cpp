/*
 * Builds mono or stereo 16-bit clips from WAV data or from three generators, and writes clips back
 * out as WAV. from_reference() strips an optional "builtin:" prefix and picks a generator or
 * load_wav(), while load_clip_asset() first resolves content paths through the world's content
 * folders. Parser and generators check their input before allocating samples, and finish in the
 * AudioClip constructor, which enforces the channel, rate and whole-frame rules. Failures come
 * back as a null pointer with the reason in the error string.
 */
#include "platform/audio/audio_clip.h"

#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/world/fields.h"

namespace tg {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kMaxSeconds = 600;

// Assembles the value byte by byte, lowest first, so neither the host's byte order nor the
// pointer's alignment matters. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}
// Reads four bytes without a length check; callers must already know that they are there.
bool tag_is(const uint8_t* p, const char* tag) { return std::equal(p, p + 4, reinterpret_cast<const uint8_t*>(tag)); }

// Reports the first rule that fails, and error may be null. The explicit isfinite tests matter
// because NaN compares false with everything and would slip past the range checks. The limits also
// bound the buffer: 600 seconds at 192000 Hz is 115,200,000 frames.
bool check_generator(float seconds, float frequency, bool needs_frequency, float amplitude, int rate,
                     std::string* error) {
    std::string why;
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kMaxSeconds)
        why = "clip length must be above 0 and at most 600 seconds";
    else if (needs_frequency && (!std::isfinite(frequency) || frequency <= 0))
        why = "tone frequency must be a finite number above 0";
    else if (!std::isfinite(amplitude) || amplitude < 0 || amplitude > 1)
        why = "amplitude must be between 0 and 1";
    else if (rate < 1000 || rate > 192000)
        why = "sample rate must be between 1000 and 192000";
    if (why.empty()) return true;
    if (error) *error = why;
    return false;
}

// At least one frame, because the generators divide by the length this yields: 0.0001 seconds at
// 1000 Hz would otherwise round to 0.
size_t frames_for(float seconds, int rate) { return std::max<size_t>(1, size_t(std::lround(double(seconds) * rate))); }

// Clamping comes first so the narrowing cast cannot overflow. Scaling by 32767 keeps both sides
// symmetric: -1 becomes -32767, not -32768.
int16_t to_sample(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

// Numbers use their shortest exact form regardless of locale, so sine at 440 Hz for half a second
// is named "sine:440:0.5", which from_reference() can read again. A negative b means there is no
// second number. Amplitude, sample rate and seed are not part of the name.
std::string describe(const char* kind, float a, float b = -1) {
    auto fmt = [](float v) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, ec == std::errc() ? end : buf);
    };
    return std::string(kind) + ":" + fmt(a) + (b >= 0 ? ":" + fmt(b) : "");
}

// The whole text must be consumed, so "440x" and an empty part both fail instead of yielding a
// partial number.
bool parse_number(std::string_view s, float& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

namespace {

// Scene files name clips by content path, or by "builtin:..." for generated ones. A content path is
// searched in the world's content folders in order, as every other asset is.
std::shared_ptr<void> load_clip_asset(World& world, std::string_view ref, std::string& error) {
    // Generated clips have no file, so they skip the content lookup. Here the prefix is required:
    // a bare "sine:440:1" is looked up as a content path, although from_reference() itself would
    // accept it.
    if (ref.rfind("builtin:", 0) == 0) return AudioClip::from_reference(ref, error);
    auto file = world.subsystem<Assets>().content().resolve(ref, error);
    if (!file) return nullptr;
    return AudioClip::load_wav(file->string(), error);
}

}  // namespace

const AssetType& AudioClip::asset_type() {
    static const AssetType type{"audio", &load_clip_asset};
    return type;
}

AudioClip::AudioClip(std::string name, int channels, int sample_rate, std::vector<int16_t> samples)
    : name_(std::move(name)) {
    // Invalid arguments leave the members at their defaults and drop the samples instead of
    // failing.
    if ((channels == 1 || channels == 2) && sample_rate > 0) {
        channels_ = channels;
        sample_rate_ = sample_rate;
        samples_ = std::move(samples);
        // Cuts an incomplete last frame: five stereo samples become four.
        samples_.resize(samples_.size() - samples_.size() % size_t(channels));
    }
}

// Walks the chunks from byte 12 and returns at the first data chunk, so whatever follows it is not
// read. The format chunk must come earlier because the samples are interpreted with its values.
// Unknown chunks are skipped, and the overall size in the RIFF header is not consulted.
std::shared_ptr<AudioClip> AudioClip::parse_wav(std::span<const uint8_t> bytes, std::string name, std::string& error) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    // The length test has to come first, since the tag checks read up to byte 11.
    if (n < 12 || !tag_is(p, "RIFF") || !tag_is(p + 8, "WAVE")) {
        error = name + ": not a WAV file (no RIFF/WAVE header)";
        return nullptr;
    }
    bool have_format = false;
    int channels = 0, rate = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint32_t size = read_u32(p + pos + 4);
        const uint8_t* body = p + pos + 8;
        const size_t available = n - pos - 8;
        if (tag_is(p + pos, "fmt ")) {
            // Both tests are needed: size is what the chunk claims, available is what the buffer
            // really holds.
            if (size < 16 || available < 16) {
                error = name + ": the format chunk is too short";
                return nullptr;
            }
            uint16_t format = read_u16(body);
            channels = read_u16(body + 2);
            rate = int(read_u32(body + 4));
            bits = read_u16(body + 14);
            // The extensible header carries the real format in its sub-format field.
            if (format == 0xFFFE && size >= 26 && available >= 26) format = read_u16(body + 24);
            if (format != 1) {
                error = name + ": only PCM WAV files are supported (format tag " + std::to_string(format) + ")";
                return nullptr;
            }
            if (bits != 16) {
                error = name + ": only 16-bit samples are supported (found " + std::to_string(bits) + "-bit)";
                return nullptr;
            }
            if (channels != 1 && channels != 2) {
                error = name + ": only mono and stereo are supported (found " + std::to_string(channels) + " channels)";
                return nullptr;
            }
            if (rate <= 0) {
                error = name + ": the sample rate is 0";
                return nullptr;
            }
            have_format = true;
        } else if (tag_is(p + pos, "data")) {
            if (!have_format) {
                error = name + ": the data chunk comes before the format chunk";
                return nullptr;
            }
            // Checked before the vector is allocated, so a false size can neither request a huge
            // buffer nor read past the end of the input.
            if (size > available) {
                error = name + ": the data chunk is cut short (" + std::to_string(available) + " of " +
                        std::to_string(size) + " bytes)";
                return nullptr;
            }
            // An odd trailing byte is dropped by the division.
            std::vector<int16_t> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(read_u16(body + 2 * i));
            return std::make_shared<AudioClip>(std::move(name), channels, rate, std::move(samples));
        }
        // Chunks are padded to an even size.
        pos += 8 + size_t(size) + (size & 1u);
    }
    error = name + (have_format ? ": has no data chunk" : ": has no format chunk");
    return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::load_wav(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_wav(bytes, path, error);
}

// Writes the plain 44-byte PCM header followed by the samples, all little-endian through the put
// helpers. The field order is fixed by the format, and parse_wav() accepts the same layout.
std::vector<uint8_t> AudioClip::to_wav() const {
    std::vector<uint8_t> out;
    const uint32_t data_bytes = uint32_t(samples_.size() * 2);
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    // This size excludes the tag and the size field themselves: 44 - 8 = 36 header bytes plus the
    // data.
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, uint16_t(channels_));
    put_u32(out, uint32_t(sample_rate_));
    // Bytes per second, at two bytes per sample: 48000 Hz stereo gives 192000. The next field is
    // the size of one frame, 4 bytes for stereo.
    put_u32(out, uint32_t(sample_rate_ * channels_ * 2));
    put_u16(out, uint16_t(channels_ * 2));
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (int16_t s : samples_) put_u16(out, uint16_t(s));
    return out;
}

bool AudioClip::save_wav(const std::string& path, std::string& error) const {
    std::ofstream out(path, std::ios::binary);
    const auto bytes = to_wav();
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

std::shared_ptr<AudioClip> AudioClip::sine(float frequency, float seconds, std::string* error, float amplitude,
                                           int sample_rate) {
    if (!check_generator(seconds, frequency, true, amplitude, sample_rate, error)) return nullptr;
    const size_t frames = frames_for(seconds, sample_rate);
    // Uses the rounded frame count, not the requested seconds, so the cycles fit the samples that
    // really exist.
    const double length = double(frames) / sample_rate;
    // Shifts the tone to a whole number of cycles, at least one, so a looping clip joins without a
    // jump. 100.3 Hz for 0.5 seconds is 50.15 cycles, which becomes 50, or 100 Hz. The clip's name
    // keeps the requested frequency.
    const double f = std::max(1.0, std::round(frequency * length)) / length;
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i) s[i] = to_sample(amplitude * std::sin(kTwoPi * f * double(i) / sample_rate));
    return std::make_shared<AudioClip>(describe("sine", frequency, seconds), 1, sample_rate, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::noise(float seconds, uint64_t seed, std::string* error, float amplitude,
                                            int sample_rate) {
    if (!check_generator(seconds, 1, false, amplitude, sample_rate, error)) return nullptr;
    const size_t frames = frames_for(seconds, sample_rate);
    std::vector<int16_t> s(frames);
    // An xorshift generator stuck at 0 would stay there and produce a constant value, so a zero
    // seed is replaced. The same seed gives the same samples each time.
    uint64_t x = seed ? seed : 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < frames; ++i) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        // The top 53 bits fill a double exactly and give u in [0, 1). The next line maps that to
        // [-1, 1): 0.75 becomes 0.5 before amplitude is applied.
        const double u = double((x * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
        s[i] = to_sample(amplitude * (u * 2.0 - 1.0));
    }
    return std::make_shared<AudioClip>(describe("noise", seconds), 1, sample_rate, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::engine(float frequency, float seconds, std::string* error, float amplitude,
                                             int sample_rate) {
    if (!check_generator(seconds, frequency, true, amplitude, sample_rate, error)) return nullptr;
    const size_t frames = frames_for(seconds, sample_rate);
    const double length = double(frames) / sample_rate;
    // Rounded to whole cycles as in sine(). The harmonics are integer multiples of this frequency,
    // so they close the loop too.
    const double f = std::max(1.0, std::round(frequency * length)) / length;
    // A throb of about three beats a second, also a whole number of cycles per loop.
    const double throb = std::max(1.0, std::round(3.0 * length)) / length;
    // Falling harmonics give the buzz of firing pulses; the fixed phases keep the wave from being a
    // plain sawtooth.
    constexpr double kWeights[] = {1.0, 0.6, 0.45, 0.3, 0.2, 0.12};
    constexpr double kPhases[] = {0.0, 0.7, 1.9, 0.4, 2.6, 1.1};
    // The weights add up to 2.67. Dividing by the sum keeps the mixed wave within -1 to 1 even if
    // all harmonics peaked together, so to_sample() does not have to clip it.
    double norm = 0;
    for (double w : kWeights) norm += w;
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / sample_rate;
        double v = 0;
        for (size_t k = 0; k < std::size(kWeights); ++k)
            v += kWeights[k] * std::sin(kTwoPi * f * double(k + 1) * t + kPhases[k]);
        // Swings between 0.6 and 1.0, so the throb only lowers the level and the peak stays within
        // amplitude.
        const double am = 0.8 + 0.2 * std::sin(kTwoPi * throb * t);
        s[i] = to_sample(amplitude * am * v / norm);
    }
    return std::make_shared<AudioClip>(describe("engine", frequency, seconds), 1, sample_rate, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::from_reference(std::string_view reference, std::string& error) {
    std::string_view ref = reference;
    if (ref.rfind("builtin:", 0) == 0) ref.remove_prefix(8);
    // Reads exactly count numbers separated by colons. The last one takes all remaining text, so
    // an extra field is rejected: in "440:1:2" the second part is "1:2", which does not parse as a
    // number.
    auto parts = [&](std::string_view rest, float* out, int count) {
        for (int i = 0; i < count; ++i) {
            const size_t colon = rest.find(':');
            const std::string_view part = i + 1 < count ? rest.substr(0, colon) : rest;
            if ((i + 1 < count && colon == std::string_view::npos) || !parse_number(part, out[i])) return false;
            rest = i + 1 < count ? rest.substr(colon + 1) : std::string_view{};
        }
        return true;
    };
    float v[2] = {0, 0};
    std::string why;
    std::shared_ptr<AudioClip> clip;
    if (ref.rfind("sine:", 0) == 0) {
        if (!parts(ref.substr(5), v, 2))
            why = "expected sine:<hertz>:<seconds>";
        else
            clip = sine(v[0], v[1], &why);
    } else if (ref.rfind("engine:", 0) == 0) {
        if (!parts(ref.substr(7), v, 2))
            why = "expected engine:<hertz>:<seconds>";
        else
            clip = engine(v[0], v[1], &why);
    } else if (ref.rfind("noise:", 0) == 0) {
        // The seed is fixed at 1, so a given noise reference produces the same clip on every load.
        if (!parts(ref.substr(6), v, 1))
            why = "expected noise:<seconds>";
        else
            clip = noise(v[0], 1, &why);
    } else {
        // Returns directly because load_wav() has already put the path into its message; the line
        // after the branches would prefix the reference again.
        return load_wav(std::string(ref), error);
    }
    if (!clip) error = std::string(reference) + ": " + why;
    return clip;
}

}  // namespace tg
