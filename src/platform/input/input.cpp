/*
 * Turns one device sample per frame into answers about axes, buttons, keys and the mouse.
 * begin_frame() does the work: it keeps the last state as previous, lets the source fill the
 * current one, masks the keyboard if a text field has it, and then computes each named axis. The
 * queries read these results without changing them, so they agree throughout a frame. Key and
 * mouse edges come from comparing the two states, while named buttons keep their own held flags.
 */
#include "platform/input/input.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "platform/math/mathf.h"
#include "platform/world/world.h"

namespace tg {

// An axis refers to its bindings by index into config.axes, and binding_value runs parallel to
// that list. A change to config has to be followed by rebuild(), or the indices point at the wrong
// entries.
struct Input::Impl {
    // One name, however many bindings feed it. was_held is the held flag of the frame before and
    // gives the down and up edges.
    struct Axis {
        std::vector<size_t> bindings;  // indices into config.axes
        float value = 0;
        float raw = 0;
        bool held = false;
        bool was_held = false;
    };

    explicit Impl(World& w) : world(w) {}

    World& world;
    std::unique_ptr<InputSource> source;
    InputConfig config;
    std::vector<float> binding_value;  // smoothed value of each button binding
    // The transparent comparison lets a string_view be looked up without building a string first.
    std::map<std::string, Axis, std::less<>> axes;
    InputState current;
    InputState previous;
    InputClock clock;
    bool cursor_locked = false;
    bool keyboard_taken = false;
    // The sampled keys before keyboard_taken blanks them.
    std::bitset<kKeyCount> device_keys;
    // Names already reported as unknown: content that asks for a missing axis every frame gets one
    // line, not one per frame.
    mutable std::set<std::string, std::less<>> reported;

    // Inserting into the set decides whether to log. Callers put a prefix such as "axis:" or
    // "key:" before the name, so that the same word can be reported once for each kind.
    void report_once(std::string key, const std::string& text) const {
        if (reported.insert(std::move(key)).second) world.log().error(text);
    }

    // Entries with the same name share one Axis: two called "Horizontal" at 0 and 1 give it the
    // bindings 0 and 1. Held flags and smoothing start afresh, so a button held through the change
    // counts as pressed again in the next frame.
    void rebuild() {
        axes.clear();
        binding_value.assign(config.axes.size(), 0.0f);
        for (size_t i = 0; i < config.axes.size(); ++i) axes[config.axes[i].name].bindings.push_back(i);
    }

    // The pointer holds until the next rebuild().
    const Axis* axis(std::string_view name) const {
        auto it = axes.find(name);
        if (it != axes.end()) return &it->second;
        report_once("axis:" + std::string(name),
                    "Input axis '" + std::string(name) + "' is not set up in the input configuration");
        return nullptr;
    }

    bool any_held(const std::vector<Control>& cs) const {
        for (Control c : cs)
            if (current.held(c)) return true;
        return false;
    }

