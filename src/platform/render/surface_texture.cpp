#include "platform/render/surface_texture.h"

#include <algorithm>
#include <cmath>

#include "platform/render/lattice_hash.h"

namespace tg {
namespace {

// Uniform in [0, 1) from integer coordinates.
float noise(int x, int y, uint32_t seed) {
    return float(lattice_hash(uint32_t(x), uint32_t(y), seed) & 0xffffu) / 65536.0f;
}

struct Canvas {
    TexturePtr t;
    Canvas(int w, int h, const char* name) : t(make_texture(w, h)) { t->name = name; }
    void set(int x, int y, float r, float g, float b) {
        uint8_t* p = &t->rgba[(size_t(y) * size_t(t->width) + size_t(x)) * 4];
        p[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
        p[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
        p[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
        p[3] = 255;
    }
    void grey(int x, int y, float v) { set(x, y, v, v, v); }
};

// Courses of bricks with their joints; `rows` courses and `cols` bricks a course over the tile.
float brick(int x, int y, int w, int h, int rows, int cols) {
    const int ch = h / rows, cw = w / cols;
    const int row = y / ch;
    const int shift = (row % 2) * cw / 2;
    const int col = ((x + shift) / cw) % cols;
    const bool joint = (y % ch) < 2 || ((x + shift) % cw) < 2;
    if (joint) return 0.92f + 0.05f * noise(x, y, 3);
    // Each brick its own shade, with a little grain.
    return 0.62f + 0.22f * noise(col, row, 11) + 0.08f * (noise(x, y, 5) - 0.5f);
}

// A window within the tile: frame, glass with a glint, a sill. -1 outside it.
float window(int x, int y, int w, int h, float& r, float& g, float& b) {
    const int x0 = w * 30 / 100, x1 = w * 70 / 100, y0 = h * 22 / 100, y1 = h * 70 / 100;
    if (x < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 4) return -1;
    if (y >= y1 && y < y1 + 4) {  // the sill, below the window (rows run from the top)
        r = g = b = 0.85f;
        return 1;
    }
    const bool frame = x < x0 || x >= x1 || y < y0 || y >= y1 || std::abs(x - (x0 + x1) / 2) < 1 ||
                       std::abs(y - (y0 * 2 + y1) / 3) < 1;
    if (frame) {
        r = g = b = 0.95f;
        return 1;
    }
    const float glint = (x - x0) + (y - y0) < (x1 - x0) / 3 ? 0.08f : 0.0f;
    r = 0.16f + glint, g = 0.2f + glint, b = 0.26f + glint;
    return 1;
}

}  // namespace

bool surface_from_name(std::string_view name, Surface& out) {
    struct Entry {
        std::string_view name;
        Surface kind;
    };
    static constexpr Entry kNames[] = {
        {"brick", Surface::Brick},       {"plaster", Surface::Plaster},      {"brick_house", Surface::BrickHouse},
        {"planks", Surface::Planks},     {"roof_tiles", Surface::RoofTiles}, {"asphalt", Surface::Asphalt},
        {"dirt_road", Surface::DirtRoad}};
    for (const Entry& e : kNames)
        if (e.name == name) {
            out = e.kind;
            return true;
        }
    return false;
}

TexturePtr make_surface_texture(Surface kind) {
    switch (kind) {
        case Surface::Brick: {
            Canvas c(128, 128, "brick");
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) c.grey(x, y, brick(x, y, 128, 128, 16, 4));
            return c.t;
        }
        case Surface::Plaster:
        case Surface::BrickHouse: {
            const bool bricks = kind == Surface::BrickHouse;
            Canvas c(128, 128, bricks ? "brick_house" : "plaster");
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    float r, g, b;
                    if (window(x, y, 128, 128, r, g, b) > 0) {
                        c.set(x, y, r, g, b);
                        continue;
                    }
                    float v = bricks ? brick(x, y, 128, 128, 32, 8)
                                     : 0.86f + 0.08f * noise(x / 3, y / 3, 7) + 0.04f * noise(x, y, 9);
                    // A darker plinth along the ground and a band at the floor line.
                    if (y >= 122) v *= 0.8f;
                    c.grey(x, y, v);
                }
            return c.t;
        }
        case Surface::Planks: {
            Canvas c(128, 128, "planks");
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const int board = x / 16;
                    const float gap = (x % 16) < 1 ? 0.45f : 1.0f;
                    const float grain = 0.06f * std::sin(float(y) * 0.35f + float(board) * 2.1f + 3 * noise(x, 0, 4));
                    c.grey(x, y, gap * (0.6f + 0.32f * noise(board, 0, 13) + grain));
                }
            return c.t;
        }
        case Surface::RoofTiles: {
            Canvas c(128, 128, "roof_tiles");
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const int row = y / 16, shift = (row % 2) * 8, col = (x + shift) / 16;
                    // Each tile lighter at its lower, rounded edge and shadowed under the row above.
                    const float down = float(y % 16) / 16.0f;
                    const float round = 1 - std::pow(std::fabs(float((x + shift) % 16) - 7.5f) / 8.0f, 2.0f) * 0.25f;
                    float v = (0.6f + 0.25f * down) * round + 0.12f * noise(col, row, 21);
                    if (y % 16 < 2) v *= 0.55f;
                    c.grey(x, y, v);
                }
            return c.t;
        }
        case Surface::Asphalt: {
            Canvas c(64, 256, "asphalt");
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 64; ++x) {
                    float v = 0.55f + 0.18f * noise(x, y, 31) + 0.08f * noise(x / 4, y / 4, 33);
                    // A dashed centre line, half of each repeat, wide enough to read from a turret.
                    if (x >= 31 && x <= 33 && y < 128) v = 0.97f;
                    if (x < 2 || x >= 62) v *= 0.8f;  // the worn edges
                    c.set(x, y, v, v, v * 1.02f);
                }
            return c.t;
        }
        case Surface::DirtRoad: {
            Canvas c(64, 256, "dirt_road");
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 64; ++x) {
                    const float u = (float(x) + 0.5f) / 64.0f;
                    // Two ruts pressed darker, a crown between them, grass creeping in at the edges.
                    const float rut = std::exp(-std::pow((std::fabs(u - 0.5f) - 0.22f) / 0.06f, 2.0f));
                    float v = 0.8f - 0.18f * rut + 0.14f * (noise(x, y, 41) - 0.5f) + 0.08f * noise(x / 3, y / 5, 43);
                    const float edge = std::clamp((std::fabs(u - 0.5f) - 0.38f) / 0.12f, 0.0f, 1.0f);
                    const float gr = v * (1 - edge) + 0.62f * edge, gg = v * (1 - edge) + 0.8f * edge,
                                gb = v * (1 - edge) + 0.5f * edge;
                    c.set(x, y, gr, gg, gb);
                }
            return c.t;
        }
    }
    return make_texture(1, 1);
}

TexturePtr make_track_link_texture(int links, int ppl) {
    links = std::clamp(links, 1, 256);
    ppl = std::clamp(ppl, 4, 64);
    const int w = std::min(links * ppl, 4096), h = 32;
    Canvas c(w, h, "track_links");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int link = x / ppl, along = x % ppl;
            const float across = (float(y) + 0.5f) / float(h);
            float v = 0.62f + 0.08f * noise(link, 0, 51) + 0.05f * noise(x, y, 53);
            // A grouser bar across the link's first third, brighter where it is worn.
            if (along >= ppl / 8 && along < ppl * 3 / 8) v = 0.9f + 0.05f * noise(x, y, 55);
            // The dark gap at the hinge between two links and the pins' ends at the edges.
            if (along >= ppl - std::max(1, ppl / 8)) v = 0.25f;
            if ((across < 0.06f || across > 0.94f) && along < ppl / 4) v = 0.45f;
            // The holes for the sprocket teeth and guide horns in the middle.
            if (std::fabs(across - 0.5f) < 0.07f && along > ppl / 2 && along < ppl * 7 / 8) v = 0.2f;
            c.grey(x, y, v);
        }
    return c.t;
}

}  // namespace tg
