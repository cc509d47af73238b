// The scene controller: slot table, selection keys, game speed, removal and target assignment, on
// real vehicles started through the frame loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/camera/RC_Camera_CS.h"
#include "game/core/game_scene.h"
#include "platform/scene/scene_manager.h"

namespace tg {
namespace {

using testing::LightVehicle;
using testing::LightVehicleOptions;
using testing::TestInput;

// Each test gets its own world with an input and a controller, but no vehicles. Vehicles are added
// through vehicle() and settle their identity in the frame loop, so tests run frame() before they
// read ids, lists or the current vehicle.
class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = &TestInput::install(world);
        controller = &testing::make_controller(world);
    }
    // The name comes from a running counter, not from the id, so vehicles that ask for the same id
    // still have distinct names. Every call is an edit phase of its own, which brings the vehicles
    // in one after the other. The ai pointer of the result stays null unless ai is true.
    LightVehicle vehicle(int id, int relationship = 0, bool ai = false, Vec3 position = {}) {
        LightVehicleOptions options;
        options.name = "Tank_" + std::to_string(++made);
        options.id = id;
        options.relationship = relationship;
        options.ai = ai;
        options.position = position;
        return testing::make_light_vehicle(world, options);
    }
    // A frame lasts as long as the fixed step of 0.02 s that the first test checks.
    void frame(int n = 1) { world.run_frames(n, 0.02f); }

    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    Game_Controller_CS* controller = nullptr;
    int made = 0;
};

TEST_F(GameControllerTest, CreationSetsTagTimePhysicsAndAnEmptySlotTable) {
    EXPECT_EQ(controller->object().tag(), "GameController");
    EXPECT_FLOAT_EQ(world.time().scale(), 1);
    EXPECT_FLOAT_EQ(world.time().fixed_delta(), 0.02f);
    EXPECT_FLOAT_EQ(world.subsystem<Physics>().gravity().y, -9.81f);
    EXPECT_FLOAT_EQ(world.subsystem<Physics>().sleep_threshold(), 0.5f);
    // Ids run from 1 to 10 and index the table directly; slot 0 belongs to no operable vehicle,
    // hence eleven entries.
    ASSERT_EQ(controller->Operable_Tanks.size(), 11u);
    for (const auto& slot : controller->Operable_Tanks) EXPECT_FALSE(slot);
}

TEST_F(GameControllerTest, ATakenIdIsReplacedByTheLowestFreeOne) {
    LightVehicle a = vehicle(1), b = vehicle(1), c = vehicle(3), d = vehicle(3);
    // b asks for 1, which a holds, and gets 2. c gets the 3 it asks for. d asks for 3 as well and,
    // with 1 to 3 taken, gets 4.
    frame();
    EXPECT_EQ(a.id->Tank_ID, 1);
    EXPECT_EQ(b.id->Tank_ID, 2);
    EXPECT_EQ(c.id->Tank_ID, 3);
    EXPECT_EQ(d.id->Tank_ID, 4);
    EXPECT_EQ(controller->Operable_Tanks[2].get(), b.id);
    EXPECT_EQ(controller->friendly_tanks().size(), 4u);
    // The record is shared by the list and the identity component.
    EXPECT_EQ(controller->friendly_tanks()[1], b.id->Stored_TankProp);
    EXPECT_EQ(b.id->Stored_TankProp->bodyTransform.get(), b.hull);
}

TEST_F(GameControllerTest, TheEleventhOperableVehicleGetsIdZeroAndCannotBeSelected) {
    std::vector<LightVehicle> v;
    // Fills all ten ids, the odd ones hostile and the even ones friendly: five of each. The extra
    // hostile and the unselectable friend then make six on both lists.
    for (int i = 1; i <= 10; ++i) v.push_back(vehicle(i, i % 2));
    // Asks for an id that is taken when no other is free, so it falls back to 0.
    LightVehicle extra = vehicle(5, 1);
    LightVehicle unselectable = vehicle(0, 0);
    frame();
    EXPECT_EQ(extra.id->Tank_ID, 0);
    EXPECT_EQ(unselectable.id->Tank_ID, 0);
    for (const auto& slot : controller->Operable_Tanks) {
        EXPECT_NE(slot.get(), extra.id);
        EXPECT_NE(slot.get(), unselectable.id);
    }
    // Both are listed as friend or foe all the same.
    const auto& hostile = controller->hostile_tanks();
    EXPECT_NE(std::find(hostile.begin(), hostile.end(), extra.id->Stored_TankProp), hostile.end());
    EXPECT_EQ(controller->friendly_tanks().size(), 6u);
    EXPECT_EQ(hostile.size(), 6u);
    // 0 is the id of vehicles that cannot be selected, so asking for it must leave vehicle 1
    // current.
    controller->Cast_Current_ID(0);
    EXPECT_EQ(controller->current_id(), 1);
}

