// The vehicle identity: start-up in the hierarchy, tags, registration, the settings broadcast, the
// marker, scenario-event parents, respawn from a template and removal after destruction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/core/game_scene.h"
#include "game/events/Event_Controller_CS.h"
#include "game/hud/UI_PosMarker_Control_CS.h"
#include "platform/scene/scene_loader.h"

namespace tg {

// Records the settings messages in the order they arrive.
struct Settings_Probe : Component {
    // Pairs of message name and argument, in order of arrival. Tests compare the whole vector, so
    // a missing, extra, repeated or swapped message fails just like a wrong value.
    std::vector<std::pair<std::string, int>> got;
    void Set_Input_Type(int v) { got.emplace_back("Set_Input_Type", v); }
    void Set_Turn_Type(int v) { got.emplace_back("Set_Turn_Type", v); }
    void Set_Tank_ID(int v) { got.emplace_back("Set_Tank_ID", v); }
    void Receive_Current_ID(int v) { got.emplace_back("Receive_Current_ID", v); }
    // Matches on the name alone. The argument and the position in the sequence are ignored, so use
    // it where just the arrival matters.
    bool has(const std::string& name) const {
        for (const auto& g : got)
            if (g.first == name) return true;
        return false;
    }
};
// The handler names are the strings the broadcast is matched by. The type name is also written in
// the template JSON of RespawnTest, so a rename has to be made in both places.
TG_COMPONENT(Settings_Probe, "Settings_Probe") {
    t.handler<&Settings_Probe::Set_Input_Type>("Set_Input_Type");
    t.handler<&Settings_Probe::Set_Turn_Type>("Set_Turn_Type");
    t.handler<&Settings_Probe::Set_Tank_ID>("Set_Tank_ID");
    t.handler<&Settings_Probe::Receive_Current_ID>("Receive_Current_ID");
}

namespace {

using testing::LightVehicle;
using testing::LightVehicleOptions;
using testing::TestInput;
using Msg = std::pair<std::string, int>;

// One world per test, with a fixed seed and no log echo. Vehicles added through vehicle() do not
// start until a test calls frame(), which leaves room to change fields on the identity first.
class TankIdentityTest : public ::testing::Test {
protected:
    // The world's input subsystem takes ownership of the source, so input is a plain pointer that
    // stays valid only while that source remains installed.
    void SetUp() override { input = &TestInput::install(world); }
    // The probe goes onto the hull within the same edit as the vehicle. It is therefore in place
    // before the first frame, in which the settings are broadcast; added later it would miss them.
    LightVehicle vehicle(LightVehicleOptions options, Settings_Probe** probe = nullptr) {
        world.begin_edit();
        LightVehicle v = testing::build_light_vehicle(world, options);
        Settings_Probe& p = v.hull->add<Settings_Probe>();
        world.end_edit();
        if (probe) *probe = &p;
        return v;
    }
    // Fifty frames make one second. The frame counts in the timing tests below are worked out from
    // this step.
    void frame(int n = 1) { world.run_frames(n, 0.02f); }

    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
};

TEST_F(TankIdentityTest, SettingsAreBroadcastInOrderAndTheTurnTypeOnlyForSchemesThatUseIt) {
    struct Case {
        int input_type;
        int runs_with;
        bool turn_type_sent;
    };
    // Types 0, 1 and 5 are followed by a turn type, while 2, 3 and 4 are not. The last row asks
    // for type 10 without an AI, and the vehicle falls back to type 4.
    const Case cases[] = {{0, 0, true},  {1, 1, true}, {2, 2, false}, {3, 3, false},
                          {4, 4, false}, {5, 5, true}, {10, 4, false}};
    for (const Case& c : cases) {
        // A new world per case keeps ID 1 free. In a shared world the second vehicle would be
        // given another ID, and the expected Set_Tank_ID of 1 would no longer match.
        World w{{.seed = 1, .echo_log = false}};
        testing::make_controller(w);
        LightVehicleOptions options;
        options.input_type = c.input_type;
        options.turn_type = 1;
        w.begin_edit();
        LightVehicle v = testing::build_light_vehicle(w, options);
        auto& probe = v.hull->add<Settings_Probe>();
        w.end_edit();
        w.step(0.02f);
        // The expected list is built in sending order: input type, then the turn type if the
        // scheme has one, then the vehicle's own ID, then the current ID. For type 0 that is four
        // messages, for type 2 three.
        std::vector<Msg> expected = {{"Set_Input_Type", c.runs_with}};
        if (c.turn_type_sent) expected.emplace_back("Set_Turn_Type", 1);
        expected.emplace_back("Set_Tank_ID", 1);
        expected.emplace_back("Receive_Current_ID", 1);
        EXPECT_EQ(probe.got, expected) << "input type " << c.input_type;
        // The field on the identity has to agree with what was broadcast, so for the last row it
        // reads 4 and not the 10 that was set.
        EXPECT_EQ(v.id->Input_Type, c.runs_with);
    }
}

TEST_F(TankIdentityTest, AVehicleWithAnAiAlwaysRunsWithInputTypeTen) {
    testing::make_controller(world);
    LightVehicleOptions options;
    // Type 0 would normally bring a Set_Turn_Type message. With an AI it is replaced by 10 before
    // the broadcast, so the turn type must be absent as well.
    options.input_type = 0;
    options.ai = true;
    Settings_Probe* probe = nullptr;
    LightVehicle v = vehicle(options, &probe);
    frame();
    EXPECT_EQ(v.id->Input_Type, 10);
    const std::vector<Msg> expected = {{"Set_Input_Type", 10}, {"Set_Tank_ID", 1}, {"Receive_Current_ID", 1}};
    EXPECT_EQ(probe->got, expected);
}

TEST_F(TankIdentityTest, TheSecondOfTwoIdOneVehiclesBroadcastsTheIdItWasGiven) {
    testing::make_controller(world);
    Settings_Probe *first = nullptr, *second = nullptr;
    // Both vehicles ask for the same ID. A was created first and keeps 1, so B moves on to 2.
    LightVehicle a = vehicle(LightVehicleOptions().named("A"), &first);
    LightVehicle b = vehicle(LightVehicleOptions().named("B"), &second);
    frame();
    // Set_Tank_ID carries the 2 that B was given, while Receive_Current_ID carries 1 because A is
    // the current vehicle. Sending before registration would show B's requested ID instead.
    const std::vector<Msg> expected = {{"Set_Input_Type", 4}, {"Set_Tank_ID", 2}, {"Receive_Current_ID", 1}};
    EXPECT_EQ(second->got, expected);
    EXPECT_TRUE(a.id->Is_Current);
    EXPECT_FALSE(b.id->Is_Current);
    EXPECT_EQ(a.top->tag(), "Player");
    EXPECT_EQ(a.top->parent(), nullptr);
}

TEST_F(TankIdentityTest, WithoutAControllerTheErrorIsLoggedAndTheVehicleStillStarts) {
    Settings_Probe* probe = nullptr;
    LightVehicle v = vehicle(LightVehicleOptions().hostile(1), &probe);
    frame();
    EXPECT_EQ(world.log().count(LogLevel::Error, "There is no 'Game_Controller' in the scene."), 1);
    EXPECT_EQ(v.top->tag(), "Untagged");
    // The three are the input type, the vehicle's ID and the current ID. The broadcast must not
    // depend on a successful registration.
    EXPECT_EQ(probe->got.size(), 3u);
    // With nobody to say which ID is current, the vehicle regards itself as current. It also has
    // no record, since it was not registered.
    EXPECT_TRUE(v.id->Is_Current);
    EXPECT_FALSE(v.id->Stored_TankProp);
}

TEST_F(TankIdentityTest, AMissingMarkerObjectIsWarnedAbout) {
    testing::make_controller(world);
    // No object called Pos_Marker exists in this world, so the lookup at start-up comes back empty
    // and has to end in a warning.
    vehicle(LightVehicleOptions().with_marker("Pos_Marker"));
    frame();
    EXPECT_TRUE(world.log().contains(LogLevel::Warning, "Pos_Marker cannot be found in the scene."));
}

TEST_F(TankIdentityTest, TheFirstVehicleTakesTheMarkerAndEveryOtherGetsACopy) {
    testing::make_controller(world);
    GameObject& canvas = world.create_object("Canvas");
    GameObject& marker = world.create_object("Pos_Marker", &canvas);
    LightVehicle a = vehicle(LightVehicleOptions().named("A").with_marker("Pos_Marker"));
    LightVehicle b = vehicle(LightVehicleOptions().named("B").with_id(2).with_marker("Pos_Marker"));
    // Both vehicles start in this frame. A claims the existing marker object, and B, finding it
    // taken, receives a copy under the same canvas.
    frame();
    ASSERT_EQ(canvas.child_count(), 2);
    auto* first = marker.get<UI_PosMarker_Control_CS>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tank_prop(), a.id->Stored_TankProp);
    // Child 0 is the original marker, so the copy is child 1. It keeps the plain name, without a
    // suffix, and must point to B's record rather than to the one A's marker shows.
    GameObject* copy = canvas.child(1);
    EXPECT_EQ(copy->name(), "Pos_Marker");
    ASSERT_NE(copy->get<UI_PosMarker_Control_CS>(), nullptr);
    EXPECT_EQ(copy->get<UI_PosMarker_Control_CS>()->tank_prop(), b.id->Stored_TankProp);
}

TEST_F(TankIdentityTest, IdsAndRelationshipsOutsideTheirRangesAreBroughtIntoThem) {
    auto& gc = testing::make_controller(world);
    // Three vehicles with different faults: a relationship that is neither 0 nor 1, an ID above
    // the range and an ID below it. Odd keeps the default ID 1, so that slot is taken before the
    // other two look for one.
    LightVehicle odd = vehicle(LightVehicleOptions().named("Odd").hostile(4));
    LightVehicle high = vehicle(LightVehicleOptions().named("High").with_id(15));
    LightVehicle low = vehicle(LightVehicleOptions().named("Low").with_id(-3));
    frame();
    EXPECT_TRUE(world.log().contains(LogLevel::Warning,
                                     "Tank_ID_Control_CS on 'Odd': Relationship 4 is neither 0 (friendly) nor 1 "
                                     "(hostile); the vehicle counts as hostile."));
    // The correction is written back to the field, and tag and hostile list follow the corrected
    // value. The list holds just Odd, as the other two are friendly.
    EXPECT_EQ(odd.id->Relationship, 1);
    EXPECT_EQ(odd.top->tag(), "Untagged");
    ASSERT_EQ(gc.hostile_tanks().size(), 1u);
    EXPECT_EQ(gc.hostile_tanks()[0], odd.id->Stored_TankProp);
    EXPECT_TRUE(world.log().contains(
        LogLevel::Warning,
        "Tank_ID_Control_CS on 'High': Tank_ID 15 is outside 0 to 10; the vehicle takes the lowest free ID."));
    // Odd holds 1, so High (15) gets the lowest free ID, 2, and Low (-3) the next, 3. The order of
    // creation decides the result.
    EXPECT_EQ(odd.id->Tank_ID, 1);
    EXPECT_EQ(high.id->Tank_ID, 2);
    EXPECT_EQ(low.id->Tank_ID, 3);
    // Removal has to clear the slot of the ID that was assigned, 2. Going by the requested 15
    // would miss it and leave a stale entry.
    EXPECT_TRUE(gc.Remove_Tank(high.id->Stored_TankProp));
    EXPECT_FALSE(gc.Operable_Tanks[2]);
}

// A vehicle below a scenario event takes its identity from the event and stays below it.
class EventParentTest : public TankIdentityTest {
protected:
    // The values differ from the vehicle's own, so a check can tell where a setting came from. For
    // example the radius is 100 here against 512 on the vehicle, and the remove time 7 against 30.
    // The overwrite flag decides whether those two are handed over.
    Event_Controller_CS& make_event(bool overwrite) {
        GameObject& e = world.create_object("Event");
        auto& event = e.add<Event_Controller_CS>();
        event.Tank_ID = 3;
        event.Relationship = 1;
        event.ReSpawn_Times = 2;
        event.Input_Type = 0;
        event.Turn_Type = 1;
        event.Attack_Multiplier = 2.5f;
        event.OverWrite_Flag = overwrite;
        event.Visibility_Radius = 100;
        event.Remove_Time = 7;
        return event;
    }
};

// With the overwrite flag off, the ID, respawns and attack multiplier still come from the event,
// while the visibility radius and remove time stay the vehicle's own.
TEST_F(EventParentTest, TheVehicleTakesTheEventsSettingsAndStaysBelowIt) {
    testing::make_controller(world);
    auto& event = make_event(false);
    Settings_Probe* probe = nullptr;
    LightVehicle v = vehicle(LightVehicleOptions().under(&event.object()), &probe);
    frame();
    EXPECT_EQ(v.top->parent(), &event.object());
    EXPECT_EQ(event.object().tag(), "Untagged");  // the root carries the tag
    EXPECT_EQ(v.id->Tank_ID, 3);
    EXPECT_EQ(v.id->ReSpawn_Times, 2);
    EXPECT_FLOAT_EQ(v.id->Attack_Multiplier, 2.5f);
    EXPECT_FLOAT_EQ(v.id->Visibility_Radius, 512);  // not overwritten
    EXPECT_FLOAT_EQ(v.id->Remove_Time, 30);
    // The event asks for input type 0, one of the schemes that send a turn type. The message
    // therefore shows that the event's input type was used in place of the vehicle's default 4.
    EXPECT_TRUE(probe->has("Set_Turn_Type"));
}

// The event component may be gone before the vehicle starts, so its settings must remain readable
// after removal. Both kinds of removal are tried, deferred and immediate.
TEST_F(EventParentTest, ASpawningEventThatRemovesItselfIsStillReadByTheVehicle) {
    testing::make_controller(world);
    struct Case {
        const char* name;
        bool at_once;
    };
    // Both cases run in one world, so the second vehicle asks for ID 3 while the first still
    // exists. That is why the checks leave the ID out.
    for (const Case c : {Case{"end of frame", false}, Case{"at once", true}}) {
        auto& event = make_event(true);
        // Fetched before the removal, because event must not be used afterwards. Only the
        // component is destroyed; its object stays as the vehicle's parent.
        GameObject& holder = event.object();
        LightVehicle v = vehicle(LightVehicleOptions().under(&holder));
        // What the spawn action does right after instancing the vehicle under the event.
        if (c.at_once)
            world.destroy_now(event);
        else
            world.destroy(event);
        frame();
        EXPECT_EQ(holder.get<Event_Controller_CS>(), nullptr) << c.name;
        EXPECT_EQ(v.id->Relationship, 1) << c.name;
        EXPECT_FLOAT_EQ(v.id->Visibility_Radius, 100) << c.name;
        EXPECT_FLOAT_EQ(v.id->Remove_Time, 7) << c.name;
        EXPECT_EQ(v.top->parent(), &holder) << c.name;
    }
}

TEST_F(TankIdentityTest, ADestroyedPlayerVehicleIsNeverRemoved) {
    auto& gc = testing::make_controller(world);
    LightVehicle v = vehicle(LightVehicleOptions().hostile(0));
    frame();
    world.broadcast(*v.top, "MainBodyBroken_Linkage");
    EXPECT_EQ(v.top->tag(), "Finish");
    // Remove_Time is 30 s by default, so a removal meant for computer vehicles would have happened
    // well within this run.
    world.run_frames(2000, 0.02f);  // 40 s, past Remove_Time
    EXPECT_TRUE(v.top->alive());
    EXPECT_EQ(gc.Operable_Tanks[1].get(), v.id);
}

TEST_F(TankIdentityTest, ADestroyedComputerVehicleWithoutRespawnsIsRemovedAfterRemoveTime) {
    auto& gc = testing::make_controller(world);
    LightVehicle player = vehicle(LightVehicleOptions().named("Player"));
    LightVehicle enemy = vehicle(LightVehicleOptions().named("Enemy").with_id(2).hostile(1).with_ai());
    LightVehicle wreck = vehicle(LightVehicleOptions().named("Wreck").with_id(3).hostile(1).with_ai());
    enemy.id->ReSpawn_Flag = true;  // but no respawns left
    enemy.id->Remove_Time = 5;
    // An infinite time switches the removal off, so this wreck must still be there at the end of
    // the test.
    wreck.id->Remove_Time = kInfinity;
    frame();
    // These references turn false once the object is destroyed. The plain pointers in enemy and
    // wreck would dangle, so they are not used after the removal.
    Ref<GameObject> enemyTop = enemy.top, wreckTop = wreck.top;
    world.broadcast(*enemy.top, "MainBodyBroken_Linkage");
    world.broadcast(*wreck.top, "MainBodyBroken_Linkage");
    EXPECT_EQ(enemy.top->tag(), "Finish");
    frame();
    EXPECT_FALSE(enemy.hull->get_in_children<AI_CS>());  // the AI went with the hull
    // With the frame above, 240 frames have passed since the hit, just short of the 5 s set on the
    // enemy. The next 15 bring it to 255 frames, or 5.1 s.
    world.run_frames(239, 0.02f);                        // 4.8 s
    ASSERT_TRUE(enemyTop);
    world.run_frames(15, 0.02f);
    EXPECT_FALSE(enemyTop);
    EXPECT_FALSE(gc.Operable_Tanks[2]);
    // The enemy has left both the ID slots and the hostile list. The one entry that remains is the
    // wreck, which is destroyed but still registered.
    EXPECT_EQ(gc.hostile_tanks().size(), 1u);
    world.run_frames(2000, 0.02f);
    ASSERT_TRUE(wreckTop);
    EXPECT_EQ(wreckTop->tag(), "Finish");
    (void)player;
}

// Respawn from a template file in a content folder of the test's own.
class RespawnTest : public TankIdentityTest {
protected:
    // The base set-up has to run first, as it installs the input that press() drives. The process
    // ID in the folder name keeps test runs in parallel processes from deleting each other's
    // files.
    void SetUp() override {
        TankIdentityTest::SetUp();
        root = std::filesystem::temp_directory_path() / ("tg_respawn_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "vehicles");
        // The hull sits 1 above the root, which gives the expected height after a respawn. The
        // root's Tank_ID of 9 must not replace the ID of the vehicle being rebuilt, and the probe
        // on the new hull records the second broadcast.
        std::ofstream(root / "vehicles" / "light_tank.json") << R"({"objects": [
          {"name": "Light_Tank", "components": [{"type": "Tank_ID_Control_CS", "Tank_ID": 9, "Marker_Name": ""}],
           "children": [
             {"name": "MainBody", "position": [0, 1, 0], "layer": 11, "components": [
               {"type": "RigidBody", "mass": 2000, "use_gravity": false},
               {"type": "BoxCollider", "size": [3, 2, 6.5]},
               {"type": "MainBody_Setting_CS"},
               {"type": "Settings_Probe"}]}]}]})";
        // Well-formed JSON without an "objects" list, for the case where the file is found but is
        // no template.
        std::ofstream(root / "vehicles" / "not_a_template.json") << R"({"scenes": []})";
        // Makes relative paths such as vehicles/light_tank.json resolve inside the test's own
        // folder.
        world.subsystem<Assets>().content().add(root);
        controller = &testing::make_controller(world);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    Game_Controller_CS* controller = nullptr;
};

