// The six-axis constraint that builds its rows for less against the library's own: the same rows to
// the bit for random frames, poses, velocities and settings, and a jointed vehicle that moves exactly as
// it moves on the library's constraint.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/physics/internal/axis_constraint.h"
#include "platform/physics/raw_bodies.h"

namespace tg::physics_internal {
namespace {

using tg::testing::RawBodies;
using tg::testing::same_bits;

using Rng = std::mt19937;

float uniform(Rng& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
// The distribution includes both of its bounds, hence n - 1: the result is 0 to n - 1, and
// pick(rng, 4) == 0 holds about one time in four.
int pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
btVector3 random_vec(Rng& rng, float scale) {
    return btVector3(uniform(rng, -scale, scale), uniform(rng, -scale, scale), uniform(rng, -scale, scale));
}
// Four values close to zero cannot be normalised reliably, so such a draw becomes the identity.
btQuaternion random_turn(Rng& rng) {
    btQuaternion q(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1));
    return q.length2() > 1e-4f ? q.normalized() : btQuaternion::getIdentity();
}

// The rigid body keeps a plain pointer to the shape, so the shape is declared first and destroyed
// last.
struct Body {
    btSphereShape shape{0.5f};
    std::unique_ptr<btRigidBody> body;
    Body(Rng& rng, bool fixed) {
        // Bullet treats a mass of zero as a body that cannot move, and its inertia must then be
        // zero too.
        const float mass = fixed ? 0 : uniform(rng, 0.5f, 200);
        const btVector3 inertia =
            fixed ? btVector3(0, 0, 0)
                  : btVector3(uniform(rng, 0.1f, 20), uniform(rng, 0.1f, 20), uniform(rng, 0.1f, 20));
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform = btTransform(random_turn(rng), random_vec(rng, 3));
        body = std::make_unique<btRigidBody>(info);
        if (!fixed) {
            body->setLinearVelocity(random_vec(rng, 4));
            body->setAngularVelocity(random_vec(rng, 6));
        }
        body->updateInertiaTensor();
    }
};

// The settings a joint may have: each degree free, locked or limited (sometimes around the half turn,
// sometimes past it), with or without a spring or a motor, firm or soft stops, bounce.
template <class C>
void configure(C& c, Rng& seed) {
    Rng rng = seed;  // the same settings for both constraints
    for (int i = 0; i < 6; ++i) {
        const bool angular = i >= 3;
        // Degrees 0 to 2 are linear and 3 to 5 angular. The angular reach of 3.5 is more than pi,
        // so some limits lie beyond the half turn where a measured angle wraps round.
        const float reach = angular ? 3.5f : 0.5f;
        switch (pick(rng, 4)) {
            // A lower limit above the upper one is Bullet's way to mark a degree as free.
            case 0: c.setLimit(i, 1, -1); break;
            case 1: c.setLimit(i, 0, 0); break;
            case 2: c.setLimit(i, uniform(rng, -reach, 0), uniform(rng, 0, reach)); break;
            default: {
                // Equal limits lock the degree, here at a place other than zero.
                const float at = uniform(rng, -reach, reach);
                c.setLimit(i, at, at);
            }
        }
        // A value set on a degree takes the place of the solver's own for that degree, so leaving
        // most of them unset tests both sources.
        if (pick(rng, 3) == 0) c.setParam(BT_CONSTRAINT_STOP_ERP, uniform(rng, 0.1f, 1), i);
        if (pick(rng, 4) == 0) c.setParam(BT_CONSTRAINT_STOP_CFM, uniform(rng, 0, 0.1f), i);
        if (pick(rng, 4) == 0) c.setParam(BT_CONSTRAINT_ERP, uniform(rng, 0.1f, 1), i);
        if (pick(rng, 4) == 0) c.setParam(BT_CONSTRAINT_CFM, uniform(rng, 0, 0.1f), i);
        if (pick(rng, 4) == 0) c.setBounce(i, uniform(rng, 0, 1));
        if (pick(rng, 3) == 0) {
            c.enableSpring(i, true);
            // The last argument allows the library to cap a stiffness or damping too strong for
            // the step; both choices have to match.
            c.setStiffness(i, uniform(rng, 0, 5000), pick(rng, 2) == 0);
            c.setDamping(i, uniform(rng, 0, 500), pick(rng, 2) == 0);
            c.setEquilibriumPoint(i, uniform(rng, -reach, reach));
        }
        if (pick(rng, 3) == 0) {
            c.enableMotor(i, true);
            c.setTargetVelocity(i, uniform(rng, -20, 20));
            c.setMaxMotorForce(i, uniform(rng, 0, 3000));
        }
    }
    if (pick(rng, 8) == 0) c.setServo(3 + pick(rng, 3), true);  // left to the library
}

// The rows as the solver lays them out before it asks for them.
struct Rows {
    // The pointers in info lead into this vector, so it must not be resized or copied away from
    // them, and n must be at least 1 because row 0 is addressed directly.
    std::vector<btSolverConstraint> rows;
    btTypedConstraint::btConstraintInfo2 info{};
    Rows(int n, float fps, float erp, float cfm) : rows(size_t(n)) {
        for (btSolverConstraint& r : rows) {
            // The rows are later compared as raw bytes, so bytes that neither constraint writes,
            // padding included, must start out equal.
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            r.m_lowerLimit = -SIMD_INFINITY;
            r.m_upperLimit = SIMD_INFINITY;
        }
        info.fps = fps;
        info.erp = erp;
        info.m_J1linearAxis = rows[0].m_contactNormal1;
        info.m_J1angularAxis = rows[0].m_relpos1CrossNormal;
        info.m_J2linearAxis = rows[0].m_contactNormal2;
        info.m_J2angularAxis = rows[0].m_relpos2CrossNormal;
        // The distance between rows is counted in scalars, not bytes: a field of row k is found k
        // * rowskip scalars after the same field of row 0.
        info.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
        info.m_constraintError = &rows[0].m_rhs;
        // Only the first row gets the given value; the others keep the zero from the memset unless
        // the constraint writes them.
        rows[0].m_cfm = cfm;
        info.cfm = &rows[0].m_cfm;
        info.m_lowerLimit = &rows[0].m_lowerLimit;
        info.m_upperLimit = &rows[0].m_upperLimit;
        info.m_numIterations = 10;
    }
};

TEST(AxisConstraint, BuildsTheLibrarysRowsToTheBit) {
    Rng rng(11);
    int rows_seen = 0, near_half_turn = 0, with_fixed = 0;
    for (int n = 0; n < 6000; ++n) {
        // The two are never fixed together: at n = 77 both flags are set, but b is then built as a
        // moving body.
        const bool fixed_a = n % 11 == 0, fixed_b = n % 7 == 0;
        Body a(rng, fixed_a), b(rng, fixed_b && !fixed_a);
        with_fixed += fixed_a || fixed_b;
        btTransform frame_a(random_turn(rng), random_vec(rng, 1));
        btTransform frame_b(random_turn(rng), random_vec(rng, 1));
        // The new frame_b solves B * frame_b = A * frame_a, so the two frames coincide in the
        // world before the extra turn. That turn is applied on the right and is therefore about
        // the frame's own Y axis.
        if (n % 5 == 0) {
            // Frames that meet at their anchors and nearly agree, as a joint's do, some turned a quarter
            // turn about Y where the angles fold.
            frame_b = b.body->getCenterOfMassTransform().inverse() * a.body->getCenterOfMassTransform() * frame_a;
            btQuaternion turn(btVector3(0, 1, 0), n % 10 == 0 ? SIMD_HALF_PI : uniform(rng, -0.3f, 0.3f));
            frame_b.setRotation(frame_b.getRotation() * turn);
            // Counts the quarter turns, where the middle of the three angles makes the outer two
            // axes line up.
            near_half_turn += n % 10 == 0;
        }
        // Both constraints hang on the same two bodies and are in no world, so they read identical
        // poses and velocities.
        btGeneric6DofSpring2Constraint library(*a.body, *b.body, frame_a, frame_b, RO_XYZ);
        AxisConstraint fast(*a.body, *b.body, frame_a, frame_b);
        Rng settings = rng;
        configure(library, settings);
        configure(fast, settings);
        if (pick(rng, 10) == 0) {
            library.setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, 3);  // also sets the flag bits
            fast.setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, 3);
        }
        // The settings were drawn from copies, so rng itself has hardly moved; this skips ahead
        // from the stretch of numbers the settings began with.
        rng.discard(64);
        // Two steps apart: what the first leaves behind must not change the second.
        for (int step = 0; step < 2; ++step) {
            btTypedConstraint::btConstraintInfo1 i1{}, i2{};
            // Has to come before getInfo2: it works out the current angles and offsets and which
            // limits are reached, and getInfo2 builds the rows from that.
            library.getInfo1(&i1);
            fast.getInfo1(&i2);
            ASSERT_EQ(i1.m_numConstraintRows, i2.m_numConstraintRows) << "case " << n;
            ASSERT_EQ(i1.nub, i2.nub);
            // With every degree free and no spring or motor at work there are no rows, and Rows
            // cannot be made empty.
            if (i1.m_numConstraintRows == 0) continue;
            // The second step has a fixed rate of 50, so anything kept from the first, which had a
            // random step length, would show up as a difference.
            const float fps = step ? 50 : uniform(rng, 30, 240), erp = uniform(rng, 0.1f, 0.9f),
                        cfm = pick(rng, 2) ? 0 : uniform(rng, 0, 0.01f);
            Rows r1(i1.m_numConstraintRows, fps, erp, cfm), r2(i1.m_numConstraintRows, fps, erp, cfm);
            library.getInfo2(&r1.info);
            fast.getInfo2(&r2.info);
            rows_seen += i1.m_numConstraintRows;
            for (int k = 0; k < i1.m_numConstraintRows; ++k)
                ASSERT_EQ(std::memcmp(static_cast<const void*>(&r1.rows[size_t(k)]),
                                      static_cast<const void*>(&r2.rows[size_t(k)]), sizeof(btSolverConstraint)),
                          0)
                    << "case " << n << " step " << step << " row " << k << " of " << i1.m_numConstraintRows;
            // Only the velocity changes between the steps; the poses stay as they were.
            a.body->setAngularVelocity(random_vec(rng, 6));
        }
    }
    // These floors keep the test from passing on too few cases. Of the 6000, every tenth has the
    // quarter turn, which makes 600, and 546 + 858 - 78 = 1326 have a fixed body.
    EXPECT_GT(rows_seen, 40000);
    EXPECT_GT(near_half_turn, 500);
    EXPECT_GT(with_fixed, 1000);
}

