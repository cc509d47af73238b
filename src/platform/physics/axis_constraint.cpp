// Each expression below is the library's own, term for term and in its order (a product of two
// matrices is taken element by element where only some elements are used): a different order would
// round differently, and the poses would part from the library's within a few steps.
#include "platform/physics/internal/axis_constraint.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace tg::physics_internal {

namespace {

// 0 free, 3 locked, 4 limited: how the library tells a degree's range by its bounds alone.
int range_kind(btScalar lo, btScalar hi) { return lo > hi ? 0 : lo == hi ? 3 : 4; }

// The library's threshold is a double, and its comparisons are made in double.
constexpr double kViolated = 1.0e-3;

bool violated(const btRotationalLimitMotor2& m) {
    return m.m_currentLimit == 1 || m.m_currentLimit == 2 ||
           (m.m_currentLimit == 3 && (m.m_currentLimitError < -kViolated || m.m_currentLimitError > kViolated)) ||
           (m.m_currentLimit == 4 && (m.m_currentLimitError < -kViolated || m.m_currentLimitErrorHi > kViolated));
}

// An angular degree as the rows read it: its own record.
struct Angular {
    // Held by reference, so the softness getInfo2 writes into the record just before put_rows is
    // what the accessors return.
    const btRotationalLimitMotor2& m;
    int limit() const { return m.m_currentLimit; }
    btScalar error() const { return m.m_currentLimitError; }
    btScalar error_hi() const { return m.m_currentLimitErrorHi; }
    btScalar position() const { return m.m_currentPosition; }
    btScalar lo() const { return m.m_loLimit; }
    btScalar hi() const { return m.m_hiLimit; }
    btScalar bounce() const { return m.m_bounce; }
    btScalar stop_erp() const { return m.m_stopERP; }
    btScalar stop_cfm() const { return m.m_stopCFM; }
    btScalar motor_erp() const { return m.m_motorERP; }
    btScalar motor_cfm() const { return m.m_motorCFM; }
    bool motor() const { return m.m_enableMotor; }
    bool spring() const { return m.m_enableSpring; }
    btScalar target_velocity() const { return m.m_targetVelocity; }
    btScalar max_motor_force() const { return m.m_maxMotorForce; }
    btScalar stiffness() const { return m.m_springStiffness; }
    btScalar damping() const { return m.m_springDamping; }
    btScalar equilibrium() const { return m.m_equilibriumPoint; }
    bool stiffness_limited() const { return m.m_springStiffnessLimited; }
    bool damping_limited() const { return m.m_springDampingLimited; }
};

// A linear degree as the rows read it: its column of the linear record, and the softness it was given
// or the solver's, as that was when its rows began.
struct Linear {
    const btTranslationalLimitMotor2& l;
    int i;
    // Kept as copies because getInfo2 picks each between the record and the solver's value without
    // writing the choice back, unlike the angular degrees, whose records are updated.
    btScalar stop_erp_, stop_cfm_, motor_erp_, motor_cfm_;
    int limit() const { return l.m_currentLimit[i]; }
    btScalar error() const { return l.m_currentLimitError[i]; }
    btScalar error_hi() const { return l.m_currentLimitErrorHi[i]; }
    btScalar position() const { return l.m_currentLinearDiff[i]; }
    btScalar lo() const { return l.m_lowerLimit[i]; }
    btScalar hi() const { return l.m_upperLimit[i]; }
    btScalar bounce() const { return l.m_bounce[i]; }
    btScalar stop_erp() const { return stop_erp_; }
    btScalar stop_cfm() const { return stop_cfm_; }
    btScalar motor_erp() const { return motor_erp_; }
    btScalar motor_cfm() const { return motor_cfm_; }
    bool motor() const { return l.m_enableMotor[i]; }
    bool spring() const { return l.m_enableSpring[i]; }
    btScalar target_velocity() const { return l.m_targetVelocity[i]; }
    btScalar max_motor_force() const { return l.m_maxMotorForce[i]; }
    btScalar stiffness() const { return l.m_springStiffness[i]; }
    btScalar damping() const { return l.m_springDamping[i]; }
    btScalar equilibrium() const { return l.m_equilibriumPoint[i]; }
    bool stiffness_limited() const { return l.m_springStiffnessLimited[i]; }
    bool damping_limited() const { return l.m_springDampingLimited[i]; }
};

}  // namespace