TEST_F(RespawnTest, ReturnRebuildsTheCurrentVehicleAtItsTopObjectAndTakesOneRespawn) {
    LightVehicle v = vehicle(LightVehicleOptions().at(Vec3{5, 0, 5}));
    // The turn makes the rotation of the top object visible on the rebuilt hull; without it, a
    // respawn that lost the rotation would still pass.
    v.top->set_rotation(euler(0, 90, 0));
    v.id->ReSpawn_Flag = true;
    v.id->ReSpawn_Times = 1;
    v.id->Prefab_Path = "vehicles/light_tank.json";
    frame();
    const TankPropPtr record = v.id->Stored_TankProp;
    Ref<GameObject> oldHull = v.hull;
    v.hull->set_position(Vec3{40, 0, 12});  // driving moves the hull, not the top object
    world.broadcast(*v.top, "MainBodyBroken_Linkage");
    ASSERT_EQ(v.top->tag(), "Finish");

    // Runs two frames, one with the key down and one with it up. Replacing the parts, starting
    // them and sending the settings must all be finished by then.
    testing::press(world, *input, Key::Return);
    EXPECT_FALSE(oldHull);
    EXPECT_EQ(v.id->ReSpawn_Times, 0);
    EXPECT_EQ(v.top->tag(), "Player");
    // The identity and its top object survive the respawn, and only what lies below them is
    // exchanged. A count of 2 would mean the old hull was left behind.
    ASSERT_EQ(v.top->child_count(), 1);
    GameObject* hull = v.top->child(0);
    EXPECT_EQ(hull->name(), "MainBody");
    // The top object at (5, 0, 5) plus the template's offset (0, 1, 0) gives (5, 1, 5). The turn
    // about the vertical axis does not move that offset, and the place the old hull was driven to
    // plays no part.
    EXPECT_NEAR(distance(hull->position(), Vec3{5, 1, 5}), 0, 1e-4f);
    EXPECT_NEAR(hull->euler_angles().y, 90, 1e-3f);
    // The same record, refreshed, in the same slot; the settings went out again.
    EXPECT_EQ(v.id->Stored_TankProp, record);
    EXPECT_EQ(record->bodyTransform.get(), hull);
    // The vehicle keeps its ID 1 and its slot, although the template was saved with ID 9.
    EXPECT_EQ(v.id->Tank_ID, 1);
    EXPECT_EQ(controller->Operable_Tanks[1].get(), v.id);
    ASSERT_NE(hull->get<Settings_Probe>(), nullptr);
    const std::vector<Msg> expected = {{"Set_Input_Type", 4}, {"Set_Tank_ID", 1}, {"Receive_Current_ID", 1}};
    EXPECT_EQ(hull->get<Settings_Probe>()->got, expected);
    EXPECT_EQ(world.find("Light_Tank"), nullptr);  // the emptied instance is gone

    // The single respawn has been used up, so another press must leave the same hull in place.
    testing::press(world, *input, Key::Return);
    EXPECT_EQ(v.top->child(0), hull);
}

