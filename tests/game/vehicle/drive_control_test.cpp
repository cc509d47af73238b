// The drive computer on the test vehicle: each control scheme's rates and drags, and what the
// vehicle does with them on flat ground.
#include <cstdio>

#include "game/ai/AI_CS.h"
#include "game/vehicle/drive_fixture.h"

namespace tg {
namespace {

using testing::DriveFixture;
using testing::TestVehicleOptions;

// Drives a test vehicle on flat ground through each control scheme and compares the drive
// computer's rates, brake drags and flags with the motion that follows. A test calls start with
// its options, sets axes, keys or AI orders, runs the world for some seconds and then reads
// v.drive and the hull. The sides mirror each other: driving forward is -1 on the left and +1 on
// the right, so equal signs mean a pivot. Two tests build their scenes themselves, one to leave
// out the controller and one to get a new world per case.
class DriveControlTest : public DriveFixture {};

TEST_F(DriveControlTest, KeyboardDrivesToTopSpeedAndStops) {
    start({.input_type = 0});
    EXPECT_EQ(v.drive->input_type(), 0);
    EXPECT_TRUE(v.drive->is_current());
    input->set_axis("Vertical", 1);
    const float toNinetyFive = run_until([&] { return v.forward_speed() >= 9.5f; }, 10);
    // Fills up to 6 s since the throttle opened, so the top speed is read at the same moment
    // however long 9.5 m/s took.
    run(6 - toNinetyFive);
    const float top = v.forward_speed();
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, -1);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 1);
    EXPECT_FALSE(v.drive->Stop_Flag);
    EXPECT_NEAR(top, v.drive->Max_Speed, 0.5f);
    EXPECT_LT(toNinetyFive, 5);
    EXPECT_LT(std::fabs(v.hull->position().x), 0.5f);  // straight

    input->set_axis("Vertical", 0);
    const float toStop = run_until([&] { return v.speed() < 0.05f; }, 10);
    EXPECT_TRUE(v.drive->Stop_Flag);
    EXPECT_LT(toStop, 3);
    // The parking brake waits for its lag after the vehicle has come to rest, so it is checked a
    // second later.
    run(1);
    EXPECT_TRUE(v.drive->Parking_Brake);
    std::printf("[ drive ] top speed %.2f m/s (Max_Speed %.0f), 95%% of it after %.2f s; stopped in %.2f s\n", top,
                v.drive->Max_Speed, toNinetyFive, toStop);
    RecordProperty("top_speed", std::to_string(top));
    RecordProperty("time_to_stop", std::to_string(toStop));
}

TEST_F(DriveControlTest, EasyTurnPivotsInPlaceWithSteeringAlone) {
    start({.input_type = 0, .turn_type = 0});
    const Vec3 before = ground_position();
    input->set_axis("Horizontal", 1);
    run(1);
    // Left -1 drives forward and right -1 drives backward, which turns the vehicle to the right on
    // the spot.
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, -1);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, -1);
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, 0);
    EXPECT_FLOAT_EQ(v.drive->R_Brake_Drag, 0);
    // Read after a second of spinning up, so the rate is the mean of the next two seconds of
    // steady turning. The signed angle difference is unambiguous while the turn stays under 180
    // degrees, that is under 90 degrees per second.
    const float yaw0 = v.hull->euler_angles().y;
    run(2);
    const float rate = delta_angle(yaw0, v.hull->euler_angles().y) / 2;
    EXPECT_GT(rate, 15);  // to the right
    EXPECT_LT(distance(ground_position(), before), 1.0f);
    std::printf("[ drive ] pivot rate %.1f deg/s, drift %.2f m\n", rate, distance(ground_position(), before));
    RecordProperty("pivot_rate", std::to_string(rate));

    input->set_axis("Horizontal", -1);
    run(1);
    EXPECT_LT(v.yaw_rate(), -15);
}

