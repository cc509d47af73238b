// The scenario message line: queue, fades and holds as a player sees them, frame by frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/hud/UI_Text_Control_CS.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kDt = 0.05f;

struct Sent {
    float at;  // seconds after the start
    std::string text;
    float display;
};

struct Line {
    World world{{.seed = 1, .echo_log = false}};
    Text* text = nullptr;
    UI_Text_Control_CS* control = nullptr;

    Line() {
        world.begin_edit();
        GameObject& canvas = world.create_object("HUD");
        canvas.add<Canvas>();
        GameObject& line = world.create_object("Message", &canvas);
        text = &line.add<Text>();
        text->color = Color{0.2f, 0.9f, 0.3f, 1};
        control = &line.add<UI_Text_Control_CS>();
        world.end_edit();
    }

    // Plays the messages and returns, per text, the seconds it stood at full opacity on screen.
    std::map<std::string, float> play(const std::vector<Sent>& sent, float seconds) {
        std::map<std::string, float> held;
        size_t next = 0;
        for (int f = 0; f < int(seconds / kDt); ++f) {
            const float now = f * kDt;
            while (next < sent.size() && sent[next].at <= now + 1e-4f) {
                // The colour's own alpha is ignored: the fades run from 0 to 1 and back.
                control->Receive_Text(sent[next].text, Color{1, 1, 0, 0.25f}, sent[next].display);
                ++next;
            }
            world.step(kDt);
            if (text->color.a == 1.0f) held[text->text] += kDt;
        }
        return held;
    }
};

TEST(MessageText, EachArrivalCutsTheHoldOnScreenShortAndTheQueueKeepsItsOrder) {
    struct Case {
        const char* what;
        std::vector<Sent> sent;
        std::map<std::string, float> held;  // seconds at full opacity, within two frames
    };
    const Case cases[] = {
        {"one message: a second's fade in, its hold, a second's fade out", {{0, "A", 2}}, {{"A", 2}}},
        {"a new message during the hold ends it", {{0, "A", 10}, {2, "B", 1.5f}}, {{"A", 1}, {"B", 1.5f}}},
        {"a new message during the fade-in skips the hold", {{0, "A", 10}, {0.5f, "B", 1}}, {{"A", 0}, {"B", 1}}},
        {"a message during the fade-out gets no hold", {{0, "A", 1}, {2.5f, "B", 3}}, {{"A", 1}, {"B", 0}}},
        {"several in one frame each get their full hold",
         {{0, "A", 1}, {0, "B", 1.5f}, {0, "C", 0.5f}},
         {{"A", 1}, {"B", 1.5f}, {"C", 0.5f}}},
        {"two arrivals during a hold end it once",
         {{0, "A", 10}, {2, "B", 1}, {2, "C", 1}},
         {{"A", 1}, {"B", 1}, {"C", 1}}},
        {"a display time of 0 gives no hold", {{0, "A", 0}}, {{"A", 0}}},
        {"a negative display time gives no hold", {{0, "A", -3}}, {{"A", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line;
        auto held = line.play(c.sent, 20);
        for (const auto& [text, seconds] : c.held) EXPECT_NEAR(held[text], seconds, 2.01f * kDt) << text;
        EXPECT_EQ(line.control->queued(), 0u);
        EXPECT_FALSE(line.control->is_displaying());
        // Between messages the last text stays, transparent.
        EXPECT_EQ(line.text->color.a, 0.0f);
        EXPECT_EQ(line.text->text, c.sent.back().text);
    }
}

TEST(MessageText, FadesRiseAndFallOverTheirTimesInTheMessagesColour) {
    Line line;
    line.control->Fade_In_Time = 0.5f;
    line.control->Fade_Out_Time = 2;
    line.control->Receive_Text("Contact", Color{1, 0.5f, 0, 0.1f}, 1);
    std::vector<float> alpha;
    for (int f = 0; f < 90; ++f) {
        line.world.step(kDt);
        alpha.push_back(line.text->color.a);
        EXPECT_EQ(line.text->color.r, 1.0f);
        EXPECT_EQ(line.text->color.g, 0.5f);
    }
    EXPECT_EQ(alpha[0], 0.0f);
    EXPECT_NEAR(alpha[5], 0.5f, 0.11f);  // halfway through the half-second fade-in
    EXPECT_EQ(alpha[12], 1.0f);
    EXPECT_NEAR(alpha[11 + 20 + 20], 0.5f, 0.06f);  // halfway through the two-second fade-out
    EXPECT_EQ(alpha.back(), 0.0f);
    for (size_t i = 1; i < 11; ++i) EXPECT_GE(alpha[i], alpha[i - 1]);
}

TEST(MessageText, TimeScaleZeroFreezesAFadeUntilTimeRunsAgain) {
    Line line;
    line.control->Receive_Text("Hold", Color::white(), 5);
    line.world.run_frames(10, kDt);
    line.world.time().set_scale(0);
    // The first paused frame still shows the time counted up to the pause.
    line.world.step(kDt);
    const float before = line.text->color.a;
    ASSERT_GT(before, 0.2f);
    ASSERT_LT(before, 0.8f);
    line.world.run_frames(40, kDt);
    EXPECT_EQ(line.text->color.a, before);
    line.world.time().set_scale(1);
    line.world.run_frames(15, kDt);
    EXPECT_EQ(line.text->color.a, 1.0f);
}

}  // namespace
}  // namespace tg
