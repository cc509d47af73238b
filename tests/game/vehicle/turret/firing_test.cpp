// Firing, reload and recoil, and the shells the generator makes: shot timing and direction numbers,
// alternate barrels, the whole-turret shot, the mouse and AI gates, the hull's recoil impulse, the
// barrel recoil, trouble, and the shell's make-up.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "game/combat/Bullet_Control_CS.h"
#include "game/vehicle/turret/turret_rig.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/trail_renderer.h"

namespace tg {

// Follows a shot from the trigger to the shell: input or an AI leads to Fire, which sends
// Fire_Linkage with a direction number, and on that message the generator makes a shell, the
// barrel recoils and the hull is pushed. The tests enter this chain at different points: by held
// keys over many frames, by calling Fire, or by broadcasting Fire_Linkage themselves to leave out
// reload and gates. Fire_Probe listens to the same message beside the real components and records
// when each shot came and with which number. Settings have to be changed before the shot they are
// meant for.
class Fire_Probe : public Component {
public:
    std::vector<std::pair<double, int>> shots;  // game time, direction number
    void Fire_Linkage(int direction) { shots.emplace_back(world().time().now(), direction); }
};

// Registers the method under the message's name; without this entry a broadcast of Fire_Linkage
// would not reach the probe and its list would stay empty.
TG_COMPONENT(Fire_Probe, "Test_Fire_Probe") { t.handler<&Fire_Probe::Fire_Linkage>("Fire_Linkage"); }

namespace {

using testing::Rig;
using testing::RigOptions;

RigOptions scheme(int input_type) {
    RigOptions o;
    o.input_type = input_type;
    return o;
}

TEST(Firing, HoldingXFiresEveryReloadWithAlternatingDirections) {
    Rig rig(scheme(0));
    rig.frames(1);
    auto& probe = rig.cannon_base().add<Fire_Probe>();
    // The key is first seen in the next frame, 0.02 s from now, and the first shot is expected in
    // that very frame, with no reload before it.
    const double start = rig.world.time().now() + 0.02;
    rig.input->hold(Key::X);
    rig.seconds(5);
    // With a reload of 2 s the shots come at about 0, 2 and 4 s; the fourth would be due at 6 s,
    // after the 5 s of this run.
    ASSERT_EQ(probe.shots.size(), 3u);
    EXPECT_NEAR(probe.shots[0].first, start, 1e-6);
    for (size_t i = 0; i < 3; ++i) {
        // The reload ends after the frame's update, so each shot may come one frame after the 2 s.
        if (i > 0) {
            // The tolerance is one frame of 0.02 s and a little for rounding.
            EXPECT_NEAR(probe.shots[i].first - probe.shots[i - 1].first, 2.0, 0.021) << i;
        }
        EXPECT_EQ(probe.shots[i].second, i == 1 ? 2 : 1) << i;
    }
    EXPECT_EQ(rig.shells().size(), 3u);
}

// The direction number picks the barrel: 1 fires the barrel of type 1 on the left, 2 the one of
// type 2 on the right. After an odd number of shots the first barrel is in recoil and the second
// at rest, after an even number the reverse, which also requires a barrel to be back within the 2
// s to the next shot.
TEST(Firing, TwoBarrelsOfTypesOneAndTwoFireAlternately) {
    RigOptions o = scheme(0);
    o.barrels = 2;
    o.karl = true;
    Rig rig(o);
    rig.frames(1);
    auto* r1 = rig.turret->find("Turret_Base/Cannon_Base_1/Barrel_Base_1")->get<Recoil_Brake_CS>();
    auto* r2 = rig.turret->find("Turret_Base/Cannon_Base_2/Barrel_Base_2")->get<Recoil_Brake_CS>();
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->barrel_type(), 1);
    EXPECT_EQ(r2->barrel_type(), 2);
    rig.input->hold(Key::X);
    std::vector<float> sides;  // x of each new shell, relative to the hull
    size_t seen = 0;
    for (int i = 0; i < 5 * 50; ++i) {
        rig.frames(1);
        auto shells = rig.shells();
        // A new shell is noticed by the growing count, which relies on the earlier shells still
        // being alive; the newest is taken from the end of the list.
        if (shells.size() > seen) {
            sides.push_back(rig.hull->inverse_transform_point(shells.back()->position()).x);
            EXPECT_EQ(shells.size(), seen + 1);  // one shell per shot
            EXPECT_EQ(r1->is_ready(), sides.size() % 2 == 0);
            EXPECT_EQ(r2->is_ready(), sides.size() % 2 == 1);
            seen = shells.size();
        }
    }
    ASSERT_EQ(sides.size(), 3u);
    EXPECT_LT(sides[0], 0);
    EXPECT_GT(sides[1], 0);
    EXPECT_LT(sides[2], 0);
}

// One shot of the first gun in a turret with two, and how many of the guns answer it.
struct KarlCase {
    bool karl;
    int barrel_type;  // given to both barrels; -1 keeps their own types 1 and 2
    size_t shells;
};

class WholeTurret : public ::testing::TestWithParam<KarlCase> {};

TEST_P(WholeTurret, KarlFlagMakesEveryGunOfTheTurretReact) {
    RigOptions o = scheme(0);
    o.barrels = 2;
    o.karl = GetParam().karl;
    Rig rig(o);
    rig.frames(1);
    if (GetParam().barrel_type >= 0)
        rig.world.broadcast(rig.turret_base(), "Set_Barrel_Type", Payload(GetParam().barrel_type));
    // Fire is called directly and no frame runs after it, so the shells and the barrels in recoil
    // are counted as the call itself leaves them. Both counts must agree: a gun that makes no
    // shell must not recoil either.
    rig.turret->find("Turret_Base/Cannon_Base_1")->get<Cannon_Fire_CS>()->Fire();
    EXPECT_EQ(rig.shells().size(), GetParam().shells);
    size_t moving = 0;
    for (auto* r : rig.turret->get_all_in_children<Recoil_Brake_CS>()) moving += !r->is_ready();
    EXPECT_EQ(moving, GetParam().shells);
}

// This first shot has direction 1. With the flag set it reaches both guns: types 0 and 0 both
// fire, types 1 and 2 give one shell, 1 and 1 give two, and 2 and 2 give none because both wait
// for direction 2. Without the flag just the gun that was fired answers.
INSTANTIATE_TEST_SUITE_P(Karl, WholeTurret,
                         ::testing::Values(KarlCase{true, 0, 2}, KarlCase{false, 0, 1}, KarlCase{true, -1, 1},
                                           KarlCase{true, 1, 2}, KarlCase{true, 2, 0}));

TEST(Firing, MouseSchemeFiresOnlyWhileTheTurretIsOnTarget) {
    Rig rig(scheme(4));
    rig.frames(1);
    rig.traverse().OpenFire_Flag = false;
    // The button stays down through both halves, so the flag alone makes the difference: nothing
    // in a second while it is false, a shell in the first frame after it turns true.
    rig.input->next.mouse_buttons.set(0);
    rig.seconds(1);
    EXPECT_TRUE(rig.shells().empty());
    rig.traverse().OpenFire_Flag = true;
    rig.frames(1);
    EXPECT_EQ(rig.shells().size(), 1u);
}

TEST(Firing, TroubleHoldsFireForItsTime) {
    Rig rig(scheme(0));
    rig.frames(1);
    // The second call is refused while the first trouble lasts. The two waits put the end of that
    // 1 s between 0.95 s, still silent, and 1.05 s, when the held key has fired.
    EXPECT_TRUE(rig.firing().Trouble(1));
    EXPECT_FALSE(rig.firing().Trouble(1));
    rig.input->hold(Key::X);
    rig.seconds(0.95f);
    EXPECT_TRUE(rig.shells().empty());
    rig.seconds(0.1f);
    EXPECT_EQ(rig.shells().size(), 1u);
}

struct RecoilCase {
    float turret_yaw;
    Vec3 push;  // expected change of the hull's momentum
};

class RecoilImpulse : public ::testing::TestWithParam<RecoilCase> {};

TEST_P(RecoilImpulse, EachShotPushesTheHullBackAtTheGunsPivot) {
    Rig rig(scheme(0));
    rig.frames(1);
    rig.turret_base().set_local_rotation(euler(0, GetParam().turret_yaw, 0));
    rig.generator().Bullet_Type = 2;  // no shell, so that nothing but the push acts
    // Momentum rather than velocity is compared, so the expected 5000 does not depend on the
    // hull's mass. All three axes count: any other push in that frame above the tolerance of 1
    // would show.
    const Vec3 before = rig.body->velocity() * rig.body->mass;
    const Vec3 spin_before = rig.body->angular_velocity();
    rig.firing().Fire();
    rig.frames(1);
    const Vec3 change = rig.body->velocity() * rig.body->mass - before;
    EXPECT_TRUE(approximately(change, GetParam().push, 1.0f)) << change.x << " " << change.y << " " << change.z;
    // Applied at the pivot above the centre of mass, the push also pitches or rolls the hull.
    EXPECT_GT(length(rig.body->angular_velocity() - spin_before), 1e-3f);
}

// The push is opposite to the gun's heading: at yaw 90 the gun points along +x and the hull is
// pushed along -x. It has to turn with the turret, not stay on the hull's own axis.
INSTANTIATE_TEST_SUITE_P(Yaw, RecoilImpulse,
                         ::testing::Values(RecoilCase{0, Vec3{0, 0, -5000}}, RecoilCase{90, Vec3{-5000, 0, 0}},
                                           RecoilCase{-90, Vec3{5000, 0, 0}}));

// The reload of 0.3 s is shorter than the barrel's travel of about 0.7 s, so the second and third
// shots fall into the first recoil. If one of them started it over, the barrel would still be
// moving when the loop ends.
TEST(Recoil, ASecondShotWhileTheBarrelMovesDoesNotMoveItAgain) {
    Rig rig(scheme(0));
    rig.firing().Reload_Time = 0.3f;
    rig.frames(1);
    auto& recoil = *rig.hull->get_in_children<Recoil_Brake_CS>();
    auto& probe = rig.cannon_base().add<Fire_Probe>();
    const float z0 = recoil.object().local_position().z;
    rig.input->hold(Key::X);
    rig.frames(1);
    const double shot = rig.world.time().now();
    float deepest = 0;
    bool ready_before_fourth = false;
    // Ends just before the fourth shot, due at 0.9 s at the earliest, which would find the barrel
    // at rest and rightly move it again. Between 0.66 and 0.74 s nothing is checked, to leave room
    // for the frame in which the barrel arrives.
    while (rig.world.time().now() < shot + 0.89) {
        rig.frames(1);
        const double t = rig.world.time().now() - shot;
        deepest = std::fmin(deepest, recoil.object().local_position().z - z0);
        if (t < 0.66) {
            EXPECT_FALSE(recoil.is_ready()) << t;
        }
        if (t > 0.74) ready_before_fourth = ready_before_fourth || recoil.is_ready();
    }
    EXPECT_GE(probe.shots.size(), 3u);  // shots at 0.3 and 0.6 s came while it moved
    EXPECT_TRUE(ready_before_fourth);
    EXPECT_NEAR(deepest, -0.2f, 0.01f);
    EXPECT_NEAR(recoil.object().local_position().z, z0, 0.02f);
}

class AiFiring : public ::testing::Test {
protected:
    // The AI must exist when the rig runs its first frame and is disabled after it, so that the
    // values set here stay as the tests write them. A target distance of 100 lies inside the
    // opening distance of 512, so range does not hold fire unless a test changes it.
    void SetUp() override {
        RigOptions o = scheme(10);
        o.ai = true;
        rig = std::make_unique<Rig>(o);
        rig->frames(1);
        ai = rig->ai();
        ASSERT_NE(ai, nullptr);
        // Only the fields this gun reads: the AI's own frame work stays out of the way.
        ai->set_enabled(false);
        ai->Target_Distance = 100;
        ai->OpenFire_Distance = 512;
        ai->Fire_Count = 1;
        aim = &rig->world.create_object("Aim");
        aim->set_position(rig->cannon_base().position() + Vec3{0, 0, 100});
        probe = &rig->cannon_base().add<Fire_Probe>();
    }
    // Owns the world in which the AI, the target and the probe live; the three pointers below are
    // valid as long as it is.
    std::unique_ptr<Rig> rig;
    AI_CS* ai = nullptr;
    GameObject* aim = nullptr;
    Fire_Probe* probe = nullptr;
};

TEST_F(AiFiring, FiresAFireCountAfterComingOnTargetAndDrawsANewOffset) {
    ai->Direct_Fire = false;
    ai->Detect_Flag = true;
    rig->world.broadcast(*rig->hull, "AI_Set_Lock_On", Payload(aim));
    double on_target = -1;
    Vec3 offset_before;
    while (probe->shots.empty() && rig->world.time().now() < 10) {
        // Read again before every frame, so that after the loop it holds the offset from just
        // before the frame of the shot, and the comparison at the end sees a change made in that
        // frame.
        offset_before = rig->traverse().target_offset();
        rig->frames(1);
        if (on_target < 0 && rig->traverse().OpenFire_Flag && rig->elevation().OpenFire_Flag)
            on_target = rig->world.time().now();
    }
    ASSERT_EQ(probe->shots.size(), 1u);
    ASSERT_GE(on_target, 0);
    // Counted from the frame in which both came on target: 1 s of frames plus at most one more.
    const double wait = probe->shots[0].first - on_target;
    EXPECT_GE(wait, 1.0 - 1e-6);
    EXPECT_LE(wait, 1.02 + 1e-6);
    EXPECT_NE(rig->traverse().target_offset(), offset_before);
}

// Two gates are closed in turn. First there is no detection, which keeps Can_Aim false; then
// detection is back but the target is at 600, beyond the 512. The last part opens both and expects
// a shot, which shows that the silence before came from the gates and not from a gun unable to
// fire.
TEST_F(AiFiring, OutOfRangeOrNotAllowedToAimItHoldsFire) {
    ai->Direct_Fire = false;
    ai->Detect_Flag = false;  // Can_Aim follows it
    rig->world.broadcast(*rig->hull, "AI_Set_Lock_On", Payload(aim));
    rig->seconds(4);
    EXPECT_FALSE(ai->Can_Aim);
    ai->Detect_Flag = true;
    ai->Target_Distance = 600;
    rig->seconds(4);
    EXPECT_TRUE(probe->shots.empty());
    ai->Target_Distance = 100;
    rig->seconds(3);
    EXPECT_FALSE(probe->shots.empty());
}

TEST_F(AiFiring, DirectFireTestsTheLineOfFireAboutEveryTwoSeconds) {
    ai->Direct_Fire = true;
    ai->Detect_Flag = true;
    ai->Can_Aim = false;
    rig->world.broadcast(*rig->hull, "AI_Set_Lock_On", Payload(aim));
    // Stays -1 if the permission never comes within the 5 s, which then fails the comparison with
    // 2.0 instead of looping on.
    double first_true = -1;
    const double start = rig->world.time().now();
    while (first_true < 0 && rig->world.time().now() < start + 5) {
        rig->frames(1);
        if (ai->Can_Aim) first_true = rig->world.time().now() - start;
    }
    EXPECT_NEAR(first_true, 2.0, 0.05);
    // An obstacle in the line of fire: the next test withdraws the permission and re-draws the aim.
    GameObject& wall = rig->world.create_object("Wall");
    wall.set_position(rig->cannon_base().position() + Vec3{0, 0, 30});
    // 20 wide and high at 30 of the 100 units to the target, so the wall covers the line of fire
    // even with an offset of a few units. The 2.1 s that follow are long enough for one more test
    // at the interval of 2 s.
    wall.add<BoxCollider>().size = Vec3{20, 20, 1};
    const Vec3 offset = rig->traverse().target_offset();
    rig->seconds(2.1f);
    EXPECT_FALSE(ai->Can_Aim);
    EXPECT_NE(rig->traverse().target_offset(), offset);
}

TEST_F(AiFiring, DestroyedTurretWithdrawsThePermissionToAim) {
    ai->Can_Aim = true;
    // No frame runs between the message and the check, so the permission has to be withdrawn while
    // the message is handled.
    rig->world.broadcast(rig->turret_base(), "TurretBroken_Linkage");
    EXPECT_FALSE(ai->Can_Aim);
}

// Shells as the generator makes them.
TEST(Shell, DefaultArmourPiercingShell) {
    Rig rig(scheme(0));
    rig.frames(1);
    auto& gen = rig.generator();
    // Sent straight to the gun, past reload and input. The shell is made during the broadcast and
    // no frame follows, so position and velocity are still those it was given, untouched by drag
    // or gravity.
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(1));
    auto shells = rig.shells();
    ASSERT_EQ(shells.size(), 1u);
    GameObject& s = *shells[0];
    EXPECT_EQ(s.name(), "Bullet_AP");
    EXPECT_EQ(s.parent(), nullptr);  // a free object of the scene
    EXPECT_TRUE(approximately(s.position(), gen.object().position() + gen.object().forward() * 0.5f, 1e-4f));
    EXPECT_TRUE(approximately(s.local_scale(), Vec3{0.762f, 0.762f, 0.762f}, 1e-6f));
    auto* body = s.get<RigidBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mass, 5);
    EXPECT_FLOAT_EQ(body->drag, 0.05f);
    // The 250 is the speed itself: the mass of 5 does not divide it.
    EXPECT_TRUE(approximately(body->velocity(), gen.object().forward() * 250, 1e-3f));
    auto* control = s.get<Bullet_Control_CS>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Type, 0);
    EXPECT_EQ(control->Delete_Time, 5);
    EXPECT_EQ(control->Attack_Multiplier, 1);
}

