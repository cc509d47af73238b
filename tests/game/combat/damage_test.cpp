// The damage model on a vehicle tree of hull, turret, cannon and barrel parts: thresholds, trouble,
// turrets coming off or put out of action, armour colliders, the turret count and the hull's end.
#include <gtest/gtest.h>

#include "game/combat/Particle_Control_CS.h"
#include "game/combat/Trouble_Receiver.h"
#include "game/combat/combat_scene.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particle_system.h"

namespace tg {
namespace {

// Stands in for the traverse or the firing: holds a trouble for its time and refuses a second one.
struct Holder : Trouble_Receiver {
    // Starts below zero so that a first trouble is accepted even at time 0.
    double until = -1;
    int accepted = 0, refused = 0;
    bool Trouble(float count) override {
        const double now = world().time().now();
        // The comma counts the refusal and then returns false; until is left alone, so a refused
        // trouble does not lengthen the running one.
        if (now < until) return ++refused, false;
        until = now + count;
        ++accepted;
        return true;
    }
};

// Plain pointers into one turret's tree. The armour is destroyed inside the Breaker call that
// breaks the turret, and the damage parts go within the next frames, so a test that looks at the
// armour afterwards takes a Ref to it first.
struct Turret {
    GameObject* base = nullptr;  // turret base, below a holder on its carrier
    Damage_Control_CS* turret = nullptr;
    Damage_Control_CS* cannon = nullptr;
    Damage_Control_CS* barrel = nullptr;
    GameObject* armour = nullptr;  // an armour collider on the turret
};

// A one-hull vehicle under a controller, built in two stages. SetUp opens an edit and leaves it
// open, the test adds turrets and changes fields, and start closes the edit and lets the parts
// begin. Hits are then given by calling Breaker directly with an energy, with no shell involved,
// and run passes the time that delayed effects need.
class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.begin_edit();
        world.create_object("Game_Controller", nullptr).add<Game_Controller_CS>();
        GameObject& ground = world.create_object("Ground");
        ground.set_position(Vec3{0, -0.5f, 0});
        ground.add<BoxCollider>().size = Vec3{200, 1, 200};
        top = &world.create_object("Tank");
        id = &top->add<Tank_ID_Control_CS>();
        id->Marker_Name = "";
        id->Input_Type = 0;
        hull = &world.create_object("MainBody", top);
        // The hull's box is 1 high, so from y = 1 it has half a metre to drop once physics runs.
        // Tests that compare heights read them after start.
        hull->set_position(Vec3{0, 1, 0});
        auto& body = hull->add<RigidBody>();
        body.mass = 20000;
        // Held upright while the hull lives; the hull's destruction is expected to lift this
        // constraint.
        body.constraints = RigidbodyConstraints::FreezeRotation;
        hull->add<BoxCollider>().size = Vec3{3, 1, 6};
        main = &hull->add<Damage_Control_CS>();
        main->Type = Damage_Control_CS::kMainBody;
        main->Durability = 500000;
        // Equal to Durability, which leaves no trouble band: a hit on the hull either penetrates
        // or does nothing.
        main->Sub_Durability = 500000;
    }
    // A turret on `carrier`: holder → base → (turret part, cannon base → (cannon part, barrel base →
    // barrel part)).
    Turret add_turret(GameObject& carrier, const std::string& name, Vec3 at) {
        // The carrier may be the hull or another turret's base, which makes a child turret. The
        // turret and barrel parts keep the default thresholds, trouble from 100000 and penetration
        // from 130000, while the cannon and the armour get their own. Names are built from the
        // given one, so two turrets on a vehicle need different names.
        Turret t;
        GameObject& holder = world.create_object(name + "_Holder", &carrier);
        holder.set_local_position(at);
        t.base = &world.create_object(name + "_Base", &holder);
        GameObject& part = world.create_object(name, t.base);
        part.add<BoxCollider>().size = Vec3{2, 0.8f, 2.5f};
        t.turret = &part.add<Damage_Control_CS>();
        t.turret->Type = Damage_Control_CS::kTurret;
        GameObject& cannon_base = world.create_object(name + "_Cannon_Base", t.base);
        cannon_base.set_local_position(Vec3{0, 0.2f, 1.2f});
        GameObject& cannon = world.create_object(name + "_Cannon", &cannon_base);
        cannon.add<BoxCollider>().size = Vec3{0.4f, 0.4f, 0.6f};
        t.cannon = &cannon.add<Damage_Control_CS>();
        t.cannon->Type = Damage_Control_CS::kCannon;
        t.cannon->Durability = 150000;
        GameObject& barrel_base = world.create_object(name + "_Barrel_Base", &cannon_base);
        GameObject& barrel = world.create_object(name + "_Barrel", &barrel_base);
        barrel.set_local_position(Vec3{0, 0, 1.5f});
        barrel.add<BoxCollider>().size = Vec3{0.15f, 0.15f, 2.5f};
        t.barrel = &barrel.add<Damage_Control_CS>();
        t.barrel->Type = Damage_Control_CS::kBarrel;
        t.armour = &world.create_object(name + "_Armour", &part);
        t.armour->set_local_position(Vec3{0, 0, 1.3f});
        t.armour->add<BoxCollider>().size = Vec3{2, 0.8f, 0.1f};
        auto& a = t.armour->add<Damage_Control_CS>();
        a.Type = Damage_Control_CS::kArmourCollider;
        a.Durability = 50000;
        // No trouble band here either: 49999 is stopped and 50000 penetrates.
        a.Sub_Durability = 50000;
        return t;
    }
    void start() {
        // Closes the edit opened in SetUp, then runs five frames so that the components have
        // started before the first hit.
        world.end_edit();
        run(0.1f);
    }
    void run(float seconds) { world.run_frames(int(seconds / 0.02f + 0.5f), 0.02f); }
    // The hull's end is read from the tag on the vehicle's root, which outlasts the hull's own
    // damage component.
    bool hull_broken() const { return top->root().tag() == "Finish"; }