TEST_F(DriveControlTest, ClassicTurnOnlyBrakesOneSide) {
    start({.input_type = 0, .turn_type = 1});
    EXPECT_EQ(v.drive->turn_type(), 1);
    const Vec3 before = ground_position();
    input->set_axis("Horizontal", 1);
    run(2);
    // Without throttle this turn type gives neither side any drive; the steering just puts the
    // full drag on the right. Stop_Flag stays false although the vehicle stands.
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, 0);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 0);
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, 0);
    EXPECT_FLOAT_EQ(v.drive->R_Brake_Drag, v.drive->Turn_Brake_Drag);
    EXPECT_FALSE(v.drive->Stop_Flag);
    EXPECT_LT(std::fabs(v.yaw_rate()), 1);
    EXPECT_LT(distance(ground_position(), before), 0.1f);
    // With throttle, the braked right side makes the vehicle turn right.
    input->set_axis("Vertical", 1);
    run(3);
    EXPECT_GT(v.forward_speed(), 1);
    EXPECT_GT(v.yaw_rate(), 5);
}

TEST_F(DriveControlTest, SteeringWithThrottleBrakesTheSideItTurnsTowards) {
    start({.input_type = 0, .turn_type = 1});
    input->set_axis("Vertical", 1);
    // The cases run one after another on the same moving vehicle, with 2 s each to swing into the
    // new turn.
    struct Case {
        float horizontal;
        float left_drag, right_drag;  // in Turn_Brake_Drag
        int turn;                     // sign of the yaw rate: -1 left, +1 right
    };
    const Case cases[] = {{-1, 1, 0, -1}, {-0.5f, 0.5f, 0, -1}, {0.5f, 0, 0.5f, 1}, {1, 0, 1, 1}};
    for (const Case& c : cases) {
        input->set_axis("Horizontal", c.horizontal);
        run(2);
        EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, c.left_drag * v.drive->Turn_Brake_Drag) << c.horizontal;
        EXPECT_FLOAT_EQ(v.drive->R_Brake_Drag, c.right_drag * v.drive->Turn_Brake_Drag) << c.horizontal;
        // Multiplying by the expected sign lets one comparison serve left and right turns.
        EXPECT_GT(v.yaw_rate() * float(c.turn), 3) << c.horizontal;
    }
}

TEST_F(DriveControlTest, StopKeyWhileTurningKeepsTheLastBrakeDrags) {
    start({.input_type = 0, .turn_type = 0});
    input->set_axis("Vertical", 1);
    input->set_axis("Horizontal", 0.5f);
    run(1);
    // Half steering to the right has put 50 on the right side; the rest of the test means nothing
    // without it, hence the ASSERT.
    ASSERT_FLOAT_EQ(v.drive->R_Brake_Drag, 50);
    input->hold(Key::Z);
    world.step(kFrame);
    EXPECT_TRUE(v.drive->Stop_Flag);
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, 0);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 0);
    // The stop key zeroes both rates at once but leaves the drags of the turn as they were, 50 and
    // 0.
    EXPECT_FLOAT_EQ(v.drive->R_Brake_Drag, 50);
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, 0);
}

