// Construction records at play time, the grow-to-size wheel, wall blocks, and the scrolling and
// deforming belts and steered hubs with hand-made neighbours.
#include <gtest/gtest.h>

#include <cmath>

#include "game/ai/AI_CS.h"
#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/Steer_Wheel_CS.h"
#include "game/vehicle/track/Track_Deform_CS.h"
#include "game/vehicle/track/Track_Scroll_CS.h"
#include "game/vehicle/track/Wall_Builder_CS.h"
#include "game/vehicle/track/Wheel_Resize_CS.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"

namespace tg::testing {

namespace {
// Builds small worlds by hand and checks what the running gear components do to their objects once
// the world steps. Objects are mostly made between begin_edit and end_edit, so fields and
// neighbours are in place before the components start, and each later step runs one frame. The
// scrolling and steering tests share scene structs that keep pointers into their own world, while
// the other tests build what they need in place. Steps are a sixtieth of a second here, except in
// the steering tests, which use 0.02 s so that angles come out as round numbers.
constexpr float kFrame = 1.0f / 60;
}

// One step is enough for the wheel records to drop off their objects. The belt record with
// Static_Flag stays and changes the hull's body, so the same step shows both outcomes.
TEST(Records, RemoveThemselvesInPlayExceptAStaticBeltThatHoldsTheHull) {
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& hull = world.create_object("MainBody");
    auto& body = hull.add<RigidBody>();
    body.use_gravity = false;
    GameObject& a = world.create_object("Create_RoadWheel", &hull);
    a.add<Create_RoadWheel_CS>();
    GameObject& b = world.create_object("Create_TrackBelt", &hull);
    b.add<Create_TrackBelt_CS>().Static_Flag = true;
    GameObject& c = world.create_object("Create_SprocketWheel", &hull);
    c.add<Create_SprocketWheel_CS>();
    world.end_edit();
    world.step(kFrame);
    EXPECT_EQ(a.get<Create_RoadWheel_CS>(), nullptr);
    EXPECT_EQ(c.get<Create_SprocketWheel_CS>(), nullptr);
    ASSERT_NE(b.get<Create_TrackBelt_CS>(), nullptr);
    // The comparison is for equality, not for single bits, so an extra frozen axis also fails.
    // Movement along x and y has to stay free.
    EXPECT_EQ(body.constraints, RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotation);
    EXPECT_FLOAT_EQ(body.drag, 15);
    // The record keeps its object in the running gear frame.
    b.set_local_euler_angles(Vec3{0, 10, 45});
    // The record acts again on this second step: z is forced from 45 back to 90, while the y angle
    // of 10 given above passes through untouched.
    world.step(kFrame);
    EXPECT_NEAR(b.local_euler_angles().z, 90, 1e-3f);
    EXPECT_NEAR(b.local_euler_angles().y, 10, 1e-3f);
}

TEST(Records, IdlerDefaultsDifferFromTheSprocket) {
    // The records are built bare, with no world, so nothing has started and the values read are
    // the plain member defaults.
    const Create_SprocketWheel_CS s;
    const Create_IdlerWheel_CS i;
    EXPECT_FLOAT_EQ(s.Wheel_Radius, 0.375f);
    EXPECT_FLOAT_EQ(i.Wheel_Radius, 0.35f);
    EXPECT_FLOAT_EQ(i.Arm_Angle, 110);
    EXPECT_FLOAT_EQ(i.Arm_Distance, 2.11f);
    EXPECT_FLOAT_EQ(s.ScaleDown_Size, 0.7f);
}

TEST(WheelResize, ReachesFullSizeOnTheFrameItsStepsGive) {
    struct Case {
        float start, speed;
        // Steps counted until the scale is exactly 1. From 0.5 at 0.05 a step the gap is 0.5 /
        // 0.05 = 10 steps. The second case starts above 1, so the wheel must also be able to
        // shrink to size.
        int full_frame;
    };
    for (const Case c : {Case{0.5f, 0.05f, 10}, Case{1.2f, 0.05f, 5}}) {
        World world({.echo_log = false});
        GameObject& wheel = world.create_object("Wheel");
        auto& r = wheel.add<Wheel_Resize_CS>();
        (void)r;
        world.begin_edit();
        world.end_edit();
        // Added to a live object the component starts at once; the first frame draws the start scale.
        world.destroy_now(*wheel.get<Wheel_Resize_CS>());
        // The edit bracket delays the start until end_edit, so the component starts with this
        // case's size and speed and not with its defaults.
        world.begin_edit();
        auto& resize = wheel.add<Wheel_Resize_CS>();
        resize.ScaleDown_Size = c.start;
        resize.Return_Speed = c.speed;
        world.end_edit();
        int frame = 0;
        // The scale is tested before the first step, so the wheel must already be off full size
        // when end_edit returns, or the count would stay at 0. The exact comparison means the
        // component has to land on 1 and not merely near it; the limit of 40 ends the loop if it
        // never does.
        while (frame < 40 && wheel.local_scale().x != 1.0f) {
            world.step(kFrame);
            ++frame;
        }
        EXPECT_EQ(frame, c.full_frame) << c.start;
        world.step(kFrame);
        EXPECT_EQ(wheel.get<Wheel_Resize_CS>(), nullptr);
    }
}

// Block a has no body and gets one with the mass passed to Set_Mass, plus a changed name. Block b
// already has a body, so its mass of 3 and its name must survive. The finishing component leaves
// both blocks.
TEST(WallBuilder, FinishingGivesBlocksTheirBodyOnce) {
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& a = world.create_object("Block");
    a.add<Wall_Builder_Finishing_CS>().Set_Mass(25);
    GameObject& b = world.create_object("Block");
    b.add<RigidBody>().mass = 3;
    b.add<Wall_Builder_Finishing_CS>();
    world.end_edit();
    world.step(kFrame);
    ASSERT_NE(a.get<RigidBody>(), nullptr);
    EXPECT_FLOAT_EQ(a.get<RigidBody>()->mass, 25);
    EXPECT_EQ(a.name(), "Block(Work)");
    EXPECT_EQ(b.name(), "Block");
    EXPECT_FLOAT_EQ(b.get<RigidBody>()->mass, 3);
    EXPECT_EQ(a.get<Wall_Builder_Finishing_CS>(), nullptr);
    EXPECT_EQ(b.get<Wall_Builder_Finishing_CS>(), nullptr);
}

// A hull with its settings (on screen), a reference wheel of mesh radius 0.3 on the left, a scrolling
// belt and a static wheel of mesh radius 0.15 with Radius_Offset 0.05.
struct ScrollScene {
    World world{{.echo_log = false}};
    // These pointers are borrowed from the world and go stale once their component or object is
    // destroyed, so a test that destroys something must look it up again or hold a Ref.
    MainBody_Setting_CS* settings = nullptr;
    GameObject* reference = nullptr;
    Track_Scroll_CS* scroll = nullptr;
    Static_Wheel_CS* wheel = nullptr;
    ScrollScene() {
        world.begin_edit();
        GameObject& hull = world.create_object("MainBody");
        hull.add<RigidBody>().use_gravity = false;
        settings = &hull.add<MainBody_Setting_CS>();
        GameObject& holder = world.create_object("Wheels", &hull);
        // A quarter turn about z maps the holder's local y to the hull's negative x, so a wheel at
        // local y = 1 sits one metre to the left. The holder's local x becomes the hull's up
        // direction.
        holder.set_local_euler_angles(Vec3{0, 0, 90});
        reference = &world.create_object("SprocketWheel_L", &holder);
        reference->set_local_position(Vec3{0, 1, 0});
        reference->add<MeshFilter>().mesh = make_cylinder(0.3f, 0.2f, Axis::Y);
        GameObject& idler = world.create_object("IdlerWheel_L", &holder);
        idler.set_local_position(Vec3{0, 1, -3});
        idler.add<MeshFilter>().mesh = make_cylinder(0.15f, 0.2f, Axis::Y);
        wheel = &idler.add<Static_Wheel_CS>();
        wheel->Radius_Offset = 0.05f;
        GameObject& belt = world.create_object("Track_L", &hull);
        belt.add<MeshFilter>().mesh = make_box();
        belt.add<MeshRenderer>().materials = {std::make_shared<Material>()};
        scroll = &belt.add<Track_Scroll_CS>();
        // Must be set before end_edit: a belt that starts without a reference wheel logs a warning
        // and removes itself.
        scroll->Reference_Wheel = reference;
        world.end_edit();
        settings->Visible_Flag = true;
    }
};

TEST(TrackScroll, OffsetFollowsTheReferenceWheelAndDrivesStaticWheels) {
    ScrollScene s;
    // Both radii include the offset: (0.3 + 0.05) / (0.15 + 0.05) = 0.35 / 0.2 = 1.75. The rate
    // can be read before any step.
    EXPECT_NEAR(s.wheel->rate(), 0.35f / 0.2f, 1e-5f);
    s.world.step(kFrame);
    // The wheel is turned by hand after one step at rest, so the ten degrees are the whole
    // movement measured. The static wheel should turn 10 * 1.75 = 17.5 degrees, and the offset
    // moves by -0.0005 per degree.
    s.reference->set_local_euler_angles(Vec3{0, 10, 0});
    s.world.step(kFrame);
    EXPECT_NEAR(s.scroll->offset(), -0.005f, 1e-6f);
    EXPECT_NEAR(s.scroll->material()->texture_offset("_MainTex").x, -0.005f, 1e-6f);
    EXPECT_NEAR(s.wheel->object().local_euler_angles().y, 17.5f, 1e-3f);
    // Off screen the belt keeps its offset.
    s.settings->Visible_Flag = false;
    s.reference->set_local_euler_angles(Vec3{0, 40, 0});
    s.world.step(kFrame);
    EXPECT_NEAR(s.scroll->offset(), -0.005f, 1e-6f);
}

TEST(TrackScroll, BrokenSideDestroysTheBeltAndStopsItsWheels) {
    ScrollScene s;
    s.world.step(kFrame);
    // The Ref is taken while the belt is alive and turns false once the object is destroyed, which
    // a raw pointer could not show.
    Ref<GameObject> belt = &s.scroll->object();
    // Payload 1 must leave this left belt alone; payload 0 below is the one that breaks it.
    // Sending both proves that the side is checked.
    s.world.broadcast(*s.world.find("MainBody"), "TrackBroken_Linkage", Payload(1));
    s.world.step(kFrame);
    EXPECT_TRUE(belt);
    s.world.broadcast(*s.world.find("MainBody"), "TrackBroken_Linkage", Payload(0));
    s.world.step(kFrame);
    EXPECT_FALSE(belt);
    // The wheel is found again by path because the scene's own pointer is stale by now. The object
    // itself remains and only its component is gone.
    EXPECT_EQ(s.world.find("MainBody/Wheels/IdlerWheel_L")->get<Static_Wheel_CS>(), nullptr);
}

TEST(TrackScroll, MissingReferenceIsReported) {
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& belt = world.create_object("Track_R");
    belt.add<Track_Scroll_CS>();
    world.end_edit();
    world.step(kFrame);
    EXPECT_TRUE(world.log().contains(LogLevel::Warning, "Reference Wheel is not assigned in Track_R"));
    EXPECT_EQ(belt.get<Track_Scroll_CS>(), nullptr);
}

TEST(TrackDeform, ListedVerticesFollowTheirAnchor) {
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& hull = world.create_object("MainBody");
    hull.add<RigidBody>().use_gravity = false;
    auto& settings = hull.add<MainBody_Setting_CS>();
    GameObject& holder = world.create_object("Wheels", &hull);
    holder.set_local_euler_angles(Vec3{0, 0, 90});
    GameObject& anchor = world.create_object("RoadWheel_L_1", &holder);
    anchor.set_local_position(Vec3{-0.5f, 1, 0});
    GameObject& belt = world.create_object("Track_L", &hull);
    belt.add<MeshFilter>().mesh = make_box();
    auto& deform = belt.add<Track_Deform_CS>();
    deform.Anchor_Num = 1;
    deform.Anchor_Array = {&anchor};
    // Holds the anchor's local x at rest, which is height in the hull because of the turned
    // holder. Moving the anchor from -0.5 to -0.45 therefore lifts its vertices by 0.05.
    deform.Initial_Pos_Array = {-0.5f};
    deform.Initial_Vertices = belt.get<MeshFilter>()->mesh->vertices;
    // One index list per anchor, in the order of Anchor_Array: this anchor moves vertices 0 and 2.
    // Vertex 1 is left out and must keep its initial position exactly.
    deform.Movable_Vertices_List = {IntArray{{0, 2}}};
    deform.Is_Prepared = true;
    world.end_edit();
    settings.Visible_Flag = true;
    anchor.set_local_position(Vec3{-0.45f, 1, 0});
    world.step(kFrame);
    const auto& v = deform.mesh()->vertices;
    EXPECT_NEAR(v[0].y, deform.Initial_Vertices[0].y + 0.05f, 1e-5f);
    EXPECT_NEAR(v[2].y, deform.Initial_Vertices[2].y + 0.05f, 1e-5f);
    EXPECT_EQ(v[1], deform.Initial_Vertices[1]);
}

// A steering hub on a hinge with the drive control beside it; the drive is told it is moving.
struct SteerScene {
    World world{{.echo_log = false}};
    TestInput* input = nullptr;
    Steer_Wheel_CS* steer = nullptr;
    HingeJoint* joint = nullptr;
    Drive_Control_CS* drive = nullptr;
    explicit SteerScene(int input_type, float reverse = 1) {
        input = &TestInput::install(world);
        world.begin_edit();
        GameObject& hull = world.create_object("MainBody");
        hull.add<RigidBody>().use_gravity = false;
        drive = &hull.add<Drive_Control_CS>();
        GameObject& hub = world.create_object("SteeringHub_L", &hull);
        hub.add<RigidBody>().use_gravity = false;
        joint = &hub.add<HingeJoint>();
        joint->connected_body = hull.get<RigidBody>();
        joint->use_spring = true;
        joint->spring = JointSpring{2000, 100, 0};
        steer = &hub.add<Steer_Wheel_CS>();
        steer->Reverse = reverse;
        // The drive's own input handling is kept out: the tests say when a command is given.
        drive->set_enabled(false);
        world.end_edit();
        // The messages go out after end_edit, when the hub exists in play. They hand over the
        // drive control and the input scheme, then give the tank's ID and the current ID the same
        // value, so the two match before the first step.
        world.send(hub, "Get_Drive_Control", Payload(drive));
        world.broadcast(hull, "Set_Input_Type", Payload(input_type));
        world.broadcast(hull, "Set_Tank_ID", Payload(1));
        world.broadcast(hull, "Receive_Current_ID", Payload(1));
        world.step(0.02f);
    }
    // Keeps the drive reporting a command, as the drive's own input handling would while moving.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            drive->Stop_Flag = false;
            world.step(0.02f);
        }
    }
};

