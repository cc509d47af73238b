#pragma once
// A desktop window with a GL 3.3 core context, for interactive runs. The renderer draws into it like
// into any other GlContext; the input module reads keys and the mouse through native_handle().
#include <memory>
#include <string>

#include "platform/math/vec.h"
#include "platform/render/gl_context.h"

namespace tg {

struct WindowSettings {
    int width = 1280;
    int height = 720;
    std::string title = "tankgame";
    bool vsync = true;
    bool resizable = true;
};

class Window final : public GlContext {
public:
    // nullptr with a reason in *error when no window can be opened (no display, no GL 3.3).
    static std::shared_ptr<Window> open(const WindowSettings& settings, std::string* error = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Processes pending window-system events; call once per frame.
    void poll_events();
    bool should_close() const;
    void request_close();
    void set_title(const std::string& title);

    bool make_current() override;
    void present() override;
    bool has_surface() const override { return true; }
    int surface_width() const override;  // framebuffer pixels
    int surface_height() const override;
    std::string description() const override;

    // The cursor in framebuffer pixels, origin at the lower left like every screen point.
    Vec2 cursor_position() const;
    // 0 left, 1 right, 2 middle.
    bool mouse_button(int button) const;
    // The underlying GLFWwindow, for modules that talk to GLFW themselves (input). Not owned.
    void* native_handle() const { return handle_; }

private:
    struct Token {};

public:
    Window(Token, void* handle) : handle_(handle) {}

private:
    void* handle_ = nullptr;
};

}  // namespace tg