TEST_F(DriveControlTest, MouseSchemeSpeedStepsGiveTheirRates) {
    start({.input_type = 4});
    struct Step {
        const char* what;
        Key key;
        int presses;
        int speed_step;
        float left, right;
    };
    // The step is held between -2 and 4: five presses of w give 4, three of s give -2. A side's
    // rate is a quarter of the step, so step 2 gives -0.5 on the left and 0.5 on the right. The
    // presses of x bring it back to 0 between the runs.
    const Step steps[] = {
        {"five presses of w", Key::W, 5, 4, -1, 1},         {"x returns to step 0", Key::X, 1, 0, 0, 0},
        {"three presses of s", Key::S, 3, -2, 0.5f, -0.5f}, {"x again", Key::X, 1, 0, 0, 0},
        {"two presses of w", Key::W, 2, 2, -0.5f, 0.5f},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.presses; ++i) testing::press(world, *input, s.key);
        EXPECT_EQ(v.drive->speed_step(), s.speed_step) << s.what;
        EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, s.left) << s.what;
        EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, s.right) << s.what;
        EXPECT_EQ(v.drive->Stop_Flag, s.speed_step == 0) << s.what;
    }
    // With every key released the step stays: the vehicle cruises on.
    run(3);
    EXPECT_EQ(v.drive->speed_step(), 2);
    // Step 2 is half the full rate and so about half the top speed.
    EXPECT_NEAR(v.forward_speed(), 5, 0.5f);
    // "a" while moving brakes the left side and keeps the rates.
    input->hold(Key::A);
    world.step(kFrame);
    EXPECT_EQ(v.drive->turn_step(), 3);
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, -0.5f);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 0.5f);
    // The brake gets weaker as the side runs faster: at a speed rate of 0.5 the drag is 1 - 0.425,
    // or 57.5 percent, of Turn_Brake_Drag.
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, v.drive->Turn_Brake_Drag * (1 - 0.85f * v.drive->L_Speed_Rate));
    input->release(Key::A);
    // Step 0 without a turn key brakes both sides and lets the parking brake engage.
    testing::press(world, *input, Key::X);
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, v.drive->Turn_Brake_Drag);
    EXPECT_FLOAT_EQ(v.drive->R_Brake_Drag, v.drive->Turn_Brake_Drag);
    run(3);
    EXPECT_LT(v.speed(), 0.05f);
    EXPECT_TRUE(v.drive->Parking_Brake);
    // "a" at step 0 pivots left.
    input->hold(Key::A);
    run(1);
    EXPECT_EQ(v.drive->turn_step(), 5);
    // Equal positive rates run the left side backward and the right side forward, the mirror of a
    // right pivot.
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, 0.5f);
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 0.5f);
    EXPECT_LT(v.yaw_rate(), -5);
}

TEST_F(DriveControlTest, AnAiVehicleFollowsItsOrders) {
    start({.ai = true});
    // The orders are this test's: the AI has introduced itself and stops driving.
    v.ai->set_enabled(false);
    EXPECT_EQ(v.drive->input_type(), 10);
    EXPECT_TRUE(v.drive->is_current());
    EXPECT_TRUE(v.drive->Stop_Flag);
    v.ai->Speed_Order = 1;
    v.ai->Turn_Order = 0.5f;
    world.step(kFrame);
    // The turn order adds to the left side and takes from the right: 1 + 0.5 is clamped to 1, and
    // 1 - 0.5 leaves 0.5. The turn comes from this difference alone, with no brake drag.
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, -1);  // clamped from -1.5
    EXPECT_FLOAT_EQ(v.drive->R_Input_Rate, 0.5f);
    EXPECT_FLOAT_EQ(v.drive->L_Brake_Drag, 0);
    run(3);
    EXPECT_GT(v.forward_speed(), 1);
    EXPECT_GT(v.yaw_rate(), 5);
    v.ai->Speed_Order = 0;
    v.ai->Turn_Order = 0;
    world.step(kFrame);
    EXPECT_TRUE(v.drive->Stop_Flag);
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, 0);
}

TEST_F(DriveControlTest, AnAiSchemeWithoutItsAiStandsStill) {
    start({.input_type = 0});
    // Scheme 10 takes its orders from an AI, and this vehicle was built without one.
    world.broadcast(*v.top, "Set_Input_Type", 10);
    world.broadcast(*v.top, "Receive_Current_ID", 5);
    // The vehicle still counts as current, so it is the lack of an AI that keeps it still, not the
    // change of ID.
    EXPECT_TRUE(v.drive->is_current());
    input->set_axis("Vertical", 1);
    run(1);
    EXPECT_TRUE(v.drive->Stop_Flag);
    EXPECT_LT(v.speed(), 0.05f);
}

TEST_F(DriveControlTest, AVehicleThatIsNotCurrentKeepsItsLastCommand) {
    start({.input_type = 0});
    input->set_axis("Vertical", 1);
    run(2);
    world.broadcast(*v.top, "Receive_Current_ID", 2);
    // The released throttle is no longer read, so the left rate stays at -1 and the vehicle keeps
    // its speed.
    input->set_axis("Vertical", 0);
    run(2);
    EXPECT_FLOAT_EQ(v.drive->L_Input_Rate, -1);
    EXPECT_GT(v.forward_speed(), 9);
}