// A hull on four sprung arms, each with a wheel on a locked axle, two of them driven by a motor, one
// arm held to the world: a vehicle's joints, dropped on the ground and driven.
struct Vehicle {
    // The order of the members matters: the world uses the four objects before it, and the bodies
    // and joints after it are destroyed while it still exists.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape ground_shape{btVector3(50, 1, 50)};
    btBoxShape hull_shape{btVector3(1.2f, 0.4f, 2.5f)};
    btBoxShape arm_shape{btVector3(0.1f, 0.1f, 0.3f)};
    btSphereShape wheel_shape{0.4f};
    RawBodies bodies{world};
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;

    template <class C>
    static std::unique_ptr<btGeneric6DofSpring2Constraint> joint(btRigidBody& a, btRigidBody& b, btVector3 at) {
        // The anchor is given in world space and converted into each body's own space, so the
        // joint starts without any error to correct.
        const btTransform frame(btQuaternion::getIdentity(), at);
        return std::make_unique<C>(a, b, a.getCenterOfMassTransform().inverse() * frame,
                                   b.getCenterOfMassTransform().inverse() * frame);
    }

    // A constructor's template argument cannot be written out at the call, so a typed null pointer
    // names the constraint class; it is never read.
    template <class C>
    explicit Vehicle(C*) {
        world.setGravity(btVector3(0, -9.81f, 0));
        // The ground's top is at y = 0. The order of the adds fixes the indices used later: 0 is
        // the ground, 1 the hull, then arm and wheel in turn, which makes the last arm 2 + 2 * 3 =
        // 8.
        add(0, &ground_shape, btVector3(0, -1, 0));
        btRigidBody* hull = add(1500, &hull_shape, btVector3(0, 1.4f, 0));
        for (int k = 0; k < 4; ++k) {
            const float x = k % 2 ? 1.4f : -1.4f, z = k < 2 ? 1.8f : -1.8f;
            btRigidBody* arm = add(30, &arm_shape, btVector3(x, 0.9f, z - 0.3f));
            // With its centre at 0.6 and a radius of 0.4, the wheel starts 0.2 above the ground.
            btRigidBody* wheel = add(60, &wheel_shape, btVector3(x, 0.6f, z - 0.6f));
            auto hinge = joint<C>(*arm, *hull, btVector3(x, 0.9f, z));
            // Everything is locked first, and then only the turn about X is opened, within 0.6
            // either way and with a spring resting at 0.2.
            for (int i = 0; i < 6; ++i) hinge->setLimit(i, 0, 0), hinge->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
            hinge->setLimit(3, -0.6f, 0.6f);
            hinge->enableSpring(3, true);
            hinge->setStiffness(3, 20000);
            hinge->setDamping(3, 800);
            hinge->setEquilibriumPoint(3, 0.2f);
            auto axle = joint<C>(*wheel, *arm, btVector3(x, 0.6f, z - 0.6f));
            for (int i = 0; i < 6; ++i) axle->setLimit(i, 0, 0), axle->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
            // The wheel may spin about X without limit; its other five degrees stay locked to the
            // arm.
            axle->setLimit(3, 1, -1);
            if (k < 2) {
                axle->enableMotor(3, true);
                axle->setTargetVelocity(3, 8);
                axle->setMaxMotorForce(3, 4000);
            }
            joints.push_back(std::move(hinge));
            joints.push_back(std::move(axle));
        }
        // A tether from the world to the last arm, limited along its length: the fixed-body case.
        const btTransform at(btQuaternion::getIdentity(), btVector3(1.4f, 0.9f, -2.1f));
        // The fixed body sits at the world's origin without a turn, so the world position serves
        // directly as its frame.
        auto tether = std::make_unique<C>(btTypedConstraint::getFixedBody(), *bodies[8], at,
                                          bodies[8]->getCenterOfMassTransform().inverse() * at);
        for (int i = 0; i < 6; ++i) tether->setLimit(i, 1, -1);
        tether->setLimit(2, -0.5f, 6);
        joints.push_back(std::move(tether));
        // The flag turns off collisions between the two bodies of a joint; wheel and arm overlap
        // from the start and would otherwise push each other apart.
        for (auto& j : joints) world.addConstraint(j.get(), true);
    }
    // The world holds plain pointers to the joints, so they are taken out before their owners
    // delete them.
    ~Vehicle() {
        for (auto& j : joints) world.removeConstraint(j.get());
    }
    btRigidBody* add(float mass, btCollisionShape* shape, btVector3 at) { return bodies.add(mass, shape, at); }
};

