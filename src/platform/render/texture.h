#pragma once
// Pixel images on the CPU side. The renderer uploads them on first use and again whenever `version`
// changes, so code that paints into `rgba` only has to bump the version.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/world/fields.h"

namespace tg {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes per pixel, rows from the top
    uint32_t version = 0;
    bool repeat = true;  // wrap texture coordinates outside [0, 1] (scrolling belts rely on it)
    bool smooth = true;  // bilinear filtering

    static const AssetType& asset_type();
    Color pixel(int x, int y) const;  // transparent black outside the image
};

using TexturePtr = std::shared_ptr<Texture>;

// A texture of the given size filled with one colour (white by default), e.g. for tinted images.
TexturePtr make_texture(int width, int height, Color fill = Color::white());
// Two colours in squares of `cell` pixels; handy for content that should show motion, like belts.
TexturePtr make_checker_texture(int width, int height, int cell, Color a, Color b);
// A gun-sight reticle on a clear square: a cross with a gap in the middle, range ticks below it and a
// small ring at the centre, all of `line` colour.
TexturePtr make_reticle_texture(int size, Color line);
// PNG, JPEG, BMP or TGA. nullptr with a reason in *error when the file cannot be read.
TexturePtr load_texture(const std::string& path, std::string* error = nullptr);

// Writes 8-bit RGBA pixels, rows from the top, as a PNG file.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
               std::string* error = nullptr);

}  // namespace tg