    // Works out a smoothed and a raw value for each binding and keeps the one furthest from zero,
    // then lets scripted overrides replace the outcome.
    void update_axes(float dt) {
        for (auto& [name, a] : axes) {
            a.was_held = a.held;
            a.held = false;
            float value = 0, raw = 0;
            for (size_t i : a.bindings) {
                const AxisBinding& b = config.axes[i];
                const float flip = b.invert ? -1.0f : 1.0f;
                float v = 0, r = 0;
                switch (b.type) {
                    case AxisBinding::Type::Buttons: {
                        const bool pos = any_held(b.positive);
                        const bool neg = any_held(b.negative);
                        // Just the positive controls make a named button held. A negative control
                        // moves the axis, and mouse and gamepad axis bindings leave the flag
                        // alone.
                        a.held = a.held || pos;
                        // Both sides pressed cancel to 0, which lets the value fall back by
                        // gravity as if nothing were held.
                        const float target = ((pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f)) * flip;
                        float& s = binding_value[i];
                        if (target != 0) {
                            // On a reversal snap starts again from zero: at 0.6 with target -1 and
                            // a step of 0.3 the value becomes -0.3, where without snap it would be
                            // 0.3.
                            if (b.snap && s != 0 && (s > 0) != (target > 0)) s = 0;
                            s = move_towards(s, target, b.sensitivity * dt);
                        } else {
                            s = move_towards(s, 0.0f, b.gravity * dt);
                        }
                        // The dead zone hides the value but leaves s itself alone. With dead 0.1
                        // and steps of 0.06, s reads 0 at first and 0.12 next; zeroing s would
                        // keep it from ever getting out.
                        v = std::fabs(s) < b.dead ? 0.0f : s;
                        r = target;
                        break;
                    }
                    case AxisBinding::Type::MouseAxis: {
                        float d = 0;
                        switch (b.mouse_axis) {
                            case AxisBinding::MouseAxisId::X: d = current.mouse_delta.x; break;
                            case AxisBinding::MouseAxisId::Y: d = current.mouse_delta.y; break;
                            case AxisBinding::MouseAxisId::Wheel: d = current.scroll.y; break;
                        }
                        // The delta is already the movement of this frame, so it is not multiplied
                        // by dt. Nor is it limited to 1: 20 pixels at sensitivity 0.1 give 2.
                        v = d * b.sensitivity * flip;
                        if (std::fabs(v) < b.dead) v = 0;
                        r = v;
                        break;
                    }
                    case AxisBinding::Type::GamepadAxis: {
                        if (!current.gamepad_connected) break;
                        const float x = current.gamepad_axes[size_t(b.gamepad_axis)];
                        // With dead 0.2 a reading of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5. This
                        // needs dead below 1, which the configuration parser enforces.
                        const float m = std::fabs(x);
                        // Rescaled past the dead zone so that the stick still reaches 1 at full travel.
                        const float live = m < b.dead ? 0.0f : (m - b.dead) / (1.0f - b.dead);
                        v = std::copysign(live, x) * b.sensitivity * flip;
                        r = v;
                        break;
                    }
                }
                // On a tie the binding listed first wins, so a key at 1 listed before a stick at
                // -1 gives 1. The smoothed and raw values are chosen separately and may come from
                // different bindings.
                if (std::fabs(v) > std::fabs(value)) value = v;
                if (std::fabs(r) > std::fabs(raw)) raw = r;
            }
            // An axis override wins even when it is 0, whereas a button override can add a press
            // but not release a button that a device holds.
            if (auto o = current.axis_overrides.find(name); o != current.axis_overrides.end()) {
                value = raw = o->second;
            }
            if (auto o = current.button_overrides.find(name); o != current.button_overrides.end() && o->second)
                a.held = true;
            a.value = value;
            a.raw = raw;
        }
        // Overrides were applied by walking the configured axes, so a name missing there had no
        // effect. Both loops use the same report key, which gives one line for a name found in
        // both.
        for (const auto& [name, v] : current.axis_overrides)
            if (!axes.count(name))
                report_once("override:" + name, "Input script sets the axis '" + name +
                                                    "', which is not set up in the input configuration");
        for (const auto& [name, v] : current.button_overrides)
            if (!axes.count(name))
                report_once("override:" + name, "Input script presses the button '" + name +
                                                    "', which is not set up in the input configuration");
    }

    std::optional<Key> key(std::string_view name) const {
        auto k = key_from_name(name);
        if (!k) report_once("key:" + std::string(name), "Unknown key name '" + std::string(name) + "'");
        return k;
    }