TEST(AxisConstraint, AJointedVehicleMovesExactlyAsOnTheLibrarysConstraint) {
    Vehicle reference(static_cast<btGeneric6DofSpring2Constraint*>(nullptr));
    Vehicle fast(static_cast<AxisConstraint*>(nullptr));
    for (int step = 0; step < 400; ++step) {
        // With zero substeps allowed, Bullet makes exactly one step of the length given, without
        // interpolation, so both worlds see the same 400 steps, 8 seconds in all.
        reference.world.stepSimulation(0.02f, 0, 0.02f);
        fast.world.stepSimulation(0.02f, 0, 0.02f);
        // Comparing after each step stops at the first difference, before it spreads through the
        // joints to the other bodies.
        for (size_t i = 0; i < reference.bodies.size(); ++i) {
            const btRigidBody &a = *reference.bodies[i], &b = *fast.bodies[i];
            ASSERT_TRUE(same_bits(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()))
                << "body " << i << " at step " << step;
            ASSERT_TRUE(same_bits(a.getLinearVelocity(), b.getLinearVelocity())) << "body " << i << " at step " << step;
            ASSERT_TRUE(same_bits(a.getAngularVelocity(), b.getAngularVelocity()))
                << "body " << i << " at step " << step;
        }
    }
    // The vehicle did what it is for: it stands on its wheels and has driven off.
    const btVector3 hull = fast.bodies[1]->getWorldTransform().getOrigin();
    // Two worlds that both collapsed would also be equal. The hull is 0.4 high either way from its
    // centre, so above 0.6 it is clear of the ground; either driving direction counts as having
    // moved.
    EXPECT_GT(hull.y(), 0.6f);
    EXPECT_GT(std::fabs(hull.z()), 1.0f);
}

}  // namespace
}  // namespace tg::physics_internal
