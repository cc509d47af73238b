/*
 * Drives AudioSource, AudioListener and the Audio subsystem through a World stepped by hand, and
 * checks playback as state rather than as sound. Sources are started by play, play_delayed or
 * play_on_awake, world.step moves their time on, and the tests then read is_playing, time and
 * audible_volume. Most expectations are frame counts worked out from a one-second clip and steps
 * of 1/8 s. Problems are checked through the world's log, including that a repeated problem is
 * reported once. The last tests cover the output device, loading clips as scene assets and lookup
 * of the components by name.
 */
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/scene/content_path.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Frames of 1/8 s and a one-second clip keep every playback time exact in binary floating point.
constexpr float kDt = 0.125f;

// Members are initialised in the order they are declared, and the references point into world, so
// world must stay first and speaker must come before source. The ears and the speaker are both
// left at their starting positions, which puts the source at distance 0 until a test moves one of
// them.
class AudioTest : public ::testing::Test {
protected:
    World world{WorldSettings{1, false}};
    Audio& audio = world.subsystem<Audio>();
    GameObject& ears = world.create_object("ears");
    AudioListener& listener = ears.add<AudioListener>();
    GameObject& speaker = world.create_object("speaker");
    AudioSource& source = add_source(speaker);

    AudioSource& add_source(GameObject& o) {
        auto& s = o.add<AudioSource>();
        // Turned off so that a source made here stays silent until the test starts it, which keeps
        // the frame counts exact.
        s.play_on_awake = false;
        s.clip = AudioClip::sine(440, 1.0f);
        return s;
    }
    // Frames until the source stops, at most `limit`.
    int frames_until_stopped(int limit = 100) {
        // Counts from 1, so the result is the number of steps taken, including the one on which
        // the source stopped. -1 means it was still playing after `limit` steps.
        for (int f = 1; f <= limit; ++f) {
            world.step(kDt);
            if (!source.is_playing()) return f;
        }
        return -1;
    }
};

// A source counts as playing while it waits. The 0.5 s delay takes 4 steps with time at 0, step 5
// is the first to advance it to 0.125, and step 12 ends the clip and puts time back to 0.
TEST_F(AudioTest, DelayedPlayCountsAsPlayingThenEndsWithTheClip) {
    ASSERT_FLOAT_EQ(source.clip->length(), 1.0f);
    source.play_delayed(0.5f);
    EXPECT_TRUE(source.is_playing());
    struct Expect {
        bool playing;
        float time;
    };
    // Four frames of waiting, then the one-second clip over eight frames.
    const Expect expect[] = {{true, 0},      {true, 0},    {true, 0},      {true, 0},     {true, 0.125f}, {true, 0.25f},
                             {true, 0.375f}, {true, 0.5f}, {true, 0.625f}, {true, 0.75f}, {true, 0.875f}, {false, 0}};
    for (size_t f = 0; f < std::size(expect); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        world.step(kDt);
        EXPECT_EQ(source.is_playing(), expect[f].playing);
        EXPECT_FLOAT_EQ(source.time(), expect[f].time);
    }
    EXPECT_EQ(audio.active_sources(), 0);
}

TEST_F(AudioTest, PitchScalesHowLongTheClipLasts) {
    struct Case {
        float pitch;
        int frames;
    };
    // Pitch divides the playing time: 1 s at pitch 2 lasts 0.5 s, or 4 steps, and at pitch 0.5 it
    // lasts 2 s, or 16 steps. Powers of two keep these times exact as well.
    for (const Case c : {Case{1, 8}, Case{2, 4}, Case{0.5f, 16}}) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch));
        source.pitch = c.pitch;
        source.play();
        EXPECT_EQ(frames_until_stopped(), c.frames);
    }
}

TEST_F(AudioTest, ALoopingClipWrapsAndKeepsPlayingUntilStopped) {
    source.loop = true;
    source.play();
    world.run_frames(10, kDt);
    EXPECT_TRUE(source.is_playing());
    // 10 steps make 1.25 s, which wraps once round the one-second clip to 0.25.
    EXPECT_FLOAT_EQ(source.time(), 0.25f);
    source.stop();
    EXPECT_FALSE(source.is_playing());
    // stop() shows in is_playing at once; the mixer's count is read after a further step.
    world.step(kDt);
    EXPECT_EQ(audio.active_sources(), 0);
}

TEST_F(AudioTest, PlayRestartsFromTheBeginning) {
    source.play();
    world.run_frames(5, kDt);
    // Called 0.625 s into the clip. It rewinds without waiting for a step, and the full 8 steps
    // follow rather than the 3 that were left.
    source.play();
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
    EXPECT_EQ(frames_until_stopped(), 8);
}

TEST_F(AudioTest, PausedGameTimePausesSounds) {
    source.play();
    world.run_frames(2, kDt);
    world.time().set_scale(0);
    world.run_frames(20, kDt);
    EXPECT_TRUE(source.is_playing());
    EXPECT_FLOAT_EQ(source.time(), 0.25f);
    world.time().set_scale(1);
    // 0.25 s was played before the pause and the 20 paused steps add nothing, so 0.75 s remains,
    // which is 6 steps.
    EXPECT_EQ(frames_until_stopped(), 6);
}