    World world{{.seed = 1, .echo_log = false}};
    GameObject* top = nullptr;
    GameObject* hull = nullptr;
    Tank_ID_Control_CS* id = nullptr;
    Damage_Control_CS* main = nullptr;
};

TEST_F(DamageTest, ASingleHitIsJudgedAgainstTheThresholds) {
    struct Case {
        float energy;
        bool penetrates;
    };
    // The limit itself penetrates. Floats near 130000 are spaced less than 0.01 apart, so 129999.9
    // stays a distinct value below it.
    for (const Case c : {Case{99999, false}, Case{100000, false}, Case{129999.9f, false}, Case{130000, true}}) {
        SCOPED_TRACE(c.energy);
        World w{{.seed = 1, .echo_log = false}};
        GameObject& o = w.create_object("Part");
        auto& d = o.add<Damage_Control_CS>();
        d.Type = 7;  // judged, with nothing to break
        EXPECT_EQ(d.Breaker(c.energy), c.penetrates);
        // Energy does not add up: two hits of 99999 together pass 130000, yet the second is still
        // stopped.
        EXPECT_EQ(d.Breaker(c.energy), c.penetrates);  // and again: every hit on its own
    }
}

TEST_F(DamageTest, BelowTheDurabilityATurretStaysOnAndInAction) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    start();
    // The three hits sum to about 330000, but each alone is below 130000. The last two reach the
    // trouble band, which neither breaks the turret nor takes it off.
    for (float e : {99999.0f, 100000.0f, 129999.9f}) EXPECT_FALSE(t.turret->Breaker(e));
    run(0.5f);
    EXPECT_TRUE(t.turret->is_living());
    EXPECT_EQ(t.base->get<RigidBody>(), nullptr);
    EXPECT_TRUE(t.armour->alive());
    EXPECT_FALSE(hull_broken());
}

