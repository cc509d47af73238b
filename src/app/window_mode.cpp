#include "app/window_mode.h"

#include <cstdio>
#include <cstdlib>

namespace tg {

bool window_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int run_window(const std::string& scene, std::optional<uint64_t>) {
    std::fprintf(stderr, "tankgame: the window mode is not built yet; run \"%s\" with `tankgame run`.\n", scene.c_str());
    return 2;
}

}  // namespace tg
