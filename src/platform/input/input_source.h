#pragma once
// Where input comes from. The input subsystem reads one source once at the start of every frame, so a
// whole frame sees one consistent picture of the devices and "went down this frame" holds throughout.
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>

#include "platform/input/key.h"
#include "platform/math/vec.h"

namespace tg {

// The state of every device at one sampling point.
struct InputState {
    std::bitset<kKeyCount> keys;
    std::bitset<kMouseButtonCount> mouse_buttons;
    Vec2 mouse_position;  // pixels, origin at the lower left of the window
    Vec2 mouse_delta;     // pixels moved since the previous sample (also while the cursor is locked)
    Vec2 scroll;          // wheel notches since the previous sample; y positive away from the user
    bool gamepad_connected = false;
    std::bitset<kGamepadButtonCount> gamepad_buttons;
    std::array<float, kGamepadAxisCount> gamepad_axes{};
    // Values that replace named axes and buttons outright (the input script's overrides).
    std::map<std::string, float, std::less<>> axis_overrides;
    std::map<std::string, bool, std::less<>> button_overrides;
    // The characters typed since the previous sample, UTF-8, in order.
    std::string text;

    bool held(Control c) const;
};

// The frame being sampled: its number (1 for the first frame of the run) and the unscaled seconds
// since the run started, counted up to and including this frame.
struct InputClock {
    uint64_t frame = 0;
    double seconds = 0;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Writes the devices' state for this frame into `state`, which holds the previous sample on entry.
    virtual void sample(InputState& state, const InputClock& clock) = 0;
    virtual void set_cursor_locked(bool) {}
    // True once a scripted source has nothing left to play; live devices never finish.
    virtual bool finished() const { return false; }
};

}  // namespace tg
