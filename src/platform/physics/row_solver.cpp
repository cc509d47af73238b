// One solver row, four lanes at a time. Every product and sum is the one the library's scalar row makes,
// in the same order ((x + y) + z for each dot product, lanes multiplied alone), so that the lanes give
// the same floats; only the W lane, which the scalar code never reads, holds something else.
#include "platform/physics/internal/row_solver.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace tg::physics_internal {

namespace {

#if defined(__SSE2__)
// Unaligned: the library does not keep every solver body on a 16-byte boundary.
inline __m128 load(const btVector3& v) { return _mm_loadu_ps(&v[0]); }
inline void store(btVector3& v, __m128 x) { _mm_storeu_ps(&v[0], x); }

// The four dot products a row needs (each body's normal with its velocity change and its lever with its
// spin change), each summed as (x + y) + z.
inline __m128 row_dots(const btSolverBody& a, const btSolverBody& b, const btSolverConstraint& c) {
    __m128 la = _mm_mul_ps(load(c.m_contactNormal1), load(a.m_deltaLinearVelocity));
    __m128 aa = _mm_mul_ps(load(c.m_relpos1CrossNormal), load(a.m_deltaAngularVelocity));
    __m128 lb = _mm_mul_ps(load(c.m_contactNormal2), load(b.m_deltaLinearVelocity));
    __m128 ab = _mm_mul_ps(load(c.m_relpos2CrossNormal), load(b.m_deltaAngularVelocity));
    _MM_TRANSPOSE4_PS(la, aa, lb, ab);
    return _mm_add_ps(_mm_add_ps(la, aa), lb);
}

inline float lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

inline void apply(btSolverBody& body, const btVector3& normal, const btVector3& angular, __m128 impulse) {
    if (!body.m_originalBody) return;
    const __m128 lin =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(load(normal), load(body.m_invMass)), impulse), load(body.m_linearFactor));
    store(body.m_deltaLinearVelocity, _mm_add_ps(load(body.m_deltaLinearVelocity), lin));
    const __m128 ang = _mm_mul_ps(load(angular), _mm_mul_ps(impulse, load(body.m_angularFactor)));
    store(body.m_deltaAngularVelocity, _mm_add_ps(load(body.m_deltaAngularVelocity), ang));
}

template <bool kUpperLimit>
inline btScalar row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    const __m128 dots = row_dots(a, b, c);
    btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
    const btScalar dv1 = lane(dots, 0) + lane(dots, 1);
    const btScalar dv2 = lane(dots, 2) + lane(dots, 3);
    delta -= dv1 * c.m_jacDiagABInv;
    delta -= dv2 * c.m_jacDiagABInv;
    const btScalar sum = btScalar(c.m_appliedImpulse) + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (kUpperLimit && sum > c.m_upperLimit) {
        delta = c.m_upperLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    const __m128 impulse = _mm_setr_ps(delta, delta, delta, 0);
    apply(a, c.m_contactNormal1, c.m_angularComponentA, impulse);
    apply(b, c.m_contactNormal2, c.m_angularComponentB, impulse);
    return btScalar(double(delta) * (1.0 / double(c.m_jacDiagABInv)));
}
#else
btSequentialImpulseConstraintSolver& scalar() {
    static btSequentialImpulseConstraintSolver s;
    return s;
}
template <bool kUpperLimit>
inline btScalar row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return kUpperLimit ? scalar().getScalarConstraintRowSolverGeneric()(a, b, c)
                       : scalar().getScalarConstraintRowSolverLowerLimit()(a, b, c);
}
#endif

}  // namespace

btScalar solve_row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) { return row<true>(a, b, c); }
btScalar solve_row_lower_limit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return row<false>(a, b, c);
}

}  // namespace tg::physics_internal
