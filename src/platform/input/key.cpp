/*
 * Translates keys, gamepad buttons and axes to and from the names used in text, and keys to the
 * characters they type. The name tables are indexed by enum value: writing a name is a
 * bounds-checked array read, and reading one is a scan that ignores case and turns the index found
 * back into the enum. control_from_name and control_name build on these and add "mouse <n>", so
 * the text for a valid control reads back as the same control.
 */
#include "platform/input/key.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace tg {
namespace {

// Indexed by Key; the order must follow the enumeration.
// clang-format off
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "none",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "space", "return", "backspace", "tab", "escape", "delete", "insert", "home", "end", "page up", "page down",
    "up", "down", "left", "right",
    "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "left super", "right super",
    "caps lock",
    "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]",
    "[+]", "[-]", "[*]", "[/]", "[.]", "[=]", "enter",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "-", "=", "[", "]", ";", "'", ",", ".", "/", "\\", "`",
};
// clang-format on
static_assert(kKeyNames.back() == "`", "key name table is out of step with enum Key");

// Indexed by GamepadButton. The prefix keeps these names apart from the keys, since
// control_from_name searches both: "a" is the key and "gamepad a" the button.
constexpr std::array<std::string_view, kGamepadButtonCount> kGamepadButtonNames = {
    "gamepad a",          "gamepad b",           "gamepad x",
    "gamepad y",          "gamepad left bumper", "gamepad right bumper",
    "gamepad back",       "gamepad start",       "gamepad guide",
    "gamepad left thumb", "gamepad right thumb", "gamepad dpad up",
    "gamepad dpad right", "gamepad dpad down",   "gamepad dpad left",
};

// Indexed by GamepadAxis. These need no prefix because only gamepad_axis_from_name searches them.
constexpr std::array<std::string_view, kGamepadAxisCount> kGamepadAxisNames = {
    "left x", "left y", "right x", "right y", "left trigger", "right trigger",
};

// The casts are needed because std::tolower is undefined for negative values, which a plain char
// can hold for bytes outside ASCII.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns the table index, which callers cast to their enum. `first` leaves out leading entries
// that must not be found by name.
template <size_t N>
std::optional<size_t> find_name(const std::array<std::string_view, N>& names, std::string_view name, size_t first) {
    for (size_t i = first; i < N; ++i)
        if (iequals(names[i], name)) return i;
    return std::nullopt;
}

}  // namespace

char typed_character(Key key, bool shift) {
    const int k = int(key);
    // Relies on A to Z being consecutive in the enum: the third letter with shift is 'A' + 2 =
    // 'C'. The digit ranges below need the same.
    if (k >= int(Key::A) && k <= int(Key::Z)) return char((shift ? 'A' : 'a') + (k - int(Key::A)));
    // The string lists the shifted digits of a US keyboard from 0 up, so shift with 2 picks index
    // 2, '@'.
    if (k >= int(Key::Alpha0) && k <= int(Key::Alpha9))
        return shift ? ")!@#$%^&*("[k - int(Key::Alpha0)] : char('0' + (k - int(Key::Alpha0)));
    // Keypad digits ignore shift, as do the keypad operators in the switch.
    if (k >= int(Key::Keypad0) && k <= int(Key::Keypad9)) return char('0' + (k - int(Key::Keypad0)));
    switch (key) {
        case Key::Space: return ' ';
        case Key::Minus: return shift ? '_' : '-';
        case Key::Equals: return shift ? '+' : '=';
        case Key::LeftBracket: return shift ? '{' : '[';
        case Key::RightBracket: return shift ? '}' : ']';
        case Key::Semicolon: return shift ? ':' : ';';
        case Key::Quote: return shift ? '"' : '\'';
        case Key::Comma: return shift ? '<' : ',';
        case Key::Period: return shift ? '>' : '.';
        case Key::Slash: return shift ? '?' : '/';
        case Key::Backslash: return shift ? '|' : '\\';
        case Key::BackQuote: return shift ? '~' : '`';
        case Key::KeypadPlus: return '+';
        case Key::KeypadMinus: return '-';
        case Key::KeypadMultiply: return '*';
        case Key::KeypadDivide: return '/';
        case Key::KeypadPeriod: return '.';
        case Key::KeypadEquals: return '=';
        // 0 means that the key types nothing. Return, tab and keypad enter end up here too, so
        // they add no control characters to typed text.
        default: return 0;
    }
}

std::string_view key_name(Key key) {
    const auto i = size_t(key);
    // A value outside the table reads as "none", which key_from_name refuses, so such a key cannot
    // come back from text as a valid one.
    return i < kKeyNames.size() ? kKeyNames[i] : std::string_view("none");
}

std::optional<Key> key_from_name(std::string_view name) {
    // "none" names no key: a binding to it is a content error, not a key that is never pressed.
    if (auto i = find_name(kKeyNames, name, 1)) return Key(*i);
    return std::nullopt;
}

std::string_view gamepad_button_name(GamepadButton b) {
    const auto i = size_t(b);
    return i < kGamepadButtonNames.size() ? kGamepadButtonNames[i] : std::string_view("gamepad ?");
}

std::optional<GamepadButton> gamepad_button_from_name(std::string_view name) {
    if (auto i = find_name(kGamepadButtonNames, name, 0)) return GamepadButton(*i);
    return std::nullopt;
}

std::string_view gamepad_axis_name(GamepadAxis a) {
    const auto i = size_t(a);
    return i < kGamepadAxisNames.size() ? kGamepadAxisNames[i] : std::string_view("?");
}

std::optional<GamepadAxis> gamepad_axis_from_name(std::string_view name) {
    // "left x" gives index 0, so the order of the table decides which axis a name means.
    if (auto i = find_name(kGamepadAxisNames, name, 0)) return GamepadAxis(*i);
    return std::nullopt;
}

std::optional<Control> control_from_name(std::string_view name) {
    // Keys are tried first, then gamepad buttons, and the numbered mouse form last.
    if (auto k = key_from_name(name)) return Control{Control::Kind::Key, uint16_t(*k)};
    if (auto g = gamepad_button_from_name(name)) return Control{Control::Kind::Gamepad, uint16_t(*g)};
    constexpr std::string_view mouse = "mouse ";
    // The strict size test demands at least one character after "mouse ". The prefix ignores case
    // like the table names, so "Mouse 2" gives button 2.
    if (name.size() > mouse.size() && iequals(name.substr(0, mouse.size()), mouse)) {
        const std::string_view digits = name.substr(mouse.size());
        int n = -1;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The whole remainder must be a number in range: "mouse 2x" stops early and "mouse -1" is
        // below 0, so both give nullopt.
        if (ec == std::errc() && end == digits.data() + digits.size() && n >= 0 && n < kMouseButtonCount)
            return Control{Control::Kind::Mouse, uint16_t(n)};
    }
    return std::nullopt;
}

std::string control_name(Control c) {
    switch (c.kind) {
        case Control::Kind::Key: return std::string(key_name(Key(c.index)));
        // The index is written as it is, without the range check that control_from_name makes when
        // reading it.
        case Control::Kind::Mouse: return "mouse " + std::to_string(c.index);
        case Control::Kind::Gamepad: return std::string(gamepad_button_name(GamepadButton(c.index)));
    }
    // Reached only when kind holds none of the three values above.
    return "?";
}

}  // namespace tg
