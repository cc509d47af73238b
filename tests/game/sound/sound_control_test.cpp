// The vehicle sounds on real bodies: the engine following its reference wheels, the hull's impacts
// and the motors of the turret and gun.
#include <gtest/gtest.h>

#include "game/combat/gun_messages.h"
#include "game/sound/Sound_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/track_messages.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Checks the four kinds of vehicle sound by setting their inputs by hand and reading pitch, volume
// and priority back from the audio sources. The rig builds one hull with engine, impact, turret
// and gun sounds, then broadcasts its ID and the track that names the reference wheels. A test
// sets a wheel spin, a motor rate or a hull velocity and advances the world in fixed steps, so the
// expected values follow from counting steps of 0.02 s. A separate test covers sounds whose setup
// fails.
constexpr float kStep = 0.02f;

// A hull with two reference wheels of radius 0.5 that the test spins, and one sound object of each
// kind. The wheels float (no gravity) so that their spin is exactly what the test sets.
class SoundRig : public ::testing::Test {
protected:
    SoundRig() {
        world.time().set_fixed_delta(kStep);
        world.begin_edit();
        world.create_object("Ears").add<AudioListener>();
        hull = &world.create_object("MainBody");
        hull_body = &hull->add<RigidBody>();
        hull_body->use_gravity = false;
        hull->add<BoxCollider>().size = {3, 1, 6};
        for (int side = 0; side < 2; ++side) {
            GameObject& w = world.create_object(side == 0 ? "Wheel_L" : "Wheel_R");
            // Ten metres to either side keeps the wheels well clear of the hull's box, which
            // reaches 1.5 m from its centre, so no contact disturbs their spin.
            w.set_position({side == 0 ? -10.0f : 10.0f, 0, 0});
            auto& body = w.add<RigidBody>();
            body.use_gravity = false;
            // With no drag the spin does not decay between steps, and the cap below must stay
            // above the 28 rad/s that spin(14) asks for.
            body.angular_drag = 0;
            body.max_angular_velocity = 100;
            w.add<SphereCollider>().radius = 0.5f;
            wheels[side] = &body;
        }
        GameObject& belt = world.create_object("Track", hull);
        track = &belt.add<Static_Track_CS>();
        // Disabled, because the track is here just to name the two reference wheels.
        track->set_enabled(false);
        track->Reference_L = Ref<GameObject>(&wheels[0]->object());
        track->Reference_R = Ref<GameObject>(&wheels[1]->object());
        engine = &sound(world.create_object("Engine_Sound", hull), Sound_Control_CS::kEngine);
        impact = &sound(*hull, Sound_Control_CS::kImpact);
        GameObject& turret_object = world.create_object("Turret", hull);
        turret = &turret_object.add<Turret_Horizontal_CS>();
        // Disabled like the gun below, so that Current_Rate stays at what a test writes into it.
        turret->set_enabled(false);
        turret_motor = &sound(turret_object, Sound_Control_CS::kTurretMotor);
        GameObject& gun_object = world.create_object("Cannon", &turret_object);
        gun = &gun_object.add<Cannon_Vertical_CS>();
        gun->set_enabled(false);
        gun_motor = &sound(gun_object, Sound_Control_CS::kCannonMotor);
        world.end_edit();
        // The vehicle gets ID 1 and is then made the current one by the same number; a test that
        // sends another number leaves it behind.
        world.broadcast(*hull, msg::Set_Tank_ID, 1);
        world.broadcast(*hull, msg::Receive_Current_ID, 1);
        world.broadcast(*hull, msg::Get_Static_Track, Ref<Static_Track_CS>(track));
    }
    // Calls lie between begin_edit and end_edit, so source, clip and Type are in place before the
    // first step.
    Sound_Control_CS& sound(GameObject& o, int type) {
        auto& s = o.add<AudioSource>();
        s.clip = AudioClip::sine(100, 0.5f);
        auto& c = o.add<Sound_Control_CS>();
        c.Type = type;
        return c;
    }
    // Turns a rim speed in m/s into a spin about X by dividing by the wheel radius: 7 m/s at 0.5 m
    // is 14 rad/s.
    void spin(float rim_speed) {
        for (RigidBody* w : wheels) w->set_angular_velocity({rim_speed / 0.5f, 0, 0});
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }

    World world{WorldSettings{1, false}};
    GameObject* hull = nullptr;
    RigidBody* hull_body = nullptr;
    RigidBody* wheels[2] = {};
    Static_Track_CS* track = nullptr;
    Turret_Horizontal_CS* turret = nullptr;
    Cannon_Vertical_CS* gun = nullptr;
    Sound_Control_CS* engine = nullptr;
    Sound_Control_CS* impact = nullptr;
    Sound_Control_CS* turret_motor = nullptr;
    Sound_Control_CS* gun_motor = nullptr;
};

TEST_F(SoundRig, AStandingVehicleIdlesAndFullTrackSpeedReachesTheTopInFiftySteps) {
    steps(5);
    EXPECT_FLOAT_EQ(engine->source()->pitch, 1);
    EXPECT_FLOAT_EQ(engine->source()->volume, 0.1f);
    EXPECT_TRUE(engine->source()->is_playing());
    EXPECT_TRUE(engine->source()->loop);

    spin(7);
    // The rate climbs by 0.02 a step, so 25 steps give 0.5 and a pitch halfway between idle 1 and
    // top 2. The tolerance of 0.021 allows for one step more or less.
    steps(25);
    EXPECT_NEAR(engine->source()->pitch, 1.5f, 0.021f) << "halfway after 25 steps of 0.02";
    steps(25);
    EXPECT_NEAR(engine->source()->pitch, 2, 1e-4f);
    EXPECT_NEAR(engine->source()->volume, 0.3f, 1e-5f);
}

