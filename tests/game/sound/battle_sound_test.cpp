// Many vehicles at once: in the battle every engine sounds, and with fewer voices than sources the
// current vehicle keeps its sounds while the quietest go.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/core/Tank_ID_Control_CS.h"
#include "game/sound/Sound_Control_CS.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Loads the battle with the mix already started, so the voice limit applies from the first frame,
// and then runs 2 s to let the sounds get going.
struct BattleSounds {
    World world{WorldSettings{1, false}};
    explicit BattleSounds(int voices) {
        world.subsystem<Audio>().start_mix(48000, voices);
        SceneManager& scenes = world.subsystem<SceneManager>();
        EXPECT_TRUE(scenes.read_list());
        auto entry = scenes.find("Battle");
        EXPECT_TRUE(entry);
        if (entry) {
            EXPECT_TRUE(scenes.load_now("content/" + entry->file).ok());
        }
        world.run_frames(120, 1.0f / 60);
    }
    // Picks the engines out of all the sound controls by their type. The pointers belong to the
    // world.
    std::vector<Sound_Control_CS*> engines() {
        std::vector<Sound_Control_CS*> out;
        for (auto* s : world.find_components<Sound_Control_CS>())
            if (s->Type == Sound_Control_CS::kEngine) out.push_back(s);
        return out;
    }
};

TEST(BattleSound, EveryEnginePlaysWhenTheMixHasVoicesEnough) {
    BattleSounds b(0);
    const auto engines = b.engines();
    // Without a minimum, the loop below would pass on a battle that had no engines at all.
    EXPECT_GE(engines.size(), 16u);
    Audio& audio = b.world.subsystem<Audio>();
    for (auto* e : engines) {
        ASSERT_TRUE(e->source());
        EXPECT_TRUE(e->source()->is_playing()) << e->object().path();
        EXPECT_TRUE(audio.has_voice(*e->source())) << e->object().path();
    }
}

TEST(BattleSound, PastTheVoiceLimitTheCurrentVehicleKeepsItsSounds) {
    BattleSounds b(6);
    Audio& audio = b.world.subsystem<Audio>();
    // All six voices must be in use, which shows that the limit is reached and sources really
    // compete.
    EXPECT_EQ(audio.voiced_sources(), 6);
    int current = 0;
    for (auto* s : b.world.find_components<Sound_Control_CS>()) {
        // Only sources that are playing need a voice, so silent ones don't count against the
        // current vehicle.
        if (!s->is_current() || !s->source() || !s->source()->is_playing()) continue;
        ++current;
        EXPECT_TRUE(audio.has_voice(*s->source())) << s->object().path();
    }
    EXPECT_GE(current, 3) << "the current tank's engine and motors";
    // The voices left go to the loudest of the rest.
    float quietest_voiced = 1, loudest_silent = 0;
    for (auto* s : b.world.find_components<AudioSource>()) {
        // Priority 0 sources are left out, because the comparison by loudness is meant for the
        // others.
        if (!s->is_playing() || s->priority == 0) continue;
        if (audio.has_voice(*s))
            quietest_voiced = std::min(quietest_voiced, s->audible_volume());
        else
            loudest_silent = std::max(loudest_silent, s->audible_volume());
    }
    // The starting values 1 and 0 let this hold when either group is empty, and equal volumes may
    // fall on both sides of the limit.
    EXPECT_GE(quietest_voiced, loudest_silent);
}

}  // namespace
}  // namespace tg
