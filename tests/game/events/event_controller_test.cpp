// Scenario events: timers, destruction and trigger-volume conditions, their actions, and the chaining
// of events through the ones they destroy and the ones they switch on.
#include <gtest/gtest.h>

#include "game/combat/Artillery_Fire_CS.h"
#include "game/events/event_scene.h"

namespace tg {

// Binds the probe to the settings message by the shared message constant, so it hears the same
// call as a driver on its object. Tests use the size of its got list to count deliveries.
TG_COMPONENT(Change_Probe, "Change_Probe") { t.handler<&Change_Probe::Change_AI_Settings>(msg::Change_AI_Settings); }

namespace {

using testing::EventScene;
using testing::LightVehicle;
using testing::LightVehicleOptions;

// Now has no delay and fires in the first frame. Later is due at 1 s, which must fall after 46
// frames in total and before the end of 56.
TEST(EventTimer, FiresOnceItsTimeHasComeAndAtZeroInItsFirstFrame) {
    EventScene s;
    // Held through a reference that turns false on destruction, because firing a message event
    // destroys its object and a plain reference would dangle.
    Ref<Event_Controller_CS> now = &s.event("Now", trigger_type::kTimer, event_type::kMessage);
    auto& later = s.event("Later", trigger_type::kTimer, event_type::kMessage);
    later.Trigger_Time = 1;
    Ref<Event_Controller_CS> laterRef = &later;
    s.frame();
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Now"}));
    EXPECT_FALSE(now);  // a message event ends with its object
    s.frame(45);
    EXPECT_EQ(s.messages->got.size(), 1u);
    s.frame(10);
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Now", "Later"}));
    EXPECT_FALSE(laterRef);
}

// Six events, each short of one thing: text, prefab, battery, volume, vehicles to watch, or a
// known trigger type. They must stay unarmed yet remain in the scene, without a line in the log.
TEST(EventArming, IncompleteSettingsLeaveTheEventUnarmedSilently) {
    EventScene s;
    auto& noText = s.event("No_Text", trigger_type::kTimer, event_type::kMessage);
    // The other message events here work without setting a text, so the helper supplies one. It
    // has to be taken away to get an incomplete event.
    noText.Event_Text = nullptr;
    auto& noPrefab = s.event("No_Prefab", trigger_type::kTimer, event_type::kSpawn);
    auto& noArtillery = s.event("No_Artillery", trigger_type::kTimer, event_type::kArtillery);
    auto& noVolume = s.event("No_Volume", trigger_type::kCollider, event_type::kNone);
    auto& noTanks = s.event("No_Tanks", trigger_type::kDestroy, event_type::kNone);
    auto& unknown = s.event("Unknown", 7, event_type::kNone);
    // A timer event without a delay fires in its first frame once armed, so three frames are
    // enough to show that none of these was.
    s.frame(3);
    for (auto* e : {&noText, &noPrefab, &noArtillery, &noVolume, &noTanks, &unknown}) {
        EXPECT_FALSE(e->is_prepared()) << e->object().name();
        EXPECT_TRUE(Ref<Event_Controller_CS>(e)) << e->object().name();
    }
    EXPECT_TRUE(s.world.log().lines().empty());
}

TEST(EventMessage, AddsTheMessageLineToATextWithoutOne) {
    EventScene s;
    s.world.begin_edit();
    GameObject& bare = s.world.create_object("Bare_Text");
    s.world.end_edit();
    auto& e = s.event("Hello", trigger_type::kTimer, event_type::kMessage);
    // Replaces the helper's text with a bare object, so the event has to add the line component
    // itself before it can show anything.
    e.Event_Text = &bare;
    s.frame(2);
    auto* line = bare.get<Message_Display>();
    ASSERT_NE(line, nullptr);
    // The C++ class is Message_Display, but it is registered under this other name. Scene data
    // refers to components by the registered name.
    EXPECT_EQ(line->type().name(), "UI_Text_Control_CS");
}

// Destruction of listed vehicles: roots tagged "Finish" in turn, with and without respawns left.
TEST(EventDestroy, AndOrAndTheNecessaryNumberFireAtTheRightDestruction) {
    struct Case {
        const char* what;
        int op;
        // When set, all listed vehicles are required and the necessary number is ignored. The
        // first row shows it: with a number of 1 it still waits for the third vehicle.
        bool all;
        int necessary;
        int respawns_of_first;  // respawns left on the first vehicle when it is destroyed
        // Destroyed in turn; the event must have fired after step `fires_after` (0-based) and not before.
        int fires_after;
    };
    // Steps 0 to 2 destroy the vehicles in turn, and step 3 takes the first one's respawns away.
    // In the second row all three are tagged by step 2, but the first still has a respawn, so the
    // event fires at step 3. In the last row that same respawn makes OR pass over step 0 and fire
    // at step 1.
    const Case cases[] = {
        {"AND over all three fires at the last", operator_type::kAnd, true, 1, 0, 2},
        {"AND waits while a destroyed one can come back", operator_type::kAnd, true, 1, 1, 3},
        {"AND with two necessary fires at the second", operator_type::kAnd, false, 2, 0, 1},
        {"OR fires at the first", operator_type::kOr, true, 1, 0, 0},
        {"OR skips one with respawns left", operator_type::kOr, true, 1, 1, 1},
    };
    // A new scene per case, so that messages and vehicles of one row cannot count towards the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventScene s;
        LightVehicle v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = s.vehicle(LightVehicleOptions{}
                                 .named("Foe_" + std::to_string(i))
                                 .with_id(i + 2)
                                 .hostile()
                                 .at(Vec3{float(i) * 10, 0, 50}));
        // A destroyed vehicle with respawns left does not count yet, as it may come back. Zero
        // makes its destruction final at once.
        v[0].id->ReSpawn_Times = c.respawns_of_first;
        auto& e = s.event("Destroyed", trigger_type::kDestroy, event_type::kMessage);
        e.Operator_Type = c.op;
        e.All_Trigger_Flag = c.all;
        e.Necessary_Num = c.necessary;
        for (auto& x : v) e.Trigger_Tanks.emplace_back(x.hull);  // replaced by the roots at start
        s.frame();
        // The hulls were listed, yet the tag to watch sits on the root. The exchange must have
        // happened after the first frame, or the tags set below would go unnoticed.
        EXPECT_EQ(e.Trigger_Tanks[0].get(), v[0].top);
        // Steps: destroy 0, 1, 2, then the first one's respawns run out.
        for (int step = 0; step < 4; ++step) {
            // The event goes by the tag on the root, so setting it is enough and no damage message
            // has to be sent.
            if (step < 3)
                v[step].top->set_tag("Finish");
            else
                v[0].id->ReSpawn_Times = 0;
            s.frame();
            // The steps go on after the event has fired, and the count must stay at 1, so a second
            // firing would show up too. The event itself is not touched here, since it is gone
            // once it has fired.
            EXPECT_EQ(s.messages->got.size(), step >= c.fires_after ? 1u : 0u) << "step " << step;
        }
    }
}

// Covers a vehicle that has disappeared altogether instead of being left as a tagged wreck. A list
// that needs all takes the gap as destroyed, while a required number counts the wrecks that are
// still there.
TEST(EventDestroy, ARemovedVehicleCountsAsDestroyedForAllAndNotForTheCount) {
    EventScene s;
    LightVehicle a = s.vehicle(LightVehicleOptions{}.named("A").with_id(2).hostile());
    LightVehicle b = s.vehicle(LightVehicleOptions{}.named("B").with_id(3).hostile());
    auto& all = s.event("All", trigger_type::kDestroy, event_type::kMessage);
    auto& two = s.event("Two", trigger_type::kDestroy, event_type::kMessage);
    two.All_Trigger_Flag = false;
    two.Necessary_Num = 2;
    for (auto* e : {&all, &two}) e->Trigger_Tanks = {a.top, b.top};
    s.frame();
    // B is still intact, so after this neither event has its condition met.
    s.world.destroy(*a.top);
    s.frame(2);
    // For All, A is missing and B is tagged, which completes the list. For Two, just B counts, so
    // it has one of two and stays armed.
    b.top->set_tag("Finish");
    s.frame();
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"All"}));
    EXPECT_TRUE(two.is_prepared());
}

