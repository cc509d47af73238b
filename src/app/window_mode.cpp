/*
 * Plays a scene in real time on a desktop window. `run_window` opens the window first, then
 * connects rendering, input and sound to a new world, loads the scene and steps the world once per
 * frame by the time measured since the last frame.
 */
#include "app/window_mode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/audio.h"
#include "platform/input/glfw_input.h"
#include "platform/input/input.h"
#include "platform/inspect/inspector.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/ui_system.h"
#include "platform/world/world.h"

namespace tg {

bool load_initial_scene(World& world, const std::string& scene, std::string& error);

// Either an X11 or a Wayland display is enough; a variable set to an empty string counts as unset.
bool window_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int run_window(const std::string& scene, std::optional<uint64_t> seed, std::optional<double> seconds) {
    std::string error;
    auto window = Window::open({}, &error);
    if (!window) {
        std::fprintf(stderr, "tankgame: cannot open a window (%s).\n", error.c_str());
        return -1;  // the caller falls back to the headless run
    }
    World world({.seed = seed.value_or(1), .echo_log = true});
    // Only a seed given by the caller is forced on the scene manager; the fallback of 1 above is
    // not.
    if (seed) world.subsystem<SceneManager>().seed_override = seed;
    auto& renderer = world.subsystem<Renderer>();
    renderer.attach(window);
    world.subsystem<Input>().set_source(std::make_unique<GlfwInputSource>(window->native_handle()));
    world.subsystem<Audio>().open_device();
    if (!load_initial_scene(world, scene, error)) {
        std::fprintf(stderr, "tankgame: %s\n", error.c_str());
        return 2;
    }
    window->set_title("tankgame - " + world.active_scene_name());
    world.subsystem<Inspector>();  // F1 opens it
    using clock = std::chrono::steady_clock;
    // Taken after loading, so that load time counts neither in the first step nor towards
    // `seconds`.
    auto last = clock::now();
    const auto start = last;
    while (!window->should_close()) {
        window->poll_events();
        // Window size and pointer are passed on before the step, so the step works with this
        // frame's values.
        renderer.set_screen_size(window->surface_width(), window->surface_height());
        world.subsystem<UiSystem>().set_pointer(window->cursor_position(), window->mouse_button(0));
        const auto now = clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        world.step(dt);
        // Tested after the step, so even a limit of 0 lets one frame run.
        if (seconds && std::chrono::duration<double>(now - start).count() >= *seconds) break;
    }
    return 0;
}

}  // namespace tg