TEST(SteerWheel, MouseSchemeSteersAtItsRateAndReturns) {
    SteerScene s(4);
    s.input->hold(Key::D);
    s.frames(25);  // 0.5 s at 45 degrees per second
    // One frame turns 45 * 0.02 = 0.9 degrees, so a tolerance of 0.5 still catches a count that is
    // one frame off.
    EXPECT_NEAR(s.steer->current_angle(), 22.5f, 0.5f);
    s.frames(50);
    EXPECT_FLOAT_EQ(s.steer->current_angle(), 35);
    // Steering writes the angle into the joint's spring as its target and must leave the stiffness
    // of 2000 from the scene as it was.
    EXPECT_FLOAT_EQ(s.joint->spring.target_position, 35);
    EXPECT_FLOAT_EQ(s.joint->spring.spring, 2000);
    s.input->release(Key::D);
    s.frames(100);
    EXPECT_FLOAT_EQ(s.steer->current_angle(), 0);
}

TEST(SteerWheel, ReverseAndStopFlag) {
    SteerScene s(4, -1);
    s.input->hold(Key::A);
    s.frames(100);
    EXPECT_FLOAT_EQ(s.steer->current_angle(), -35);
    // Reverse flips only what reaches the joint: the steering angle is -35 and the target is -35 *
    // -1 = 35.
    EXPECT_FLOAT_EQ(s.joint->spring.target_position, 35);
    s.input->hold(Key::D);
    s.input->release(Key::A);
    s.drive->Stop_Flag = true;
    const float before = s.steer->current_angle();
    // Steps the world directly because frames() would clear Stop_Flag. D is held throughout, so an
    // ignored flag would show as a changed angle.
    for (int i = 0; i < 10; ++i) {
        s.drive->Stop_Flag = true;
        s.world.step(0.02f);
    }
    // The drive control reports no command, so nothing steers.
    EXPECT_FLOAT_EQ(s.steer->current_angle(), before);
}