// The tag alone is not enough for OR. Without an identity there are no respawns to look at, so the
// root is passed over and the event does not fire.
TEST(EventDestroy, ADestroyedRootWithoutAnIdentityDoesNotFireAnOr) {
    EventScene s;
    s.world.begin_edit();
    GameObject& wreck = s.world.create_object("Wreck");
    s.world.end_edit();
    auto& e = s.event("Or", trigger_type::kDestroy, event_type::kMessage);
    e.Operator_Type = operator_type::kOr;
    e.Trigger_Tanks = {&wreck};
    s.frame();
    wreck.set_tag("Finish");
    s.frame(3);
    EXPECT_TRUE(s.messages->got.empty());
}

// With no trigger vehicle left there is nothing to wait for, so the condition holds in the first
// frame. The target list is what arms such an event, unlike the one without any vehicles in the
// arming test above, which stays idle.
TEST(EventDestroy, AChangeOrRemovalWhoseTriggerVehiclesAreAllMissingIsArmedByItsTargetsAndFiresAtOnce) {
    for (int action : {event_type::kChangeAI, event_type::kRemove}) {
        SCOPED_TRACE(action);
        EventScene s;
        LightVehicle target = s.vehicle(LightVehicleOptions{}.named("Target").with_id(2).hostile().with_ai(), true);
        s.world.begin_edit();
        GameObject& gone = s.world.create_object("Gone");
        s.world.end_edit();
        s.world.destroy_now(gone);
        auto& e = s.event("Act", trigger_type::kDestroy, action);
        e.Trigger_Tanks = {&gone};
        // With the flag off, the action goes to the vehicles in Target_Tanks instead of the one
        // that set the event off.
        e.Trigger_Itself_Flag = false;
        // The hull is given, but the action covers the whole vehicle: the removal is checked on
        // the top object and the new radius on the identity.
        e.Target_Tanks = {target.hull};
        e.New_Visibility_Radius = 77;
        Ref<Event_Controller_CS> ref = &e;
        // Needed for the removal case, where the vehicle is destroyed and target.top may no longer
        // be used.
        Ref<GameObject> top = target.top;
        s.frame();
        EXPECT_FALSE(ref);
        s.frame(2);
        if (action == event_type::kChangeAI) {
            EXPECT_EQ(target.id->Visibility_Radius, 77);
            EXPECT_EQ(testing::change_probe(target)->got.size(), 1u);
        } else {
            EXPECT_FALSE(top);
        }
    }
}