// Counts the rows and refreshes the frames, offsets, angles and axes that getInfo2 then reads, so
// it has to run first for the same poses. The kind of each range goes into the library's own
// records, where put_rows and violated look for it.
void AxisConstraint::getInfo1(btConstraintInfo1* info) {
    // The angle formulas below hold for the XYZ order alone, and put_rows has no servo target, so
    // another order or a single enabled servo motor hands the whole constraint to the library.
    own_rows_ = m_rotateOrder == RO_XYZ;
    for (int i = 0; i < 3 && own_rows_; ++i)
        own_rows_ = !(m_linearLimits.m_enableMotor[i] && m_linearLimits.m_servoMotor[i]) &&
                    !(m_angularLimits[i].m_enableMotor && m_angularLimits[i].m_servoMotor);
    if (!own_rows_) {
        btGeneric6DofSpring2Constraint::getInfo1(info);
        return;
    }
    int rows = 0;
    bool any_linear = false, any_angular = false;
    btTranslationalLimitMotor2& lin = m_linearLimits;
    for (int i = 0; i < 3; ++i) {
        const int kind = range_kind(lin.m_lowerLimit[i], lin.m_upperLimit[i]);
        lin.m_currentLimit[i] = kind;
        if (kind == 0) lin.m_currentLimitError[i] = 0;
        // Slots 0 to 2 are the linear degrees and 3 to 5 the angular ones. A degree without a
        // limit, motor or spring is skipped from here on, and its stored position and errors may
        // be stale.
        gives_rows_[i] = kind != 0 || lin.m_enableMotor[i] || lin.m_enableSpring[i];
        any_linear |= gives_rows_[i];
        // Must agree with what put_rows writes, since the solver sets rows aside by this count. A
        // limited degree takes two rows, one per bound, and a locked one takes one; motor and
        // spring add one each, so a limited degree with a spring takes three.
        rows += (kind == 4 ? 2 : kind != 0 ? 1 : 0) + (lin.m_enableMotor[i] ? 1 : 0) + (lin.m_enableSpring[i] ? 1 : 0);
    }
    for (int i = 0; i < 3; ++i) {
        btRotationalLimitMotor2& m = m_angularLimits[i];
        const int kind = range_kind(m.m_loLimit, m.m_hiLimit);
        m.m_currentLimit = kind;
        if (kind == 0) m.m_currentLimitError = 0;
        gives_rows_[3 + i] = kind != 0 || m.m_enableMotor || m.m_enableSpring;
        any_angular |= gives_rows_[3 + i];
        rows += (kind == 4 ? 2 : kind != 0 ? 1 : 0) + (m.m_enableMotor ? 1 : 0) + (m.m_enableSpring ? 1 : 0);
    }
    info->m_numConstraintRows = rows;
    info->nub = 0;

    const btTransform& ta = m_rbA.getCenterOfMassTransform();
    const btTransform& tb = m_rbB.getCenterOfMassTransform();
    m_calculatedTransformA = ta * m_frameInA;
    // Just the origin is set here. The basis is filled further down, and only as far as the
    // angular degrees need it, so it must not be read when none of them gives rows.
    m_calculatedTransformB.setOrigin(tb(m_frameInB.getOrigin()));
    const btScalar mi_a = getRigidBodyA().getInvMass();
    const btScalar mi_b = getRigidBodyB().getInvMass();
    m_hasStaticBody = (mi_a < SIMD_EPSILON) || (mi_b < SIMD_EPSILON);
    const btScalar mi_s = mi_a + mi_b;
    // Each share follows the other body's inverse mass. With A fixed (0) and B at 0.5, A's factor
    // is 1 and B's is 0; two fixed bodies get 0.5 each, which avoids dividing by zero.
    m_factA = mi_s > btScalar(0.f) ? mi_b / mi_s : btScalar(0.5f);
    m_factB = btScalar(1.0f) - m_factA;
    if (!any_linear && !any_angular) return;

    // The library inverts the own frame twice, for the offset and for the angles, to the same result.
    const btMatrix3x3 inv = m_calculatedTransformA.getBasis().inverse();
    if (any_linear) {
        const btVector3 d = m_calculatedTransformB.getOrigin() - m_calculatedTransformA.getOrigin();
        for (int i = 0; i < 3; ++i) {
            if (!gives_rows_[i]) continue;
            // Row i of the inverse picks out the offset of frame B's origin from frame A's along
            // the own frame's axis i, the same axis getInfo2 later passes for this degree.
            const btScalar v = inv[i].dot(d);
            m_calculatedLinearDiff[i] = v;
            lin.m_currentLinearDiff[i] = v;
            if (lin.m_currentLimit[i] != 0) {
                // Both errors are signed distances from a bound, not amounts of violation. With
                // bounds -0.1 to 0.3 and an offset of 0.4 they are 0.5 and 0.1; inside the range
                // the first is positive and the second negative.
                lin.m_currentLimitError[i] = v - lin.m_lowerLimit[i];
                if (lin.m_currentLimit[i] == 4) lin.m_currentLimitErrorHi[i] = v - lin.m_upperLimit[i];
            }
        }
    }
    if (!any_angular) return;

    // The other frame's X axis serves every angle and the line of nodes; its Y and Z axes only the turn
    // about X. Column c of tb * frame B, element by element as the product of the two matrices has it.
    btMatrix3x3& b = m_calculatedTransformB.getBasis();
    const btMatrix3x3& tbb = tb.getBasis();
    const btMatrix3x3& fb = m_frameInB.getBasis();
    for (int r = 0; r < 3; ++r) {
        b[r][0] = fb.tdotx(tbb[r]);
        // Without rows for the turn about X these two columns keep old values, which is why each
        // later use of tdoty or tdotz on this basis is behind the same test.
        if (gives_rows_[3]) b[r][1] = fb.tdoty(tbb[r]), b[r][2] = fb.tdotz(tbb[r]);
    }
    // The other frame seen from the own one, X then Y then Z; element [r][c] of inv * B.
    const btScalar fi = b.tdotx(inv[2]);
    btVector3& angle = m_calculatedAxisAngleDiff;
    // The element is the sine of the middle angle, so 0.5 gives about 0.524. At 1 or -1 the first
    // and third turns share one axis and can't be told apart: the third is set to zero and the
    // first takes the whole turn. This also keeps values that rounding pushed past 1 away from
    // btAsin.
    if (fi < btScalar(1.0f)) {
        if (fi > btScalar(-1.0f)) {
            if (gives_rows_[3]) angle[0] = btAtan2(-b.tdoty(inv[2]), b.tdotz(inv[2]));
            if (gives_rows_[4]) angle[1] = btAsin(fi);
            if (gives_rows_[5]) angle[2] = btAtan2(-b.tdotx(inv[1]), b.tdotx(inv[0]));
        } else {
            if (gives_rows_[3]) angle[0] = -btAtan2(b.tdoty(inv[0]), b.tdoty(inv[1]));
            angle[1] = -SIMD_HALF_PI;
            angle[2] = btScalar(0.0);
        }
    } else {
        if (gives_rows_[3]) angle[0] = btAtan2(b.tdoty(inv[0]), b.tdoty(inv[1]));
        angle[1] = SIMD_HALF_PI;
        angle[2] = 0.0;
    }
    // The axes the turns are held about: the other frame's X, the line of nodes, the own frame's Z.
    const btVector3 axis0 = b.getColumn(0);
    const btVector3 axis2 = m_calculatedTransformA.getBasis().getColumn(2);
    // Needed even when the middle degree gives no rows, because the other two axes are built from
    // it. With the frames lined up, Z cross X gives Y, then Y cross Z gives X and X cross Y gives
    // Z. Lengths are put right in the loop below, after all the products are taken.
    m_calculatedAxis[1] = axis2.cross(axis0);
    if (gives_rows_[3]) m_calculatedAxis[0] = m_calculatedAxis[1].cross(axis2);
    if (gives_rows_[5]) m_calculatedAxis[2] = axis0.cross(m_calculatedAxis[1]);
    for (int i = 0; i < 3; ++i) {
        if (!gives_rows_[3 + i]) continue;
        m_calculatedAxis[i].normalize();
        btRotationalLimitMotor2& m = m_angularLimits[i];
        // Moves the angle by a full turn when that brings it to the nearer bound. With bounds 2.5
        // to 3.5, an angle of -3.0 becomes about 3.283, which is inside; unshifted, it would count
        // as 5.5 below the lower bound.
        const btScalar a = btAdjustAngleToLimits(angle[i], m.m_loLimit, m.m_hiLimit);
        m.m_currentPosition = a;
        if (m.m_currentLimit != 0) {
            m.m_currentLimitError = a - m.m_loLimit;
            if (m.m_currentLimit == 4) m.m_currentLimitErrorHi = a - m.m_hiLimit;
        }
    }
}

