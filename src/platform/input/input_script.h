#pragma once
// Scripted input for headless runs and tests: timed device events read from a small text file (the
// format is described in docs/input-script.md) and played back as an input source.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input_source.h"
#include "platform/input/key.h"

namespace tg {

struct ScriptEvent {
    enum class Op : uint8_t {
        ControlDown,  // key, mouse button or gamepad button
        ControlUp,
        MouseMove,   // absolute pointer position
        MouseDelta,  // pointer motion without moving the pointer (a locked cursor)
        Wheel,
        GamepadAxis,
        AxisSet,  // override of a named axis
        AxisClear,
        ButtonDown,  // override of a named button
        ButtonUp,
        End,
        Command,  // a scene command (send, broadcast, set, call), run by the scene's script commands

    };
    // Due at the first frame whose run time reaches `time`, or at frame `frame`.
    bool by_frame = false;
    double time = 0;
    uint64_t frame = 0;
    int line = 0;
    Op op = Op::End;
    Control control;
    GamepadAxis gamepad_axis = GamepadAxis::LeftX;
    std::string name;
    Vec2 value;
    std::vector<std::string> words;  // Command: the command and its arguments
};

class InputScript {
public:
    // Errors read "<file>:<line>: <what is wrong>".
    static std::optional<InputScript> parse(std::string_view text, std::string_view file, std::string& error);
    static std::optional<InputScript> load(const std::string& path, std::string& error);

    const std::vector<ScriptEvent>& events() const { return events_; }

private:
    std::vector<ScriptEvent> events_;
};

class ScriptInputSource : public InputSource {
public:
    explicit ScriptInputSource(InputScript script);
    void sample(InputState& state, const InputClock& clock) override;
    bool finished() const override;

private:
    void type(Key key);
    std::vector<ScriptEvent> events_;
    std::vector<uint32_t> by_time_, by_frame_;  // indices into events_, each in file order
    size_t next_time_ = 0, next_frame_ = 0;     // the first of each kind not yet due
    std::vector<uint32_t> waiting_;             // due but held back to a later frame, in file order
    std::vector<uint32_t> due_;
    InputState state_;
    bool ended_ = false;
};

}  // namespace tg