// The new settings must reach three places: the vehicle's identity, the event it hangs under, and
// the driver. The first two keep them as well, so that they do not go back to the old values.
TEST(EventChangeAI, GivesTheNewSettingsToTheVehiclesEventIdentityAndDriver) {
    EventScene s;
    s.world.begin_edit();
    GameObject& pack = s.world.create_object("Route");
    GameObject& leader = s.world.create_object("Leader");
    auto& parent = s.world.create_object("Parent_Event").add<Event_Controller_CS>();
    parent.Event_Type = 7;  // no action of its own: it only parents the vehicle
    LightVehicle v = testing::build_light_vehicle(
        s.world, LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai().under(&parent.object()));
    // The driver is switched off and a probe placed beside it on the same object. The probe
    // receives the message on its own, so delivery can be counted without the driver's behaviour
    // playing a part.
    v.ai->set_enabled(false);
    v.ai->object().add<Change_Probe>();
    s.world.end_edit();
    // Deliberately different from the 1 handed out below, so the check on the respawns can tell a
    // renewed value from an untouched one.
    v.id->ReSpawn_Times = 4;
    auto& e = s.event("Change", trigger_type::kTimer, event_type::kChangeAI);
    e.Trigger_Itself_Flag = false;
    e.Target_Tanks = {v.top};
    e.New_WayPoint_Pack = &pack;
    e.New_Patrol_Type = 0;
    e.New_Follow_Target = &leader;
    e.New_No_Attack = true;
    e.New_Visibility_Radius = 100;
    e.New_Approach_Distance = 20;
    e.New_OpenFire_Distance = 90;
    e.New_Lost_Count = 5;
    e.New_Face_Enemy = true;
    e.New_Face_Offest_Angle = 30;
    // The respawn count is passed on under its own flag, separately from the AI settings.
    e.Renew_ReSpawn_Times_Flag = true;
    e.New_ReSpawn_Times = 1;
    s.frame(2);
    // The identity and the event share the AI_Settings base, so one loop checks the same ten
    // fields on both.
    for (const AI_Settings* got : {static_cast<const AI_Settings*>(v.id), static_cast<const AI_Settings*>(&parent)}) {
        EXPECT_EQ(got->WayPoint_Pack.get(), &pack);
        EXPECT_EQ(got->Patrol_Type, 0);
        EXPECT_EQ(got->Follow_Target.get(), &leader);
        EXPECT_TRUE(got->No_Attack);
        EXPECT_EQ(got->Visibility_Radius, 100);
        EXPECT_EQ(got->Approach_Distance, 20);
        EXPECT_EQ(got->OpenFire_Distance, 90);
        EXPECT_EQ(got->Lost_Count, 5);
        EXPECT_TRUE(got->Face_Enemy);
        EXPECT_EQ(got->Face_Offest_Angle, 30);
    }
    EXPECT_EQ(v.id->ReSpawn_Times, 1);
    EXPECT_EQ(parent.ReSpawn_Times, 0);  // only the identity's respawns are renewed
    auto* probe = v.ai->object().get<Change_Probe>();
    ASSERT_EQ(probe->got.size(), 1u);
    EXPECT_FALSE(probe->got[0]);  // the event was gone by the end of its frame
}

