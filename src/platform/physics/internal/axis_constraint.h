#pragma once
// The six-axis spring constraint with its rows built for less each step. Every engine joint is one, and
// building the rows was most of a jointed vehicle's solver setup: the library works out all three
// angles, both inverses of the own frame, all three axes and every degree's state whether a degree gives
// rows or not, and copies a whole limit record for each linear degree. Here only what the rows of the
// locked, limited, sprung and driven degrees use is worked out, once, with the library's operations in
// the library's order, so that the rows are the same to the bit. Servo motors and rotation orders other
// than X, Y, Z are left to the library.
//
// What the library keeps besides the rows (the angles, axes, offsets and the other body's frame that
// calculateTransforms() gives) is worked out only as far as the rows need it; read it after
// calculateTransforms(), as the library asks anyway.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

namespace tg::physics_internal {

class AxisConstraint : public btGeneric6DofSpring2Constraint {
public:
    AxisConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_in_a, const btTransform& frame_in_b)
        : btGeneric6DofSpring2Constraint(a, b, frame_in_a, frame_in_b, RO_XYZ) {}

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;

private:
    // The rows of one degree, angular or linear, read through D.
    template <bool rotational, class D>
    int put_rows(const D& d, btConstraintInfo2* info, int row, const btVector3& axis, bool rot_allowed);
    template <bool rotational>
    void put_jacobian(btConstraintInfo2* info, int srow, const btVector3& axis, bool rot_allowed);

    bool own_rows_ = false;  // the last getInfo1 prepared this class's getInfo2, not the library's
    bool gives_rows_[6] = {};
    btVector3 rel_a_, rel_b_;  // from each body's centre of mass to its frame, in the world
};

}  // namespace tg::physics_internal
