#pragma once
// The input configuration: which devices feed each named axis and button. Content keeps it in
// content/input.json; the built-in default has the same bindings so that a run without the file (and
// every test) behaves like the shipped game.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/key.h"

namespace tg {

// One binding of a name. Several bindings may share a name; the axis then reads the binding with the
// largest magnitude, and the button is held while any of its bindings' positive controls is.
struct AxisBinding {
    enum class Type : uint8_t {
        Buttons,      // keys, mouse buttons, gamepad buttons: moves towards its target over time
        MouseAxis,    // pointer motion or wheel, per frame
        GamepadAxis,  // a stick or trigger
    };
    enum class MouseAxisId : uint8_t { X, Y, Wheel };

    std::string name;
    Type type = Type::Buttons;
    std::vector<Control> positive;
    std::vector<Control> negative;
    MouseAxisId mouse_axis = MouseAxisId::X;
    GamepadAxis gamepad_axis = GamepadAxis::LeftX;
    // Buttons: units per second towards the target, and back to 0 when nothing is held.
    // Mouse and gamepad axes: a factor on the device value.
    float sensitivity = 1;
    float gravity = 0;
    // Values smaller than this read 0; analog values are rescaled so that the range still ends at 1.
    float dead = 0.001f;
    // Buttons: pressing the opposite direction jumps to 0 first instead of gliding through it.
    bool snap = false;
    bool invert = false;

    bool operator==(const AxisBinding&) const = default;
};

struct InputConfig {
    std::vector<AxisBinding> axes;

    bool operator==(const InputConfig&) const = default;

    // The shipped bindings; content/input.json holds the same.
    static InputConfig defaults();
    // The JSON form: {"axes": [{"name": ..., "type": "buttons" | "mouse axis" | "gamepad axis", ...}]}.
    // On failure, `error` says where (`origin`, the entry, the line for syntax errors) and what is wrong.
    static std::optional<InputConfig> parse(std::string_view json, std::string_view origin, std::string& error);
    static std::optional<InputConfig> load(const std::string& path, std::string& error);
    std::string to_json() const;
};

}  // namespace tg