// Trigger volumes: vehicles teleported into a volume are reported on the next physics step.
class EventVolume : public ::testing::Test {
protected:
    // The volume is centred at z = 100, far from the starting places around z = 0 and z = -50. No
    // vehicle is inside until drive_in() moves it there.
    void SetUp() override { gate = &s.volume("Gate", Vec3{0, 0, 100}, Vec3{20, 10, 20}); }
    // Moves the top object, which takes the hull and its collider along. Vehicles are not taken
    // out again, so several can be in the volume at once.
    void drive_in(const LightVehicle& v) {
        v.top->set_position(Vec3{0, 0, 100});
        s.frame(2);
    }
    EventScene s;
    Trigger_Collider_CS* gate = nullptr;
};

// Both events list the same three vehicles. C leaves two open, too many for either. A makes two
// crossed off and fires Two. A again changes nothing, and B empties the list and fires All.
TEST_F(EventVolume, AndCrossesOffEachListedVehicleAndFiresWhenNoneOrEnoughAreLeft) {
    LightVehicle a = s.vehicle(LightVehicleOptions{}.named("A").at(Vec3{-50, 0, 0}));
    LightVehicle b = s.vehicle(LightVehicleOptions{}.named("B").with_id(2).at(Vec3{50, 0, 0}));
    LightVehicle c = s.vehicle(LightVehicleOptions{}.named("C").with_id(3).at(Vec3{0, 0, -50}));
    auto& all = s.event("All", trigger_type::kCollider, event_type::kMessage);
    auto& two = s.event("Two", trigger_type::kCollider, event_type::kMessage);
    two.All_Trigger_Flag = false;
    two.Necessary_Num = 2;
    for (auto* e : {&all, &two}) {
        e->Trigger_Collider_Script = gate;
        // The vehicles are listed by hull, and the entrant still has to be recognised as the one
        // listed.
        e->Trigger_Tanks = {a.hull, b.hull, c.hull};
    }
    s.frame();
    // The events sign up with the volume when they start, so the count can be read only after a
    // frame has run.
    EXPECT_EQ(gate->event_count(), 2u);
    drive_in(c);  // one of three crossed off: neither has enough
    EXPECT_TRUE(s.messages->got.empty());
    drive_in(a);
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Two"}));
    drive_in(a);  // already crossed off
    drive_in(b);
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Two", "All"}));
}

