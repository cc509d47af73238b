#pragma once
// The sequential-impulse solver with its inner step, one constraint row, done four lanes at a time.
// The system's Bullet is built without SIMD, and one row's update is most of a vehicle's step (a tank's
// joints alone are over a hundred rows, each visited every iteration). The arithmetic is the library's,
// operation by operation, so that results are the same to the bit.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace tg::physics_internal {

btScalar solve_row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar solve_row_lower_limit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

// Besides, the rows of the islands solved together (Bullet solves small islands in batches) are taken
// in turn, island by island: each row waits for the one before it when both move the same body (a
// joint's rows all do), and rows of different islands share no moving body, so the processor works on
// several islands at once. Each island's own rows keep their order, which is all its result depends
// on: the results stay the same to the bit.
class RowSolver : public btSequentialImpulseConstraintSolver {
protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                                          int num_manifolds, btTypedConstraint** constraints, int num_constraints,
                                          const btContactSolverInfo& info, btIDebugDraw* draw) override;

private:
    void take_islands_in_turn();
    void interleave(const btConstraintArray& rows, btAlignedObjectArray<int>& order);
    int find(int body);
    btAlignedObjectArray<int> parent_, rank_, count_, start_, scratch_;
};

}  // namespace tg::physics_internal