TEST_F(RespawnTest, AComputerVehicleRespawnsByItselfAfterTheInterval) {
    LightVehicle v = vehicle(LightVehicleOptions().hostile(1).with_ai());
    v.id->ReSpawn_Flag = true;
    v.id->ReSpawn_Times = 1;
    v.id->ReSpawn_Interval = 2;
    v.id->Prefab_Path = "vehicles/light_tank.json";
    frame();
    Ref<GameObject> oldHull = v.hull;
    world.broadcast(*v.top, "MainBodyBroken_Linkage");
    // 95 frames are 1.9 s, just short of the interval of 2 s. The 10 frames after the checks reach
    // 2.1 s, and no key is pressed in between.
    world.run_frames(95, 0.02f);
    EXPECT_TRUE(oldHull);
    EXPECT_EQ(v.top->tag(), "Finish");
    world.run_frames(10, 0.02f);
    EXPECT_FALSE(oldHull);
    EXPECT_EQ(v.top->tag(), "Untagged");
    EXPECT_EQ(v.id->ReSpawn_Times, 0);
    EXPECT_EQ(v.id->Stored_TankProp->bodyTransform.get(), v.top->child(0));
}

// The four paths fail in different ways: one climbs out of the content folder, one is absolute,
// one names a file of the wrong shape and one a file that does not exist.
TEST_F(RespawnTest, ABadTemplatePathIsRefusedAndTheVehicleStopsTrying) {
    for (const char* path :
         {"../outside.json", "/etc/hostname", "vehicles/not_a_template.json", "vehicles/none.json"}) {
        LightVehicle v = vehicle(LightVehicleOptions().named(std::string("Tank ") + path));
        v.id->ReSpawn_Flag = true;
        v.id->ReSpawn_Times = 1;
        v.id->Prefab_Path = path;
        frame();
        // Vehicles from earlier rounds are still in the world, so the new one gets another ID and
        // is not current by itself. Return acts on the current vehicle, hence the switch.
        controller->Cast_Current_ID(v.id->Tank_ID);
        Ref<GameObject> hull = v.hull;
        // Cleared right before the key press, so that lines found afterwards come from this
        // attempt and not from start-up.
        world.log().clear();
        testing::press(world, *input, Key::Return);
        // Clearing the flag stops further attempts, while the respawn is not used up and the old
        // hull stays. A template must therefore be loaded successfully before the existing parts
        // are given up.
        EXPECT_FALSE(v.id->ReSpawn_Flag) << path;
        EXPECT_EQ(v.id->ReSpawn_Times, 1) << path;
        EXPECT_TRUE(hull) << path;
        EXPECT_FALSE(world.log().lines().empty()) << path;  // the loader says why
    }
}

}  // namespace
}  // namespace tg