// With OR, one entrant is enough to act, but the event stays until the listed vehicles have all
// had their turn. The change goes to the vehicle that entered, not to the whole list.
TEST_F(EventVolume, OrWithTheTriggeringVehicleChangesEachListedEntrantInTurnThenEnds) {
    LightVehicle a =
        s.vehicle(LightVehicleOptions{}.named("A").with_id(2).hostile().with_ai().at(Vec3{-50, 0, 0}), true);
    LightVehicle b =
        s.vehicle(LightVehicleOptions{}.named("B").with_id(3).hostile().with_ai().at(Vec3{50, 0, 0}), true);
    LightVehicle other =
        s.vehicle(LightVehicleOptions{}.named("Other").with_id(4).hostile().with_ai().at(Vec3{0, 0, -50}), true);
    auto& e = s.event("Change", trigger_type::kCollider, event_type::kChangeAI);
    e.Trigger_Collider_Script = gate;
    e.Operator_Type = operator_type::kOr;
    e.Trigger_Tanks = {a.top, b.top};
    // The list names no vehicle, so a change seen on A or B can only come from its having entered
    // the volume.
    e.Target_Tanks = {nullptr};
    e.New_Visibility_Radius = 55;
    Ref<Event_Controller_CS> ref = &e;
    s.frame();
    // Hostile and driven by an AI like the others, but not listed, so its entry must have no
    // effect.
    drive_in(other);
    EXPECT_EQ(testing::change_probe(other)->got.size(), 0u);
    drive_in(b);
    EXPECT_EQ(testing::change_probe(b)->got.size(), 1u);
    EXPECT_EQ(b.id->Visibility_Radius, 55);
    EXPECT_NE(a.id->Visibility_Radius, 55);
    // A has not entered yet, so the event must survive B's turn and remain armed.
    EXPECT_TRUE(ref);
    EXPECT_TRUE(e.is_prepared());
    drive_in(a);
    EXPECT_EQ(testing::change_probe(a)->got.size(), 1u);
    EXPECT_EQ(a.id->Visibility_Radius, 55);
    // A's entry must not apply the settings to B a second time, although B is still standing in
    // the volume.
    EXPECT_EQ(testing::change_probe(b)->got.size(), 1u);
    s.frame();
    EXPECT_FALSE(ref);
}

// Without a vehicle list, the event reacts to hostile entrants in general. There is no list to run
// out, so it stays armed after each removal, unlike the OR event above.
TEST_F(EventVolume, AnyHostileRemovalTakesEveryHostileEntrantAndStays) {
    LightVehicle me = s.vehicle(LightVehicleOptions{}.named("Me").at(Vec3{0, 0, -50}));
    LightVehicle h1 = s.vehicle(LightVehicleOptions{}.named("H1").with_id(2).hostile().with_ai().at(Vec3{-50, 0, 0}));
    LightVehicle h2 = s.vehicle(LightVehicleOptions{}.named("H2").with_id(3).hostile().with_ai().at(Vec3{50, 0, 0}));
    auto& e = s.event("Sweep", trigger_type::kCollider, event_type::kRemove);
    e.Trigger_Collider_Script = gate;
    e.Trigger_Setting_Type = trigger_setting::kAnyHostile;
    e.Target_Tanks = {nullptr};
    Ref<Event_Controller_CS> ref = &e;
    // The removed vehicles can be checked only through these references. The friendly one is
    // tracked as well, to show that it was left alone.
    Ref<GameObject> r1 = h1.top, r2 = h2.top, mine = me.top;
    s.frame();
    // A friendly vehicle enters first. It must be neither removed nor use the event up, or the
    // hostile ones after it would get through.
    drive_in(me);
    drive_in(h1);
    s.frame(2);
    EXPECT_FALSE(r1);
    EXPECT_TRUE(r2);
    drive_in(h2);
    s.frame(2);
    EXPECT_FALSE(r2);
    EXPECT_TRUE(mine);
    EXPECT_TRUE(ref);
    EXPECT_TRUE(e.is_prepared());
}