TEST_F(AudioTest, ListenerVolumeAndDistanceFalloffSetTheAudibleVolume) {
    source.volume = 0.8f;
    source.min_distance = 1;
    source.max_distance = 501;
    AudioListener::set_volume(world, 0.5f);
    EXPECT_FLOAT_EQ(AudioListener::volume(world), 0.5f);
    struct Case {
        float distance, expected;
    };
    // Source volume times listener volume is 0.8 * 0.5 = 0.4. Up to min_distance it is heard in
    // full, then it falls in a straight line to 0 at max_distance: at 251 the factor is (501 -
    // 251) / 500 = 0.5, giving 0.2.
    const Case cases[] = {{0, 0.4f}, {1, 0.4f}, {251, 0.2f}, {501, 0}, {900, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        speaker.set_position({0, 0, c.distance});
        EXPECT_NEAR(source.audible_volume(), c.expected, 1e-6f);
    }
    // The speaker is still 900 units away from the last case, so getting 0.4 back shows that a
    // source that is not spatial ignores distance.
    source.spatial = false;
    EXPECT_NEAR(source.audible_volume(), 0.4f, 1e-6f);
    source.mute = true;
    EXPECT_EQ(source.audible_volume(), 0.0f);
}

// A volume of 3 is limited to 1 and NaN leaves the volume at 1. The two calls add one log line
// between them.
TEST_F(AudioTest, ListenerVolumeRejectsBadValues) {
    AudioListener::set_volume(world, 3);
    EXPECT_FLOAT_EQ(audio.listener_volume(), 1.0f);
    AudioListener::set_volume(world, NAN);
    EXPECT_FLOAT_EQ(audio.listener_volume(), 1.0f);
    EXPECT_EQ(world.log().lines().size(), 1u);
}

TEST_F(AudioTest, TheMostRecentlyEnabledListenerIsHeard) {
    GameObject& other = world.create_object("other ears");
    auto& second = other.add<AudioListener>();
    other.set_position({0, 0, 100});
    // Puts the speaker on top of the second listener and 100 units from the first, so the audible
    // volume tells which of them is in use: 1 for the second, 0 for the first with a max_distance
    // of 50.
    speaker.set_position({0, 0, 100});
    source.max_distance = 50;
    EXPECT_EQ(audio.listener(), &second);
    EXPECT_FLOAT_EQ(source.audible_volume(), 1.0f);
    world.step(kDt);
    EXPECT_EQ(world.log().count(LogLevel::Warning,
                                "There are 2 audio listeners enabled; only the one on 'other ears' is heard"),
              1);
    second.set_enabled(false);
    EXPECT_EQ(audio.listener(), &listener);
    EXPECT_FLOAT_EQ(source.audible_volume(), 0.0f);  // 100 units away, beyond the falloff
    // With no listener enabled the pointer is null and audible_volume gives 0.
    listener.set_enabled(false);
    EXPECT_EQ(audio.listener(), nullptr);
    EXPECT_EQ(source.audible_volume(), 0.0f);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenEnabledUnlessANeighbourTurnsItOff) {
    // Reaches the AudioSource through their shared object in on_create, so the source has to be
    // added before this component; get's result is used without a null check.
    struct Silencer : Component {
        void on_create() override { object().get<AudioSource>()->play_on_awake = false; }
    };
    world.begin_edit();
    GameObject& loud = world.create_object("loud");
    // play_on_awake is left at its default here, and the sound starts with no call to play().
    loud.add<AudioSource>().clip = AudioClip::sine(220, 0.5f);
    GameObject& quiet = world.create_object("quiet");
    quiet.add<AudioSource>().clip = AudioClip::sine(220, 0.5f);
    quiet.add<Silencer>();
    world.end_edit();
    world.step(kDt);
    EXPECT_TRUE(loud.get<AudioSource>()->is_playing());
    // The step that starts the sound also advances it, so one step already gives 0.125.
    EXPECT_FLOAT_EQ(loud.get<AudioSource>()->time(), 0.125f);
    EXPECT_FALSE(quiet.get<AudioSource>()->is_playing());
    // Deactivating stops the sound; reactivating plays it again from the start.
    loud.set_active(false);
    EXPECT_FALSE(loud.get<AudioSource>()->is_playing());
    loud.set_active(true);
    world.step(kDt);
    EXPECT_FLOAT_EQ(loud.get<AudioSource>()->time(), 0.125f);
}

TEST_F(AudioTest, DestroyingAPlayingSourceIsSafe) {
    // A looping source does not end by itself, so the count falling to 0 comes from destroying its
    // object.
    source.loop = true;
    source.play();
    world.step(kDt);
    world.destroy(speaker);
    world.run_frames(2, kDt);
    EXPECT_EQ(audio.active_sources(), 0);
}

TEST_F(AudioTest, BadPlaybackRequestsLogOnceAndDoNothingHarmful) {
    source.clip = nullptr;
    source.play();
    source.play();
    EXPECT_FALSE(source.is_playing());
    EXPECT_EQ(world.log().count(LogLevel::Warning, "AudioSource on 'speaker' has no clip to play"), 1);

    auto& other = add_source(world.create_object("odd"));
    other.pitch = NAN;
    other.play_delayed(INFINITY);  // an impossible delay plays at once
    EXPECT_TRUE(other.is_playing());
    world.run_frames(3, kDt);
    EXPECT_FLOAT_EQ(other.time(), 0.0f);  // a bad pitch holds the sound instead of corrupting it
    // One line is the missing clip; the other two come from the odd source's bad delay and pitch.
    // Three frames with a NaN pitch do not add a line each.
    EXPECT_EQ(world.log().lines().size(), 3u);
}

TEST_F(AudioTest, ClipsByReferenceAreLoadedOnceAndFailuresReportedOnce) {
    auto a = audio.clip("engine:40:2");
    ASSERT_TRUE(a);
    // Compares pointers: the second request returns the same clip object, not an equal copy. A
    // failed reference is remembered too, so asking for it again adds no second error.
    EXPECT_EQ(audio.clip("engine:40:2"), a);
    EXPECT_FLOAT_EQ(a->length(), 2.0f);
    EXPECT_FALSE(audio.clip("sounds/missing.wav"));
    EXPECT_FALSE(audio.clip("sounds/missing.wav"));
    EXPECT_EQ(world.log().count(LogLevel::Error, "Audio clip not loaded: sounds/missing.wav: cannot be opened"), 1);
}

TEST_F(AudioTest, ADeviceChangesNothingAboutPlaybackState) {
    // The null driver gives a real OpenAL device without sound hardware; where even that is missing,
    // the mixer falls back to silence with one info line.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // The driver variable has to be set before this call, since OpenAL Soft reads it when it
    // starts up. Either result is accepted, and the playback checks after it are the same for
    // both.
    const bool open = audio.open_device();
    EXPECT_EQ(open, audio.device_open());
    if (!open) {
        EXPECT_EQ(world.log().lines().size(), 1u);
    }
    source.play_delayed(0.25f);
    auto& looped = add_source(world.create_object("looped"));
    looped.loop = true;
    looped.play();
    // 0.25 s of delay is 2 steps and the clip is 8 more, the same count as without a device.
    EXPECT_EQ(frames_until_stopped(), 10);
    EXPECT_TRUE(looped.is_playing());
    world.time().set_scale(0);
    world.step(kDt);
    // Closed while the looping sound is held by the pause. The sound still counts as playing after
    // time resumes, so its state does not live in the device.
    audio.close_device();
    world.time().set_scale(1);
    world.step(kDt);
    EXPECT_TRUE(looped.is_playing());
}

TEST_F(AudioTest, SceneFilesLoadClipsThroughTheAssetKind) {
    const AssetType& kind = AudioClip::asset_type();
    ASSERT_NE(kind.load, nullptr);
    std::string error;
    // The loader returns a pointer that is not typed as a clip, and static_pointer_cast checks
    // nothing at run time, so the cast is right only for the AssetType that AudioClip itself
    // supplies.
    auto clip = std::static_pointer_cast<AudioClip>(kind.load(world, "builtin:engine:35:0.5", error));
    ASSERT_TRUE(clip) << error;
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_FALSE(kind.load(world, "builtin:sine:0:1", error));
    EXPECT_EQ(error, "builtin:sine:0:1: tone frequency must be a finite number above 0");
    EXPECT_FALSE(kind.load(world, "sounds/none.wav", error));
    EXPECT_EQ(error, "'sounds/none.wav' was not found in the content folders");
    // Clips are looked for in every content folder in turn, as other assets are: a folder of one's own
    // before content/ (the building tools' output, a mod) still finds the game's own sounds.
    world.subsystem<Assets>().content() = ContentRoots({"tests/data/content", "content"});
    EXPECT_TRUE(kind.load(world, "sounds/engine.wav", error)) << error;
}

// Components and fields are looked up by string, so renaming one fails here and not at compile
// time. The ASSERT lines stop the test before a null result is dereferenced.
TEST(AudioRegistration, ComponentsAreKnownToScenesByName) {
    const ComponentType* source = find_component_type("AudioSource");
    ASSERT_NE(source, nullptr);
    const FieldInfo* clip = source->field("clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, FieldKind::Asset);
    EXPECT_EQ(clip->asset->kind, "audio");
    for (const char* name : {"loop", "volume", "pitch", "play_on_awake", "mute", "max_distance"})
        EXPECT_NE(source->field(name), nullptr) << name;
    EXPECT_NE(find_component_type("AudioListener"), nullptr);
}

}  // namespace
}  // namespace tg
