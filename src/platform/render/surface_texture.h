#pragma once
// Generated textures of built surfaces: walls, roofs, roads and track links. Each is a seamless
// tile in greys and muted colours around full brightness, meant to be tinted by its material's
// colour, and the same for the same arguments.
#include <string_view>

#include "platform/render/texture.h"

namespace tg {

enum class Surface {
    Brick,       // courses of bricks in mortar, 1.5 m a tile
    Plaster,     // a rendered wall with a window: one storey, one window bay a tile (3 m)
    BrickHouse,  // a brick wall with a window, one storey a tile
    Planks,      // upright boards of a barn or shed
    RoofTiles,   // rows of overlapping tiles down the slope, 2 m a tile
    Asphalt,     // grey grit with a dashed centre line along v
    DirtRoad,    // packed earth with two wheel ruts along v
};

// The surface of that name ("brick", "plaster", "brick_house", "planks", "roof_tiles", "asphalt",
// "dirt_road"); false for an unknown name.
bool surface_from_name(std::string_view name, Surface& out);

TexturePtr make_surface_texture(Surface kind);

// A run of `links` track links along u (one texture repeat), across v the belt's width: plates with
// a grouser bar across each, dark gaps between links and the guide horns' holes in the middle.
TexturePtr make_track_link_texture(int links, int pixels_per_link = 16);

}  // namespace tg
