#pragma once
// The sequential-impulse solver with its inner step, one constraint row, done four lanes at a time.
// The system's Bullet is built without SIMD, and one row's update is most of a vehicle's step (a tank's
// joints alone are over a hundred rows, each visited every iteration). The arithmetic is the library's,
// operation by operation, so that results are the same to the bit.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace tg::physics_internal {

btScalar solve_row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar solve_row_lower_limit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

class RowSolver : public btSequentialImpulseConstraintSolver {
protected:
    // The base class picks its row functions again whenever the solver mode changes (islands that
    // ask for two-way friction change it), so they are put back after every setup.
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                                          int num_manifolds, btTypedConstraint** constraints, int num_constraints,
                                          const btContactSolverInfo& info, btIDebugDraw* draw) override {
        const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
            bodies, num_bodies, manifolds, num_manifolds, constraints, num_constraints, info, draw);
        m_resolveSingleConstraintRowGeneric = &solve_row;
        m_resolveSingleConstraintRowLowerLimit = &solve_row_lower_limit;
        return r;
    }
};

}  // namespace tg::physics_internal
