#pragma once
// An input source that tests drive directly: what `next` holds is what the next frame samples.
#include <memory>
#include <string>

#include "platform/input/input.h"
#include "platform/input/input_source.h"
#include "platform/world/world.h"

namespace tg::testing {

class TestInput : public InputSource {
public:
    InputState next;

    void sample(InputState& state, const InputClock&) override { state = next; }

    void hold(Key k) { next.keys.set(size_t(k)); }
    void release(Key k) { next.keys.reset(size_t(k)); }
    void release_all() {
        next.keys.reset();
        next.axis_overrides.clear();
        next.button_overrides.clear();
    }
    void set_axis(const std::string& name, float value) { next.axis_overrides[name] = value; }
    void set_button(const std::string& name, bool held) { next.button_overrides[name] = held; }

    // Installs a fresh source on the world's input and returns it.
    static TestInput& install(World& world) {
        auto owned = std::make_unique<TestInput>();
        TestInput& ref = *owned;
        world.subsystem<Input>().set_source(std::move(owned));
        return ref;
    }
};

// One frame with the key held, then one with it released: a single press.
inline void press(World& world, TestInput& input, Key k, float dt = 0.02f) {
    input.hold(k);
    world.step(dt);
    input.release(k);
    world.step(dt);
}

}  // namespace tg::testing