TEST_F(EventVolume, TwoVehicleCollidersEnteringTogetherReachEachEventTwiceAndOtherLayersNever) {
    LightVehicle v =
        s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai().at(Vec3{-50, 0, 0}), true);
    s.world.begin_edit();
    // A second collider on the vehicle layer, 2.5 above the hull and moving with it, so both enter
    // the volume in the same step.
    GameObject& turret = s.world.create_object("Turret", v.hull);
    turret.set_local_position(Vec3{0, 2.5f, 0});
    turret.set_layer(layer::kBody);
    turret.add<BoxCollider>().size = Vec3{2, 1, 2};
    s.world.end_edit();
    LightVehicle wheels =
        s.vehicle(LightVehicleOptions{}.named("Wheels").with_id(3).hostile().with_ai().at(Vec3{50, 0, 0}), true);
    // The hull now lies on the wheel layer. The vehicle is otherwise a valid hostile entrant, so
    // the missing message below comes from the layer alone.
    wheels.hull->set_layer(layer::kWheel);
    auto& first = s.event("First", trigger_type::kCollider, event_type::kChangeAI);
    auto& second = s.event("Second", trigger_type::kCollider, event_type::kChangeAI);
    auto& gone = s.event("Gone", trigger_type::kCollider, event_type::kChangeAI);
    for (auto* e : {&first, &gone, &second}) {
        e->Trigger_Collider_Script = gate;
        e->Trigger_Setting_Type = trigger_setting::kAnyHostile;
        e->Target_Tanks = {nullptr};
    }
    s.frame();
    EXPECT_EQ(gate->event_count(), 3u);
    // The event is destroyed after it has signed up with the volume. The volume must pass over it
    // and still reach the other two.
    s.world.destroy(gone.object());
    s.frame();
    drive_in(v);
    EXPECT_EQ(testing::change_probe(v)->got.size(), 4u);  // two colliders, two live events
    drive_in(wheels);
    EXPECT_EQ(testing::change_probe(wheels)->got.size(), 0u);
}

// No frame is run, so the layer and the trigger flag must already be set when the volume has been
// built. A solid collider would block vehicles instead of reporting them.
TEST(EventVolumeSetup, TheVolumeIsAnInvisibleSensorTrigger) {
    EventScene s;
    auto& gate = s.volume("Gate", Vec3{0, 0, 0}, Vec3{4, 4, 4});
    EXPECT_EQ(gate.object().layer(), layer::kSensor);
    EXPECT_TRUE(gate.object().get<BoxCollider>()->is_trigger);
}

// Spawning ends with the component removed but its object kept, unlike a message event, which goes
// with its object. The vehicle needs that object as its parent and root.
TEST(EventSpawn, LeavesItsObjectAsTheVehiclesParentAndRootWithItsComponentGone) {
    EventScene s;
    GameObject& proto = s.world.create_template_root("Foe_Template");
    {
        LightVehicle t = testing::build_light_vehicle(s.world, LightVehicleOptions{}.named("Foe").under(&proto));
        (void)t;
    }
    auto& e = s.event("Spawn", trigger_type::kTimer, event_type::kSpawn);
    e.Prefab_Object = &proto;
    // Set on the event and not on the vehicle in the template, so the values found on the spawned
    // identity show that it read them from its parent.
    e.Relationship = 1;
    e.Tank_ID = 5;
    e.object().set_position(Vec3{10, 0, 20});
    // Taken while the event still exists. The component is gone after firing, so e can no longer
    // lead to the object.
    GameObject* spawner = &e.object();
    Ref<GameObject> spawnerRef = spawner;
    s.frame(2);
    ASSERT_TRUE(spawnerRef);
    EXPECT_EQ(spawner->get<Event_Controller_CS>(), nullptr);
    ASSERT_EQ(spawner->child_count(), 1);
    auto* id = spawner->get_in_children<Tank_ID_Control_CS>();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Relationship, 1);
    EXPECT_EQ(id->Tank_ID, 5);
    // The spawner is the root of the new vehicle, so the tag checked next sits on it and not on
    // the vehicle's own top object.
    EXPECT_EQ(&id->object().root(), spawner);
    EXPECT_EQ(spawner->tag(), "Untagged");  // hostile
    // The instance appears at the spawner's position, here x = 10.
    EXPECT_NEAR(id->object().position().x, 10, 1e-4f);
    EXPECT_TRUE(s.world.log().lines().empty());
}

