/*
 * A plain float colour value with channel-wise arithmetic, usable in constant expressions except
 * for lerp. None of the operators clamp, so results can leave the range 0 to 1.
 */
#pragma once
// Linear RGBA colour with straight (not premultiplied) alpha.
#include "platform/math/mathf.h"

namespace tg {

struct Color {
    // A default colour is opaque black, not transparent.
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 1, 0, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

// Scales every channel, alpha included.
constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
constexpr Color operator*(float s, Color c) { return c * s; }
// Channel-wise product, for tinting.
constexpr Color operator*(Color c, Color d) { return {c.r * d.r, c.g * d.g, c.b * d.b, c.a * d.a}; }
// Alpha is summed too: adding two opaque colours gives an alpha of 2.
constexpr Color operator+(Color c, Color d) { return {c.r + d.r, c.g + d.g, c.b + d.b, c.a + d.a}; }
// Exact comparison, so colours that differ only by rounding are unequal.
constexpr bool operator==(Color c, Color d) { return c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a; }
constexpr bool operator!=(Color c, Color d) { return !(c == d); }
// t is clamped to [0, 1].
inline Color lerp(Color c, Color d, float t) {
    // Keeps the result between the two colours: t = 1.5 acts as 1, and t = 0.25 from 0 to 1 gives
    // 0.25.
    t = clamp01(t);
    return {c.r + (d.r - c.r) * t, c.g + (d.g - c.g) * t, c.b + (d.b - c.b) * t, c.a + (d.a - c.a) * t};
}

}  // namespace tg