// Writes the direction of one row, with B's half the negative of A's, so that the row's speed is
// A's motion minus B's along the axis. A rotational row leaves the linear parts as they were; a
// linear row also gets the turning effect of each lever arm, which getInfo2 must have set.
template <bool rotational>
void AxisConstraint::put_jacobian(btConstraintInfo2* info, int srow, const btVector3& axis, bool rot_allowed) {
    btScalar* j1 = rotational ? info->m_J1angularAxis : info->m_J1linearAxis;
    btScalar* j2 = rotational ? info->m_J2angularAxis : info->m_J2linearAxis;
    j1[srow + 0] = axis[0];
    j1[srow + 1] = axis[1];
    j1[srow + 2] = axis[2];
    j2[srow + 0] = -axis[0];
    j2[srow + 1] = -axis[1];
    j2[srow + 2] = -axis[2];
    if constexpr (!rotational) {
        btVector3 tmp_a = rel_a_.cross(axis);
        btVector3 tmp_b = rel_b_.cross(axis);
        // With the factors from getInfo1 the fixed body keeps its whole arm and the moving one's
        // is scaled to zero or nearly so, so the row pushes the moving body without turning it
        // against its held angles.
        if (m_hasStaticBody && !rot_allowed) {
            tmp_a *= m_factA;
            tmp_b *= m_factB;
        }
        for (int i = 0; i < 3; i++) info->m_J1angularAxis[srow + i] = tmp_a[i];
        for (int i = 0; i < 3; i++) info->m_J2angularAxis[srow + i] = -tmp_b[i];
    }
}

