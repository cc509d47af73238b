// One solver row, four lanes at a time. Every product and sum is the one the library's scalar row makes,
// in the same order ((x + y) + z for each dot product, lanes multiplied alone), so that the lanes give
// the same floats; only the W lane, which the scalar code never reads, holds something else.
#include "platform/physics/internal/row_solver.h"

#include <algorithm>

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

btScalar RowSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int num_bodies,
                                                 btPersistentManifold** manifolds, int num_manifolds,
                                                 btTypedConstraint** constraints, int num_constraints,
                                                 const btContactSolverInfo& info, btIDebugDraw* draw) {
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, num_bodies, manifolds, num_manifolds, constraints, num_constraints, info, draw);
    // The base class picks its row functions again whenever the solver mode changes (islands that
    // ask for two-way friction change it), so they are put back after every setup.
    m_resolveSingleConstraintRowGeneric = &solve_row;
    m_resolveSingleConstraintRowLowerLimit = &solve_row_lower_limit;
    // In the modes that visit rows in their own orders, the orders are left as they are.
    if (!(info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)))
        take_islands_in_turn();
    return r;
}

int RowSolver::find(int body) {
    while (parent_[body] != body) body = parent_[body] = parent_[parent_[body]];
    return body;
}

void RowSolver::take_islands_in_turn() {
    const int n = m_tmpSolverBodyPool.size();
    parent_.resizeNoInitialize(n);
    for (int i = 0; i < n; ++i) parent_[i] = i;
    // A body moves if the solver can change its velocity; fixed and kinematic ones are only read, and
    // rows of different islands may meet on them.
    auto moving = [&](int id) {
        const btSolverBody& b = m_tmpSolverBodyPool[id];
        return b.m_originalBody && !b.m_invMass.isZero();
    };
    auto join = [&](const btConstraintArray& rows) {
        for (int i = 0; i < rows.size(); ++i) {
            const int a = rows[i].m_solverBodyIdA, b = rows[i].m_solverBodyIdB;
            if (moving(a) && moving(b)) parent_[find(a)] = find(b);
        }
    };
    join(m_tmpSolverNonContactConstraintPool);
    join(m_tmpSolverContactConstraintPool);
    join(m_tmpSolverContactFrictionConstraintPool);
    // Every row stands for its island by the island's root body; rows on no moving body (they change
    // nothing) count as one island of their own.
    for (int i = 0; i < n; ++i) parent_[i] = find(i);
    interleave(m_tmpSolverNonContactConstraintPool, m_orderNonContactConstraintPool);
    interleave(m_tmpSolverContactConstraintPool, m_orderTmpConstraintPool);
    interleave(m_tmpSolverContactFrictionConstraintPool, m_orderFrictionConstraintPool);
}

// The order becomes: the first row of every island, in the order the islands first appear, then the
// second of every island, and so on.
void RowSolver::interleave(const btConstraintArray& rows, btAlignedObjectArray<int>& order) {
    const int n = rows.size();
    if (n < 2 || order.size() < n) return;
    const int bodies = m_tmpSolverBodyPool.size();
    count_.resizeNoInitialize(bodies + 1);
    for (int i = 0; i <= bodies; ++i) count_[i] = 0;
    rank_.resizeNoInitialize(n);
    int deepest = 0;
    for (int i = 0; i < n; ++i) {
        const int row = order[i];
        const int a = rows[row].m_solverBodyIdA, b = rows[row].m_solverBodyIdB;
        const btSolverBody& ba = m_tmpSolverBodyPool[a];
        const int island = ba.m_originalBody && !ba.m_invMass.isZero() ? parent_[a]
                           : m_tmpSolverBodyPool[b].m_originalBody && !m_tmpSolverBodyPool[b].m_invMass.isZero()
                               ? parent_[b]
                               : bodies;
        rank_[i] = count_[island]++;
        deepest = std::max(deepest, rank_[i]);
    }
    if (deepest == n - 1) return;  // one island: nothing to take in turn
    start_.resizeNoInitialize(deepest + 2);
    for (int r = 0; r <= deepest + 1; ++r) start_[r] = 0;
    for (int i = 0; i < n; ++i) ++start_[rank_[i] + 1];
    for (int r = 0; r <= deepest; ++r) start_[r + 1] += start_[r];
    scratch_.resizeNoInitialize(n);
    for (int i = 0; i < n; ++i) scratch_[start_[rank_[i]]++] = order[i];
    for (int i = 0; i < n; ++i) order[i] = scratch_[i];
}

btScalar solve_row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) { return row<true>(a, b, c); }
btScalar solve_row_lower_limit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return row<false>(a, b, c);
}

}  // namespace tg::physics_internal
