// The driven wheels and stabilisers of the test vehicle: spin limits, brake drag, torque, and how they
// lock when a track breaks or the hull is destroyed.
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/drive_fixture.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Stabilizer_CS.h"
#include "game/vehicle/track/Steer_Wheel_CS.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"

namespace tg {
namespace {

using testing::DriveFixture;

// The tests write to the drive control's public fields and read the result from the wheels' rigid
// bodies, so they depend on the signs and timing the drive code uses.
class DriveWheelTest : public DriveFixture {
protected:
    // Dereferences the lookup unchecked, so the wheel's object must carry a RigidBody. Locked and
    // switched-off wheels still do.
    static RigidBody& body_of(const Drive_Wheel_CS* w) { return *w->object().get<RigidBody>(); }
    // A vehicle the player cannot select: nothing but the test writes its drive values.
    void start_unselected() { start({.tank_id = 0, .input_type = 0}); }
};

TEST_F(DriveWheelTest, TheSpinLimitIsTheTopSpeedOverTheRadiusWithinTheLimit) {
    struct Case {
        float max_speed, radius, limit, expected;
    };
    // 10 / 0.3 = 33.333 stays under 45; 10 / 0.2 = 50 is cut to 45; a negative top speed gives 0,
    // not a negative limit; 10 / 0.35 = 28.6 is cut to 20.
    const Case cases[] = {{10, 0.3f, 45, 33.333f}, {10, 0.2f, 45, 45}, {-5, 0.3f, 45, 0}, {10, 0.35f, 20, 20}};
    for (const Case& c : cases) {
        World w{{.seed = 1, .echo_log = false}};
        testing::TestVehicle tank = testing::make_driving_scene(w);
        // Speed, limit and radius have to be in place before the first step, in which the wheel
        // gets its control and its spin limit. That is why each case builds its own world.
        tank.drive->Max_Speed = c.max_speed;
        tank.drive->MaxAngVelocity_Limit = c.limit;
        for (auto* wheel : tank.left) wheel->Radius = c.radius;
        w.step(kFrame);  // the drive control introduces itself at its start
        EXPECT_EQ(tank.left[0]->control(), tank.drive);
        EXPECT_NEAR(tank.left[0]->max_ang_velocity(), c.expected, 1e-3f)
            << "Max_Speed " << c.max_speed << ", Radius " << c.radius;
    }
}

TEST_F(DriveWheelTest, WheelsTellTheirSideByTheirTurnAboutZ) {
    start_unselected();
    for (auto* w : v.left) EXPECT_TRUE(w->is_left());
    for (auto* w : v.right) EXPECT_FALSE(w->is_left());
    // Side 0 is the one with positive local y. The same numbering is used by the
    // TrackBroken_Linkage message, where 0 is left.
    for (auto* s : v.stabilizers) EXPECT_EQ(s->direction_side(), s->object().local_position().y > 0 ? 0 : 1);
}

TEST_F(DriveWheelTest, ConstantModeGivesEachSideItsSpinLimitDragAndTorque) {
    start_unselected();
    const Vec3 before = v.hull->position();
    v.drive->Stop_Flag = false;
    // The sides have opposite signs: a negative left rate and a positive right rate both drive
    // forward.
    v.drive->L_Input_Rate = -0.5f;  // left half forward, right held
    v.drive->R_Input_Rate = 0;
    v.drive->L_Brake_Drag = 3;
    v.drive->R_Brake_Drag = 7;
    run(2);
    const float full = v.left[0]->max_ang_velocity();
    for (auto* w : v.left) {
        // The limit scales with the size of the rate and ignores its sign: -0.5 gives half the
        // full spin, not a negative one.
        EXPECT_FLOAT_EQ(body_of(w).max_angular_velocity, full * 0.5f);
        EXPECT_FLOAT_EQ(body_of(w).angular_drag, 3);
    }
    for (auto* w : v.right) {
        // A rate of 0 brings the limit down to 0, so the body cannot spin at all, whatever its
        // drag.
        EXPECT_FLOAT_EQ(body_of(w).max_angular_velocity, 0);
        EXPECT_FLOAT_EQ(body_of(w).angular_drag, 7);
    }
    // Only the left track drives: forward, turning right about the held right track.
    EXPECT_GT(dot(v.hull->position() - before, v.hull->forward()), 0.5f);
    EXPECT_GT(v.yaw_rate(), 3);
}

TEST_F(DriveWheelTest, WheelsWithoutDriveFlagTakeTheDragAndLimitButNoTorque) {
    start_unselected();
    for (auto* w : v.left) w->Drive_Flag = false;
    for (auto* w : v.right) w->Drive_Flag = false;
    v.drive->Stop_Flag = false;
    v.drive->L_Input_Rate = -1;
    v.drive->R_Input_Rate = 1;
    v.drive->L_Brake_Drag = 25;
    run(2);
    EXPECT_FLOAT_EQ(body_of(v.left[2]).angular_drag, 25);
    EXPECT_FLOAT_EQ(body_of(v.left[2]).max_angular_velocity, v.left[2]->max_ang_velocity());
    EXPECT_LT(v.speed(), 0.05f);
    // Only the flag changes here; rates and drag stay as they were. The movement that follows
    // therefore comes from the torque that was withheld before.
    for (auto* w : v.left) w->Drive_Flag = true;
    for (auto* w : v.right) w->Drive_Flag = true;
    run(2);
    EXPECT_GT(v.forward_speed(), 2);
}

TEST_F(DriveWheelTest, ABrokenTrackLocksAndStripsOnlyThatSidesWheels) {
    for (int side : {0, 1}) {
        World w{{.seed = 1, .echo_log = false}};
        testing::TestVehicle tank = testing::make_driving_scene(w);
        w.run_frames(10, kFrame);
        // Ref handles test false once their component is gone, whereas the raw pointers in the
        // vehicle's lists would dangle after the step below.
        std::vector<Ref<Drive_Wheel_CS>> broken, kept;
        std::vector<Ref<Stabilizer_CS>> brokenStab, keptStab;
        for (auto* wheel : side == 0 ? tank.left : tank.right) broken.emplace_back(wheel);
        for (auto* wheel : side == 0 ? tank.right : tank.left) kept.emplace_back(wheel);
        // The stabilisers come in one list for both sides, so they are sorted by the side they
        // report themselves.
        for (auto* s : tank.stabilizers) (s->direction_side() == side ? brokenStab : keptStab).emplace_back(s);
        w.broadcast(*tank.top, "TrackBroken_Linkage", side);
        // The components are gone only after a step, so the handles are checked after it.
        w.step(kFrame);
        for (const auto& wheel : broken) {
            EXPECT_FALSE(wheel) << "side " << side;
        }
        for (const auto& wheel : kept) {
            ASSERT_TRUE(wheel) << "side " << side;
            EXPECT_TRUE(std::isfinite(body_of(wheel.get()).angular_drag));
        }
        for (const auto& s : brokenStab) EXPECT_FALSE(s);
        for (const auto& s : keptStab) EXPECT_TRUE(s);
        // The locked wheels keep their bodies, with infinite angular drag.
        GameObject& holder = *tank.hull->find("Create_RoadWheel");
        // The wheel components of the broken side no longer exist, so its bodies are found through
        // their parent object. A count equal to one side's wheels shows that the other side stayed
        // unlocked.
        int locked = 0;
        for (GameObject* c : holder.children())
            if (std::isinf(c->get<RigidBody>()->angular_drag)) ++locked;
        EXPECT_EQ(locked, testing::kWheelsPerSide);
    }
}

TEST_F(DriveWheelTest, ABrokenTracksWheelFitsItsColliderToTheBareWheel) {
    start_unselected();
    auto mesh = std::make_shared<Mesh>();
    // The half extents are 0.3, 0.1 and 0.3, so the expected radius of 0.3 is the wheel's wide
    // extent and not its 0.1 half thickness.
    mesh->vertices = {{-0.3f, -0.1f, -0.3f}, {0.3f, 0.1f, 0.3f}};
    mesh->recalculate_bounds();
    GameObject& withMesh = v.left[0]->object();
    withMesh.add<MeshFilter>().mesh = mesh;
    GameObject& bare = v.left[1]->object();
    // No step follows: the collider must already be fitted when the broadcast returns.
    world.broadcast(*v.top, "TrackBroken_Linkage", 0);
    EXPECT_FLOAT_EQ(withMesh.get<SphereCollider>()->radius, 0.3f);
    EXPECT_FLOAT_EQ(bare.get<SphereCollider>()->radius, testing::kWheelRadius);  // no mesh: unchanged
}

TEST_F(DriveWheelTest, ASteeredWheelNeverTakesTheBrakeDrag) {
    input = &testing::TestInput::install(world);
    world.begin_edit();
    v = testing::make_driving_scene(world, {.tank_id = 0, .input_type = 0});
    // The scene is built by hand instead of through start(), which would run frames first. Inside
    // the edit the steering component is present before the wheel's first frame.
    v.left[4]->object().add<Steer_Wheel_CS>();
    world.end_edit();
    run(0.5f);
    EXPECT_TRUE(v.left[4]->is_steered_wheel());
    EXPECT_FALSE(v.left[3]->is_steered_wheel());
    v.drive->L_Brake_Drag = 60;
    run(0.2f);
    EXPECT_FLOAT_EQ(body_of(v.left[3]).angular_drag, 60);
    EXPECT_FLOAT_EQ(body_of(v.left[4]).angular_drag, 0.05f);  // the body's own value
}

TEST_F(DriveWheelTest, ADestroyedHullLocksEveryWheelAndSwitchesTheWheelsOff) {
    start({.input_type = 0});
    input->set_axis("Vertical", 1);
    run(2);
    // Taken before the broadcast, because the drive control and the stabilisers are removed by the
    // next step.
    Ref<Drive_Control_CS> drive = v.drive;
    std::vector<Ref<Stabilizer_CS>> stabilizers(v.stabilizers.begin(), v.stabilizers.end());
    world.broadcast(*v.top, "MainBodyBroken_Linkage");
    for (auto* w : v.left) {
        // Locking and disabling take effect within the broadcast itself, before any frame has run.
        EXPECT_TRUE(std::isinf(body_of(w).angular_drag));
        EXPECT_FALSE(w->enabled());
    }
    for (auto* w : v.right) EXPECT_TRUE(std::isinf(body_of(w).angular_drag));
    world.step(kFrame);
    EXPECT_FALSE(drive);
    for (auto* w : v.left) EXPECT_TRUE(w->alive());  // disabled, not removed
    for (const auto& s : stabilizers) EXPECT_FALSE(s);
    EXPECT_EQ(v.top->tag(), "Finish");
    run(3);
    EXPECT_LT(v.speed(), 0.1f);  // the wreck skids to a halt on its locked wheels
}

TEST_F(DriveWheelTest, FixedRotationHoldsTheParkedWheelsPose) {
    start({.input_type = 0});
    v.drive->Fix_Useless_Rotaion = true;
    input->set_axis("Vertical", 1);
    run(1);
    input->set_axis("Vertical", 0);
    run_until([&] { return v.drive->Parking_Brake; }, 10);
    // Five more frames after the parking brake sets, so that the pose is sampled once it is being
    // held.
    run(0.1f);
    const Quat held = v.left[1]->object().local_rotation();
    for (int i = 0; i < 50; ++i) {
        world.step(kFrame);
        const Quat now = v.left[1]->object().local_rotation();
        // Exact equality on purpose: the pose must be held, not merely nearly still, so the
        // slightest creep in any of the 50 frames fails.
        ASSERT_EQ(now.x, held.x);
        ASSERT_EQ(now.y, held.y);
        ASSERT_EQ(now.z, held.z);
        ASSERT_EQ(now.w, held.w);
    }
    input->set_axis("Vertical", 1);
    run(0.5f);
    // Driving off must release the hold, or the wheel would stay frozen at the parked pose.
    EXPECT_GT(angle(v.left[1]->object().local_rotation(), held), 10);
}

TEST_F(DriveWheelTest, AStabilisedWheelIsBackAtItsOffsetAndTiltInTheNextFrame) {
    start_unselected();
    GameObject& wheel = v.right[3]->object();
    const Vec3 start = wheel.local_position();
    const Vec3 angles = wheel.local_euler_angles();
    // Knocks the wheel 0.3 off its height and tilts it about x and z. The angle about y is neither
    // disturbed nor compared.
    wheel.set_local_position(start + Vec3{0, 0.3f, 0});
    wheel.set_local_euler_angles(angles + Vec3{8, 0, 5});
    world.step(kFrame);
    EXPECT_NEAR(wheel.local_position().y, start.y, 1e-5f);
    // delta_angle compares across the wrap, so 359.999 and 0.001 count as 0.002 apart.
    EXPECT_NEAR(delta_angle(wheel.local_euler_angles().x, angles.x), 0, 1e-2f);
    EXPECT_NEAR(delta_angle(wheel.local_euler_angles().z, angles.z), 0, 1e-2f);
}

}  // namespace
}  // namespace tg
