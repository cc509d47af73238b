#pragma once
// Axis-aligned 2D rectangle, e.g. a viewport or a UI area. A negative width or height is read as
// extending the other way from (x, y).
#include <cmath>

#include "platform/math/vec.h"

namespace tg {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float x_min() const { return std::fmin(x, x + width); }
    float y_min() const { return std::fmin(y, y + height); }
    float x_max() const { return std::fmax(x, x + width); }
    float y_max() const { return std::fmax(y, y + height); }
    constexpr Vec2 position() const { return {x, y}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Inclusive of the minimum edges, exclusive of the maximum ones, so tiled rects never share a point.
    bool contains(Vec2 p) const { return p.x >= x_min() && p.x < x_max() && p.y >= y_min() && p.y < y_max(); }
};

constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

}  // namespace tg
