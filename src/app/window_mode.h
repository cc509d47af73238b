#pragma once
// The window mode of the runner: a real window with keyboard, mouse, sound and rendering.
#include <cstdint>
#include <optional>
#include <string>

namespace tg {

// Whether a window can be opened here (a display is reachable).
bool window_available();
// Plays the scene in a window until it is closed (or for `seconds`); the exit status of the run, or -1
// when no window could be opened after all.
int run_window(const std::string& scene, std::optional<uint64_t> seed, std::optional<double> seconds = {});

}  // namespace tg
