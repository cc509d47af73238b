#pragma once
// Live input from a window: keyboard, mouse and the first connected gamepad. The window stays opaque
// here so that no windowing type reaches game code; the window's owner polls its events once per
// frame before the world steps, and this source reads the result.
#include <string>

#include "platform/input/input_source.h"

namespace tg {

class GlfwInputSource : public InputSource {
public:
    // `window` is the GLFWwindow* of the game window; it must outlive this source. When the window has
    // no user pointer yet, the source installs its own wheel callback; otherwise the owner forwards
    // wheel events through add_scroll().
    explicit GlfwInputSource(void* window);
    ~GlfwInputSource() override;
    GlfwInputSource(const GlfwInputSource&) = delete;
    GlfwInputSource& operator=(const GlfwInputSource&) = delete;

    void sample(InputState& state, const InputClock& clock) override;
    void set_cursor_locked(bool locked) override;

    void add_scroll(double dx, double dy);
    // A character the keyboard typed (a Unicode code point).
    void add_character(unsigned int codepoint);
    bool owns_scroll_callback() const { return owns_callback_; }

private:
    void* window_;
    Vec2 scroll_;
    std::string text_;
    Vec2 last_position_;
    bool have_position_ = false;
    bool owns_callback_ = false;
};

}  // namespace tg
