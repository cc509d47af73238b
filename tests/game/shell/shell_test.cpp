/*
 * Drives the shell's components one at a time in small worlds built in code: vehicle selection,
 * timed scene changes, the delay screen, the snow job, the growing pile, the frame rate window and
 * the walking character. Objects whose references or settings must be ready from the start are
 * created between begin_edit and end_edit. The tests then call a component's methods directly,
 * drop bodies into trigger volumes or set input axes, advance a fixed number of frames, and read
 * back positions, active flags and text. Each test gets a new World, so nothing carries over from
 * one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/test_input.h"
#include "game/shell/CarRotate.h"
#include "game/shell/CharacterControl.h"
#include "game/shell/DestroyMe.h"
#include "game/shell/FPSDisplay.h"
#include "game/shell/SceneChangerManager.h"
#include "game/shell/ScrollSnow.h"
#include "game/shell/SnowCheck.h"
#include "game/shell/loadIce.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/content_path.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Fifty of these frames make one second of unscaled time, which is how the frame counts below are
// chosen.
constexpr float kDt = 0.02f;

// Three vehicles in a row along z, at 50, 70 and 90, each turned to 90 degrees, with a rig
// standing off at x = 5, y = 3. The raw pointers refer to objects owned by the world and hold as
// long as those objects do.
class Showroom : public ::testing::Test {
protected:
    Showroom() {
        world.begin_edit();
        rig = &world.create_object("Rig");
        rig->set_position({5, 3, 0});
        label = &world.create_object("Label").add<Text>();
        GameObject& manager = world.create_object("Showroom");
        rotate = &manager.add<CarRotate>();
        // The references are filled in before end_edit, so the component has its rig, label and
        // vehicles when it starts.
        rotate->root = Ref<GameObject>(rig);
        rotate->CarNameUI = Ref<Text>(label);
        for (int i = 0; i < 3; ++i) {
            GameObject& car = world.create_object("Car_" + std::to_string(i));
            car.set_position({0, 0, 50.0f + 20.0f * float(i)});
            car.set_euler_angles({0, 90, 0});
            // The order in which they are added is the order of selection, and car(i) uses the
            // same index without checking its range.
            rotate->cars.push_back(Ref<GameObject>(&car));
        }
        world.end_edit();
        world.step(kDt);
    }
    GameObject& car(int i) { return *rotate->cars[size_t(i)]; }

    World world{WorldSettings{1, false}};
    GameObject* rig = nullptr;
    Text* label = nullptr;
    CarRotate* rotate = nullptr;
};

TEST_F(Showroom, SelectionWrapsBothWaysAndNamesTheVehicle) {
    // Right lowers the index and Left raises it, so Right from 0 has to wrap to 2 and Left from 2
    // back to 0.
    rotate->Right();
    EXPECT_EQ(rotate->current_car(), 2) << "Right from the first selects the last";
    EXPECT_EQ(label->text, "Vehicle 3");
    rotate->Left();
    EXPECT_EQ(rotate->current_car(), 0) << "Left from the last selects the first";
    EXPECT_EQ(label->text, "Vehicle 1");
}

TEST_F(Showroom, OnlyTheSelectedVehicleSpinsAndTheRigGlidesToIt) {
    // Read here instead of assumed to be 90, because the fixture's own step may already have
    // turned the selected vehicle.
    const float before = car(0).euler_angles().y;
    world.run_frames(50, kDt);  // 1 s at 10 degrees per second
    EXPECT_NEAR(car(0).euler_angles().y, before + 10, 0.05f);
    EXPECT_NEAR(car(1).euler_angles().y, 90, 1e-3f);

    rotate->Left();  // vehicle 2 at z = 70: the rig comes to rest 20 along z from its start
    // Checked before another frame runs, so the snap must happen inside the call to Left.
    EXPECT_NEAR(car(0).euler_angles().y, 270, 1e-3f) << "the deselected vehicle snaps to 270";
    world.run_frames(150, kDt);
    EXPECT_NEAR(rig->position().z, 20, 0.01f);
    // The vehicles stand at x = 0 and y = 0, yet the rig keeps its own 5 and 3: the glide follows
    // z alone.
    EXPECT_NEAR(rig->position().x, 5, 1e-4f);
    EXPECT_NEAR(rig->position().y, 3, 1e-4f);

    rotate->Right();  // back to the first, which resumes from 270
    world.run_frames(50, kDt);
    // Fifty frames at 0.2 degrees each add 10 to the 270 it was left at. Had it gone back to its
    // starting angle, this would read 100.
    EXPECT_NEAR(car(0).euler_angles().y, 280, 0.05f);
}

TEST_F(Showroom, NothingMovesAtTimeScaleZero) {
    // Selecting before time stops leaves a glide still to do and makes vehicle 1 the one that
    // spins, so both would move if the scale were ignored. The comparisons below are exact for
    // that reason.
    rotate->Left();
    world.time().set_scale(0);
    const Vec3 rig_before = rig->position();
    const float yaw = car(1).euler_angles().y;
    world.run_frames(60, kDt);
    EXPECT_EQ(rig->position(), rig_before);
    EXPECT_EQ(car(1).euler_angles().y, yaw);
}

// Scene flow on a small scene list of its own.
class SceneFlow : public ::testing::Test {
protected:
    SceneFlow() {
        // The content roots are replaced before the list is read, since the file name is looked up
        // under them.
        world.subsystem<Assets>().content() = ContentRoots({"tests/data/content"});
        world.subsystem<SceneManager>().read_list("scenes.json");
    }
    World world{WorldSettings{1, false}};
};

TEST_F(SceneFlow, AChangerWithoutAutoNextWaitsForItsButtonAndOneWithItChangesOnTime) {
    GameObject& o = world.create_object("Changer");
    auto& changer = o.add<SceneChangerManager>();
    changer.sceneNumber = 0;
    // Two seconds pass without isAutoNext, and the changer must still be there.
    world.run_frames(100, kDt);
    EXPECT_TRUE(world.find("Changer")) << "no automatic change";

    // The call asks for the change and the following step makes it. The changer goes with its old
    // scene, so neither reference may be used after that step.
    changer.SceneChanger();
    world.step(kDt);
    EXPECT_FALSE(world.find("Changer"));
    const std::string first = world.active_scene_name();
    EXPECT_FALSE(first.empty());

    world.begin_edit();
    auto& automatic = world.create_object("Auto").add<SceneChangerManager>();
    automatic.sceneNumber = 1;
    automatic.isAutoNext = true;
    // These fields are set inside the edit so that they are in place before the component's first
    // frame.
    automatic.autoNextTime = 1;
    world.end_edit();
    // 45 frames are 0.9 s and the next 10 bring it to 1.1 s, so the change is pinned between those
    // two times around the 1 s asked for.
    world.run_frames(45, kDt);
    EXPECT_TRUE(world.find("Auto"));
    world.run_frames(10, kDt);
    EXPECT_FALSE(world.find("Auto"));
    EXPECT_NE(world.active_scene_name(), first);
}

TEST(DelayScreen, IsShownAtCreationAndGoneAfterFourSecondsOfGameTime) {
    World world{WorldSettings{1, false}};
    world.begin_edit();
    GameObject& canvas = world.create_object("Delay_Canvas");
    // It starts hidden so that finding it active after end_edit, before any frame has run, proves
    // that the component showed it on creation.
    canvas.set_active(false);
    GameObject& o = world.create_object("Delay");
    o.add<DestroyMe>().delayCanvas = Ref<GameObject>(&canvas);
    world.end_edit();
    EXPECT_TRUE(canvas.active_self());
    world.time().set_scale(0.5f);
    world.run_frames(350, kDt);  // 7 s of frames, 3.5 s of game time
    EXPECT_TRUE(world.find("Delay"));
    // Sixty frames at half speed add 0.6 s, for 4.1 s of game time. Counted in unscaled time, the
    // screen would already have gone at 4 s, long before the check above.
    world.run_frames(60, kDt);
    EXPECT_FALSE(world.find("Delay"));
}

// The snow job's trigger volumes on the real physics.
class SnowJob : public ::testing::Test {
protected:
    SnowJob() {
        world.begin_edit();
        load = &world.create_object("Hand_Snow");
        // A hidden load means that nothing is being carried yet.
        load->set_active(false);
        GameObject& point = world.create_object("Loading_Point");
        point.set_position({0, 0, 0});
        auto& box = point.add<BoxCollider>();
        box.size = {2, 2, 2};
        box.is_trigger = true;
        point.add<loadIce>().handSnow = Ref<GameObject>(load);

        GameObject& drop = world.create_object("Delivery_Point");
        drop.set_position({20, 0, 0});
        auto& drop_box = drop.add<BoxCollider>();
        drop_box.size = {2, 2, 2};
        drop_box.is_trigger = true;
        check = &drop.add<SnowCheck>();
        // Each row gives a reference field, the object made for it and its state before delivery.
        // Every state is the opposite of the one expected after delivery, so a switch that is left
        // out shows up as a failure.
        for (auto [field, name, active] : {std::tuple{&SnowCheck::truck, "Truck", true},
                                           {&SnowCheck::snowinroad, "Snow_In_Road", false},
                                           {&SnowCheck::doorbutton, "Door_Button", true},
                                           {&SnowCheck::carcontrol, "Car_Control", false},
                                           {&SnowCheck::truckcontrol, "Truck_Control", true},
                                           {&SnowCheck::nextstop, "Next_Stop", false},
                                           {&SnowCheck::truck2, "Truck_2", false}}) {
            GameObject& o = world.create_object(name);
            o.set_active(active);
            check->*field = Ref<GameObject>(&o);
        }
        world.end_edit();
        world.step(kDt);
    }
    // A small falling body dropped onto a point.
    GameObject& drop_body(const std::string& name, Vec3 at, const std::string& tag = "Untagged") {
        GameObject& o = world.create_object(name);
        o.set_tag(tag);
        o.set_position(at);
        o.add<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
        // Without gravity the body sinks at a steady 2 units per second. From y = 2 its underside
        // at 1.75 meets the volume's top at 1 after about 0.38 s. After 60 frames it has sunk 2.4
        // and is still inside.
        o.add<RigidBody>().use_gravity = false;
        o.get<RigidBody>()->set_velocity({0, -2, 0});
        return o;
    }

    World world{WorldSettings{1, false}};
    GameObject* load = nullptr;
    SnowCheck* check = nullptr;
};

TEST_F(SnowJob, OneLoadIsCarriedAtATime) {
    GameObject& first = drop_body("Lump_1", {0, 2, 0}, "snow");
    world.run_frames(60, kDt);
    EXPECT_FALSE(first.active_self());
    EXPECT_TRUE(load->active_self());

    // The load picked up from the first lump is still showing, which is the state that must keep
    // this one from being taken.
    GameObject& second = drop_body("Lump_2", {0, 2, 0}, "snow");
    world.run_frames(60, kDt);
    EXPECT_TRUE(second.active_self()) << "a lump touching the point while a load is carried stays";

    GameObject& rock = drop_body("Rock", {0.5f, 2, 0});
    world.run_frames(60, kDt);
    EXPECT_TRUE(rock.active_self());
}

TEST_F(SnowJob, OnlyTheCarNamedExactlyP45DeliversAndControlsPassThreeSecondsLater) {
    // Near misses in case, in a trailing space and in length: the name has to match in full.
    for (const char* name : {"p45", "P45 ", "P4"}) drop_body(name, {20, 2, 0});
    world.run_frames(100, kDt);
    EXPECT_FALSE(world.log().contains(LogLevel::Info, "in"));
    EXPECT_TRUE(check->truckcontrol->active_self());

    drop_body("P45", {20, 2, 0});
    world.run_frames(60, kDt);
    EXPECT_TRUE(world.log().contains(LogLevel::Info, "in"));
    // The body has been in the volume for about 0.8 s by now. The 150 frames that follow take that
    // to about 3.8 s, past the wait.
    EXPECT_FALSE(check->carcontrol->active_self()) << "the controls wait 3 s";
    world.run_frames(150, kDt);
    EXPECT_TRUE(check->carcontrol->active_self());
    EXPECT_FALSE(check->truckcontrol->active_self());
    EXPECT_TRUE(check->truck2->active_self());
    EXPECT_TRUE(check->snowinroad->active_self());
    EXPECT_FALSE(check->doorbutton->active_self());
    EXPECT_TRUE(check->nextstop->active_self());
    EXPECT_FALSE(check->truck->active_self());
}

TEST(SnowPile, GrowsInStepsOfAFifthEveryTwoSecondsOnceStarted) {
    World world{WorldSettings{1, false}};
    GameObject& pile = world.create_object("Pile");
    pile.set_position({1, 0, 2});
    auto& snow = pile.add<ScrollSnow>();
    world.run_frames(10, kDt);
    EXPECT_EQ(pile.position().y, 0) << "nothing starts it but a binding";
    snow.produceJerk();
    // The first step of growth comes with the call itself, before a frame has run.
    EXPECT_NEAR(pile.position().y, 0.2f, 1e-5f);
    // 101 frames are 2.02 s, one frame past the interval, so rounding in the summed time can't
    // decide the result. The next 100 frames end at 4.02 s, just past the second interval.
    world.run_frames(101, kDt);
    EXPECT_NEAR(pile.position().y, 0.4f, 1e-5f);
    world.run_frames(100, kDt);
    EXPECT_NEAR(pile.position().y, 0.6f, 1e-5f);
    EXPECT_EQ(pile.position().x, 1);
    EXPECT_EQ(pile.position().z, 2);
}

// One steady frame length with the text and colour that the display must settle on.
struct FpsCase {
    float frame_seconds;
    const char* text;
    Color color;
};

TEST(FrameRateWindow, ColoursByRate) {
    const Color green{0, 1, 0, 1}, red{1, 0, 0, 1}, yellow{1, 0.92156863f, 0.015686275f, 1};
    // The colours don't run in order of rate: 10 is yellow, 20 is red, and 30 and 60 are green.
    for (const FpsCase& c : {FpsCase{1.0f / 30, "30.0", green}, FpsCase{1.0f / 10, "10.0", yellow},
                             FpsCase{1.0f / 20, "20.0", red}, FpsCase{1.0f / 60, "60.0", green}}) {
        SCOPED_TRACE(c.text);
        World world{WorldSettings{1, false}};
        auto& fps = world.create_object("FPS").add<FPSDisplay>();
        world.step(c.frame_seconds);
        // The first period shows what nothing measured gives, in yellow.
        EXPECT_TRUE(std::isnan(fps.GetFps()));
        EXPECT_EQ(fps.text(), "NaN");
        EXPECT_EQ(fps.text_color(), yellow);
        // Half a second of frames and one more, enough to finish a measuring period: 16 frames at
        // 30 per second, 6 at 10. Rounding guards against a quotient just under the whole number.
        world.run_frames(int(std::lround(0.5f / c.frame_seconds)) + 1, c.frame_seconds);
        EXPECT_EQ(fps.text(), c.text);
        EXPECT_EQ(fps.text_color(), c.color);
    }
}

TEST(FrameRateWindow, ADisplayAtTimeScaleZeroStaysAsItWas) {
    World world{WorldSettings{1, false}};
    auto& fps = world.create_object("FPS").add<FPSDisplay>();
    // Forty frames are about 0.67 s, so the text kept for comparison is a measured rate and no
    // longer "NaN".
    world.run_frames(40, 1.0f / 60);
    const std::string shown = fps.text();
    world.time().set_scale(0);
    world.run_frames(120, 1.0f / 60);
    EXPECT_EQ(fps.text(), shown);
}

// A character on flat ground with a camera as its child. Turning is read from the body and tilt
// from the camera, so the two can be checked apart.
class Walker : public ::testing::Test {
protected:
    Walker() {
        input = &testing::TestInput::install(world);
        world.begin_edit();
        GameObject& ground = world.create_object("Ground");
        // The box is 1 thick, so centring it at -0.5 puts its top at y = 0, just below the
        // character's start at 0.1.
        ground.set_position({0, -0.5f, 0});
        ground.add<BoxCollider>().size = {400, 1, 400};
        character = &world.create_object("Walker");
        character->set_position({0, 0.1f, 0});
        character->add<CharacterController>();
        character->add<CharacterControl>();
        world.create_object("Camera", character).set_local_position({0, 1.6f, 0});
        world.end_edit();
        // Half a second lets the character drop and settle before a test measures anything.
        world.run_frames(25, kDt);
    }
    // Ground speed over 2 s of walking.
    float walk(float h, float v, bool sprint) {
        input->set_axis("Horizontal", h);
        input->set_axis("Vertical", v);
        if (sprint) input->hold(Key::LeftShift);
        // These frames are left out of the measurement so that getting up to speed doesn't lower
        // it.
        world.run_frames(10, kDt);
        const Vec3 a = character->position();
        world.run_frames(100, kDt);
        const Vec3 b = character->position();
        input->release_all();
        // The input is released and the character given time to stop, so that one walk doesn't
        // affect the next within the same test.
        world.run_frames(10, kDt);
        // Height is left out, and the distance is divided by the 2 s that 100 frames last.
        return length(Vec3{b.x - a.x, 0, b.z - a.z}) / 2;
    }

    World world{WorldSettings{1, false}};
    testing::TestInput* input = nullptr;
    GameObject* character = nullptr;
};

TEST_F(Walker, DiagonalIsNoFasterThanStraightAndSprintIsFortyPercentFaster) {
    const float straight = walk(0, 1, false);
    EXPECT_NEAR(straight, 6, 0.1f);
    // Both axes at full would give 6 times the square root of 2, about 8.5, if their sum were not
    // limited. Sprinting below is 6 times 1.4, or 8.4.
    EXPECT_LE(walk(1, 1, false), straight + 0.05f);
    EXPECT_NEAR(walk(0, 1, true), 8.4f, 0.15f);
}

TEST_F(Walker, MouseTurnsTheBodyAndTiltsTheCameraWithinItsLimits) {
    input->set_axis("Mouse X", 30);
    input->set_axis("Mouse Y", 50);
    world.step(kDt);
    EXPECT_NEAR(character->euler_angles().y, 30, 1e-3f);
    GameObject* camera = character->find("Camera");
    // Moving the mouse up gives a negative pitch, and angles are read back from 0 to 360, so -50
    // appears as 310.
    EXPECT_NEAR(camera->local_euler_angles().x, 360 - 50, 1e-3f);
    // The axes keep their values until they are set again, so this step adds another 50.
    world.step(kDt);  // pitch input -100 in all: the camera stops at -70
    EXPECT_NEAR(camera->local_euler_angles().x, 290, 1e-3f);
    input->set_axis("Mouse Y", -40);
    world.step(kDt);  // -60: back within the limit only after the excess
    // The running pitch is kept unclamped: -100 plus 40 is -60, read as 300. If the limited -70
    // had been stored instead, the result would be -30, read as 330.
    EXPECT_NEAR(camera->local_euler_angles().x, 300, 1e-3f);
}

}  // namespace
}  // namespace tg
