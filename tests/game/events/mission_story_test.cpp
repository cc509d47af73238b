// The Mission scene as the game plays it: the story's events fire in order under the scripted player
// of content/scripts/mission.txt and end with the mission's last message; without a player the
// mission ends with its timeout. Neither run logs a warning or an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/core/test_input.h"
#include "game/events/Event_Controller_CS.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kDt = 1.0f / 60;

// The story's events, in the order they must fire (those on one line may fire in one frame).
const std::vector<std::vector<const char*>> kStory = {
    {"Event_Briefing"},
    {"Event_Briefing_2"},
    {"Event_Contact", "Spawn_Patrol_1", "Spawn_Patrol_2"},
    {"Event_Patrol_Destroyed"},
    {"Event_Barrage"},
    {"Spawn_Reinforcement", "Event_Reinforcement"},
    {"Spawn_Group_1", "Spawn_Group_2"},
    {"Event_Counterattack", "Event_Counterattack_Message"},
    {"Event_Victory"},
};

const std::vector<std::string> kMessages = {
    "Advance along the road to the crossing.",
    "Enemy armour was seen near the village to the north-east.",
    "Contact! Hostile tanks on the road ahead.",
    "Enemy patrol destroyed. Our artillery is shelling the village.",
    "Reinforcements are coming up behind you.",
    "The enemy is attacking down the road!",
    "All hostile vehicles destroyed. Mission complete.",
};

struct Played {
    std::map<std::string, int> fired;   // event name -> the frame by whose end its component was gone
    std::vector<std::string> messages;  // the message line's texts in the order they appeared
    std::string log_problem;
};

Played play(const char* script, float seconds) {
    World world{{.seed = 1, .echo_log = false}};
    if (script) {
        std::string error;
        auto s = InputScript::load(script, error);
        EXPECT_TRUE(s) << error;
        if (s) world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*s)));
    } else {
        testing::TestInput::install(world);
    }
    // Loaded before the first frame, as the runner does, so that the script's times fall on the same
    // frames.
    auto& scenes = world.subsystem<SceneManager>();
    EXPECT_TRUE(scenes.read_list());
    const auto entry = scenes.find("Mission");
    std::string why;
    const auto file = entry ? world.subsystem<Assets>().content().resolve(entry->file, why) : std::nullopt;
    EXPECT_TRUE(file) << why;
    if (file) {
        EXPECT_TRUE(scenes.load_now(*file).ok());
    }
    Played p;
    std::map<std::string, Ref<Event_Controller_CS>> events;
    for (auto* e : world.find_components<Event_Controller_CS>(true)) events[e->object().name()] = e;
    for (const auto& line : kStory)
        for (const char* name : line) EXPECT_TRUE(events.count(name)) << name;
    Text* text = world.find("HUD/Message_Text")->get<Text>();
    for (int frame = 1; frame <= int(seconds / kDt); ++frame) {
        world.step(kDt);
        for (auto& [name, ref] : events)
            if (!ref && !p.fired.count(name)) p.fired[name] = frame;
        if (!text->text.empty() && (p.messages.empty() || p.messages.back() != text->text))
            p.messages.push_back(text->text);
    }
    for (const auto& l : world.log().lines())
        if (l.level != LogLevel::Info) p.log_problem = l.text;
    return p;
}

TEST(MissionStory, TheScriptedPlayerPlaysTheStoryInOrderToItsLastMessage) {
    const Played p = play("content/scripts/mission.txt", 600);
    int last = 0;
    std::string lastName = "the start";
    for (const auto& line : kStory) {
        int latest = last;
        for (const char* name : line) {
            auto it = p.fired.find(name);
            ASSERT_NE(it, p.fired.end()) << name << " never fired; the last to fire was " << lastName;
            EXPECT_GE(it->second, last) << name << " fired before " << lastName;
            latest = std::max(latest, it->second);
        }
        last = latest;
        lastName = line.front();
    }
    EXPECT_EQ(p.messages, kMessages);
    EXPECT_EQ(p.fired.count("Event_Timeout"), 1u);  // destroyed as useless at the crossing
    EXPECT_LT(p.fired.at("Event_Timeout"), p.fired.at("Event_Patrol_Destroyed"));
    EXPECT_EQ(p.log_problem, "");
}

TEST(MissionStory, WithoutAPlayerTheMissionEndsWithItsTimeout) {
    const Played p = play(nullptr, 330);
    EXPECT_EQ(p.messages,
              (std::vector<std::string>{kMessages[0], kMessages[1], "The crossing was never reached. Mission over."}));
    EXPECT_FALSE(p.fired.count("Spawn_Patrol_1"));
    EXPECT_FALSE(p.fired.count("Event_Contact"));
    EXPECT_EQ(p.log_problem, "");
}

}  // namespace
}  // namespace tg
