// The solver's four-lane row against the library's own scalar row: the same impulses and velocity
// changes to the bit, over random rows that hit both limits, between moving, fixed and frozen bodies.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/physics/internal/row_solver.h"
#include "platform/physics/raw_bodies.h"

namespace tg::physics_internal {
namespace {

using tg::testing::RawBodies;
using tg::testing::same_bits;

// Each component falls in [-scale, scale). C++ leaves open the order in which the three draws run,
// so one seed may give other vectors under another compiler; both solvers still get copies of the
// same ones.
btVector3 random_vec(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    return btVector3(d(rng), d(rng), d(rng));
}

void randomize(std::mt19937& rng, btSolverBody& b, bool fixed) {
    // Members not set below stay zero, so nothing uninitialised reaches either solver.
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.m_deltaLinearVelocity = random_vec(rng, 3);
    b.m_deltaAngularVelocity = random_vec(rng, 3);
    std::uniform_int_distribution<int> bit(0, 1);
    // Frozen axes as a body's constraints set them: some factors 0.
    b.m_linearFactor = btVector3(float(bit(rng)) * 0.5f + 0.5f, 1, float(bit(rng)));
    b.m_angularFactor = btVector3(1, float(bit(rng)), 1);
    // One inverse mass for the three axes, drawn for fixed bodies too: what marks a body as fixed
    // is the null pointer below.
    b.m_invMass = btVector3(1, 1, 1) * std::uniform_real_distribution<float>(0.001f, 2)(rng);
    // Bullet's scalar row changes a body's velocities only if this pointer is set. It serves as a
    // non-null mark and must never be followed, since no btRigidBody lies behind it.
    b.m_originalBody = fixed ? nullptr : reinterpret_cast<btRigidBody*>(&b);
}

void randomize(std::mt19937& rng, btSolverConstraint& c) {
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.m_contactNormal1 = random_vec(rng, 1);
    c.m_contactNormal2 = -c.m_contactNormal1;
    // The angular parts are drawn independently of the normals, so a row describes no real joint;
    // only the arithmetic is under test.
    c.m_relpos1CrossNormal = random_vec(rng, 2);
    c.m_relpos2CrossNormal = random_vec(rng, 2);
    c.m_angularComponentA = random_vec(rng, 0.5f);
    c.m_angularComponentB = random_vec(rng, 0.5f);
    std::uniform_real_distribution<float> d(-10, 10);
    // The starting impulse may already lie outside the limits drawn below. With 8 applied, an
    // upper limit of 3 and a computed change of +4, the sum 12 is cut to 3 and the change becomes
    // -5.
    c.m_appliedImpulse = d(rng);
    c.m_jacDiagABInv = std::uniform_real_distribution<float>(0.01f, 50)(rng);
    c.m_rhs = d(rng);
    c.m_cfm = std::uniform_real_distribution<float>(0, 0.1f)(rng);
    // Lower limits are at most 0 and upper ones at least 0, so the two never cross.
    c.m_lowerLimit = -std::uniform_real_distribution<float>(0, 12)(rng);
    c.m_upperLimit = std::uniform_real_distribution<float>(0, 12)(rng);
}

TEST(RowSolver, GivesTheLibrarysScalarResultsToTheBit) {
    btSequentialImpulseConstraintSolver reference;
    // Index 0 clamps at both limits, index 1 at the lower one alone; both tables must keep this
    // order, as `kind` picks from each.
    const btSingleConstraintRowSolver scalar[2] = {reference.getScalarConstraintRowSolverGeneric(),
                                                   reference.getScalarConstraintRowSolverLowerLimit()};
    const btSingleConstraintRowSolver fast[2] = {&solve_row, &solve_row_lower_limit};
    std::mt19937 rng(7);
    int clamped_low = 0, clamped_high = 0;
    for (int n = 0; n < 20000; ++n) {
        const int kind = n % 2;
        alignas(16) btSolverBody a0, b0;
        alignas(16) btSolverConstraint c0;
        // 7 and 5 share no factor with 2, so both kinds of row meet every mix of fixed and moving:
        // both bodies are fixed at row 35 (kind 1) and at row 70 (kind 0).
        randomize(rng, a0, n % 7 == 0);
        randomize(rng, b0, n % 5 == 0);
        randomize(rng, c0);
        // Copied before either call, because a row solve writes to the bodies and the constraint.
        btSolverBody a1 = a0, b1 = b0;
        btSolverConstraint c1 = c0;
        const btScalar r0 = scalar[kind](a0, b0, c0);
        const btScalar r1 = fast[kind](a1, b1, c1);
        // Comparing bytes tells 0 from -0, which == would not.
        ASSERT_EQ(std::memcmp(&r0, &r1, sizeof r0), 0) << "row " << n;
        ASSERT_EQ(std::memcmp(&c0.m_appliedImpulse, &c1.m_appliedImpulse, sizeof(float)), 0) << "row " << n;
        ASSERT_TRUE(same_bits(a0.m_deltaLinearVelocity, a1.m_deltaLinearVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(a0.m_deltaAngularVelocity, a1.m_deltaAngularVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(b0.m_deltaLinearVelocity, b1.m_deltaLinearVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(b0.m_deltaAngularVelocity, b1.m_deltaAngularVelocity)) << "row " << n;
        // Exact equality works here because clamping stores the limit itself as the impulse.
        clamped_low += c0.m_appliedImpulse == c0.m_lowerLimit;
        clamped_high += kind == 0 && c0.m_appliedImpulse == c0.m_upperLimit;
    }
    // The cases reached both limits as well as the free range.
    EXPECT_GT(clamped_low, 500);
    EXPECT_GT(clamped_high, 500);
}

// A Bullet world of separate jointed chains lying across the ground and crates dropped onto them: small
// islands that Bullet solves several at a time.
struct ChainWorld {
    // Order matters: members are built top down and destroyed bottom up. The world needs the
    // dispatcher, broadphase and solver before it, and `bodies` binds to the finished world.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape ground_shape{btVector3(50, 1, 50)};
    btBoxShape link_shape{btVector3(0.4f, 0.1f, 0.2f)};
    btBoxShape crate_shape{btVector3(0.3f, 0.3f, 0.3f)};
    RawBodies bodies{*world};
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    explicit ChainWorld(std::unique_ptr<btConstraintSolver> s)
        : solver(std::move(s)),
          world(std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config)) {
        add(0, &ground_shape, btVector3(0, -1, 0));
        for (int chain = 0; chain < 6; ++chain) {
            btRigidBody* prev = nullptr;
            for (int k = 0; k < 5; ++k) {
                // Links are 0.8 long and so start end to end, each 0.1 higher than the last, which
                // gives the joints an error to correct from the first step. Chains lie 2 apart and
                // links are 0.4 wide, so the chains start clear of each other.
                btRigidBody* link = add(3, &link_shape, btVector3(k * 0.8f, 0.5f + 0.1f * k, chain * 2.0f));
                if (prev) {
                    btTransform fa, fb;
                    fa.setIdentity(), fb.setIdentity();
                    fa.setOrigin(btVector3(0.4f, 0, 0)), fb.setOrigin(btVector3(-0.4f, 0, 0));
                    if (k % 2) {
                        joints.push_back(std::make_unique<btHingeConstraint>(*prev, *link, fa, fb));
                    } else {
                        auto six = std::make_unique<btGeneric6DofSpring2Constraint>(*prev, *link, fa, fb);
                        // Equal limits lock the x and y rotations; z may turn 0.5 rad either way.
                        // Axis 5 below is that same z rotation.
                        six->setAngularLowerLimit(btVector3(0, 0, -0.5f));
                        six->setAngularUpperLimit(btVector3(0, 0, 0.5f));
                        six->enableSpring(5, true);
                        six->setStiffness(5, 200);
                        joints.push_back(std::move(six));
                    }
                    // True turns off collision between the two joined links, whose ends meet.
                    world->addConstraint(joints.back().get(), true);
                }
                prev = link;
            }
            // Heights run from 2 to 3.5, so the crates land at different times.
            add(8, &crate_shape, btVector3(1.5f, 2 + chain * 0.3f, chain * 2.0f + 0.1f));
        }
    }
    ~ChainWorld() {
        // The world holds plain pointers to the joints, so they are taken out while both still
        // exist.
        for (auto& j : joints) world->removeConstraint(j.get());
    }
    btRigidBody* add(float mass, btCollisionShape* shape, btVector3 at) { return bodies.add(mass, shape, at); }
};

TEST(RowSolver, SeveralIslandsAtOnceMoveExactlyAsBulletMovesThem) {
    ChainWorld reference(std::make_unique<btSequentialImpulseConstraintSolver>());
    ChainWorld fast(std::make_unique<RowSolver>());
    for (int step = 0; step < 240; ++step) {
        // With 0 substeps Bullet advances once by exactly the time given, with no remainder
        // carried over.
        reference.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        fast.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        // Both worlds add their bodies in the same order, so an index means the same body in each.
        // Checking after every step names the first one to differ.
        for (size_t i = 0; i < reference.bodies.size(); ++i) {
            const btRigidBody &a = *reference.bodies[i], &b = *fast.bodies[i];
            ASSERT_TRUE(same_bits(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()))
                << "body " << i << " at step " << step;
            ASSERT_TRUE(same_bits(a.getLinearVelocity(), b.getLinearVelocity())) << "body " << i << " at step " << step;
            ASSERT_TRUE(same_bits(a.getAngularVelocity(), b.getAngularVelocity()))
                << "body " << i << " at step " << step;
        }
    }
    // The scene did what it is for: the crates landed on the chains and the chains settled on the ground.
    int resting_crates = 0;
    // Crates are known by their shared shape. The lowest starts at 2, so a height under 1.5 shows
    // that it fell.
    for (size_t i = 0; i < fast.bodies.size(); ++i)
        if (fast.bodies[i]->getCollisionShape() == &fast.crate_shape)
            resting_crates += fast.bodies[i]->getWorldTransform().getOrigin().y() < 1.5f;
    EXPECT_EQ(resting_crates, 6);
    EXPECT_GT(fast.dispatcher.getNumManifolds(), 12);
}

}  // namespace
}  // namespace tg::physics_internal