TEST_F(GameControllerTest, NumberKeysSelectTheCurrentVehicle) {
    std::vector<LightVehicle> v;
    for (int i = 1; i <= 10; ++i) v.push_back(vehicle(i));
    auto& cam = world.create_object("RC_Camera").add<RC_Camera_CS>();
    // The camera is linked by hand, so that the loop can check that it is told of each selection
    // too.
    controller->RC_Cam_Script = &cam;
    frame();
    EXPECT_TRUE(v[0].id->Is_Current);

    struct Case {
        Key key;
        int expected;
    };
    // The zero keys stand for slot 10, on the main row and on the keypad alike.
    const Case cases[] = {
        {Key::Alpha0, 10}, {Key::Keypad3, 3}, {Key::Keypad0, 10}, {Key::Alpha7, 7}, {Key::Keypad1, 1}};
    for (const Case& c : cases) {
        testing::press(world, *input, c.key);
        EXPECT_EQ(controller->current_id(), c.expected) << key_name(c.key);
        EXPECT_EQ(cam.current_id(), c.expected);
        // Exactly one vehicle may be current: for an expected 7 only v[6] is, and the one selected
        // before must have given up the role.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(v[size_t(i)].id->Is_Current, i + 1 == c.expected);
    }
}

TEST_F(GameControllerTest, SelectingAnEmptySlotIsIgnored) {
    LightVehicle a = vehicle(1), b = vehicle(2);
    frame();
    testing::press(world, *input, Key::Alpha2);
    ASSERT_EQ(controller->current_id(), 2);
    testing::press(world, *input, Key::Alpha5);
    EXPECT_EQ(controller->current_id(), 2);
    EXPECT_TRUE(b.id->Is_Current);
    // 11 lies just past the last index of the eleven slots and -4 before the first; both must be
    // turned away before the table is indexed.
    controller->Cast_Current_ID(11);
    controller->Cast_Current_ID(-4);
    EXPECT_EQ(controller->current_id(), 2);
    EXPECT_FALSE(a.id->Is_Current);
}

TEST_F(GameControllerTest, RemovingTheCurrentVehiclePassesTheRoleToTheLowestOccupiedSlot) {
    LightVehicle a = vehicle(1), c = vehicle(3), g = vehicle(7);
    frame();
    ASSERT_TRUE(a.id->Is_Current);
    // With ids 1, 3 and 7 in use, removing 1 hands the role to 3, the lowest that remains.
    EXPECT_TRUE(controller->Remove_Tank(a.id->Stored_TankProp));
    EXPECT_FALSE(controller->Operable_Tanks[1]);
    EXPECT_EQ(controller->current_id(), 3);
    EXPECT_TRUE(c.id->Is_Current);
    EXPECT_EQ(g.id->current_id(), 3);  // every occupied slot hears of it
    EXPECT_EQ(controller->friendly_tanks().size(), 2u);

    // A vehicle that is not current goes without changing the current one.
    EXPECT_TRUE(controller->Remove_Tank(g.id->Stored_TankProp));
    EXPECT_EQ(controller->current_id(), 3);
    // The last one cannot go: the view must keep a vehicle.
    EXPECT_FALSE(controller->Remove_Tank(c.id->Stored_TankProp));
    EXPECT_EQ(controller->current_id(), 3);
}

