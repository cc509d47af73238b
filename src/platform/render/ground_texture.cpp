/*
 * Builds a tiling grey texture by summing five octaves of wrapping value noise per pixel, then
 * scattering grains and specks from a per-pixel hash. Everything random comes from lattice_hash,
 * so size and seed fix the picture. The seam closes only while each octave's coordinates span
 * exactly its period.
 */
#include "platform/render/ground_texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/lattice_hash.h"

namespace tg {
namespace {

// Value noise on a lattice of `period` cells that wraps, so the texture tiles without a seam.
float periodic_noise(float x, float y, int period, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) {
        // C++ remainders keep the sign, so the second one brings -1 to period - 1. The neighbour
        // at i == period becomes 0, joining the last cell to the first.
        const uint32_t pi = uint32_t(((i % period) + period) % period), pj = uint32_t(((j % period) + period) % period);
        return float(lattice_hash(pi, pj, seed) & 0xffffu) / 65535.0f;
    };
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * ux;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * ux;
    return a + (b - a) * uy;
}

}  // namespace

TexturePtr make_ground_texture(int size, uint32_t seed) {
    size = std::clamp(size, 16, 1024);
    auto t = std::make_shared<Texture>();
    t->name = "ground";
    t->width = t->height = size;
    t->rgba.resize(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float v = 0, amp = 0.5f, total = 0;
            for (int o = 0; o < 5; ++o) {
                const int period = 4 << o;
                // Maps the image's width onto exactly period cells: at size 256 the first octave
                // has 64-pixel cells, the fifth 4-pixel ones.
                const float s = float(period) / float(size);
                v += amp * periodic_noise(float(x) * s, float(y) * s, period, seed + uint32_t(o) * 101u);
                total += amp;
                amp *= 0.55f;
            }
            v /= total;
            // Sparse dark grains and light specks over the clouds.
            const uint32_t h = lattice_hash(uint32_t(x), uint32_t(y), seed ^ 0x9e3779b9u) & 0xffu;
            // v is 0..1 after the division, so k runs from 0.72 to 1.08 and the brightest clouds
            // can clip at 1.
            float k = 0.72f + 0.36f * v;
            if (h < 10) k *= 0.7f;
            if (h > 250) k *= 1.15f;
            const float g = std::clamp(k, 0.0f, 1.0f);
            uint8_t* p = &t->rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            // A slight warm-cool shift with the clouds keeps it from reading as plain grey.
            p[0] = uint8_t(std::lround(std::clamp(g * (0.97f + 0.06f * v), 0.0f, 1.0f) * 255));
            p[1] = uint8_t(std::lround(g * 255));
            p[2] = uint8_t(std::lround(std::clamp(g * (1.03f - 0.08f * v), 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
    }
    return t;
}

}  // namespace tg
