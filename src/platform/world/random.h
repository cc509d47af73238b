#pragma once
// The engine's one random source. Its own generator (xoshiro128**) rather than <random>'s distributions,
// whose results differ between standard libraries: a seed must replay the same game everywhere.
#include <cstdint>

namespace tg {

class Random {
public:
    explicit Random(uint64_t seed = 1) { this->seed(seed); }
    void seed(uint64_t seed);
    uint32_t next_u32();
    // Integer in [lo, hi); lo when the range is empty.
    int range(int lo, int hi);
    // Float in [lo, hi], both ends included.
    float range(float lo, float hi);
    // Float in [0, 1].
    float value();
    uint64_t state_hash() const;

private:
    uint32_t s_[4];
};

}  // namespace tg