TEST(Shell, HighExplosiveShellTakesItsOwnSettings) {
    Rig rig(scheme(0));
    rig.frames(1);
    auto& gen = rig.generator();
    gen.Bullet_Type = 1;
    // These three differ from what the armour-piercing shell uses, so a shell built from the wrong
    // set of settings would be noticed. The explosion's force and radius are left alone and
    // checked at their defaults.
    gen.Delete_Time_HE = 7;
    gen.Bullet_Force_HE = 180;
    gen.Trail_Flag_HE = true;
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(1));
    auto shells = rig.shells();
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(shells[0]->name(), "Bullet_HE");
    auto* control = shells[0]->get<Bullet_Control_CS>();
    EXPECT_EQ(control->Type, 1);
    EXPECT_EQ(control->Delete_Time, 7);
    EXPECT_EQ(control->Explosion_Force, 60000);
    EXPECT_EQ(control->Explosion_Radius, 20);
    EXPECT_NEAR(length(shells[0]->get<RigidBody>()->velocity()), 180, 1e-3f);
    EXPECT_NE(shells[0]->get<TrailRenderer>(), nullptr);
}

TEST(Shell, TheMuzzleEffectIsACopyOfItsTemplateAtTheMuzzle) {
    Rig rig(scheme(0));
    GameObject& flash = rig.world.create_template_root("Muzzle_Flash");
    flash.add<Light>();
    rig.frames(1);
    auto& gen = rig.generator();
    gen.MuzzleFire_Object = &flash;
    // Turned away from the start so that a copy left with the template's own rotation would fail
    // the comparison below.
    rig.turret_base().set_local_rotation(euler(0, 30, 0));
    rig.firing().Fire();
    // The flash is the sole child, since the shell of the same shot is a free object of the scene.
    ASSERT_EQ(gen.object().child_count(), 1);
    GameObject& copy = *gen.object().child(0);
    EXPECT_EQ(copy.name(), "Muzzle_Flash");
    EXPECT_NE(copy.get<Light>(), nullptr);
    EXPECT_TRUE(approximately(copy.position(), gen.object().position(), 1e-4f));
    EXPECT_TRUE(approximately(copy.rotation(), gen.object().rotation()));
    // It moves with the barrel.
    rig.turret_base().set_local_rotation(euler(0, 60, 0));
    EXPECT_TRUE(approximately(copy.position(), gen.object().position(), 1e-4f));
}

