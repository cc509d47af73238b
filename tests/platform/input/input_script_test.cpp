/*
 * Checks input scripts from text to key state. The parse tests feed short texts to
 * InputScript::parse and compare either the start of the error or the list of events it returns.
 * The playback tests move a parsed script into a ScriptInputSource and call sample once per frame,
 * with frame numbers rising from 1 and a time worked out from them. One InputState is passed
 * through all the frames of a run, and the keys and text in it are read after each sample.
 */
#include "platform/input/input_script.h"

#include <gtest/gtest.h>

namespace tg {
namespace {

TEST(InputScriptParse, ErrorsNameTheFileTheLineAndTheProblem) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"t=1 key down", "run.txt:1: expected 'key down|up|tap <key name>'"},
        {"# comment\n\nt=1 key down lefft shift", "run.txt:3: unknown key name 'lefft shift'"},
        {"x=1 key down a", "run.txt:1: a line must start with 't=<seconds>' or 'frame=<number>', not 'x=1'"},
        {"t=soon key down a", "run.txt:1: expected a number for the time, got 'soon'"},
        {"t=-1 key down a", "run.txt:1: the time must not be negative"},
        {"frame=1.5 key down a", "run.txt:1: expected a frame number of 0 or more, got '1.5'"},
        {"t=2 key down a\nt=1 key up a", "run.txt:2: times must not go backwards"},
        {"frame=9 key down a\nframe=3 key up a", "run.txt:2: frames must not go backwards (frame=3 after frame=9)"},
        {"t=1 key press a", "run.txt:1: 'key' needs 'down', 'up' or 'tap', got 'press'"},
        {"t=1 mouse down 7", "run.txt:1: mouse button must be 0 to 6"},
        {"t=1 mouse down -1", "run.txt:1: mouse button must be 0 to 6, got '-1'"},
        {"t=1 gamepad axis left y 5", "run.txt:1: gamepad axis 'left y' takes a value from -1 to 1, got '5'"},
        {"t=1 gamepad axis right trigger -0.5",
         "run.txt:1: gamepad axis 'right trigger' takes a value from 0 to 1, got '-0.5'"},
        {"t=1 mouse move 10", "run.txt:1: expected 'mouse move <x> <y>'"},
        {"t=1 mouse move 10 up", "run.txt:1: expected a number for y, got 'up'"},
        {"t=1 axis Horizontal", "run.txt:1: expected 'axis <axis name> <value>' or 'axis <axis name> off'"},
        {"t=1 axis Horizontal fast", "run.txt:1: expected a number for the axis value, got 'fast'"},
        {"t=1 gamepad down select", "run.txt:1: unknown gamepad button 'select'"},
        {"t=1 jump",
         "run.txt:1: unknown command 'jump' (key, mouse, gamepad, axis, button, send, broadcast, set, call or end)"},
        {"t=1", "run.txt:1: nothing to do after 't=1'"},
        {"t=1 axis \"Mouse X 0.5", "run.txt:1: unterminated quoted name"},
        {"t=1 end now", "run.txt:1: expected 'end'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, "run.txt", error).has_value());
        // The message is cut to the length of the expected text before comparing, so a case may
        // stop early. The "mouse down 7" case leaves off what follows "0 to 6", while the -1 case
        // also pins down the quoted value. The full message is printed when a case fails.
        EXPECT_EQ(error.substr(0, std::string_view(c.error).size()), c.error) << error;
    }
}

TEST(InputScriptParse, ReadsNamesWithSpacesQuotedOrNot) {
    std::string error;
    auto s = InputScript::parse(
        "t=0.5 key down left shift   # sprint\n"
        "frame=90 axis \"Mouse X\" 0.25\n"
        "frame=91 axis Mouse ScrollWheel off\n"
        "t=2 gamepad tap a\n"
        "t=2 end\n",
        "run.txt", error);
    ASSERT_TRUE(s) << error;
    const auto& e = s->events();
    // The script has five lines, but its tap turns into two events.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].op, ScriptEvent::Op::ControlDown);
    EXPECT_EQ(e[0].control, (Control{Control::Kind::Key, uint16_t(Key::LeftShift)}));
    EXPECT_DOUBLE_EQ(e[0].time, 0.5);
    EXPECT_EQ(e[1].op, ScriptEvent::Op::AxisSet);
    EXPECT_EQ(e[1].name, "Mouse X");
    EXPECT_TRUE(e[1].by_frame);
    EXPECT_EQ(e[1].frame, 90u);
    EXPECT_EQ(e[2].op, ScriptEvent::Op::AxisClear);
    EXPECT_EQ(e[2].name, "Mouse ScrollWheel");
    EXPECT_EQ(e[3].op, ScriptEvent::Op::ControlDown);  // a tap is a press and a release
    EXPECT_EQ(e[4].op, ScriptEvent::Op::ControlUp);
    EXPECT_EQ(e[4].control, (Control{Control::Kind::Gamepad, uint16_t(GamepadButton::A)}));
    EXPECT_EQ(e[5].op, ScriptEvent::Op::End);
    EXPECT_EQ(e[5].line, 5);
}

