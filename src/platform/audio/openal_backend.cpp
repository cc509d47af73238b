#include <AL/al.h>
#include <AL/alc.h>

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "platform/audio/internal/audio_backend.h"

namespace tg {
namespace {

class OpenAlBackend final : public AudioBackend {
public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        make_current();
        // Distance falloff is the mixer's; the device only places the sound around the listener.
        alDistanceModel(AL_NONE);
    }

    ~OpenAlBackend() override {
        make_current();
        for (auto& [id, v] : voices_) alDeleteSources(1, &v.source);
        voices_.clear();
        for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.buffer);
        buffers_.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    uint32_t create_voice() override {
        make_current();
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) return 0;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        const uint32_t id = ++next_id_;
        voices_[id] = Voice{source, 0, nullptr};
        return id;
    }

    void update_voice(uint32_t id, const VoiceState& s) override {
        auto it = voices_.find(id);
        if (it == voices_.end()) return;
        make_current();
        Voice& v = it->second;
        if (!s.playing || !s.clip) {
            stop(v);
            return;
        }
        // OpenAL looks down -Z in a right-handed frame; the engine looks down +Z in a left-handed one.
        alSource3f(v.source, AL_POSITION, s.relative.x, s.relative.y, -s.relative.z);
        alSourcef(v.source, AL_GAIN, s.gain);
        alSourcei(v.source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
        if (s.pitch > 0) alSourcef(v.source, AL_PITCH, s.pitch);
        if (v.generation != s.generation || v.clip != s.clip.get()) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, ALint(buffer_for(s.clip)));
            alSourcef(v.source, AL_SEC_OFFSET, float(s.position));
            v.generation = s.generation;
            v.clip = s.clip.get();
            if (s.pitch > 0) alSourcePlay(v.source);
            return;
        }
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        // A paused game holds the voice; the mixer, not the device, decides when a sound has ended.
        if (s.pitch <= 0 && state == AL_PLAYING)
            alSourcePause(v.source);
        else if (s.pitch > 0 && (state == AL_PAUSED || state == AL_INITIAL))
            alSourcePlay(v.source);
    }

    void destroy_voice(uint32_t id) override {
        auto it = voices_.find(id);
        if (it == voices_.end()) return;
        make_current();
        stop(it->second);
        alDeleteSources(1, &it->second.source);
        voices_.erase(it);
    }

    void end_update(float) override {
        // A buffer only this cache still holds belongs to a clip nobody plays any more.
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            if (it->second.clip.use_count() == 1) {
                make_current();
                alDeleteBuffers(1, &it->second.buffer);
                it = buffers_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Voice {
        ALuint source = 0;
        uint32_t generation = 0;
        const AudioClip* clip = nullptr;
    };
    struct Buffer {
        std::shared_ptr<AudioClip> clip;
        ALuint buffer = 0;
    };

    void make_current() {
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }

    void stop(Voice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        v.clip = nullptr;
    }

    ALuint buffer_for(const std::shared_ptr<AudioClip>& clip) {
        if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.buffer;
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        const auto samples = clip->samples();
        alBufferData(buffer, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
                     ALsizei(samples.size() * sizeof(int16_t)), clip->sample_rate());
        buffers_[clip.get()] = Buffer{clip, buffer};
        return buffer;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::map<uint32_t, Voice> voices_;
    std::map<const AudioClip*, Buffer> buffers_;
    uint32_t next_id_ = 0;
};

}  // namespace

namespace {

// The sound libraries under OpenAL print their own errors to the terminal when there is no sound card,
// a dozen lines before we can say anything. The one line the mixer logs says it instead. A user who
// wants the libraries' own account sets ALSOFT_LOGLEVEL (OpenAL's) or TANKGAME_AUDIO_DEBUG.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quieten_sound_libraries() {
    if (std::getenv("TANKGAME_AUDIO_DEBUG")) return;
    ::setenv("ALSOFT_LOGLEVEL", "0", /*overwrite=*/0);
    // ALSA is loaded by OpenAL at run time; loading it first here makes it the same instance, so the
    // handler set now is the one OpenAL's use of it meets.
    static void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignore_alsa_error);
}

}  // namespace

std::unique_ptr<AudioBackend> open_openal_backend(std::string& why) {
    quieten_sound_libraries();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        why = "the default device did not open";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        why = "no context could be made on the device";
        return nullptr;
    }
    return std::make_unique<OpenAlBackend>(device, context);
}

}  // namespace tg
