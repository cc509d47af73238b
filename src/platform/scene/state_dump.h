#pragma once
// The state of a running scene, for comparing runs: a JSON dump of every object and component, and a
// 64-bit hash of the simulation state that two runs can compare frame by frame.
#include <cstdint>
#include <string>

namespace tg {

class World;

// Every scene object (depth first, in child order) with its placement and every component with its
// enabled flag, the current value of each declared field ("fields") and its read-only state ("state",
// "private_state"; see docs/scene-format.md).
std::string dump_state(World& world);
// The same on one line, for a file with one dump per line (a time series).
std::string dump_state_line(World& world);
// Object transforms, whatever each subsystem adds (rigid-body velocities) and the random source.
uint64_t state_hash(World& world);

}  // namespace tg
