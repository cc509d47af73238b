// An integer hash of a lattice point and a seed, for textures generated from a seed: the same point
// always gives the same bits, neighbouring points unrelated ones.
#pragma once

#include <cstdint>

namespace tg {

inline uint32_t lattice_hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

}  // namespace tg