// Writes the rows of one degree from the given row on and returns how many it wrote: lower bound,
// upper bound or lock, then motor, then spring. The conditions mirror the count in getInfo1.
template <bool rotational, class D>
int AxisConstraint::put_rows(const D& d, btConstraintInfo2* info, int row, const btVector3& axis, bool rot_allowed) {
    const btVector3& lin_a = m_rbA.getLinearVelocity();
    const btVector3& lin_b = m_rbB.getLinearVelocity();
    const btVector3& ang_a = m_rbA.getAngularVelocity();
    const btVector3& ang_b = m_rbB.getAngularVelocity();
    // The row's speed is A minus B. A linear offset is B minus A and shrinks when that speed is
    // positive, while the angles grow with it, so angular corrections are turned round.
    constexpr int sign = rotational ? -1 : 1;
    int count = 0;
    int srow = row * info->rowskip;
    const int limit = d.limit();
    if (limit == 4) {
        const btScalar vel = rotational ? ang_a.dot(axis) - ang_b.dot(axis) : lin_a.dot(axis) - lin_b.dot(axis);
        const btScalar stop_erp = d.stop_erp(), bounce = d.bounce();
        put_jacobian<rotational>(info, srow, axis, rot_allowed);
        btScalar& e = info->m_constraintError[srow];
        // The speed that closes the stop_erp share of the error in one step. At 60 steps a second,
        // a share of 0.2 and a linear error of 0.05 it is 0.6. Inside the range this is the
        // fastest allowed approach to the bound, as the one-sided limits below let the row act
        // only beyond it.
        e = info->fps * stop_erp * d.error() * sign;
        if (rotational) {
            if (e - vel * stop_erp > 0) {
                const btScalar bounce_error = -bounce * vel;
                if (bounce_error > e) e = bounce_error;
            }
        } else {
            // True when the present speed would use up the remaining gap within the step. With an
            // error of 0.01, a share of 0.2 and 60 steps a second, e is 0.12; at speed 1 the test
            // gives -0.08, and a bounce of 0.5 then replaces e with -0.5.
            if (e - vel * stop_erp < 0) {
                const btScalar bounce_error = -bounce * vel;
                if (bounce_error < e) e = bounce_error;
            }
        }
        info->m_lowerLimit[srow] = rotational ? 0 : -SIMD_INFINITY;
        info->m_upperLimit[srow] = rotational ? SIMD_INFINITY : 0;
        info->cfm[srow] = d.stop_cfm();
        srow += info->rowskip;
        ++count;

        put_jacobian<rotational>(info, srow, axis, rot_allowed);
        btScalar& e_hi = info->m_constraintError[srow];
        // Mirrors the lower bound's row: this error is negative inside the range, so the
        // comparisons and the one-sided limits are reversed.
        e_hi = info->fps * stop_erp * d.error_hi() * sign;
        if (rotational) {
            if (e_hi - vel * stop_erp < 0) {
                const btScalar bounce_error = -bounce * vel;
                if (bounce_error < e_hi) e_hi = bounce_error;
            }
        } else {
            if (e_hi - vel * stop_erp > 0) {
                const btScalar bounce_error = -bounce * vel;
                if (bounce_error > e_hi) e_hi = bounce_error;
            }
        }
        info->m_lowerLimit[srow] = rotational ? -SIMD_INFINITY : 0;
        info->m_upperLimit[srow] = rotational ? 0 : SIMD_INFINITY;
        info->cfm[srow] = d.stop_cfm();
        srow += info->rowskip;
        ++count;
    } else if (limit == 3) {
        put_jacobian<rotational>(info, srow, axis, rot_allowed);
        info->m_constraintError[srow] = info->fps * d.stop_erp() * d.error() * sign;
        // A lock pushes both ways, so neither side is limited, and bounce plays no part.
        info->m_lowerLimit[srow] = -SIMD_INFINITY;
        info->m_upperLimit[srow] = SIMD_INFINITY;
        info->cfm[srow] = d.stop_cfm();
        srow += info->rowskip;
        ++count;
    }

    if (d.motor()) {
        put_jacobian<rotational>(info, srow, axis, rot_allowed);
        // getMotorFactor wants the direction in which the position moves. A positive linear target
        // makes the offset shrink, hence the minus.
        const btScalar tag_vel = rotational ? d.target_velocity() : -d.target_velocity();
        // Slows the motor near the bound it is heading for. An angular target of 2 at 60 steps a
        // second and a share of 0.2 looks 0.167 ahead; at 0.25 with an upper bound of 0.3 the
        // factor is 0.3, and the target drops to 0.6.
        const btScalar mot_fact = getMotorFactor(d.position(), d.lo(), d.hi(), tag_vel, info->fps * d.motor_erp());
        info->m_constraintError[srow] = mot_fact * d.target_velocity();
        // Row limits are impulses for one step, so a force of 600 at 60 steps a second becomes 10.
        info->m_lowerLimit[srow] = -d.max_motor_force() / info->fps;
        info->m_upperLimit[srow] = d.max_motor_force() / info->fps;
        info->cfm[srow] = d.motor_cfm();
        srow += info->rowskip;
        ++count;
    }

    if (d.spring()) {
        const btScalar error = d.position() - d.equilibrium();
        put_jacobian<rotational>(info, srow, axis, rot_allowed);
        const btScalar dt = BT_ONE / info->fps;
        btScalar kd = d.damping();
        btScalar ks = d.stiffness();
        btScalar vel;
        if (rotational) {
            vel = ang_a.dot(axis) - ang_b.dot(axis);
        } else {
            // Unlike the limit rows, the spring's speed includes what each body's spin adds at the
            // joint frame, so damping acts on the motion of the joined points.
            const btVector3 tan_a = ang_a.cross(rel_a_);
            const btVector3 tan_b = ang_b.cross(rel_b_);
            vel = (lin_a + tan_a).dot(axis) - (lin_b + tan_b).dot(axis);
        }
        const btScalar cfm = BT_ZERO;
        // Infinite for a fixed body. The choice of m below takes the other body's value in that
        // case, and the inertia terms are skipped for it.
        btScalar m_a = BT_ONE / m_rbA.getInvMass();
        btScalar m_b = BT_ONE / m_rbB.getInvMass();
        if (rotational) {
            const btScalar rr_a = rel_a_.length2();
            const btScalar rr_b = rel_b_.length2();
            if (m_rbA.getInvMass()) m_a = m_a * rr_a + 1 / (m_rbA.getInvInertiaTensorWorld() * axis).length();
            if (m_rbB.getInvMass()) m_b = m_b * rr_b + 1 / (m_rbB.getInvInertiaTensorWorld() * axis).length();
        }
        btScalar m;
        if (m_rbA.getInvMass() == 0)
            m = m_b;
        else if (m_rbB.getInvMass() == 0)
            m = m_a;
        else
            m = m_a * m_b / (m_a + m_b);
        // With an effective mass of 1 and 60 steps a second the limit sets in above 15 radians a
        // second, and stiffness is then held at 3600 / 16 = 225, the value that gives exactly 15.
        const btScalar angular_freq = btSqrt(ks / m);
        // The spring is sampled no faster than a quarter of its angular frequency, and its damping
        // never blows it up.
        if (d.stiffness_limited() && 0.25 < angular_freq * dt) ks = BT_ONE / dt / dt / btScalar(16.0) * m;
        // At this cap the damping impulse is the mass times the speed: enough to stop the motion
        // in one step but not to reverse it.
        if (d.damping_limited() && kd * dt > m) kd = m / dt;
        const btScalar fs = ks * error * dt;
        const btScalar fd = -kd * (vel)*sign * dt;
        const btScalar f = (fs + fd);
        // The force limits make the pull; any target speed past the reachable one serves.
        if (m_flags & BT_6DOF_FLAGS_USE_INFINITE_ERROR)
            info->m_constraintError[srow] = sign * (f < 0 ? -SIMD_INFINITY : SIMD_INFINITY);
        else
            info->m_constraintError[srow] = vel + f / m * sign;
        // The impulse may range between damping alone and spring plus damping, widened to include
        // zero. A linear spring part of 0.167 with damping of -0.05 gives limits of -0.05 and
        // 0.117. For an angle f has the opposite sense, so its limits are negated and swapped.
        const btScalar min_f = f < fd ? f : fd;
        const btScalar max_f = f < fd ? fd : f;
        if (!rotational) {
            info->m_lowerLimit[srow] = min_f > 0 ? 0 : min_f;
            info->m_upperLimit[srow] = max_f < 0 ? 0 : max_f;
        } else {
            info->m_lowerLimit[srow] = -max_f > 0 ? 0 : -max_f;
            info->m_upperLimit[srow] = -min_f < 0 ? 0 : -min_f;
        }
        info->cfm[srow] = cfm;
        srow += info->rowskip;
        ++count;
    }
    return count;
}