TEST_F(DriveControlTest, AccelerationModeRampsOverTheAccelerationAndDecelerationTimes) {
    start({.input_type = 0, .acceleration = true});
    input->set_axis("Vertical", 1);
    // The published rate lags the computed one by a frame.
    struct Sample {
        float at;
        float rate;
    };
    float t = 0;
    for (const Sample s : {Sample{1, 0.25f}, Sample{2, 0.5f}, Sample{4, 1}}) {
        // Sample times count from the start of the throttle, so the runs last 1, 1 and 2 s. The
        // rate gains 0.25 a second and is full after 4 s.
        run(s.at - t);
        t = s.at;
        EXPECT_NEAR(v.drive->L_Speed_Rate, s.rate, 0.011f) << "at " << s.at << " s";
        EXPECT_NEAR(v.drive->R_Speed_Rate, s.rate, 0.011f) << "at " << s.at << " s";
        EXPECT_TRUE(v.drive->Is_Forward_L && v.drive->Is_Forward_R);
    }
    run(2);
    const float cruise = v.forward_speed();
    EXPECT_NEAR(cruise, v.drive->Max_Speed, 0.5f);
    // Full reverse: the forward rate first falls to 0 over 2 s with the flags still forward...
    input->set_axis("Vertical", -1);
    run(1);
    // Slowing takes 2 s from full to zero, so one second leaves 0.5. The backward rate stays at 0
    // until the forward rate is used up.
    EXPECT_NEAR(v.drive->left_forward_rate(), 0.5f, 0.011f);
    EXPECT_TRUE(v.drive->Is_Forward_L && v.drive->Is_Forward_R);
    EXPECT_FLOAT_EQ(v.drive->left_backward_rate(), 0);
    // Brings the time in reverse to 2.1 s, just past the 2 s that the forward rate needs to reach
    // 0, so the direction flags have turned.
    run(1.1f);
    // ...then the backward rate rises over 4 s.
    EXPECT_FALSE(v.drive->Is_Forward_L || v.drive->Is_Forward_R);
    run(2);
    // About 2.1 s into a rise of 4 s the rate is near 0.525, which the tolerance of 0.03 takes in.
    EXPECT_NEAR(v.drive->left_backward_rate(), 0.5f, 0.03f);
    run(4);
    EXPECT_FLOAT_EQ(v.drive->left_backward_rate(), 1);
    EXPECT_FLOAT_EQ(v.drive->right_backward_rate(), 1);
    EXPECT_LT(v.forward_speed(), -0.9f * v.drive->Max_Speed);
}

TEST_F(DriveControlTest, WithoutAControllerTheVehicleStillDrives) {
    // Fills the fixture's input and v by hand in place of start, so that run and the checks work
    // as in the other tests.
    input = &testing::TestInput::install(world);
    world.begin_edit();
    testing::make_ground(world);
    v = testing::build_test_vehicle(world, {.input_type = 0});
    world.end_edit();
    run(1);
    // Counted as exactly one, so a message repeated each frame would fail here.
    EXPECT_EQ(world.log().count(LogLevel::Error, "There is no 'Game_Controller' in the scene."), 1);
    input->set_axis("Vertical", 1);
    run(3);
    EXPECT_GT(v.forward_speed(), 5);
}

