// The solver's four-lane row against the library's own scalar row: the same impulses and velocity
// changes to the bit, over random rows that hit both limits, between moving, fixed and frozen bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/physics/internal/row_solver.h"

namespace tg::physics_internal {
namespace {

btVector3 random_vec(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    return btVector3(d(rng), d(rng), d(rng));
}

void randomize(std::mt19937& rng, btSolverBody& b, bool fixed) {
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.m_deltaLinearVelocity = random_vec(rng, 3);
    b.m_deltaAngularVelocity = random_vec(rng, 3);
    std::uniform_int_distribution<int> bit(0, 1);
    // Frozen axes as a body's constraints set them: some factors 0.
    b.m_linearFactor = btVector3(float(bit(rng)) * 0.5f + 0.5f, 1, float(bit(rng)));
    b.m_angularFactor = btVector3(1, float(bit(rng)), 1);
    b.m_invMass = btVector3(1, 1, 1) * std::uniform_real_distribution<float>(0.001f, 2)(rng);
    b.m_originalBody = fixed ? nullptr : reinterpret_cast<btRigidBody*>(&b);
}

void randomize(std::mt19937& rng, btSolverConstraint& c) {
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.m_contactNormal1 = random_vec(rng, 1);
    c.m_contactNormal2 = -c.m_contactNormal1;
    c.m_relpos1CrossNormal = random_vec(rng, 2);
    c.m_relpos2CrossNormal = random_vec(rng, 2);
    c.m_angularComponentA = random_vec(rng, 0.5f);
    c.m_angularComponentB = random_vec(rng, 0.5f);
    std::uniform_real_distribution<float> d(-10, 10);
    c.m_appliedImpulse = d(rng);
    c.m_jacDiagABInv = std::uniform_real_distribution<float>(0.01f, 50)(rng);
    c.m_rhs = d(rng);
    c.m_cfm = std::uniform_real_distribution<float>(0, 0.1f)(rng);
    c.m_lowerLimit = -std::uniform_real_distribution<float>(0, 12)(rng);
    c.m_upperLimit = std::uniform_real_distribution<float>(0, 12)(rng);
}

bool same_bits(const btVector3& a, const btVector3& b) { return std::memcmp(&a[0], &b[0], 3 * sizeof(float)) == 0; }

TEST(RowSolver, GivesTheLibrarysScalarResultsToTheBit) {
    btSequentialImpulseConstraintSolver reference;
    const btSingleConstraintRowSolver scalar[2] = {reference.getScalarConstraintRowSolverGeneric(),
                                                   reference.getScalarConstraintRowSolverLowerLimit()};
    const btSingleConstraintRowSolver fast[2] = {&solve_row, &solve_row_lower_limit};
    std::mt19937 rng(7);
    int clamped_low = 0, clamped_high = 0;
    for (int n = 0; n < 20000; ++n) {
        const int kind = n % 2;
        alignas(16) btSolverBody a0, b0;
        alignas(16) btSolverConstraint c0;
        randomize(rng, a0, n % 7 == 0);
        randomize(rng, b0, n % 5 == 0);
        randomize(rng, c0);
        btSolverBody a1 = a0, b1 = b0;
        btSolverConstraint c1 = c0;
        const btScalar r0 = scalar[kind](a0, b0, c0);
        const btScalar r1 = fast[kind](a1, b1, c1);
        ASSERT_EQ(std::memcmp(&r0, &r1, sizeof r0), 0) << "row " << n;
        ASSERT_EQ(std::memcmp(&c0.m_appliedImpulse, &c1.m_appliedImpulse, sizeof(float)), 0) << "row " << n;
        ASSERT_TRUE(same_bits(a0.m_deltaLinearVelocity, a1.m_deltaLinearVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(a0.m_deltaAngularVelocity, a1.m_deltaAngularVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(b0.m_deltaLinearVelocity, b1.m_deltaLinearVelocity)) << "row " << n;
        ASSERT_TRUE(same_bits(b0.m_deltaAngularVelocity, b1.m_deltaAngularVelocity)) << "row " << n;
        clamped_low += c0.m_appliedImpulse == c0.m_lowerLimit;
        clamped_high += kind == 0 && c0.m_appliedImpulse == c0.m_upperLimit;
    }
    // The cases reached both limits as well as the free range.
    EXPECT_GT(clamped_low, 500);
    EXPECT_GT(clamped_high, 500);
}

}  // namespace
}  // namespace tg::physics_internal