TEST(SteerWheel, KeyboardKeepsTheAngleWhenReleased) {
    SteerScene s(0);
    s.input->set_axis("Horizontal", 1);
    s.frames(20);
    const float held = s.steer->current_angle();
    EXPECT_GT(held, 10);
    // Centring the axis must hold the angle, unlike the mouse scheme above, where letting go of
    // the key brings it back to 0.
    s.input->set_axis("Horizontal", 0);
    s.frames(20);
    EXPECT_FLOAT_EQ(s.steer->current_angle(), held);
}

TEST(SteerWheel, TriggerAndAiInputs) {
    {
        SteerScene s(2);
        s.input->set_axis("L_Trigger", 1);
        s.input->set_axis("R_Trigger", 0.5f);
        s.frames(1);
        EXPECT_FLOAT_EQ(s.steer->horizontal_input(), 0.5f);
    }
    {
        SteerScene s(10);
        s.world.begin_edit();
        GameObject& ai_object = s.world.create_object("AI_Core");
        auto& ai = ai_object.add<AI_CS>();
        ai.set_enabled(false);  // its orders are set by the test
        s.world.end_edit();
        ai.Turn_Order = 0.2f;
        ai.Slow_Turn_Flag = true;
        ai.Slow_Turn_Rate = 0.4f;
        s.world.send(s.steer->object(), "Get_AI", Payload(&ai));
        // A hundred frames, or 2 s, let the angle settle. The orders are written again before each
        // frame so that every step sees the same values.
        for (int i = 0; i < 100; ++i) {
            ai.Turn_Order = 0.2f;
            ai.Slow_Turn_Flag = true;
            s.frames(1);
        }
        // The turn order is divided by the slow turn rate: 0.2 / 0.4 = 0.5. The angle then settles
        // at that share of the full 35 degrees, 0.5 * 35 = 17.5.
        EXPECT_FLOAT_EQ(s.steer->horizontal_input(), 0.5f);
        EXPECT_FLOAT_EQ(s.steer->current_angle(), 17.5f);
    }
}

}  // namespace tg::testing
