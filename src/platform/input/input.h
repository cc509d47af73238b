#pragma once
// The input subsystem: named axes and buttons, keys, mouse and cursor lock, read from one source
// (the window's devices or an input script) that is sampled once at the start of every frame.
//
//   auto& input = world.subsystem<Input>();
//   if (input.get_key_down(Key::Return)) ...;   float steer = input.get_axis("Horizontal");
#include <memory>
#include <string>
#include <string_view>

#include "platform/input/input_config.h"
#include "platform/input/input_source.h"
#include "platform/input/key.h"
#include "platform/math/vec.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;

class Input : public Subsystem {
public:
    explicit Input(World& world);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Input samples before anything else reads the frame.
    int priority() const override { return -100; }
    // Samples the source and advances the smoothed axes by the frame's unscaled length, so that input
    // keeps responding while the game is paused.
    void begin_frame(float unscaled_dt) override;

    // No source means no device: everything reads released and 0.
    void set_source(std::unique_ptr<InputSource> source);
    InputSource* source() const;

    // Starts with InputConfig::defaults(). A file that fails to load logs one error and changes nothing.
    void set_config(InputConfig config);
    const InputConfig& config() const;
    bool load_config(const std::string& path);

    // Named axes: smoothed by each binding's sensitivity and gravity, or raw (-1, 0 or 1 for keys).
    // An unknown name logs one error (once per name) and reads 0.
    float get_axis(std::string_view name) const;
    float get_axis_raw(std::string_view name) const;
    // Named buttons: held, went down this frame, went up this frame.
    bool get_button(std::string_view name) const;
    bool get_button_down(std::string_view name) const;
    bool get_button_up(std::string_view name) const;

    // Keys by code or by name ("left shift", "[+]", ...; an unknown name logs once and reads false).
    bool get_key(Key key) const;
    bool get_key_down(Key key) const;
    bool get_key_up(Key key) const;
    bool get_key(std::string_view name) const;
    bool get_key_down(std::string_view name) const;
    bool get_key_up(std::string_view name) const;
    // The characters typed this frame (UTF-8), as the window's keyboard layout makes them; scripted
    // keys type as a US layout does.
    std::string_view typed_text() const;
    // While a text field of the user interface has the keyboard, the game reads every key as released,
    // from the next frame on; the field still reads the keys as they are (device_keys) and the text.
    void set_keyboard_taken(bool taken);
    bool keyboard_taken() const;
    const std::bitset<kKeyCount>& device_keys() const;
    // Any key, mouse button or gamepad button held / went down this frame.
    bool any_key() const;
    bool any_key_down() const;

    // Mouse buttons: 0 left, 1 right, 2 middle.
    bool get_mouse_button(int button) const;
    bool get_mouse_button_down(int button) const;
    bool get_mouse_button_up(int button) const;
    // Pixels, origin at the lower left of the window.
    Vec2 mouse_position() const;
    Vec2 mouse_delta() const;
    // Wheel notches this frame (y: away from the user is positive).
    Vec2 mouse_scroll_delta() const;

    void set_cursor_locked(bool locked);
    bool cursor_locked() const;

    // The sampled frame: its number (1 for the first) and unscaled seconds since the run started.
    const InputClock& clock() const;
    // The raw device state of this frame and of the previous one, for tools and tests.
    const InputState& state() const;
    const InputState& previous_state() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tg
