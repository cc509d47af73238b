#include <cmath>

#include "platform/math/bounds.h"
#include "platform/math/mat4.h"

namespace tg {

Bounds Bounds::from_min_max(Vec3 a, Vec3 b) {
    Vec3 lo = tg::min(a, b), hi = tg::max(a, b);
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Bounds::encapsulate(Vec3 p) { *this = from_min_max(tg::min(min(), p), tg::max(max(), p)); }

void Bounds::encapsulate(const Bounds& b) { *this = from_min_max(tg::min(min(), b.min()), tg::max(max(), b.max())); }

void Bounds::expand(float amount) {
    // Shrinking past zero would leave a negative half-size that no later test handles.
    Vec3 e = extents + Vec3::one() * (amount * 0.5f);
    extents = tg::max(e, Vec3{});
}

bool Bounds::contains(Vec3 p) const {
    Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::intersects(const Bounds& b) const {
    Vec3 d = center - b.center, e = extents + b.extents;
    return std::fabs(d.x) <= e.x && std::fabs(d.y) <= e.y && std::fabs(d.z) <= e.z;
}

Vec3 Bounds::closest_point(Vec3 p) const {
    Vec3 lo = min(), hi = max();
    return {clamp(p.x, lo.x, hi.x), clamp(p.y, lo.y, hi.y), clamp(p.z, lo.z, hi.z)};
}

Bounds Bounds::transformed(const Mat4& m) const {
    // Each world half-size is the sum of the box's half-sizes projected onto that world axis.
    Vec3 e;
    for (int row = 0; row < 3; ++row) {
        e[row] = std::fabs(m.get(row, 0)) * extents.x + std::fabs(m.get(row, 1)) * extents.y +
                 std::fabs(m.get(row, 2)) * extents.z;
    }
    return {multiply_point3x4(m, center), e};
}

}  // namespace tg