TEST_F(SoundRig, FasterThanMaxVelocityHoldsTheSoundButTheRateRunsOn) {
    spin(14);
    steps(80);
    EXPECT_NEAR(engine->source()->pitch, 2, 1e-5f);
    EXPECT_NEAR(engine->source()->volume, 0.3f, 1e-5f);
    // Twice the full speed aims at a rate of 2, and 80 steps of 0.02 have brought it to 1.6, while
    // pitch and volume stopped rising at rate 1.
    EXPECT_NEAR(engine->current_rate(), 1.6f, 0.03f);
    spin(0);
    // Twenty steps take 0.4 off the rate, leaving about 1.2, which is still above 1 and so still
    // sounds like full speed.
    steps(20);
    EXPECT_NEAR(engine->source()->pitch, 2, 1e-5f) << "slowing down is heard only once the rate is back under 1";
}

TEST_F(SoundRig, MotorsRiseWithTheirRateAndFreezeWhenTheVehicleIsNoLongerCurrent) {
    turret->Current_Rate = 1;
    gun->Current_Rate = -0.5f;
    steps(12);
    EXPECT_NEAR(turret_motor->source()->volume, 0.24f, 1e-4f);
    steps(13);
    EXPECT_NEAR(turret_motor->source()->volume, 0.5f, 1e-5f) << "0 to 0.5 in 25 steps";
    // The sign of the rate does not matter: -0.5 gives half of the full volume of 0.5.
    EXPECT_NEAR(gun_motor->source()->volume, 0.25f, 1e-5f);
    EXPECT_EQ(engine->source()->priority, 0) << "the current vehicle's sounds keep their voices first";
    world.broadcast(*hull, msg::Receive_Current_ID, 2);
    // The motor would fall silent if it still followed this rate; the unchanged volume below shows
    // that it does not.
    turret->Current_Rate = 0;
    steps(10);
    EXPECT_NEAR(turret_motor->source()->volume, 0.5f, 1e-5f) << "left behind at its last volume";
    EXPECT_EQ(engine->source()->priority, 128);
}

// One velocity change and the sound expected from it. Pitch and volume are not read when plays is
// false.
struct ImpactCase {
    float change;
    bool plays;
    float pitch, volume;
};

TEST_F(SoundRig, ImpactsPlayByTheChangeOfVerticalVelocity) {
    for (const ImpactCase& c :
         {ImpactCase{0.3f, true, 0.72f, 0.34f}, ImpactCase{0.25f, false, 0, 0}, ImpactCase{2.0f, true, 1.0f, 0.5f}}) {
        SCOPED_TRACE(c.change);
        hull_body->set_velocity({0, 0, 0});
        steps(40);  // any earlier impact has finished
        // Setting the velocity to zero is itself a change and can start an impact, as after the
        // 0.3 case, so the source is stopped to make is_playing speak for the next change alone.
        impact->source()->stop();
        hull_body->set_velocity({0, -c.change, 0});
        steps(2);
        EXPECT_EQ(impact->source()->is_playing(), c.plays);
        if (c.plays) {
            EXPECT_NEAR(impact->source()->pitch, c.pitch, 1e-4f);
            EXPECT_NEAR(impact->source()->volume, c.volume, 1e-4f);
        }
    }
}

TEST_F(SoundRig, ABrokenHullSilencesAllButTheImpactAndABrokenTurretItsMotors) {
    steps(2);
    // Sent to the turret, the message reaches the gun below it but not the engine, which hangs on
    // the hull beside the turret.
    world.broadcast(*hull->find("Turret"), msg::TurretBroken_Linkage);
    steps(1);
    EXPECT_FALSE(hull->find("Turret")->get<Sound_Control_CS>());
    EXPECT_FALSE(hull->find("Turret/Cannon")->get<Sound_Control_CS>());
    EXPECT_TRUE(hull->find("Engine_Sound")->get<Sound_Control_CS>());
    world.broadcast(*hull, msg::MainBodyBroken_Linkage);
    steps(1);
    EXPECT_FALSE(hull->find("Engine_Sound")->get<Sound_Control_CS>());
    // The AudioSource outlives the control component, so it has to be stopped as well or the
    // engine loop would play on.
    EXPECT_FALSE(hull->find("Engine_Sound")->get<AudioSource>()->is_playing());
    EXPECT_TRUE(hull->get<Sound_Control_CS>()) << "the wreck still sounds its impacts";
}

TEST(SoundFailures, NoSourceOrNoReferenceWheelsLogAndRemoveTheComponent) {
    World world{WorldSettings{1, false}};
    world.begin_edit();
    GameObject& hull = world.create_object("MainBody");
    hull.add<RigidBody>().use_gravity = false;
    world.create_object("Silent", &hull).add<Sound_Control_CS>();
    GameObject& engine = world.create_object("Engine_Sound", &hull);
    engine.add<AudioSource>();
    // This one has its source, but no track was broadcast to name the wheels. Type keeps its
    // default, which the expected message shows to be the engine.
    engine.add<Sound_Control_CS>();
    world.end_edit();
    world.step(kStep);
    EXPECT_TRUE(world.log().contains(LogLevel::Error, "AudioSource cannot be found in Silent"));
    EXPECT_TRUE(world.log().contains(LogLevel::Error, "Reference Wheels for the engine sound can not be found."));
    EXPECT_FALSE(hull.find("Silent")->get<Sound_Control_CS>());
    EXPECT_FALSE(engine.get<Sound_Control_CS>());
}

}  // namespace
}  // namespace tg