TEST_F(GameControllerTest, TimeScaleKeysClampAndEnterRestores) {
    controller->Time_Scale = 1.5f;
    controller->on_create();  // as if the scene had set it
    ASSERT_FLOAT_EQ(world.time().scale(), 1.5f);
    // More presses than needed to get from 1.5 to the upper limit, so the surplus ones show that
    // the scale stays at 10.
    for (int i = 0; i < 25; ++i) testing::press(world, *input, Key::KeypadPlus);
    EXPECT_FLOAT_EQ(controller->current_time_scale(), 10);
    EXPECT_FLOAT_EQ(world.time().scale(), 10);
    testing::press(world, *input, Key::KeypadEnter);
    EXPECT_FLOAT_EQ(world.time().scale(), 1.5f);
    // Three presses bring 1.5 down to 0, and the one after them must not push it below.
    for (int i = 0; i < 3; ++i) testing::press(world, *input, Key::KeypadMinus);
    EXPECT_FLOAT_EQ(world.time().scale(), 0);
    testing::press(world, *input, Key::KeypadMinus);
    EXPECT_FLOAT_EQ(world.time().scale(), 0);
    // Paused: assignment time stands still, but the keys still work.
    const float count = controller->assign_count();
    world.run_frames(10, 0.02f);
    EXPECT_FLOAT_EQ(controller->assign_count(), count);
    testing::press(world, *input, Key::KeypadEnter);
    EXPECT_FLOAT_EQ(world.time().scale(), 1.5f);
}

TEST_F(GameControllerTest, BadSettingsAreRefusedWithALogLine) {
    // A world of its own, because the fixture's controller has already started with good values.
    // The bad ones are set inside the edit phase, so that they are in place when the controller
    // starts at its end.
    World w{{.seed = 1, .echo_log = false}};
    w.begin_edit();
    auto& gc = w.create_object("gc").add<Game_Controller_CS>();
    gc.Fixed_TimeStep = -1;
    gc.Gravity = std::nanf("");
    gc.Time_Scale = kInfinity;
    gc.Assign_Frequency = std::nanf("");
    w.end_edit();
    EXPECT_FLOAT_EQ(w.time().fixed_delta(), 0.02f);
    EXPECT_FLOAT_EQ(w.time().scale(), 1);
    EXPECT_TRUE(std::isfinite(w.subsystem<Physics>().gravity().y));
    int errors = 0;
    // One error line is expected for each of the four bad settings. They are counted before the
    // Set_TimeScale call below, so whatever that logs is not included.
    for (const auto& l : w.log().lines()) errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 4);
    EXPECT_FLOAT_EQ(gc.Assign_Frequency, 3);
    // The refusal holds at run time too: the scale keeps its last good value.
    gc.Set_TimeScale(std::nanf(""));
    EXPECT_FLOAT_EQ(w.time().scale(), 1);
}

// Target assignment runs on the real physics: the AI's sight test casts a ray from its eye.
TEST_F(GameControllerTest, AssignmentGivesTheNearestVisibleEnemyAndSkipsWrecks) {
    // The distances from the hunter are about 23 m to the wreck, 60 m to farther and 73 m to
    // farthest. The wreck stands 12 m to the side, so its 3 m wide hull does not block the view to
    // the one behind it.
    LightVehicle hunter = vehicle(1, 1, true, {0, 0, 0});
    LightVehicle nearWreck = vehicle(2, 0, false, {12, 0, 20});
    LightVehicle farther = vehicle(3, 0, false, {0, 0, 60});
    LightVehicle farthest = vehicle(4, 0, false, {-20, 0, 70});
    frame();
    // Nearest of all, it would be chosen if the tag were not looked at.
    nearWreck.top->set_tag("Finish");
    // Just past the first pass: Assign_Frequency is 3 s and the test is strict.
    world.run_frames(int(3.0f / 0.02f) + 2, 0.02f);
    EXPECT_EQ(hunter.ai->target(), farther.hull);
    EXPECT_EQ(hunter.ai->Target_Root_Transform.get(), farther.top);
    // The sight point lies this far above the hull's origin, inside the hull's box, which reaches
    // from 0 to 2 m.
    EXPECT_FLOAT_EQ(hunter.ai->AI_Upper_Offset, 1.5f);
    (void)farthest;
}