// Fills the rows counted by getInfo1 and depends on its results, including the choice between own
// rows and the library's.
void AxisConstraint::getInfo2(btConstraintInfo2* info) {
    if (!own_rows_) {
        btGeneric6DofSpring2Constraint::getInfo2(info);
        return;
    }
    // Arms from each centre of mass to its own joint frame, set before any row because
    // put_jacobian and the spring part of put_rows both read them.
    rel_a_ = m_calculatedTransformA.getOrigin() - m_rbA.getCenterOfMassTransform().getOrigin();
    rel_b_ = m_calculatedTransformB.getOrigin() - m_rbB.getCenterOfMassTransform().getOrigin();
    int row = 0;
    // Angular rows first, for stability, as the library orders them.
    for (int i = 0; i < 3; ++i) {
        if (!gives_rows_[3 + i]) continue;
        btRotationalLimitMotor2& m = m_angularLimits[i];
        const int flags = m_flags >> ((i + 3) * BT_6DOF_FLAGS_AXIS_SHIFT2);
        // Slot 0 is also the first row's own softness, which put_rows overwrites. If the first
        // angular degree has its own stop value of 0.01, a later degree without one takes 0.01
        // here, so the order of these steps affects the result.
        if (!(flags & BT_6DOF_FLAGS_CFM_STOP2)) m.m_stopCFM = info->cfm[0];
        if (!(flags & BT_6DOF_FLAGS_ERP_STOP2)) m.m_stopERP = info->erp;
        if (!(flags & BT_6DOF_FLAGS_CFM_MOTO2)) m.m_motorCFM = info->cfm[0];
        if (!(flags & BT_6DOF_FLAGS_ERP_MOTO2)) m.m_motorERP = info->erp;
        row += put_rows<true>(Angular{m}, info, row, m_calculatedAxis[i], true);
    }
    const btTranslationalLimitMotor2& lin = m_linearLimits;
    for (int i = 0; i < 3; ++i) {
        if (!gives_rows_[i]) continue;
        const int flags = m_flags >> (i * BT_6DOF_FLAGS_AXIS_SHIFT2);
        // Read now, not before the angular rows: the library takes the first row's softness as it is
        // by then.
        const Linear d{lin,
                       i,
                       (flags & BT_6DOF_FLAGS_ERP_STOP2) ? lin.m_stopERP[i] : info->erp,
                       (flags & BT_6DOF_FLAGS_CFM_STOP2) ? lin.m_stopCFM[i] : info->cfm[0],
                       (flags & BT_6DOF_FLAGS_ERP_MOTO2) ? lin.m_motorERP[i] : info->erp,
                       (flags & BT_6DOF_FLAGS_CFM_MOTO2) ? lin.m_motorCFM[i] : info->cfm[0]};
        // Where one body is fixed, the offset's turn is shared out by mass only when both other
        // degrees of turn are held.
        const bool rot_allowed =
            !m_hasStaticBody || !(violated(m_angularLimits[(i + 1) % 3]) && violated(m_angularLimits[(i + 2) % 3]));
        // The turn test before this relies on the angular state from getInfo1. For the Y direction
        // (i = 1) it looks at the turns about Z and X, the two that an off-centre push along Y
        // could cause.
        row += put_rows<false>(d, info, row, m_calculatedTransformA.getBasis().getColumn(i), rot_allowed);
    }
}

}  // namespace tg::physics_internal