// First is due at 0.5 s. It destroys Useless before its 1 s is up and switches on Waiting, which
// has no delay, fires, and in turn switches on Last. Last then needs 0.2 s of its own.
TEST(EventChain, FiringDestroysTheUselessEventsAndSwitchesOnTheWaitingOnes) {
    EventScene s;
    // All four are made in one edit, so the enabled states and the links between them are set
    // before any of them starts.
    s.world.begin_edit();
    auto& first = s.event("First", trigger_type::kTimer, event_type::kNone);
    first.Trigger_Time = 0.5f;
    auto& useless = s.event("Useless", trigger_type::kTimer, event_type::kMessage);
    useless.Trigger_Time = 1;
    auto& waiting = s.event("Waiting", trigger_type::kTimer, event_type::kMessage);
    waiting.set_enabled(false);
    auto& last = s.event("Last", trigger_type::kTimer, event_type::kMessage);
    // If the timer ran while the event was switched off, these 0.2 s would be over within the
    // first 20 frames, and Last would fire too early.
    last.Trigger_Time = 0.2f;
    last.set_enabled(false);
    first.Useless_Events = {&useless};
    first.Disabled_Events = {&waiting};
    waiting.Disabled_Events = {&last};
    s.world.end_edit();
    Ref<Event_Controller_CS> firstRef = &first, uselessRef = &useless;
    s.frame(20);
    EXPECT_TRUE(s.messages->got.empty());  // a switched-off event does nothing
    // By now First has fired and gone, Useless was destroyed before its time, and Waiting has
    // shown its message. Last is switched on but still counting, since its time starts when it is
    // enabled.
    s.frame(10);
    EXPECT_FALSE(firstRef);
    EXPECT_FALSE(uselessRef);
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Waiting"}));
    s.frame(30);
    EXPECT_EQ(s.messages->got, (std::vector<std::string>{"Waiting", "Last"}));
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// The event merely gives the order. The battery fires the shells by itself, so the barrage has to
// go on after the event has ended.
TEST(EventArtillery, OrdersTheBarrageOnItsTargetAndEnds) {
    testing::EventScene s;
    s.world.begin_edit();
    GameObject& battery = s.world.create_object("Battery");
    auto& artillery = battery.add<Artillery_Fire_CS>();
    // Shells follow each other at most 0.2 s apart, so four of them need no more than 0.8 s. The
    // 60 frames run at the end leave time to spare.
    artillery.Interval_Min = 0.1f;
    artillery.Interval_Max = 0.2f;
    artillery.Height = 60;
    artillery.Mass = 30;
    artillery.Delete_Time = 5;
    artillery.Explosion_Force = 100;
    artillery.Explosion_Radius = 5;
    GameObject& village = s.world.create_object("Village");
    village.set_position(Vec3{100, 0, 200});
    s.world.end_edit();
    auto& e = s.event("Barrage", trigger_type::kTimer, event_type::kArtillery);
    e.Trigger_Time = 0.5f;
    e.Artillery_Script = &artillery;
    e.Artillery_Target = &village;
    e.Artillery_Num = 4;
    Ref<Event_Controller_CS> ref = &e;
    // After 20 frames the 0.5 s are not yet up, so the event is waiting and the battery silent.
    // Ten more frames take it past that time.
    s.frame(20);
    EXPECT_TRUE(ref);
    EXPECT_FALSE(artillery.is_firing());
    s.frame(10);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(artillery.is_firing());
    s.frame(60);
    // The count must stop at the number ordered. A battery that kept firing would exceed 4 in the
    // remaining frames.
    EXPECT_EQ(artillery.shells_fired(), 4);
    EXPECT_FALSE(artillery.is_firing());
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// The settings change reaches the real driver: it takes the new values and patrols anew.
TEST(EventChangeAI, TheRealDriverTakesTheNewSettings) {
    // Unlike the test with the probe, the driver stays enabled here, so what is checked is how it
    // handles the message and not just that it arrives.
    testing::EventScene s;
    s.world.begin_edit();
    testing::LightVehicle v = testing::build_light_vehicle(
        s.world, testing::LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai());
    s.world.end_edit();
    // Lets the driver start and take its first settings. No_Attack must be off at this point, or
    // finding it on later would prove nothing.
    s.frame(2);
    ASSERT_FALSE(v.ai->No_Attack);
    auto& e = s.event("Change", trigger_type::kTimer, event_type::kChangeAI);
    e.Trigger_Itself_Flag = false;
    e.Target_Tanks = {v.top};
    e.New_No_Attack = true;
    e.New_Visibility_Radius = 123;
    e.New_OpenFire_Distance = 45;
    // The event has no delay, so it fires in the first of these frames, and the driver must have
    // taken the values by the end of the second.
    s.frame(2);
    EXPECT_TRUE(v.ai->No_Attack);
    EXPECT_EQ(v.ai->Visibility_Radius, 123);
    EXPECT_EQ(v.ai->OpenFire_Distance, 45);
    EXPECT_EQ(v.ai->Action_Type, 0);
}

}  // namespace
}  // namespace tg