// The sight ray stops at anything solid in between, but not at trigger volumes (layer 2) or at belt
// pieces that touch nothing (layer 10).
TEST(GameControllerSightTest, AWallHidesTheNearerEnemyButSensorAndBeltLayersDoNot) {
    struct Case {
        const char* wall;
        int layer;
        bool hides;
    };
    const Case cases[] = {{"a wall", layer::kDefault, true},
                          {"a hull-layer wall", layer::kBody, true},
                          {"a trigger volume's layer", layer::kSensor, false},
                          {"the touch-nothing layer", layer::kNoCollision, false}};
    for (const Case& c : cases) {
        World world{{.seed = 1, .echo_log = false}};
        TestInput::install(world);
        testing::make_controller(world);
        LightVehicleOptions options;
        options.name = "Hunter";
        options.relationship = 1;
        options.ai = true;
        LightVehicle hunter = testing::make_light_vehicle(world, options);
        // Clears the hunter's relationship and AI flag, so that the next two vehicles are its
        // enemies without an AI. They share these options and differ in name, id and position.
        options = {};
        options.name = "Hidden";
        options.id = 2;
        options.position = {0, 0, 20};
        LightVehicle hidden = testing::make_light_vehicle(world, options);
        options.name = "InSight";
        options.id = 3;
        options.position = {40, 0, 30};
        LightVehicle inSight = testing::make_light_vehicle(world, options);
        GameObject& wall = world.create_object("Wall");
        // The wall spans x from -4 to 4 at z = 10, right across the line to Hidden, 20 m ahead.
        // The line to InSight passes z = 10 at x of about 13, well clear of it.
        wall.set_position({0, 2, 10});
        wall.set_layer(c.layer);
        wall.add<BoxCollider>().size = Vec3{8, 8, 1};
        world.run_frames(int(3.0f / 0.02f) + 2, 0.02f);
        // Behind a wall that hides it, the enemy at 20 m loses to the one at 50 m; otherwise the
        // nearer one wins.
        EXPECT_EQ(hunter.ai->target(), c.hides ? inSight.hull : hidden.hull) << c.wall;
    }
}

TEST_F(GameControllerTest, AnAiThatMayNotAttackOrSeesItsTargetKeepsIt) {
    LightVehicle hunter = vehicle(1, 1, true);
    LightVehicle enemy = vehicle(2, 0, false, {0, 0, 40});
    frame();
    hunter.ai->No_Attack = true;
    // 160 frames are 3.2 s, longer than the 3 s between passes, so each wait in this test covers
    // at least one.
    world.run_frames(160, 0.02f);
    EXPECT_EQ(hunter.ai->target(), nullptr);
    hunter.ai->No_Attack = false;
    hunter.ai->Detect_Flag = true;
    world.run_frames(160, 0.02f);
    EXPECT_EQ(hunter.ai->target(), nullptr);
    hunter.ai->Detect_Flag = false;
    // With both flags down the same enemy is taken, which shows that the flags, and not a blocked
    // view, kept the target empty before.
    world.run_frames(160, 0.02f);
    EXPECT_EQ(hunter.ai->target(), enemy.hull);
}

TEST_F(GameControllerTest, AfterARespawnTargetsAreAssignedOnTheSecondFrame) {
    LightVehicle hunter = vehicle(1, 1, true);
    LightVehicle enemy = vehicle(2, 0, false, {0, 0, 40});
    frame(2);  // the controller's count is now small, far from a pass
    // Brings the next pass forward: the target must come two frames later, after 0.04 s, instead
    // of at the end of the usual 3 s.
    controller->ReSpawn_ReSetting(hunter.id->Stored_TankProp);
    frame();
    EXPECT_EQ(hunter.ai->target(), nullptr);
    frame();
    EXPECT_EQ(hunter.ai->target(), enemy.hull);
}

TEST(GameControllerSceneTest, BackspaceReloadsTheActiveScene) {
    // The process id keeps test runs that go on at the same time out of each other's directory.
    const auto root = std::filesystem::temp_directory_path() / ("tg_reload_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scenes");
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before it is loaded.
    std::ofstream(root / "scenes" / "arena.json") << R"({"scene": {"name": "Arena"}, "objects": [
        {"name": "Controller", "components": [{"type": "Game_Controller_CS"}]},
        {"name": "Crate", "position": [1, 2, 3]}]})";
    World world{{.seed = 1, .echo_log = false}};
    TestInput& input = TestInput::install(world);
    world.subsystem<Assets>().content().add(root);
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now(root / "scenes" / "arena.json").ok());
    Ref<GameObject> crate = world.find("Crate");
    ASSERT_TRUE(crate);
    // Moved away from its place in the file, so that a crate found at 1, 2, 3 afterwards can only
    // come from a fresh load.
    crate->set_position(Vec3{50, 0, 0});
    testing::press(world, input, Key::Backspace);
    EXPECT_FALSE(crate);
    ASSERT_NE(world.find("Crate"), nullptr);
    EXPECT_EQ(world.find("Crate")->position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(world.active_scene_name(), "Arena");
    // The tag must lead to the reloaded controller, not to the one that went with the old scene.
    EXPECT_EQ(world.find_with_tag("GameController"), world.find("Controller"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tg
