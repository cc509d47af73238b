// A sphere on a box, whether the box moves (a wheel on a belt link, met by the closed-form test) or
// is fixed (a wheel on the ground, met by the general one): the same rest, from either side of the
// pair, and no sinking into a thin plate.
#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

struct SphereOnBox {
    const char* name;
    bool box_moves;
    bool sphere_first;  // which of the pair the physics is given first
    float thickness;    // of the box, m
    float ball_mass;    // kg, on a 40 kg box
};

class SphereBoxTest : public PhysicsTest, public ::testing::WithParamInterface<SphereOnBox> {};

TEST_P(SphereBoxTest, TheBallRestsOnTheTopFaceAndStaysThere) {
    const SphereOnBox& c = GetParam();
    constexpr float kRadius = 0.4f;
    make_ground(0);
    const float top = c.thickness;  // a plate wide enough not to tip, lying on the ground
    const Vec3 size{1.2f, c.thickness, 1.2f};
    auto make_plate = [&]() -> GameObject& {
        if (!c.box_moves) return make_box("Plate", {0, top - c.thickness / 2, 0}, size);
        return make_body_box("Plate", {0, top - c.thickness / 2, 0}, size, 40).object();
    };
    RigidBody* ball = nullptr;
    GameObject* plate = nullptr;
    if (c.sphere_first) ball = &make_ball("Ball", {0.05f, top + kRadius + 0.05f, 0.02f}, kRadius, c.ball_mass);
    plate = &make_plate();
    if (!c.sphere_first) ball = &make_ball("Ball", {0.05f, top + kRadius + 0.05f, 0.02f}, kRadius, c.ball_mass);
    float lowest = 1e9f;
    for (int i = 0; i < 150; ++i) {
        step();
        lowest = std::fmin(lowest, ball->object().position().y - kRadius - plate->position().y - c.thickness / 2);
    }
    const Vec3 at = ball->object().position();
    const float gap = at.y - kRadius - (plate->position().y + c.thickness / 2);
    EXPECT_NEAR(gap, 0, 0.02f) << "resting on the top face";
    EXPECT_GT(lowest, -0.03f) << "never sank into the plate";
    const RigidBody* moving = plate->get<RigidBody>();
    EXPECT_LT(length(ball->velocity() - (moving ? moving->velocity() : Vec3{})), 0.05f) << "at rest on the plate";
}

INSTANTIATE_TEST_SUITE_P(Pairs, SphereBoxTest,
                         ::testing::Values(SphereOnBox{"MovingBox", true, true, 0.06f, 250},
                                           SphereOnBox{"MovingBoxGivenFirst", true, false, 0.06f, 250},
                                           SphereOnBox{"MovingThickBox", true, true, 0.3f, 250},
                                           SphereOnBox{"FixedBox", false, true, 0.06f, 250},
                                           SphereOnBox{"FixedBoxGivenFirst", false, false, 0.06f, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

// A ball rolling off a moving box's edge leaves it over the edge, as off a fixed one.
TEST_F(SphereBoxTest, ABallRollsOverTheEdgeOfAMovingBox) {
    make_ground(0);
    RigidBody& plate = make_body_box("Plate", {0, 0.03f, 0}, {2, 0.06f, 2}, 400);
    RigidBody& ball = make_ball("Ball", {0, 0.06f + 0.2f, 0}, 0.2f, 10);
    ball.set_velocity({2, 0, 0});
    run_seconds(2);
    EXPECT_GT(ball.object().position().x, 1.5f) << "rolled on and off the far edge";
    EXPECT_NEAR(ball.object().position().y, 0.2f, 0.03f) << "down on the ground beyond it";
    EXPECT_NEAR(plate.object().position().y, 0.03f, 0.01f);
}

}  // namespace
}  // namespace tg::test
