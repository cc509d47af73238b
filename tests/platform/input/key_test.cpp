/*
 * Checks the tables that translate between names and the codes of keys and other controls. A fixed
 * list pins the spellings that content relies on, a loop over the key codes checks the way from
 * code to name and back, and lists of near misses check that the lookups refuse them.
 */
#include "platform/input/key.h"

#include <gtest/gtest.h>

namespace tg {
namespace {

struct NamedKey {
    const char* name;
    Key key;
};

// The names content uses for the game's keys.
const NamedKey kNamedKeys[] = {
    {"a", Key::A},
    {"z", Key::Z},
    {"0", Key::Alpha0},
    {"9", Key::Alpha9},
    {"left shift", Key::LeftShift},
    {"right shift", Key::RightShift},
    {"left ctrl", Key::LeftCtrl},
    {"space", Key::Space},
    {"return", Key::Return},
    {"backspace", Key::Backspace},
    {"delete", Key::Delete},
    {"tab", Key::Tab},
    {"escape", Key::Escape},
    {"up", Key::Up},
    {"down", Key::Down},
    {"left", Key::Left},
    {"right", Key::Right},
    {"[0]", Key::Keypad0},
    {"[5]", Key::Keypad5},
    {"[9]", Key::Keypad9},
    {"[+]", Key::KeypadPlus},
    {"[-]", Key::KeypadMinus},
    {"enter", Key::KeypadEnter},
    {"page up", Key::PageUp},
    {"page down", Key::PageDown},
    {"f1", Key::F1},
    {"f12", Key::F12},
};

TEST(KeyNames, NamesAndCodesMatchBothWays) {
    for (const auto& k : kNamedKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(key_from_name(k.name), k.key);
        EXPECT_EQ(key_name(k.key), k.name);
    }
}

TEST(KeyNames, EveryKeyHasADistinctNameThatLeadsBackToIt) {
    // The loop leaves out code 0. Going from key to name and back also proves the names distinct:
    // if two keys shared a name, the lookup would return the same key for both, and one of them
    // would fail.
    for (int i = 1; i < kKeyCount; ++i) {
        const Key k = Key(i);
        SCOPED_TRACE(std::string(key_name(k)));
        EXPECT_EQ(key_from_name(key_name(k)), k);
    }
}

TEST(KeyNames, LookupIgnoresCaseButNotSpelling) {
    EXPECT_EQ(key_from_name("Left Shift"), Key::LeftShift);
    EXPECT_EQ(key_from_name("F5"), Key::F5);
    // Near misses must not be repaired: "left  shift" has two spaces, and "[10]" and "f13" go one
    // past the names in use.
    for (const char* bad : {"", "none", "leftshift", "left  shift", "f13", "[10]", "keypad 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(key_from_name(bad).has_value());
    }
}

TEST(KeyNames, ControlsCoverKeysMouseButtonsAndGamepadButtons) {
    EXPECT_EQ(control_from_name("space"), (Control{Control::Kind::Key, uint16_t(Key::Space)}));
    EXPECT_EQ(control_from_name("mouse 0"), (Control{Control::Kind::Mouse, 0}));
    EXPECT_EQ(control_from_name("mouse 6"), (Control{Control::Kind::Mouse, 6}));
    EXPECT_EQ(control_from_name("gamepad left bumper"),
              (Control{Control::Kind::Gamepad, uint16_t(GamepadButton::LeftBumper)}));
    // The button number must be in range and fill the rest of the name, so "mouse 1x" is refused
    // rather than read as button 1.
    for (const char* bad : {"mouse 7", "mouse -1", "mouse", "mouse 1x", "gamepad z"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(control_from_name(bad).has_value());
    }
    // The name built from a control must be the one it was looked up by, for each of the three
    // kinds.
    for (const char* name : {"left ctrl", "mouse 2", "gamepad dpad left"})
        EXPECT_EQ(control_name(*control_from_name(name)), name);
}

}  // namespace
}  // namespace tg
