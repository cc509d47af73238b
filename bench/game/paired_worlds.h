#pragma once
// Two copies of a scene stepped in turn in one loop, one with the components being measured and one
// without them: the difference of the two worlds' game-logic time is what those components cost, and
// it is set against the physics step of the world that has them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/world/world.h"

namespace tg::bench {

struct PairedCost {
    double logic_us = 0;    // the measured components, per frame
    double physics_us = 0;  // the physics step of the world with them, per frame
    double per_physics = 0;
};

inline PairedCost step_pair(benchmark::State& state, World& with, World& without, int warmup_frames = 60) {
    for (int i = 0; i < warmup_frames; ++i) with.step(1.0f / 60), without.step(1.0f / 60);
    with.set_profiling(true);
    without.set_profiling(true);
    for (auto _ : state) {
        with.step(1.0f / 60);
        without.step(1.0f / 60);
    }
    const FrameProfile& a = with.profile();
    const FrameProfile& b = without.profile();
    const double frames = double(a.frames);
    const double cost = a.logic() - b.logic();
    return {1e6 * cost / frames, 1e6 * a.physics_subsystems / frames, cost / a.physics_subsystems};
}

// The three figures as counters named after what is measured ("turret" gives turret_logic_us, ...).
inline void report(benchmark::State& state, const std::string& what, const PairedCost& c) {
    state.counters[what + "_logic_us"] = c.logic_us;
    state.counters["physics_us"] = c.physics_us;
    state.counters[what + "_per_physics"] = c.per_physics;
}

}  // namespace tg::bench
