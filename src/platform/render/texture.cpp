/*
 * Builds pixel images in memory, decodes them from image files and encodes them to PNG, leaving
 * the file formats to stb. Generated images start in make_texture, which sets the size and fills
 * the buffer; the checker and the reticle then paint over that fill. Pixels are 8-bit RGBA at byte
 * (y * width + x) * 4, a layout the painters, Texture::pixel and write_png all depend on.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <cmath>

// The implementations stay private to this file so that they cannot clash with another copy of the
// same single-file libraries elsewhere in the program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tg {
namespace {
// NaN and both infinities become 0 before the clamp, as lround has no defined result for them.
// Other values round to nearest: 0.5 gives 127.5, stored as 128.
uint8_t to_byte(float v) { return uint8_t(std::lround(clamp01(std::isfinite(v) ? v : 0.0f) * 255.0f)); }
}  // namespace

const AssetType& Texture::asset_type() {
    static const AssetType type{"texture"};
    return type;
}

Color Texture::pixel(int x, int y) const {
    // The size and the buffer are public fields that can disagree, so the buffer's length is
    // checked as well as the coordinates.
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * size_t(height) * 4)
        return Color::clear();
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

TexturePtr make_texture(int width, int height, Color fill) {
    auto t = std::make_shared<Texture>();
    t->name = "generated";
    t->width = std::max(1, width);
    t->height = std::max(1, height);
    t->rgba.resize(size_t(t->width) * size_t(t->height) * 4);
    const uint8_t px[4] = {to_byte(fill.r), to_byte(fill.g), to_byte(fill.b), to_byte(fill.a)};
    for (size_t i = 0; i < t->rgba.size(); i += 4) std::copy(px, px + 4, &t->rgba[i]);
    return t;
}

TexturePtr make_checker_texture(int width, int height, int cell, Color a, Color b) {
    TexturePtr t = make_texture(width, height, a);
    t->name = "checker";
    // A cell of 0 would divide by zero below. With cell 8, pixel (9, 3) is in square 1 + 0, which
    // is odd and takes b; even squares keep the fill a.
    cell = std::max(1, cell);
    const uint8_t pb[4] = {to_byte(b.r), to_byte(b.g), to_byte(b.b), to_byte(b.a)};
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x)
            if (((x / cell) + (y / cell)) % 2)
                std::copy(pb, pb + 4, &t->rgba[(size_t(y) * size_t(t->width) + size_t(x)) * 4]);
    return t;
}

TexturePtr make_reticle_texture(int size, Color line) {
    size = std::max(32, size);
    TexturePtr t = make_texture(size, size, Color::clear());
    t->name = "reticle";
    const uint8_t px[4] = {to_byte(line.r), to_byte(line.g), to_byte(line.b), to_byte(line.a)};
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < size && y < size)
            std::copy(px, px + 4, &t->rgba[(size_t(y) * size_t(size) + size_t(x)) * 4]);
    };
    // For size 256 the centre is 128, the gap 16 and w 1, so the bars are 3 pixels thick and leave
    // out 112 to 144.
    const int c = size / 2, gap = size / 16, w = std::max(1, size / 256);
    for (int i = 0; i < size; ++i) {
        if (std::abs(i - c) <= gap) continue;
        for (int k = -w; k <= w; ++k) {
            put(i, c + k);  // the horizontal bar
            put(c + k, i);  // the vertical bar
        }
    }
    // Range ticks down the lower half of the vertical bar.
    for (int n = 1; n <= 4; ++n) {
        // At size 256 the first tick is at y = 128 + 16 + 12 = 156 and reaches 6 pixels to each
        // side; even ticks reach 12.
        const int y = c + gap + n * size / 20, half = size / 40 * (n % 2 ? 1 : 2);
        for (int x = c - half; x <= c + half; ++x)
            for (int k = -w; k <= w; ++k) put(x, y + k);
    }
    const float r = float(size) / 64.0f;
    for (int a = 0; a < 360; ++a) {
        const float rad = float(a) * 3.14159265f / 180.0f;
        put(c + int(std::lround(r * std::cos(rad))), c + int(std::lround(r * std::sin(rad))));
    }
    return t;
}

TexturePtr load_texture(const std::string& path, std::string* error) {
    int w = 0, h = 0, n = 0;
    // The last argument makes stb expand every file to RGBA; n receives the file's own channel
    // count and goes unused.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error)
            *error = "cannot load texture " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->name = path;
    t->width = w;
    t->height = h;
    t->rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return t;
}

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    // stb gets a bare pointer and reads height rows of width * 4 bytes, so a shorter buffer has to
    // be refused here.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
        if (error) *error = "no pixels to write to " + path;
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace tg
