#pragma once
// Keyboard keys by code and by name, and the other controls an input binding can name: mouse buttons
// and the buttons and axes of a gamepad with the common twin-stick layout.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tg {

// clang-format off
enum class Key : uint16_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Backspace, Tab, Escape, Delete, Insert, Home, End, PageUp, PageDown,
    Up, Down, Left, Right,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftSuper, RightSuper, CapsLock,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod, KeypadEquals, KeypadEnter,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, LeftBracket, RightBracket, Semicolon, Quote, Comma, Period, Slash, Backslash, BackQuote,
    Count
};
// clang-format on

inline constexpr int kKeyCount = int(Key::Count);
inline constexpr int kMouseButtonCount = 7;  // 0 left, 1 right, 2 middle, then extra buttons

enum class GamepadButton : uint8_t {
    A,
    B,
    X,
    Y,  // south, east, west, north face buttons
    LeftBumper,
    RightBumper,
    Back,
    Start,
    Guide,
    LeftThumb,
    RightThumb,
    DpadUp,
    DpadRight,
    DpadDown,
    DpadLeft,
    Count
};
inline constexpr int kGamepadButtonCount = int(GamepadButton::Count);

// Sticks read -1..1 with right and up positive; triggers read 0 (released) to 1.
enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
inline constexpr int kGamepadAxisCount = int(GamepadAxis::Count);

// Names as content writes them: "a".."z", "0".."9", "space", "left shift", "[0]".."[9]" for the keypad,
// "[+]", "[-]", "enter" for keypad enter, "f1".."f12"... Lookup ignores letter case.
std::string_view key_name(Key key);
std::optional<Key> key_from_name(std::string_view name);
// The character a key types on a US layout, with or without shift; 0 for a key that types none.
// Scripted keys type with it; a window's keyboard types through its own layout.
char typed_character(Key key, bool shift);

// "gamepad a", "gamepad left bumper", ...
std::string_view gamepad_button_name(GamepadButton b);
std::optional<GamepadButton> gamepad_button_from_name(std::string_view name);
// "left x", "left y", "right x", "right y", "left trigger", "right trigger".
std::string_view gamepad_axis_name(GamepadAxis a);
std::optional<GamepadAxis> gamepad_axis_from_name(std::string_view name);

// Any control a button binding can name: a key, a mouse button ("mouse 0".."mouse 6") or a gamepad
// button. Kept as one index space so that bindings and edge detection treat them alike.
struct Control {
    enum class Kind : uint8_t { Key, Mouse, Gamepad } kind = Kind::Key;
    uint16_t index = 0;
    bool operator==(const Control&) const = default;
};
std::optional<Control> control_from_name(std::string_view name);
std::string control_name(Control c);

}  // namespace tg
