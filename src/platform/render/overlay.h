#pragma once
// Two-dimensional drawing on top of the scene (the user interface), in a form that does not tie the
// renderer to any one widget library: indexed, textured, coloured triangles in screen pixels.
#include <cstdint>
#include <vector>

#include "platform/math/rect.h"
#include "platform/math/vec.h"
#include "platform/render/texture.h"

namespace tg {

struct OverlayVertex {
    Vec2 position;  // pixels from the top-left corner, as widget libraries lay out
    Vec2 uv;        // (0, 0) is the first pixel of the texture's first row
    uint32_t rgba;  // packed 8-bit red, green, blue, alpha; red in the lowest byte
};

struct OverlayDraw {
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    TexturePtr texture;  // nullptr draws plain colour
    Rect clip;           // pixels from the top-left corner
};

struct OverlayList {
    std::vector<OverlayVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<OverlayDraw> draws;
    void clear() {
        vertices.clear();
        indices.clear();
        draws.clear();
    }
};

// Something that draws on top of the scene. The renderer asks its sources for their lists each time
// it draws a frame, after the scene.
class OverlaySource {
public:
    virtual ~OverlaySource() = default;
    virtual void build_overlay(OverlayList& out, int screen_width, int screen_height) = 0;
};

uint32_t pack_rgba(Color c);

}  // namespace tg
