#pragma once
// Scalar helpers shared by every module. Angles are in degrees, as everywhere at the engine API.
#include <cmath>
#include <limits>

namespace tg {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Lengths below this count as zero when a direction has to be derived from a vector.
inline constexpr float kEpsilon = 1e-5f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline bool is_finite(float f) { return std::isfinite(f); }

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }

inline float lerp_unclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return lerp_unclamped(a, b, clamp01(t)); }

// Where v lies between a and b, clamped to [0, 1]; 0 when the range is empty.
inline float inverse_lerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }

// 1 for zero and positive values, so that a result can always be used as a multiplier.
inline float sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

inline float move_towards(float cur, float target, float max_delta) {
    if (std::fabs(target - cur) <= max_delta) return target;
    return cur + sign(target - cur) * max_delta;
}

// Wraps t into [0, length). A non-positive length has no valid range and yields 0.
inline float repeat(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;
    float r = t - std::floor(t / length) * length;
    // Rounding can land exactly on length for tiny negative t; that value belongs to the start.
    return (r >= length || r < 0.0f) ? 0.0f : r;
}

// Bounces t back and forth between 0 and length.
inline float ping_pong(float t, float length) {
    float r = repeat(t, length * 2.0f);
    return length - std::fabs(r - length);
}

// Shortest signed difference from cur to target in degrees, in (-180, 180].
inline float delta_angle(float cur, float target) {
    float d = repeat(target - cur, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}

// Interpolates along the shorter arc; the result is not wrapped into [0, 360).
inline float lerp_angle(float a, float b, float t) { return a + delta_angle(a, b) * clamp01(t); }

// Steps cur towards target along the shorter arc; returns target itself once it is within reach.
inline float move_towards_angle(float cur, float target, float max_delta) {
    float d = delta_angle(cur, target);
    if (-max_delta < d && d < max_delta) return target;
    return move_towards(cur, cur + d, max_delta);
}

// Tolerance grows with magnitude so that large coordinates compare as sensibly as small ones.
inline bool approximately(float a, float b) {
    float scale = std::fmax(std::fabs(a), std::fabs(b));
    float tol = std::fmax(1e-6f * scale, std::numeric_limits<float>::epsilon() * 8.0f);
    return std::fabs(b - a) < tol;
}

// Hermite interpolation with zero slope at both ends.
inline float smooth_step(float from, float to, float t) {
    t = clamp01(t);
    t = t * t * (3.0f - 2.0f * t);
    return from + (to - from) * t;
}

}  // namespace tg