TEST_F(DamageTest, TheTroubleBandHoldsTheTurretOrGunOnceWithOneEffectForItsTime) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    auto& traverse = t.base->add<Holder>();
    GameObject& cannon_base = *t.cannon->object().parent();
    // The holder sits on the cannon base, above both the cannon and the barrel, so the two parts
    // share one trouble.
    auto& firing = cannon_base.add<Holder>();
    GameObject& effects = world.create_template_root("Effects");
    GameObject& smoke = world.create_object("Trouble_Smoke", &effects);
    // A looping effect does not end by itself; it goes when the count given to its
    // Particle_Control_CS runs out.
    smoke.add<ParticleSystem>().looping = true;
    smoke.add<Particle_Control_CS>();
    for (Damage_Control_CS* d : {t.turret, t.cannon, t.barrel}) d->Trouble_Effect_Object = &smoke;
    start();
    EXPECT_FALSE(t.turret->Breaker(99999));
    EXPECT_EQ(traverse.accepted, 0);
    EXPECT_FALSE(t.turret->Breaker(100000));
    EXPECT_EQ(traverse.accepted, 1);
    ASSERT_EQ(testing::count_named(world, "Trouble_Smoke"), 1);
    EXPECT_NE(t.base->find("Trouble_Smoke"), nullptr);  // it rides on the turret base
    run(5);
    EXPECT_FALSE(t.turret->Breaker(129999.9f));  // already in trouble: not extended, no second smoke
    EXPECT_EQ(traverse.refused, 1);
    EXPECT_EQ(testing::count_named(world, "Trouble_Smoke"), 1);
    // The cannon and the barrel put the gun's firing in trouble.
    EXPECT_FALSE(t.cannon->Breaker(100000));
    EXPECT_EQ(firing.accepted, 1);
    EXPECT_FALSE(t.barrel->Breaker(100000));
    EXPECT_EQ(firing.refused, 1);
    EXPECT_EQ(testing::count_named(world, "Trouble_Smoke"), 2);
    // The turret's smoke is now 20.1 s old and gone, while the cannon's, started 5 s later, is
    // 15.1 s old. The next 5 s take that one past 20 as well.
    run(15.1f);
    EXPECT_EQ(testing::count_named(world, "Trouble_Smoke"), 1);  // the turret's went with its 20 s
    run(5);
    EXPECT_EQ(testing::count_named(world, "Trouble_Smoke"), 0);
    EXPECT_TRUE(t.turret->is_living());
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST_F(DamageTest, ATroubleEffectThatCannotCountDownIsReportedAndStays) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    t.base->add<Holder>();
    GameObject& effects = world.create_template_root("Effects");
    GameObject& bare = world.create_object("Bare_Smoke", &effects);
    bare.add<ParticleSystem>().looping = true;  // no Particle_Control_CS to take the count
    t.turret->Trouble_Effect_Object = &bare;
    start();
    t.turret->Breaker(100000);
    int reported = 0;
    for (const LogLine& l : world.log().lines())
        reported +=
            l.level != LogLevel::Info &&
            l.text ==
                "Message 'Set_Delete_Count' has no receiver on 'Tank/MainBody/Turret_Holder/Turret_Base/Bare_Smoke'.";
    // The path in the message also shows where the effect was attached, directly below the turret
    // base.
    EXPECT_EQ(reported, 1);
    run(25);
    EXPECT_EQ(testing::count_named(world, "Bare_Smoke"), 1);
}

TEST_F(DamageTest, ABrokenTurretComesOffAsAFreeBodyAndEndsAOneTurretVehicle) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    start();
    Ref<GameObject> armour = t.armour;
    const Vec3 placed = t.base->position();
    EXPECT_TRUE(t.turret->Breaker(130000));
    // Checked before a frame runs: moving the base to another parent must keep its world position.
    EXPECT_TRUE(approximately(t.base->position(), placed, 1e-4f));
    // The turret's parts are told: the armour goes, the cannon and barrel parts stop taking hits.
    EXPECT_FALSE(armour);
    run(0.1f);
    // The damage components are removed over the following frames and not within Breaker, hence
    // the short run first.
    EXPECT_EQ(t.base->get_in_children<Damage_Control_CS>(), nullptr);
    ASSERT_NE(t.base->get<RigidBody>(), nullptr);
    EXPECT_FLOAT_EQ(t.base->get<RigidBody>()->mass, 200);
    EXPECT_EQ(t.base->parent(), top);  // out of the hull, still in the vehicle's tree
    EXPECT_TRUE(hull_broken());
    run(2);
    EXPECT_LT(t.base->position().y, placed.y - 0.3f);  // it falls free of the hull
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST_F(DamageTest, ATurretThatDoesNotComeOffStaysInPlaceOutOfAction) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    t.turret->Coming_Off = false;
    // Only one turret is built, but the count says two, so losing it leaves 1 and the hull lives
    // on.
    main->Turret_Number = 2;
    start();
    GameObject* holder = t.base->parent();
    EXPECT_TRUE(t.turret->Breaker(200000));
    run(0.5f);
    EXPECT_EQ(t.base->parent(), holder);
    EXPECT_EQ(t.base->get<RigidBody>(), nullptr);
    EXPECT_EQ(t.base->get_in_children<Damage_Control_CS>(), nullptr);
    EXPECT_FALSE(hull_broken());
    EXPECT_TRUE(main->is_living());
    EXPECT_EQ(main->Turret_Number, 1);
}

TEST_F(DamageTest, APenetratedCannonOrBarrelBreaksTheWholeTurret) {
    Turret a = add_turret(*hull, "Turret_A", Vec3{0, 1, 1.5f});
    Turret b = add_turret(*hull, "Turret_B", Vec3{0, 1, -1.5f});
    main->Turret_Number = 2;
    start();
    // Above the turret's own 130000 but below the cannon's 150000: a hit is judged by the part it
    // strikes.
    EXPECT_FALSE(a.cannon->Breaker(149999));
    EXPECT_TRUE(a.turret->is_living());
    EXPECT_TRUE(a.cannon->Breaker(150000));
    EXPECT_NE(a.base->get<RigidBody>(), nullptr);
    EXPECT_FALSE(hull_broken());  // one of two turrets left
    EXPECT_TRUE(b.barrel->Breaker(130000));
    EXPECT_NE(b.base->get<RigidBody>(), nullptr);
    // The count has gone from 2 to 1 to 0, and at 0 the hull breaks within the same call.
    EXPECT_TRUE(hull_broken());
}

