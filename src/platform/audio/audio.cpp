/*
 * Advances each tracked AudioSource once per frame and, while a device or offline mix is open,
 * mirrors its state into a backend voice. Sources enter through track() and are dropped at the end
 * of a frame that finds them stopped or gone. end_of_frame() depends on its order: pick the
 * listener, decide who may hold a voice, advance positions, push voice states, then let the
 * backend finish. Positions are computed here and not read back from the backend, so sounds end at
 * the same time with or without one.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/internal/audio_backend.h"
#include "platform/audio/internal/mix_backend.h"
#include "platform/world/world.h"

namespace tg {

struct Audio::Impl {
    struct Entry {
        Ref<AudioSource> source;
        const AudioSource* key = nullptr;  // identity only, never dereferenced
        // 0 means no voice. release() resets it to 0, so releasing the same entry twice is
        // harmless.
        uint32_t voice = 0;
        bool allowed = true;  // among the sources the device has voices for this frame
    };

    explicit Impl(World& w) : world(w) {}

    World& world;
    std::unique_ptr<AudioBackend> backend;
    MixBackend* mixer = nullptr;  // the backend, when it is the offline mix
    std::vector<Entry> entries;
    std::vector<Ref<AudioListener>> listeners;  // in the order they were enabled
    float listener_volume = 1;
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
    std::set<std::string, std::less<>> failed_clips;
    bool warned_listeners = false;

    // Searches from the newest backwards and skips disabled listeners without removing them. If A
    // and then B were enabled, B is heard; when B is disabled, the next call falls back to A with
    // no notification needed.
    AudioListener* active_listener() const {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            if (AudioListener* l = it->get(); l && l->is_active_and_enabled()) return l;
        return nullptr;
    }

    // Gives up only the voice. The entry stays, so its source keeps advancing silently and can be
    // given a voice again in a later frame.
    void release(Entry& e) {
        if (backend && e.voice) backend->destroy_voice(e.voice);
        e.voice = 0;
    }

    void release_all() {
        for (auto& e : entries) release(e);
        entries.clear();
    }
};

namespace {

// Settings are public fields that content and code write freely; the mixer reads them through these
// so that one bad value costs one log line and never reaches the device.
float checked_pitch(AudioSource& s, bool& reported, Log& log) {
    const float p = s.pitch;
    if (std::isfinite(p) && p >= 0) return p;
    if (!reported) {
        log.error("AudioSource on '" + s.object().name() + "' has pitch " + std::to_string(p) +
                  "; it must be a finite number of at least 0 and plays at 0 instead");
        reported = true;
    }
    return 0;
}

// Non-finite values become 0, not the nearest bound: 1.7 gives 1, but infinity gives 0.
float checked_volume(float v) { return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f; }

// Full volume up to min_d, then a straight line down to 0 at max_d: with 2 and 10, a distance of 4
// gives (10 - 4) / (10 - 2) = 0.75. A non-finite max_d means no fading. If max_d is not above
// min_d, the early returns catch every distance, so the division never sees a zero divisor.
float falloff(float d, float min_d, float max_d) {
    if (!std::isfinite(d)) return 0;
    if (!std::isfinite(min_d) || min_d < 0) min_d = 0;
    if (d <= min_d) return 1;
    if (!std::isfinite(max_d) || d >= max_d) return std::isfinite(max_d) ? 0.0f : 1.0f;
    return (max_d - d) / (max_d - min_d);
}

}  // namespace

Audio::Audio(World& world) : impl_(std::make_unique<Impl>(world)) {}

Audio::~Audio() {
    // Voices are destroyed through the backend, so this has to come before the backend is reset.
    impl_->release_all();
    impl_->backend.reset();
}

bool Audio::open_device() {
    auto& m = *impl_;
    // While mixing offline the mix stands in for the device.
    if (m.backend) return m.mixer == nullptr;
    std::string why;
    m.backend = open_openal_backend(why);
    if (!m.backend) {
        m.world.log().info("No sound device could be opened (" + why + "); sounds play silently");
        return false;
    }
    return true;
}

void Audio::close_device() {
    auto& m = *impl_;
    // Entries survive with their voice set to 0. Ids from this backend mean nothing to the next
    // one, and playing sources ask for new voices at the end of the next frame.
    for (auto& e : m.entries) m.release(e);
    m.backend.reset();
    m.mixer = nullptr;
}

bool Audio::device_open() const { return impl_->backend != nullptr && !impl_->mixer; }

void Audio::start_mix(int sample_rate, int max_voices) {
    close_device();
    auto mixer = std::make_unique<MixBackend>(sample_rate, std::max(0, max_voices));
    // Taken before the move, which leaves the local pointer empty. Both members then refer to one
    // object owned by backend, so they must be cleared together, as close_device() does.
    impl_->mixer = mixer.get();
    impl_->backend = std::move(mixer);
}

bool Audio::mixing() const { return impl_->mixer != nullptr; }

std::shared_ptr<AudioClip> Audio::mix() const {
    const MixBackend* m = impl_->mixer;
    if (!m) return nullptr;
    // The clip holds its own samples, so a clip already handed out does not grow as mixing
    // continues.
    return std::make_shared<AudioClip>("mix", 2, m->sample_rate(), m->samples());
}

bool Audio::has_voice(const AudioSource& source) const {
    for (const auto& e : impl_->entries)
        if (e.key == &source && e.source) return e.voice != 0;
    return false;
}

int Audio::voiced_sources() const {
    int n = 0;
    for (const auto& e : impl_->entries) n += e.voice != 0 ? 1 : 0;
    return n;
}

void Audio::set_listener_volume(float volume) {
    // A bad value leaves the previous volume in force.
    if (!std::isfinite(volume)) {
        impl_->world.log().error("Listener volume must be a finite number; " + std::to_string(volume) + " is ignored");
        return;
    }
    impl_->listener_volume = std::fmin(std::fmax(volume, 0.0f), 1.0f);
}

float Audio::listener_volume() const { return impl_->listener_volume; }

AudioListener* Audio::listener() const { return impl_->active_listener(); }

std::shared_ptr<AudioClip> Audio::clip(std::string_view reference) {
    auto& m = *impl_;
    if (auto it = m.clips.find(reference); it != m.clips.end()) return it->second;
    // Failures are remembered for the life of this object, so a reference that failed once is not
    // tried again even if its file appears later.
    if (m.failed_clips.count(reference)) return nullptr;
    std::string error;
    auto c = AudioClip::from_reference(reference, error);
    if (!c) {
        m.failed_clips.emplace(reference);
        m.world.log().error("Audio clip not loaded: " + error);
        return nullptr;
    }
    m.clips.emplace(std::string(reference), c);
    return c;
}

// Multiplies the factors: source volume 0.5, listener volume 0.8 and falloff 0.75 give 0.3. The
// playing state is not considered. end_of_frame() uses this both to rank sources and as the voice
// gain.
float Audio::audible_volume(const AudioSource& s) const {
    const AudioListener* l = impl_->active_listener();
    if (s.mute || !l) return 0;
    float v = checked_volume(s.volume) * impl_->listener_volume;
    if (s.spatial)
        v *= falloff(distance(s.object().position(), l->object().position()), s.min_distance, s.max_distance);
    return v;
}

int Audio::active_sources() const {
    int n = 0;
    for (const auto& e : impl_->entries)
        if (const AudioSource* s = e.source.get(); s && s->is_playing()) ++n;
    return n;
}

void Audio::track(AudioSource& source) {
    // The address alone is not enough: an entry whose Ref has gone empty can linger until the end
    // of the frame, and a new source may reuse that address.
    for (const auto& e : impl_->entries)
        if (e.key == &source && e.source) return;
    impl_->entries.push_back({Ref<AudioSource>(&source), &source, 0});
}

void Audio::listener_enabled(AudioListener& listener) {
    auto& ls = impl_->listeners;
    // Removing the old position first moves a re-enabled listener to the end, where
    // active_listener() looks first, and keeps it from being counted twice.
    std::erase_if(ls, [&](const Ref<AudioListener>& r) { return !r || r.get() == &listener; });
    ls.emplace_back(&listener);
}

void Audio::before_clear() {
    // Loaded clips, the listener volume and the backend itself are kept.
    impl_->release_all();
    impl_->listeners.clear();
}

void Audio::end_of_frame() {
    auto& m = *impl_;
    const float dt = m.world.time().delta();
    const float scale = m.world.time().scale();

    // The counting loop below dereferences every Ref, so the empty ones must go first.
    std::erase_if(m.listeners, [](const Ref<AudioListener>& r) { return !r; });
    int enabled = 0;
    for (const auto& r : m.listeners) enabled += r->is_active_and_enabled() ? 1 : 0;
    AudioListener* listener = m.active_listener();
    if (enabled > 1 && !m.warned_listeners) {
        m.world.log().warning("There are " + std::to_string(enabled) + " audio listeners enabled; only the one on '" +
                              listener->object().name() + "' is heard");
        m.warned_listeners = true;
    } else if (enabled <= 1) {
        m.warned_listeners = false;
    }

    // With more sources playing than the device has voices, the ones that matter least go quiet:
    // their voices are freed before any new voice is asked for.
    const int limit = m.backend ? m.backend->max_voices() : 0;
    // A limit of 0 means no cap. Otherwise lower priority numbers win, then louder sources: with
    // two voices and sources of priority 128, 0 and 128 at volumes 0.2, 0.1 and 0.9, the second
    // and third are kept. The stable sort leaves ties in entry order, so equal sources do not
    // trade voices from frame to frame.
    if (limit > 0) {
        struct Rank {
            int priority;
            float volume;
            size_t index;
        };
        std::vector<Rank> playing;
        for (size_t i = 0; i < m.entries.size(); ++i) {
            m.entries[i].allowed = false;
            if (const AudioSource* s = m.entries[i].source.get(); s && s->state_ != AudioSource::State::Stopped)
                playing.push_back({std::clamp(s->priority, 0, 256), audible_volume(*s), i});
        }
        std::stable_sort(playing.begin(), playing.end(), [](const Rank& a, const Rank& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.volume > b.volume;
        });
        for (size_t k = 0; k < playing.size() && k < size_t(limit); ++k) m.entries[playing[k].index].allowed = true;
        for (auto& e : m.entries)
            if (!e.allowed) m.release(e);
    } else {
        for (auto& e : m.entries) e.allowed = true;
    }

    for (size_t i = 0; i < m.entries.size();) {
        Impl::Entry& e = m.entries[i];
        AudioSource* s = e.source.get();
        if (s && !s->is_active_and_enabled()) s->stop();
        if (s && s->awake_pending_) {
            s->awake_pending_ = false;
            if (s->play_on_awake && s->state_ == AudioSource::State::Stopped) s->start(0);
        }
        float pitch = 1;
        if (s && s->state_ != AudioSource::State::Stopped) {
            pitch = checked_pitch(*s, s->reported_, m.world.log());
            if (s->state_ == AudioSource::State::Waiting) {
                s->delay_ -= dt;
                // The time past the end of the wait has already been played.
                if (s->delay_ <= 0) s->start(-s->delay_ * pitch);
            } else {
                s->position_ += double(dt) * pitch;
            }
            if (s->state_ == AudioSource::State::Playing) {
                const double length = s->clip ? double(s->clip->length()) : 0.0;
                // Covers a missing clip as well as an empty one, and keeps a zero length away from
                // fmod below.
                if (length <= 0) {
                    s->stop();
                } else if (s->position_ >= length) {
                    if (s->loop)
                        s->position_ = std::fmod(s->position_, length);
                    else
                        s->stop();
                }
            }
        }
        if (s && m.backend) {
            // If this yields 0, the source stays silent and asks again next frame.
            if (!e.voice && e.allowed && s->state_ == AudioSource::State::Playing) e.voice = m.backend->create_voice();
            if (e.voice) {
                VoiceState v;
                v.clip = s->clip;
                v.playing = s->state_ == AudioSource::State::Playing;
                v.generation = s->generation_;
                v.position = s->position_;
                v.loop = s->loop;
                v.gain = audible_volume(*s);
                // Position already includes the time scale through dt; the voice needs it in its
                // pitch. Pitch 1.2 at scale 0.5 is heard at 0.6.
                v.pitch = pitch * scale;
                if (listener && s->spatial)
                    v.relative = listener->object().inverse_transform_direction(s->object().position() -
                                                                                listener->object().position());
                m.backend->update_voice(e.voice, v);
            }
        }
        // The voice is released before its entry is erased, since the entry holds the only record
        // of the id. Erasing shifts the next entry into slot i, so i advances only when nothing
        // was removed.
        if (!s || s->state_ == AudioSource::State::Stopped) {
            m.release(e);
            m.entries.erase(m.entries.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    if (m.backend) m.backend->end_update(m.world.time().unscaled_delta());
}

}  // namespace tg
