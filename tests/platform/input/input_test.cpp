/*
 * Drives the Input subsystem with scripted devices and checks what game code reads from it. A test
 * usually installs a script with play, advances the world by fixed steps, and after each step
 * compares keys, axes, buttons and the mouse with a table indexed by frame. Because a script time
 * falls due in the frame whose end reaches it, the tables follow from dividing that time by the
 * frame length. Separate tests cover the window source's typed text and the reading and writing of
 * the axis configuration.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/glfw_input.h"
#include "platform/input/input_script.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Frames of 1/8 s keep every time in these tests exact in binary floating point.
constexpr float kDt = 0.125f;

// Gives each test a fresh world whose Input has no source until play is called, so clock, log and
// axis values start anew.
class InputTest : public ::testing::Test {
protected:
    World world{WorldSettings{1, false}};
    // The reference is taken from world while the fixture is being constructed, so world has to
    // stay declared above it.
    Input& input = world.subsystem<Input>();

    // Parses the script and hands it to Input as its source. A parse error fails the test here,
    // but the ASSERT leaves just this helper: the test body goes on without the new source.
    void play(std::string_view text) {
        std::string error;
        auto script = InputScript::parse(text, "test.txt", error);
        ASSERT_TRUE(script) << error;
        input.set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    }
    // Counts the error lines logged since the world was made, so a test that expects 0 also covers
    // errors from the world's construction.
    int errors() {
        int n = 0;
        for (const auto& l : world.log().lines()) n += l.level == LogLevel::Error ? 1 : 0;
        return n;
    }
};

// Reads the key in several passes of one frame, to show that a press is one frame long and seen by all.
struct KeyWatcher : Component {
    bool down_in_update = false, down_in_late = false, held = false, up = false;
    void on_update() override {
        auto& in = world().subsystem<Input>();
        down_in_update = in.get_key_down(Key::Space);
        held = in.get_key(Key::Space);
        up = in.get_key_up(Key::Space);
    }
    // Runs after on_update in the same frame. If reading a press used it up, this second read
    // would come back false.
    void on_late_update() override { down_in_late = world().subsystem<Input>().get_key_down(Key::Space); }
};

TEST_F(InputTest, KeyDownAndUpLastExactlyOneFrameAndHoldForTheWholeFrame) {
    play(
        "t=0.25 key down space\n"
        "t=0.5 key up space\n");
    auto& w = world.create_object("watcher").add<KeyWatcher>();
    struct Expect {
        bool held, down, up;
    };
    // Frame n ends n/8 s into the run: the press is due in frame 2, the release in frame 4.
    const Expect expect[] = {
        {false, false, false}, {true, true, false}, {true, false, false}, {false, false, true}, {false, false, false}};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        world.step(kDt);
        EXPECT_EQ(w.held, expect[f].held);
        EXPECT_EQ(w.down_in_update, expect[f].down);
        EXPECT_EQ(w.down_in_late, expect[f].down);
        EXPECT_EQ(w.up, expect[f].up);
    }
}

TEST_F(InputTest, ATapByFrameNumberIsReleasedOnTheNextFrame) {
    play("frame=3 key tap [+]\n");
    for (int f = 1; f <= 5; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        world.step(kDt);
        // The clock counts frames from 1, so the first step is the one that script lines with
        // frame=1 refer to.
        EXPECT_EQ(input.clock().frame, uint64_t(f));
        EXPECT_EQ(input.get_key_down(Key::KeypadPlus), f == 3);
        // The lookup by name has to agree with the lookup by key code in the same frame.
        EXPECT_EQ(input.get_key_down("[+]"), f == 3);
        EXPECT_EQ(input.get_key_up(Key::KeypadPlus), f == 4);
        EXPECT_FALSE(input.get_key(Key::Return));  // keypad enter and return stay apart
    }
}

TEST_F(InputTest, LaterEventsForAControlWaitBehindADeferredRelease) {
    // Down, up, down at one instant: three frames, in order, none lost.
    play("t=0 key down x\nt=0 key up x\nt=0 key down x\n");
    world.step(kDt);
    EXPECT_TRUE(input.get_key_down(Key::X));
    world.step(kDt);
    EXPECT_TRUE(input.get_key_up(Key::X));
    world.step(kDt);
    EXPECT_TRUE(input.get_key_down(Key::X));
    // The third event was the last, so the source is finished although x is still held down.
    EXPECT_TRUE(input.source()->finished());
}

// While a text field holds the keyboard the game reads every key and key binding released, from the
// next sample on; the field still reads the keys and the typed text.
TEST_F(InputTest, AKeyboardTakenByATextFieldReadsReleasedToTheGame) {
    play("frame=1 key down w\nframe=3 key tap d\n");
    world.step(kDt);
    EXPECT_TRUE(input.get_key(Key::W));
    // Set after frame 1 was sampled, so it takes effect in frame 2. There w reads released to the
    // game although the script never lets go of it.
    input.set_keyboard_taken(true);
    world.step(kDt);
    EXPECT_FALSE(input.get_key(Key::W));
    EXPECT_EQ(input.get_axis_raw("Vertical"), 0.0f);
    // device_keys shows the keys as the source gave them, before they are withheld from the game.
    EXPECT_TRUE(input.device_keys().test(size_t(Key::W)));
    // Frame 3 presses d: the field's side sees both the key and the character, while get_key_down
    // stays false.
    world.step(kDt);
    EXPECT_FALSE(input.get_key_down(Key::D));
    EXPECT_TRUE(input.device_keys().test(size_t(Key::D)));
    EXPECT_EQ(input.typed_text(), "d");
    input.set_keyboard_taken(false);
    // In frame 4 the game gets the keyboard back. The w from frame 1 is still down, so key and
    // axis return without a new press, and the "d" typed a frame earlier is gone.
    world.step(kDt);
    EXPECT_TRUE(input.get_key(Key::W)) << "the held key reads held again";
    EXPECT_EQ(input.get_axis_raw("Vertical"), 1.0f);
    EXPECT_EQ(input.typed_text(), "");
}

// The window's typed characters arrive as code points and are sampled once, as UTF-8; control
// characters and code points that are not characters are dropped.
TEST(WindowInput, TypedCharactersAreSampledOnceAsUtf8) {
    // No window is needed here, as the characters are handed straight to add_character.
    GlfwInputSource source(nullptr);
    // The first four take one, two, three and four bytes in UTF-8. Of the dropped ones, 0x7 and
    // 0x7F are control characters, 0xD800 is a surrogate, and 0x110000 lies just past the last
    // code point, 0x10FFFF.
    for (unsigned int c : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x7u, 0x7Fu, 0xD800u, 0x110000u}) source.add_character(c);
    InputState state;
    source.sample(state, {});
    EXPECT_EQ(state.text, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    source.sample(state, {});
    EXPECT_EQ(state.text, "");
}

TEST_F(InputTest, AnyKeyDownOnlyOnTheFrameSomethingWentDown) {
    play(
        "t=0.125 key down w\n"
        "t=0.375 mouse down 2\n"
        "t=0.5 key up w\n"
        "t=0.5 mouse up 2\n");
    // The events fall in frames 1, 3 and 4. Frame 3 counts as a new press because the mouse button
    // goes down while w is already held; in frame 4 both are let go, so nothing is held and
    // nothing went down.
    const bool expect_down[] = {true, false, true, false, false};
    const bool expect_any[] = {true, true, true, false, false};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        world.step(kDt);
        EXPECT_EQ(input.any_key_down(), expect_down[f]);
        EXPECT_EQ(input.any_key(), expect_any[f]);
    }
    EXPECT_FALSE(input.get_mouse_button(2));
}

TEST_F(InputTest, KeyAxisFollowsSensitivityAndGravityWhileRawJumps) {
    // "Horizontal" moves 3 units/s towards its target and falls back at 3 units/s; right at 0.125 s per
    // frame is 0.375 per frame. Pressing left while at full right snaps to 0 first.
    play(
        "t=0 key down d\n"
        "t=0.5 key up d\n"
        "t=0.75 key down right\n"
        "t=1.125 key up right\n"
        "t=1.125 key down left\n");
    struct Expect {
        float value, raw;
    };
    // The script times give presses in frames 1, 6 and 9 and releases in frames 4 and 9. Frame 3
    // would reach 1.125 and is held at 1; frames 4 and 5 fall from 1 to 0.25. In frame 9 right is
    // released and left pressed at once, and without the snap to 0 the value would be 0.625
    // instead of -0.375.
    const Expect expect[] = {
        {0.375f, 1},   {0.75f, 1}, {1, 1},  // held: rises and stops at 1
        {0.625f, 0},   {0.25f, 0},          // released: gravity
        {0.625f, 1},   {1, 1},     {1, 1},  // pressed again from 0.25
        {-0.375f, -1},                      // reversed: snap to 0, then one step
    };
    for (size_t f = 0; f < std::size(expect); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        world.step(kDt);
        EXPECT_FLOAT_EQ(input.get_axis("Horizontal"), expect[f].value);
        EXPECT_FLOAT_EQ(input.get_axis_raw("Horizontal"), expect[f].raw);
    }
}

TEST_F(InputTest, AxisSmoothingRunsOnUnscaledTime) {
    // At scale 0 game time stands still. An axis smoothed by scaled time would stay at 0 here, but
    // it has to rise by 3 * 0.125 = 0.375 as usual, so that input still works in a stopped game.
    world.time().set_scale(0);
    play("t=0 key down up\n");
    world.step(kDt);
    EXPECT_FLOAT_EQ(input.get_axis("Vertical"), 0.375f);
}

TEST_F(InputTest, ScriptOverridesAnAxisForAPeriod) {
    play(
        "t=1 axis Horizontal 0.5\n"
        "t=3 axis Horizontal off\n");
    // The override covers frames 8 to 23: frame 8 ends at 1 s, and frame 24 ends at 3 s, where
    // "off" applies. The smoothed value must match the raw one throughout, so an override neither
    // ramps up nor fades out. Running to 3.5 s shows that the axis stays at 0 afterwards.
    for (int f = 1; f <= 28; ++f) {
        world.step(kDt);
        const double t = f * 0.125;
        const float want = t >= 1 && t < 3 ? 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(input.get_axis_raw("Horizontal"), want) << "t=" << t;
        ASSERT_FLOAT_EQ(input.get_axis("Horizontal"), want) << "t=" << t;
    }
}

TEST_F(InputTest, MouseMotionAndWheelFeedTheirAxesForOneFrame) {
    play(
        "t=0 mouse move 100 50\n"
        "t=0.25 mouse move 110 40\n"
        "t=0.25 mouse wheel 1\n"
        "t=0.375 mouse delta 0 20\n");
    // The first frame puts the pointer at (100, 50), so the next move has a known starting point.
    world.step(kDt);
    world.step(kDt);  // t = 0.25
    EXPECT_EQ(input.mouse_position(), (Vec2{110, 40}));
    EXPECT_FLOAT_EQ(input.get_axis_raw("Mouse X"), 1.0f);  // 10 pixels at 0.1 per pixel
    // The pointer's y went from 50 to 40, which is -10 pixels at 0.1 each.
    EXPECT_FLOAT_EQ(input.get_axis_raw("Mouse Y"), -1.0f);
    EXPECT_FLOAT_EQ(input.get_axis("Mouse ScrollWheel"), 0.1f);
    EXPECT_EQ(input.mouse_scroll_delta(), (Vec2{0, 1}));
    world.step(kDt);  // a locked cursor moves without changing the position
    EXPECT_EQ(input.mouse_position(), (Vec2{110, 40}));
    EXPECT_FLOAT_EQ(input.get_axis_raw("Mouse X"), 0.0f);
    // The delta of 20 pixels gives 20 * 0.1 = 2. Mouse axes are not limited to the range -1 to 1
    // that the key axes keep.
    EXPECT_FLOAT_EQ(input.get_axis_raw("Mouse Y"), 2.0f);
    EXPECT_FLOAT_EQ(input.get_axis("Mouse ScrollWheel"), 0.0f);
}

TEST_F(InputTest, NamedButtonsFollowEachOfTheirControls) {
    play(
        "t=0 mouse down 0\n"
        "t=0.25 mouse up 0\n"
        "t=0.25 key down left ctrl\n"
        "t=0.5 key up left ctrl\n"
        "t=0.75 button down Jump\n"
        "t=0.875 button up Jump\n");
    struct Expect {
        bool held, down, up;
    };
    // The mouse button hands over to the key in frame 2 without a release in between.
    const Expect fire1[] = {{true, true, false},  {true, false, false},  {true, false, false},
                            {false, false, true}, {false, false, false}, {false, false, false}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        world.step(kDt);
        EXPECT_EQ(input.get_button("Fire1"), fire1[f].held);
        EXPECT_EQ(input.get_button_down("Fire1"), fire1[f].down);
        EXPECT_EQ(input.get_button_up("Fire1"), fire1[f].up);
        // f counts from 0 here, so 5 is the sixth frame, which ends at 0.75 s. The script presses
        // this button by its name, without any key.
        EXPECT_EQ(input.get_button_down("Jump"), f == 5);
    }
    world.step(kDt);
    EXPECT_TRUE(input.get_button_up("Jump"));
}

TEST_F(InputTest, GamepadSticksHaveADeadZoneAndTriggersReadZeroToOne) {
    play(
        "t=0 gamepad axis left x 0.1\n"
        "t=0.25 gamepad axis left x 0.595\n"
        "t=0.25 gamepad axis right trigger 1\n"
        "t=0.25 gamepad down left bumper\n");
    world.step(kDt);
    // 0.1 lies inside the dead zone of 0.19 and reads as exactly 0.
    EXPECT_FLOAT_EQ(input.get_axis("Horizontal"), 0.0f);
    world.step(kDt);
    // The range outside the dead zone is stretched to start at 0, so there is no jump at its edge.
    // The value arrives within one frame, where a key on the same axis would have reached just
    // 0.375.
    EXPECT_NEAR(input.get_axis("Horizontal"), 0.5f, 1e-6f);  // (0.595 - 0.19) / (1 - 0.19)
    EXPECT_NEAR(input.get_axis("R_Trigger"), 1.0f, 1e-6f);
    EXPECT_TRUE(input.get_button("L_Button"));
    EXPECT_FLOAT_EQ(input.get_axis("L_Button"), 1.0f);  // buttons read as axes at once
}

TEST_F(InputTest, UnknownNamesLogOneErrorEachAndReadNothing) {
    for (int f = 0; f < 3; ++f) {
        world.step(kDt);
        EXPECT_EQ(input.get_axis("Horizontal3"), 0.0f);
        EXPECT_FALSE(input.get_button("Fire4"));
        EXPECT_FALSE(input.get_key("left shit"));
        EXPECT_FALSE(input.get_mouse_button(9));
    }
    EXPECT_TRUE(
        world.log().contains(LogLevel::Error, "Input axis 'Horizontal3' is not set up in the input configuration"));
    EXPECT_TRUE(world.log().contains(LogLevel::Error, "Unknown key name 'left shit'"));
    // Three frames with four bad lookups make twelve calls but four log lines. A lookup repeated
    // every frame must not flood the log.
    EXPECT_EQ(errors(), 4);
}

TEST_F(InputTest, WithoutASourceEverythingReadsReleased) {
    world.step(kDt);
    EXPECT_FALSE(input.any_key());
    EXPECT_EQ(input.get_axis("Vertical"), 0.0f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(InputTest, CursorLockReachesASourceSetLater) {
    // Input takes ownership of the source, so the source reports through a pointer to a bool that
    // the test can still read.
    struct LockSource : InputSource {
        bool* locked;
        explicit LockSource(bool* l) : locked(l) {}
        void sample(InputState&, const InputClock&) override {}
        void set_cursor_locked(bool l) override { *locked = l; }
    };
    bool locked = false;
    input.set_cursor_locked(true);
    EXPECT_TRUE(input.cursor_locked());
    // The lock was asked for before any source existed. Input keeps the request and passes it on
    // when the source is set; later changes go to the source directly.
    input.set_source(std::make_unique<LockSource>(&locked));
    EXPECT_TRUE(locked);
    input.set_cursor_locked(false);
    EXPECT_FALSE(locked);
}

TEST_F(InputTest, BadFrameTimeCountsAsZeroWithOneLogLine) {
    // begin_frame is called directly, without a world step. A bad frame time still counts as a
    // frame, so the number reaches 2 while the clock stays at 0, and the second bad value adds no
    // log line.
    input.begin_frame(NAN);
    input.begin_frame(-1);
    EXPECT_EQ(input.clock().seconds, 0.0);
    EXPECT_EQ(input.clock().frame, 2u);
    EXPECT_EQ(errors(), 1);
}

TEST_F(InputTest, ShippedConfigurationFileMatchesTheBuiltInDefault) {
    std::string error;
    auto file = InputConfig::load("content/input.json", error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(*file, InputConfig::defaults());
    EXPECT_TRUE(input.load_config("content/input.json"));
    // The values read are ignored. A name missing from the loaded configuration would log an
    // error, and the count below would no longer be 0.
    for (const char* name :
         {"Horizontal", "Vertical", "Horizontal2", "Vertical2", "Mouse X", "Mouse Y", "Mouse ScrollWheel", "L_Trigger",
          "R_Trigger", "L_Button", "R_Button", "Fire1", "Fire2", "Fire3", "Jump"})
        input.get_axis(name);
    EXPECT_EQ(errors(), 0);
}

TEST_F(InputTest, ABrokenConfigurationFileChangesNothing) {
    EXPECT_FALSE(input.load_config("content/no-such-input.json"));
    EXPECT_TRUE(world.log().contains(LogLevel::Error,
                                     "Input configuration not loaded: content/no-such-input.json: cannot be opened"));
    // A failed load must leave the earlier configuration in use, not an empty or half-read one.
    EXPECT_EQ(input.config(), InputConfig::defaults());
}

TEST(InputConfigParse, ErrorsSayWhereAndWhat) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"{\"axes\": [\n  {\"name\": \"A\", \"positive\": [\"x\"]},\n  oops\n]}", "in.json:3: not valid JSON"},
        {R"({"axes": [{"name": "A", "positive": ["a"], "gravity": 1e400}]})",
         "in.json: not valid JSON: [json.exception.out_of_range.406] number overflow"},
        {"[]", "in.json: expected an object with an \"axes\" array"},
        {R"({"axes": [{"name": "Jump", "positive": ["spacebar"]}]})",
         "in.json: axis entry 1 (\"Jump\"): unknown control name \"spacebar\" in \"positive\""},
        {R"({"axes": [{"name": "A", "positive": "a"}, {"name": "B", "type": "wheel"}]})",
         "in.json: axis entry 2 (\"B\"): unknown type \"wheel\" (buttons, mouse axis or gamepad axis)"},
        {R"({"axes": [{"positive": ["a"]}]})", "in.json: axis entry 1: needs a non-empty \"name\""},
        {R"({"axes": [{"name": "A", "positive": ["a"], "gravity": -1}]})",
         "in.json: axis entry 1 (\"A\"): \"gravity\" must be a finite number of at least 0"},
        {R"({"axes": [{"name": "A", "type": "gamepad axis", "axis": "left z"}]})",
         "in.json: axis entry 1 (\"A\"): unknown gamepad axis \"left z\""},
        {R"({"axes": [{"name": "A", "positive": ["a"], "sensitivty": 2}]})",
         "in.json: axis entry 1 (\"A\"): unknown key \"sensitivty\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_FALSE(InputConfig::parse(c.json, "in.json", error));
        // Compares just the start, so a message may go on after the expected text.
        EXPECT_EQ(error.substr(0, std::string_view(c.error).size()), c.error) << error;
    }
}

TEST(InputConfigParse, WrittenFormReadsBackTheSame) {
    std::string error;
    // A field that to_json left out or wrote in a form parse reads differently would make the two
    // configurations unequal, provided its default value differs from what parse falls back to.
    auto again = InputConfig::parse(InputConfig::defaults().to_json(), "defaults", error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, InputConfig::defaults());
}

}  // namespace
}  // namespace tg
