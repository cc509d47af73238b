#pragma once
// Engine services that live beside the scene (physics, input, audio, rendering, navigation). The world
// owns them, creates each on first use, and calls them at fixed points of its frame.

#include <cstdint>

namespace tg {

class World;

class Subsystem {
public:
    virtual ~Subsystem() = default;
    // Lower runs first at every hook.
    virtual int priority() const { return 0; }
    // At the very start of a frame, with the frame's unscaled length (input samples here).
    virtual void begin_frame(float /*unscaled_dt*/) {}
    // Once per physics step, after every component's physics-step callback.
    virtual void physics_step(float /*dt*/) {}
    // After late update, before the GUI pass (visibility).
    virtual void late_frame() {}
    // After the end-of-frame destruction (a window's drawing, so that the GUI pass is in it).
    virtual void end_of_frame() {}
    // Before the world destroys every object (world shutdown or scene change).
    virtual void before_clear() {}
    // Folds whatever simulation state this subsystem keeps beyond object transforms into `h` (the
    // trace hash that compares two runs frame by frame).
    virtual void hash_state(uint64_t& /*h*/) const {}
};

}  // namespace tg