    // Has to come before the bit is read, because std::bitset::test() throws on an index out of
    // range.
    bool mouse_ok(int button) const {
        if (button >= 0 && button < kMouseButtonCount) return true;
        report_once("mouse:" + std::to_string(button), "Mouse button " + std::to_string(button) +
                                                           " does not exist (0 to " +
                                                           std::to_string(kMouseButtonCount - 1) + ")");
        return false;
    }
};

bool InputState::held(Control c) const {
    switch (c.kind) {
        case Control::Kind::Key: return c.index < kKeyCount && keys.test(c.index);
        case Control::Kind::Mouse: return c.index < kMouseButtonCount && mouse_buttons.test(c.index);
        case Control::Kind::Gamepad:
            return gamepad_connected && c.index < kGamepadButtonCount && gamepad_buttons.test(c.index);
    }
    return false;
}

Input::Input(World& world) : impl_(std::make_unique<Impl>(world)) {
    impl_->config = InputConfig::defaults();
    impl_->rebuild();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Input::~Input() = default;

void Input::begin_frame(float unscaled_dt) {
    auto& m = *impl_;
    // A negative or NaN step would spoil the smoothed values and the clock. The frame itself still
    // counts and is sampled.
    if (!std::isfinite(unscaled_dt) || unscaled_dt < 0) {
        m.report_once("dt", "Input frame time must be a finite number of at least 0; frames of " +
                                std::to_string(unscaled_dt) + " s count as 0");
        unscaled_dt = 0;
    }
    m.clock.frame += 1;
    m.clock.seconds += double(unscaled_dt);
    // Has to come before sampling, since the source writes into current in place.
    m.previous = m.current;
    if (m.source) {
        m.source->sample(m.current, m.clock);
    } else {
        m.current = InputState{};
        // Keeps the cursor where it was, so that losing the source does not throw it to the
        // origin.
        m.current.mouse_position = m.previous.mouse_position;
    }
    m.device_keys = m.current.keys;
    // Done after device_keys is copied and before the axes are updated, so axes bound to keys let
    // go as well. A key held at that moment reads as going up, and as going down again if it is
    // still held when the keyboard is given back.
    if (m.keyboard_taken) m.current.keys.reset();
    m.update_axes(unscaled_dt);
}

void Input::set_source(std::unique_ptr<InputSource> source) {
    impl_->source = std::move(source);
    // The assignment has just destroyed the old source, whose destructor may free the cursor, so
    // the lock is applied to the new one afterwards.
    if (impl_->source) impl_->source->set_cursor_locked(impl_->cursor_locked);
}

InputSource* Input::source() const { return impl_->source.get(); }

void Input::set_config(InputConfig config) {
    impl_->config = std::move(config);
    impl_->rebuild();
    // Names reported as missing may exist in the new configuration, and those that still don't are
    // reported once more.
    impl_->reported.clear();
}

const InputConfig& Input::config() const { return impl_->config; }

bool Input::load_config(const std::string& path) {
    std::string error;
    // Parsed into a separate object, so a failure leaves the running configuration and its
    // smoothing untouched.
    auto c = InputConfig::load(path, error);
    if (!c) {
        impl_->world.log().error("Input configuration not loaded: " + error);
        return false;
    }
    set_config(std::move(*c));
    return true;
}

float Input::get_axis(std::string_view name) const {
    const auto* a = impl_->axis(name);
    return a ? a->value : 0.0f;
}

float Input::get_axis_raw(std::string_view name) const {
    const auto* a = impl_->axis(name);
    return a ? a->raw : 0.0f;
}

bool Input::get_button(std::string_view name) const {
    const auto* a = impl_->axis(name);
    return a && a->held;
}

// The flag covers the whole name: pressing a second bound control while the first is held is not a
// new press, and the up edge waits until none is held.
bool Input::get_button_down(std::string_view name) const {
    const auto* a = impl_->axis(name);
    return a && a->held && !a->was_held;
}

bool Input::get_button_up(std::string_view name) const {
    const auto* a = impl_->axis(name);
    return a && !a->held && a->was_held;
}

// The range check makes a value outside the key table read as released instead of throwing.
bool Input::get_key(Key key) const {
    const auto i = size_t(key);
    return i < size_t(kKeyCount) && impl_->current.keys.test(i);
}

bool Input::get_key_down(Key key) const {
    const auto i = size_t(key);
    return i < size_t(kKeyCount) && impl_->current.keys.test(i) && !impl_->previous.keys.test(i);
}

bool Input::get_key_up(Key key) const {
    const auto i = size_t(key);
    return i < size_t(kKeyCount) && !impl_->current.keys.test(i) && impl_->previous.keys.test(i);
}

bool Input::get_key(std::string_view name) const {
    auto k = impl_->key(name);
    return k && get_key(*k);
}

bool Input::get_key_down(std::string_view name) const {
    auto k = impl_->key(name);
    return k && get_key_down(*k);
}

bool Input::get_key_up(std::string_view name) const {
    auto k = impl_->key(name);
    return k && get_key_up(*k);
}

// The view points into the current state and is good until the next begin_frame(). A taken
// keyboard does not blank the text.
std::string_view Input::typed_text() const { return impl_->current.text; }
void Input::set_keyboard_taken(bool taken) { impl_->keyboard_taken = taken; }
bool Input::keyboard_taken() const { return impl_->keyboard_taken; }
const std::bitset<kKeyCount>& Input::device_keys() const { return impl_->device_keys; }

bool Input::any_key() const {
    const auto& s = impl_->current;
    return s.keys.any() || s.mouse_buttons.any() || (s.gamepad_connected && s.gamepad_buttons.any());
}

// Looks for a bit set now and clear before, so a new key counts while another is held. A
// disconnected pad counts as released, which makes a button held while plugging in a press.
bool Input::any_key_down() const {
    const auto& s = impl_->current;
    const auto& p = impl_->previous;
    std::bitset<kGamepadButtonCount> pad_now, pad_before;
    if (s.gamepad_connected) pad_now = s.gamepad_buttons;
    if (p.gamepad_connected) pad_before = p.gamepad_buttons;
    return (s.keys & ~p.keys).any() || (s.mouse_buttons & ~p.mouse_buttons).any() || (pad_now & ~pad_before).any();
}

bool Input::get_mouse_button(int button) const {
    return impl_->mouse_ok(button) && impl_->current.mouse_buttons.test(size_t(button));
}

bool Input::get_mouse_button_down(int button) const {
    return impl_->mouse_ok(button) && impl_->current.mouse_buttons.test(size_t(button)) &&
           !impl_->previous.mouse_buttons.test(size_t(button));
}

bool Input::get_mouse_button_up(int button) const {
    return impl_->mouse_ok(button) && !impl_->current.mouse_buttons.test(size_t(button)) &&
           impl_->previous.mouse_buttons.test(size_t(button));
}

Vec2 Input::mouse_position() const { return impl_->current.mouse_position; }
Vec2 Input::mouse_delta() const { return impl_->current.mouse_delta; }
Vec2 Input::mouse_scroll_delta() const { return impl_->current.scroll; }

void Input::set_cursor_locked(bool locked) {
    // Remembered even without a source; set_source() passes it on later.
    impl_->cursor_locked = locked;
    if (impl_->source) impl_->source->set_cursor_locked(locked);
}

bool Input::cursor_locked() const { return impl_->cursor_locked; }
const InputClock& Input::clock() const { return impl_->clock; }
const InputState& Input::state() const { return impl_->current; }
const InputState& Input::previous_state() const { return impl_->previous; }

}  // namespace tg
