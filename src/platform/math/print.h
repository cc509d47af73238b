/*
 * Each overload writes its values straight into the caller's stream and returns that stream, so
 * calls chain. Numbers follow the stream's own format settings: at the default six significant
 * digits, two floats that compare unequal can print alike.
 */
#pragma once
// Stream output for the math types, so test failures and log lines show readable values.
#include <ostream>

#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/rect.h"
#include "platform/math/vec.h"

namespace tg {

inline std::ostream& operator<<(std::ostream& os, Vec2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
inline std::ostream& operator<<(std::ostream& os, Vec3 v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
inline std::ostream& operator<<(std::ostream& os, Vec4 v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}
// The scalar part w comes last, so the identity prints as Quat(0, 0, 0, 1).
inline std::ostream& operator<<(std::ostream& os, Quat q) {
    return os << "Quat(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
inline std::ostream& operator<<(std::ostream& os, Color c) {
    return os << "Color(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}
// Prints the stored fields, not the resolved edges: a negative width stays visible, as in Rect(5,
// 0, -2, 1).
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
// Relies on the vector output declared above, so it must stay below it.
inline std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << "Bounds(center " << b.center << ", extents " << b.extents << ')';
}

// One row per line, in the order they are written on paper.
inline std::ostream& operator<<(std::ostream& os, const Mat4& m) {
    os << "Mat4(";
    for (int r = 0; r < 4; ++r) {
        // Later rows start with a newline and five spaces, the width of "Mat4(", so they line up
        // under the first.
        os << (r ? "\n     " : "") << m.get(r, 0) << ", " << m.get(r, 1) << ", " << m.get(r, 2) << ", " << m.get(r, 3);
    }
    return os << ')';
}

}  // namespace tg