TEST(InputScriptPlayback, TimesAndFramesMixAndTheEndIsReported) {
    std::string error;
    auto s = InputScript::parse("t=0.25 key down a\nframe=3 key up a\nt=0.5 end\n", "run.txt", error);
    ASSERT_TRUE(s) << error;
    ScriptInputSource source(std::move(*s));
    InputState state;
    // At 1/8 s per frame the press at 0.25 s falls due in frame 2, the release comes by number in
    // frame 3, and the end at 0.5 s is reached in frame 4.
    const bool held[] = {false, true, false, false};
    for (uint64_t f = 1; f <= 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        source.sample(state, InputClock{f, double(f) * 0.125});
        EXPECT_EQ(state.keys.test(size_t(Key::A)), held[f - 1]);
        // The last key change is in frame 3, yet the source is not finished until the end line
        // itself has come due.
        EXPECT_EQ(source.finished(), f >= 4);
    }
}

TEST(InputScriptPlayback, HeldBackEventsKeepTheFileOrderAcrossTimesAndFrames) {
    // Both taps of "a" and the press and release of "b" fall due in the first frame; each control
    // changes once a frame, and the second tap waits for the first to be released.
    std::string error;
    auto s =
        InputScript::parse("frame=1 key tap a\nt=0 key down b\nframe=1 key up b\nt=0.01 key tap a\n", "run.txt", error);
    ASSERT_TRUE(s) << error;
    ScriptInputSource source(std::move(*s));
    InputState state;
    // Frame 1 presses both keys and frame 2 releases both. The second tap was due at 0.01 s,
    // inside frame 1, but presses in frame 3 and releases in frame 4, when the source has nothing
    // left to play.
    const bool a[] = {true, false, true, false, false}, b[] = {true, false, false, false, false};
    for (uint64_t f = 1; f <= 5; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        source.sample(state, InputClock{f, double(f) / 60});
        EXPECT_EQ(state.keys.test(size_t(Key::A)), a[f - 1]);
        EXPECT_EQ(state.keys.test(size_t(Key::B)), b[f - 1]);
        EXPECT_EQ(source.finished(), f >= 4);
    }
}

// Scripted keys type what a US keyboard types: shifted or not, nothing for keys without a character
// or while a command modifier is held, and each character once, in the frame its key goes down.
TEST(InputScriptPlayback, KeysTypeTheirCharactersInTheFrameTheyGoDown) {
    struct Case {
        const char* script;
        const char* typed;
    };
    // Shift counts as it stands when the key goes down. In the second case h is pressed while
    // shift is held and types "H"; shift is up again from frame 2, so the 1 of frame 3 types "1".
    // In the ctrl case the first a falls under the held modifier, and just the one in frame 3 is
    // typed.
    const Case cases[] = {
        {"frame=1 key tap h\nframe=1 key tap i\n", "hi"},
        {"frame=1 key down left shift\nframe=1 key tap h\nframe=2 key up left shift\nframe=3 key tap 1\n", "H1"},
        {"frame=1 key down right shift\nframe=1 key tap 1\nframe=1 key tap /\nframe=1 key tap -\n", "!?_"},
        {"frame=1 key tap [.]\nframe=1 key tap space\nframe=1 key tap [7]\n", ". 7"},
        {"frame=1 key tap f1\nframe=1 key tap return\nframe=1 key tap backspace\nframe=1 key tap left\n", ""},
        {"frame=1 key down left ctrl\nframe=1 key tap a\nframe=2 key up left ctrl\nframe=3 key tap a\n", "a"},
        {"frame=1 key down left alt\nframe=1 key tap x\n", ""},
        {"frame=1 key down q\nframe=5 key up q\n", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        auto s = InputScript::parse(c.script, "run.txt", error);
        ASSERT_TRUE(s) << error;
        ScriptInputSource source(std::move(*s));
        InputState state;
        std::string typed;
        // Eight frames reach past the last scripted event, the release of q in frame 5. The text
        // is added up after every sample, so text left over from an earlier frame would show as a
        // repeat: a q held for four frames must give "q", not "qqqq".
        for (uint64_t f = 1; f <= 8; ++f) {
            source.sample(state, InputClock{f, double(f) / 60});
            typed += state.text;
        }
        EXPECT_EQ(typed, c.typed);
    }
}

TEST(InputScriptPlayback, AFileThatCannotBeOpenedSaysSo) {
    std::string error;
    EXPECT_FALSE(InputScript::load("no/such/script.txt", error));
    EXPECT_EQ(error, "no/such/script.txt: cannot be opened");
    // This path has to exist as a directory under the working directory, since a path that is
    // missing gets the other message.
    EXPECT_FALSE(InputScript::load("tests/data", error));
    EXPECT_EQ(error, "tests/data: is not a file");
}

}  // namespace
}  // namespace tg
