/*
 * Fills an InputState from a GLFW window. Keys, mouse buttons, cursor and gamepad are polled
 * inside sample(), while wheel movement and typed characters arrive through callbacks as the
 * window's events are processed and pile up in scroll_ and text_ until the next sample takes them.
 * The window's user pointer is what leads the plain callback functions back to the source object.
 * Events therefore have to be polled before sample() runs, or it reads the state of the frame
 * before.
 */
#include "platform/input/glfw_input.h"

#include <GLFW/glfw3.h>

namespace tg {
namespace {

GLFWwindow* as_window(void* w) { return static_cast<GLFWwindow*>(w); }

// The four range tests rely on Key listing letters, digits, keypad digits and F keys without gaps
// and in GLFW's order: Key::C lies 2 after Key::A and so becomes GLFW_KEY_A + 2. A key put inside
// one of those ranges would shift the ones after it.
int glfw_key(Key k) {
    const int i = int(k);
    if (k >= Key::A && k <= Key::Z) return GLFW_KEY_A + (i - int(Key::A));
    if (k >= Key::Alpha0 && k <= Key::Alpha9) return GLFW_KEY_0 + (i - int(Key::Alpha0));
    if (k >= Key::Keypad0 && k <= Key::Keypad9) return GLFW_KEY_KP_0 + (i - int(Key::Keypad0));
    if (k >= Key::F1 && k <= Key::F12) return GLFW_KEY_F1 + (i - int(Key::F1));
    switch (k) {
        case Key::Space: return GLFW_KEY_SPACE;
        case Key::Return: return GLFW_KEY_ENTER;
        case Key::Backspace: return GLFW_KEY_BACKSPACE;
        case Key::Tab: return GLFW_KEY_TAB;
        case Key::Escape: return GLFW_KEY_ESCAPE;
        case Key::Delete: return GLFW_KEY_DELETE;
        case Key::Insert: return GLFW_KEY_INSERT;
        case Key::Home: return GLFW_KEY_HOME;
        case Key::End: return GLFW_KEY_END;
        case Key::PageUp: return GLFW_KEY_PAGE_UP;
        case Key::PageDown: return GLFW_KEY_PAGE_DOWN;
        case Key::Up: return GLFW_KEY_UP;
        case Key::Down: return GLFW_KEY_DOWN;
        case Key::Left: return GLFW_KEY_LEFT;
        case Key::Right: return GLFW_KEY_RIGHT;
        case Key::LeftShift: return GLFW_KEY_LEFT_SHIFT;
        case Key::RightShift: return GLFW_KEY_RIGHT_SHIFT;
        case Key::LeftCtrl: return GLFW_KEY_LEFT_CONTROL;
        case Key::RightCtrl: return GLFW_KEY_RIGHT_CONTROL;
        case Key::LeftAlt: return GLFW_KEY_LEFT_ALT;
        case Key::RightAlt: return GLFW_KEY_RIGHT_ALT;
        case Key::LeftSuper: return GLFW_KEY_LEFT_SUPER;
        case Key::RightSuper: return GLFW_KEY_RIGHT_SUPER;
        case Key::CapsLock: return GLFW_KEY_CAPS_LOCK;
        case Key::KeypadPlus: return GLFW_KEY_KP_ADD;
        case Key::KeypadMinus: return GLFW_KEY_KP_SUBTRACT;
        case Key::KeypadMultiply: return GLFW_KEY_KP_MULTIPLY;
        case Key::KeypadDivide: return GLFW_KEY_KP_DIVIDE;
        case Key::KeypadPeriod: return GLFW_KEY_KP_DECIMAL;
        case Key::KeypadEquals: return GLFW_KEY_KP_EQUAL;
        case Key::KeypadEnter: return GLFW_KEY_KP_ENTER;
        case Key::Minus: return GLFW_KEY_MINUS;
        case Key::Equals: return GLFW_KEY_EQUAL;
        case Key::LeftBracket: return GLFW_KEY_LEFT_BRACKET;
        case Key::RightBracket: return GLFW_KEY_RIGHT_BRACKET;
        case Key::Semicolon: return GLFW_KEY_SEMICOLON;
        case Key::Quote: return GLFW_KEY_APOSTROPHE;
        case Key::Comma: return GLFW_KEY_COMMA;
        case Key::Period: return GLFW_KEY_PERIOD;
        case Key::Slash: return GLFW_KEY_SLASH;
        case Key::Backslash: return GLFW_KEY_BACKSLASH;
        case Key::BackQuote: return GLFW_KEY_GRAVE_ACCENT;
        // sample() tests for this value before it asks GLFW, because glfwGetKey() reports an error
        // for GLFW_KEY_UNKNOWN. A Key without a mapping reads as released.
        default: return GLFW_KEY_UNKNOWN;
    }
}

// The user pointer comes back as void*, so while this callback is installed it must hold a
// GlfwInputSource or null.
void on_scroll(GLFWwindow* window, double dx, double dy) {
    if (auto* self = static_cast<GlfwInputSource*>(glfwGetWindowUserPointer(window))) self->add_scroll(dx, dy);
}

void on_character(GLFWwindow* window, unsigned int codepoint) {
    if (auto* self = static_cast<GlfwInputSource*>(glfwGetWindowUserPointer(window))) self->add_character(codepoint);
}

}  // namespace

// A null window is accepted: the source then reads no device but still passes on what add_scroll()
// and add_character() collect.
GlfwInputSource::GlfwInputSource(void* window) : window_(window) {
    if (!window_) return;
    GLFWwindow* w = as_window(window_);
    // Sticky state keeps a press that starts and ends between two polls visible to the next sample,
    // so quick taps are never lost at low frame rates.
    glfwSetInputMode(w, GLFW_STICKY_KEYS, GLFW_TRUE);
    glfwSetInputMode(w, GLFW_STICKY_MOUSE_BUTTONS, GLFW_TRUE);
    // A user pointer that is already set belongs to someone else and is left alone. Neither
    // callback is installed then, so the window's owner has to forward typed characters as well as
    // the wheel.
    if (!glfwGetWindowUserPointer(w)) {
        glfwSetWindowUserPointer(w, this);
        glfwSetScrollCallback(w, &on_scroll);
        glfwSetCharCallback(w, &on_character);
        owns_callback_ = true;
    }
}

GlfwInputSource::~GlfwInputSource() {
    if (!window_ || !owns_callback_) return;
    GLFWwindow* w = as_window(window_);
    // The pointer may have been replaced since construction; the callbacks are removed just when
    // it still leads here, so that they cannot run on a destroyed source.
    if (glfwGetWindowUserPointer(w) == this) {
        glfwSetScrollCallback(w, nullptr);
        glfwSetCharCallback(w, nullptr);
        glfwSetWindowUserPointer(w, nullptr);
    }
    glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

// Several wheel events can arrive between two samples, so they add up: three events of 1 read as a
// scroll of 3.
void GlfwInputSource::add_scroll(double dx, double dy) {
    scroll_.x += float(dx);
    scroll_.y += float(dy);
}

// Appends the code point to text_ as UTF-8 in one to four bytes. The lead byte holds the top bits
// and each following byte six more: 0xE9 becomes 0xC3 0xA9.
void GlfwInputSource::add_character(unsigned int c) {
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form. Return, Tab and Backspace
    // fall under the control range, so a text field has to read them as keys.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < 0x20 || c == 0x7F) return;  // controls and bad points
    if (c < 0x80) {
        text_ += char(c);
    } else if (c < 0x800) {
        text_ += char(0xC0 | (c >> 6));
        text_ += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example 0x20AC splits into 0x2, 0x02 and 0x2C and is stored as 0xE2 0x82 0xAC.
        text_ += char(0xE0 | (c >> 12));
        text_ += char(0x80 | ((c >> 6) & 0x3F));
        text_ += char(0x80 | (c & 0x3F));
    } else {
        text_ += char(0xF0 | (c >> 18));
        text_ += char(0x80 | ((c >> 12) & 0x3F));
        text_ += char(0x80 | ((c >> 6) & 0x3F));
        text_ += char(0x80 | (c & 0x3F));
    }
}

void GlfwInputSource::set_cursor_locked(bool locked) {
    if (!window_) return;
    // GLFW_CURSOR_DISABLED hides the cursor and lets its position run on without limit, so
    // mouse_delta keeps working where a visible cursor would stop at the screen edge.
    glfwSetInputMode(as_window(window_), GLFW_CURSOR, locked ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

void GlfwInputSource::sample(InputState& state, const InputClock&) {
    state.mouse_delta = {};
    state.scroll = scroll_;
    scroll_ = {};
    // The swap hands over the collected text and takes back the old frame's string, which is then
    // cleared; without the clear, old text would return one frame later.
    state.text.swap(text_);
    text_.clear();
    if (!window_) return;
    GLFWwindow* w = as_window(window_);

    for (int i = 1; i < kKeyCount; ++i) {
        const int code = glfw_key(Key(i));
        // With sticky keys, reading a key that was already released returns its press once and
        // clears it. Another glfwGetKey() call on this window could use up a quick tap before it
        // is seen here.
        state.keys.set(size_t(i), code != GLFW_KEY_UNKNOWN && glfwGetKey(w, code) == GLFW_PRESS);
    }
    for (int b = 0; b < kMouseButtonCount; ++b)
        state.mouse_buttons.set(size_t(b), glfwGetMouseButton(w, GLFW_MOUSE_BUTTON_1 + b) == GLFW_PRESS);

    // The cursor comes in window coordinates from the top left; the engine counts framebuffer pixels
    // from the bottom left, like the viewport.
    double cx = 0, cy = 0;
    glfwGetCursorPos(w, &cx, &cy);
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    // A window of 800 by 600 with a framebuffer of 1600 by 1200 scales by 2, so the cursor at
    // (100, 50) becomes (200, 1100). A size of 0 falls back to 1 to avoid dividing by zero.
    const double sx = ww > 0 ? double(fw) / ww : 1.0;
    const double sy = wh > 0 ? double(fh) / wh : 1.0;
    const Vec2 pos{float(cx * sx), float((double(wh) - cy) * sy)};
    // The first sample has no earlier position to compare with, so its delta stays zero instead of
    // jumping from the origin.
    if (have_position_) state.mouse_delta = pos - last_position_;
    last_position_ = pos;
    have_position_ = true;
    state.mouse_position = pos;

    // Reset first, so that a pad unplugged since the last sample reads as released and centred.
    state.gamepad_connected = false;
    state.gamepad_buttons.reset();
    state.gamepad_axes = {};
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid) {
        GLFWgamepadstate pad;
        // Joysticks for which GLFW has no gamepad mapping are passed over; the first one that can
        // be read ends the loop.
        if (!glfwJoystickIsGamepad(jid) || !glfwGetGamepadState(jid, &pad)) continue;
        state.gamepad_connected = true;
        for (int b = 0; b < kGamepadButtonCount && b <= GLFW_GAMEPAD_BUTTON_LAST; ++b)
            state.gamepad_buttons.set(size_t(b), pad.buttons[b] == GLFW_PRESS);
        auto& a = state.gamepad_axes;
        // Sticks report down as positive; the engine reads up as positive. Triggers rest at -1.
        a[size_t(GamepadAxis::LeftX)] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
        a[size_t(GamepadAxis::LeftY)] = -pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
        a[size_t(GamepadAxis::RightX)] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X];
        a[size_t(GamepadAxis::RightY)] = -pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y];
        // Maps -1 to 1 onto 0 to 1: rest gives 0, half travel 0.5 and full travel 1.
        a[size_t(GamepadAxis::LeftTrigger)] = (pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] + 1.0f) * 0.5f;
        a[size_t(GamepadAxis::RightTrigger)] = (pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] + 1.0f) * 0.5f;
        break;
    }
}

}  // namespace tg