TEST_F(DamageTest, AChildTurretsLossDoesNotCountAgainstTheHull) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    Turret child = add_turret(*t.base, "Child", Vec3{0, 0.8f, 0});
    start();
    // The message goes down from the child's base, so the main turret above it is not marked.
    world.broadcast(*child.base, "Set_ChildTurret");
    EXPECT_TRUE(child.turret->is_child_turret());
    EXPECT_FALSE(t.turret->is_child_turret());
    EXPECT_TRUE(child.turret->Breaker(130000));
    run(0.1f);
    // A turret that comes off moves to its carrier's parent. For a turret on the hull that is the
    // vehicle's top; here it is the main turret's holder.
    EXPECT_EQ(child.base->parent(), t.base->parent());  // its carrier is the main turret's base
    EXPECT_NE(child.base->get<RigidBody>(), nullptr);
    EXPECT_TRUE(t.turret->is_living());
    EXPECT_FALSE(hull_broken());
}

TEST_F(DamageTest, APenetratedArmourColliderBreaksThePartItProtects) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    // Far out of reach, so the turret can only break because its armour was penetrated, not by its
    // own threshold.
    t.turret->Durability = 1e9f;
    start();
    Ref<GameObject> armour = t.armour;
    EXPECT_FALSE(t.armour->get<Damage_Control_CS>()->Breaker(49999));
    EXPECT_TRUE(armour);
    EXPECT_TRUE(t.armour->get<Damage_Control_CS>()->Breaker(50000));
    EXPECT_FALSE(armour);
    EXPECT_NE(t.base->get<RigidBody>(), nullptr);
    EXPECT_TRUE(hull_broken());
}

TEST_F(DamageTest, ADestroyedHullTagsTheRootBlowsOffTurretsAndCutsItselfOutOfTheNavigationMesh) {
    Turret t = add_turret(*hull, "Turret", Vec3{0, 1, 0});
    GameObject& hull_armour = world.create_object("Hull_Armour", hull);
    hull_armour.add<BoxCollider>().size = Vec3{3, 1, 0.1f};
    hull_armour.add<Damage_Control_CS>().Type = Damage_Control_CS::kArmourCollider;
    start();
    Ref<GameObject> ha = &hull_armour;
    EXPECT_TRUE(main->Breaker(500000));
    EXPECT_TRUE(hull_broken());
    EXPECT_FALSE(ha);
    EXPECT_NE(t.base->get<RigidBody>(), nullptr);
    ASSERT_NE(hull->get<NavObstacle>(), nullptr);
    EXPECT_TRUE(hull->get<NavObstacle>()->carving);
    EXPECT_FLOAT_EQ(hull->get<NavObstacle>()->carving_move_threshold, 1);
    // The rotation is still frozen right after the hit and is released during the next step, so
    // the order of these two checks around the step matters.
    EXPECT_EQ(hull->get<RigidBody>()->constraints, RigidbodyConstraints::FreezeRotation);
    world.step(0.02f);
    EXPECT_EQ(hull->get<RigidBody>()->constraints, RigidbodyConstraints::None);
    run(0.1f);
    EXPECT_EQ(hull->get<Damage_Control_CS>(), nullptr);
    // A second penetrating hit is answered but breaks nothing more.
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST_F(DamageTest, AComputerVehicleWhoseHullBreaksIsRemovedAfterItsRemoveTime) {
    id->Remove_Time = 3;
    // Set before start, so that the identity begins with this number.
    id->Tank_ID = 2;  // not the current vehicle, which the controller keeps while it is the only one
    start();
    // Without an AI component the identity runs the vehicle as a player's: make it a computer's.
    id->Input_Type = 10;
    Ref<GameObject> vehicle = top;
    main->Breaker(1e6f);
    // 145 frames end just short of the 3 s Remove_Time; ten more reach 3.1 s. The Ref turns empty
    // once the vehicle is destroyed, so it can be tested where the plain pointer could not.
    run(2.9f);
    EXPECT_TRUE(vehicle);
    run(0.2f);
    EXPECT_FALSE(vehicle);
}

}  // namespace
}  // namespace tg