// The slope limiter on a hull held at a pitch: the torque falls linearly to 0 at Max_Slope_Angle.
TEST_F(DriveControlTest, TheSlopeLimiterCutsTheTorqueWithTheClimbingAngle) {
    struct Case {
        const char* what;
        bool acceleration;
        float vertical;
        float nose_up;  // degrees
        float torque;
    };
    // The full torque of 400 shrinks by angle / 35: 17.5 degrees leaves 200, 35 leaves 0, and
    // steeper stays at 0 instead of turning negative. What counts is climbing in the direction of
    // travel, so in reverse it is the lowered nose that costs torque, and going downhill keeps the
    // full 400.
    const Case cases[] = {
        {"forward, half the limit", true, 1, 17.5f, 200}, {"forward, at the limit", true, 1, 35, 0},
        {"forward, beyond the limit", true, 1, 50, 0},    {"forward, downhill", true, 1, -10, 400},
        {"reverse, nose down", true, -1, -17.5f, 200},    {"reverse, nose up", true, -1, 17.5f, 400},
        {"constant mode, forward", false, 1, 17.5f, 200}, {"constant mode, reverse", false, -1, -17.5f, 200},
    };
    for (const Case& c : cases) {
        // A new world for each case, so no direction flag or rate carries over from the case
        // before.
        World w{{.seed = 1, .echo_log = false}};
        auto& in = testing::TestInput::install(w);
        w.begin_edit();
        testing::TestVehicle tank = testing::make_driving_scene(w, {.input_type = 0, .acceleration = c.acceleration});
        w.end_edit();
        tank.drive->Torque_Limitter = true;
        // Kinematic, so neither gravity nor the drive moves the hull and it keeps the pitch set
        // below.
        tank.body->is_kinematic = true;
        tank.hull->set_position(Vec3{0, 3, 0});
        in.set_axis("Vertical", c.vertical);
        w.run_frames(200, kFrame);  // direction flags settle in acceleration mode
        // A negative angle about X raises the nose, hence the sign.
        tank.hull->set_euler_angles(Vec3{-c.nose_up, 0, 0});
        w.run_frames(2, kFrame);
        EXPECT_NEAR(tank.drive->Torque, c.torque, 0.05f) << c.what;
        // At zero torque the drive rates must be zero too, so the side counts as not driven at
        // all.
        if (c.torque == 0) {
            EXPECT_FLOAT_EQ(tank.drive->L_Input_Rate, 0) << c.what;
            EXPECT_FLOAT_EQ(tank.drive->L_Speed_Rate, 0) << c.what;
        }
    }
}

TEST_F(DriveControlTest, TheParkingBrakeEngagesAfterTheLagAndReleasesOnADriveCommand) {
    start({.input_type = 0});
    // A step length that sums exactly, so that "exactly the lag" can be tested.
    const float step = 1.0f / 64;
    world.time().set_fixed_delta(step);
    input->set_axis("Vertical", 1);
    run(2);
    ASSERT_FALSE(v.drive->Parking_Brake);
    EXPECT_EQ(v.body->constraints, RigidbodyConstraints::None);
    input->set_axis("Vertical", 0);
    float lastLag = -1;
    bool lastBrake = false;
    // Keeps the lag count from just before the step that sets the brake. The count can thus equal
    // the lag with the brake still off, and the brake follows on the next step. The limit of 1000
    // steps ends the loop if it never engages.
    for (int i = 0; i < 1000 && !v.drive->Parking_Brake; ++i) {
        lastLag = v.drive->lag_count();
        lastBrake = v.drive->Parking_Brake;
        world.step(step);
    }
    ASSERT_TRUE(v.drive->Parking_Brake);
    EXPECT_FLOAT_EQ(lastLag, v.drive->ParkingBrake_Lag);
    EXPECT_FALSE(lastBrake);
    // Holds the hull against sliding and turning about its vertical axis, while height, pitch and
    // roll stay free.
    EXPECT_EQ(v.body->constraints, RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ |
                                       RigidbodyConstraints::FreezeRotationY);
    input->set_axis("Vertical", 1);
    world.step(step);
    world.step(step);
    EXPECT_FALSE(v.drive->Parking_Brake);
    EXPECT_EQ(v.body->constraints, RigidbodyConstraints::None);
    // The count starts again from 0, so the next stop has to wait for the full lag.
    EXPECT_FLOAT_EQ(v.drive->lag_count(), 0);
    run(1);
    EXPECT_GT(v.forward_speed(), 2);
}

}  // namespace
}  // namespace tg
