/*
 * Opens a GLFW window with its GL context and passes size, cursor, button and close requests
 * through to GLFW. Window::open counts each window before creating it and the destructor counts it
 * out again; whichever brings the count to zero shuts GLFW down, so every increment needs exactly
 * one matching decrement.
 */
#include "platform/render/window.h"

#include <GLFW/glfw3.h>

#include <cstdlib>

namespace tg {
namespace {

GLFWwindow* as_glfw(void* h) { return static_cast<GLFWwindow*>(h); }

std::string glfw_error() {
    const char* text = nullptr;
    // glfwGetError also clears the stored error, so a second call for the same failure would find
    // nothing to report.
    const int code = glfwGetError(&text);
    if (code == GLFW_NO_ERROR) return "unknown GLFW error";
    return text ? std::string(text) : "GLFW error " + std::to_string(code);
}

// GLFW's library state is process-wide; it is initialised with the first window and shut down with
// the last, so a process that never opens a window never touches the window system.
int& open_windows() {
    static int count = 0;
    return count;
}

}  // namespace

std::shared_ptr<Window> Window::open(const WindowSettings& settings, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<Window> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset. The test comes before glfwInit, so a
    // headless process leaves GLFW untouched.
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return fail("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run headless instead");
    // Calling glfwInit again while GLFW is running succeeds at once, so later windows take the
    // same path. The count rises only after success, which is why this failure has nothing to
    // undo.
    if (!glfwInit()) return fail("cannot initialise GLFW: " + glfw_error());
    ++open_windows();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, settings.resizable ? GLFW_TRUE : GLFW_FALSE);
    const int w = settings.width > 0 ? settings.width : 1280, h = settings.height > 0 ? settings.height : 720;
    GLFWwindow* win = glfwCreateWindow(w, h, settings.title.c_str(), nullptr, nullptr);
    if (!win) {
        // The reason is fetched before glfwTerminate, which would discard GLFW's error state.
        std::string why = "cannot open a window with a GL 3.3 core context: " + glfw_error();
        if (--open_windows() == 0) glfwTerminate();
        return fail(std::move(why));
    }
    // glfwSwapInterval acts on the current context, so the context must be made current first.
    glfwMakeContextCurrent(win);
    glfwSwapInterval(settings.vsync ? 1 : 0);
    return std::make_shared<Window>(Token{}, win);
}

Window::~Window() {
    if (handle_) glfwDestroyWindow(as_glfw(handle_));
    if (--open_windows() == 0) glfwTerminate();
}

// GLFW handles the events of all the process's windows here, not just this one's.
void Window::poll_events() { glfwPollEvents(); }
bool Window::should_close() const { return glfwWindowShouldClose(as_glfw(handle_)); }
// Only raises the flag that should_close reads; the window stays open until the object is
// destroyed.
void Window::request_close() { glfwSetWindowShouldClose(as_glfw(handle_), GLFW_TRUE); }
void Window::set_title(const std::string& title) { glfwSetWindowTitle(as_glfw(handle_), title.c_str()); }

bool Window::make_current() {
    glfwMakeContextCurrent(as_glfw(handle_));
    return true;
}

void Window::present() { glfwSwapBuffers(as_glfw(handle_)); }

int Window::surface_width() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(as_glfw(handle_), &w, &h);
    return w;
}

int Window::surface_height() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(as_glfw(handle_), &w, &h);
    return h;
}

std::string Window::description() const { return "GLFW window"; }

Vec2 Window::cursor_position() const {
    double x = 0, y = 0;
    glfwGetCursorPos(as_glfw(handle_), &x, &y);
    // Cursor coordinates are in window units from the top; scale them to framebuffer pixels.
    int ww = 0, wh = 0;
    glfwGetWindowSize(as_glfw(handle_), &ww, &wh);
    // With a 1280 x 720 window on a 2560 x 1440 framebuffer both scales are 2, so a cursor at
    // (100, 50) becomes (200, 1440 - 100) = (200, 1340). A window size of 0 falls back to a scale
    // of 1 instead of dividing by zero.
    const float sx = ww > 0 ? float(surface_width()) / float(ww) : 1.0f;
    const float sy = wh > 0 ? float(surface_height()) / float(wh) : 1.0f;
    return {float(x) * sx, float(surface_height()) - float(y) * sy};
}

bool Window::mouse_button(int button) const {
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return false;
    return glfwGetMouseButton(as_glfw(handle_), button) == GLFW_PRESS;
}

}  // namespace tg