struct AttackCase {
    float identity;
    float event;  // negative: no scenario event above the vehicle
    float expected;
};

class ShellAttack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(ShellAttack, TheEventsMultiplierTakesPrecedenceOverTheIdentitys) {
    RigOptions o = scheme(0);
    o.identity_attack = GetParam().identity;
    o.event_attack = GetParam().event;
    Rig rig(o);
    rig.frames(1);
    EXPECT_EQ(rig.generator().attack_multiplier(), GetParam().expected);
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(1));
    ASSERT_EQ(rig.shells().size(), 1u);
    EXPECT_EQ(rig.shells()[0]->get<Bullet_Control_CS>()->Attack_Multiplier, GetParam().expected);
}

// With 2 from the identity and 3 from the event the result is 3, not the product 6: the event
// replaces the identity's value. The last case shows that it does so even when it is the smaller
// one.
INSTANTIATE_TEST_SUITE_P(Cases, ShellAttack,
                         ::testing::Values(AttackCase{2, -1, 2}, AttackCase{2, 3, 3}, AttackCase{1, 0.5f, 0.5f}));

struct ToggleCase {
    const char* name;
    int input_type;  // 10: with an AI
    int current_id;
    int expected_type;
};

class ShellToggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ShellToggle, VTogglesOnlyOnTheCurrentPlayerVehicle) {
    const ToggleCase& c = GetParam();
    RigOptions o = scheme(c.input_type);
    o.ai = c.input_type == 10;
    Rig rig(o);
    rig.frames(1);
    // Disabled but still present: the UnderAI case expects V to be ignored because the vehicle has
    // an AI, whether or not that AI is running.
    if (auto* ai = rig.ai()) ai->set_enabled(false);
    rig.world.broadcast(*rig.top, "Receive_Current_ID", Payload(c.current_id));
    testing::press(rig.world, *rig.input, Key::V);
    EXPECT_EQ(rig.generator().Bullet_Type, c.expected_type);
    testing::press(rig.world, *rig.input, Key::V);
    // A vehicle that obeys V goes from 0 to 1 and back to 0; one that ignores it has stayed at 0,
    // so the same value fits all cases.
    EXPECT_EQ(rig.generator().Bullet_Type, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellToggle,
                         ::testing::Values(ToggleCase{"CurrentPlayer", 0, 1, 1}, ToggleCase{"NotCurrent", 0, 2, 0},
                                           ToggleCase{"MouseScheme", 4, 1, 1}, ToggleCase{"UnderAI", 10, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BarrelCase {
    int barrel_type;
    int bullet_type;
    int direction;
    size_t shells;
};

class ShellBarrel : public ::testing::TestWithParam<BarrelCase> {};

TEST_P(ShellBarrel, BarrelTypeAndShellTypeDecideWhetherAShellIsMade) {
    Rig rig(scheme(0));
    rig.frames(1);
    rig.world.broadcast(rig.cannon_base(), "Set_Barrel_Type", Payload(GetParam().barrel_type));
    rig.generator().Bullet_Type = GetParam().bullet_type;
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(GetParam().direction));
    EXPECT_EQ(rig.shells().size(), GetParam().shells);
}

// A barrel of type 2 ignores direction 1 and one of type 0 takes either direction. Shell types 2
// and -1 make no shell even where the barrel would fire, so values on both sides of the valid 0
// and 1 are covered.
INSTANTIATE_TEST_SUITE_P(Cases, ShellBarrel,
                         ::testing::Values(BarrelCase{2, 0, 1, 0}, BarrelCase{2, 0, 2, 1}, BarrelCase{1, 0, 1, 1},
                                           BarrelCase{0, 0, 2, 1}, BarrelCase{0, 2, 1, 0}, BarrelCase{0, -1, 1, 0},
                                           BarrelCase{0, 1, 1, 1}));

TEST(Shell, ColliderScalesAndTheArmourPiercingSurfaceMaterial) {
    Rig rig(scheme(0));
    rig.frames(1);
    auto& gen = rig.generator();
    gen.BoxCollider_Scale = Vec3{2, 1, 1};
    gen.BoxCollider_Scale_HE = Vec3{1, 3, 1};
    gen.Bullet_PhysicMat.dynamic_friction = 0.05f;
    gen.Bullet_PhysicMat.bounciness = 0.5f;
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(1));
    gen.Bullet_Type = 1;
    // No frame runs between the two shots or after them, so the shells, made at the same muzzle,
    // cannot collide before they are checked. The first in the list is taken as the
    // armour-piercing one.
    rig.world.broadcast(rig.cannon_base(), "Fire_Linkage", Payload(1));
    auto shells = rig.shells();
    ASSERT_EQ(shells.size(), 2u);
    const Mesh& mesh = *shells[0]->get<MeshFilter>()->mesh;
    // The size before scaling, taken from the first shell's mesh and used for both, so the check
    // relies on the two kinds having meshes of equal size. Each collider is this size times its
    // own scale, axis by axis.
    const Vec3 fitted = mesh.bounds.size();
    auto* ap = shells[0]->get<BoxCollider>();
    auto* he = shells[1]->get<BoxCollider>();
    EXPECT_TRUE(approximately(ap->size, scale(fitted, Vec3{2, 1, 1}), 1e-5f));
    EXPECT_TRUE(approximately(he->size, scale(fitted, Vec3{1, 3, 1}), 1e-5f));
    EXPECT_FLOAT_EQ(ap->material.dynamic_friction, 0.05f);
    EXPECT_FLOAT_EQ(ap->material.bounciness, 0.5f);
    // The surface material set above must not leak into the high-explosive shell, which keeps the
    // default friction and does not bounce.
    EXPECT_FLOAT_EQ(he->material.dynamic_friction, PhysicsMaterial{}.dynamic_friction);
    EXPECT_FLOAT_EQ(he->material.bounciness, 0);
}

}  // namespace
}  // namespace tg
