// The gun elevation: the ballistic angle of the current shell, the limits in both modes, a pitched
// hull, the way back to pitch 0 and the gun's drop when the turret is destroyed.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/turret/turret_rig.h"

namespace tg {
namespace {

using testing::Rig;
using testing::RigOptions;

// Checks the pitch of the gun, both as the angle Auto_Angle computes for a target and as the
// motion that follows over the frames. The tests build a fresh Rig and run one frame before they
// touch its components, then place a target or give input and read the pitch back. Auto_Angle
// counts upward as positive while the gun's own pitch, ang_x, counts upward as negative, so the
// expected signs differ between the tests.
struct BallisticCase {
    const char* name;
    float distance;
    float height;
    float speed;
    int bullet_type;
    bool upper;
    float expected;
};

class Ballistic : public ::testing::TestWithParam<BallisticCase> {};

TEST_P(Ballistic, AngleOfTheCurrentShell) {
    const BallisticCase& c = GetParam();
    Rig rig;
    rig.frames(1);
    auto& gen = rig.generator();
    gen.Bullet_Type = c.bullet_type;
    // The type not in use gets speed 1, far too slow to reach 1000 units, which would give 45
    // degrees; so the 4.52 of HighExplosiveSpeed shows that the speed comes from the type in use.
    gen.Bullet_Force = c.bullet_type == 0 ? c.speed : 1;
    gen.Bullet_Force_HE = c.bullet_type == 1 ? c.speed : 1;
    auto& e = rig.elevation();
    e.Upper_Course = c.upper;
    rig.traverse().Target_Pos = rig.cannon_base().position() + Vec3{0, c.height, c.distance};
    EXPECT_NEAR(e.Auto_Angle(), c.expected, 0.01f);
}

// At equal height sin(2 theta) = g d / v^2: 9.81 * 1000 / 250^2 = 0.157 gives 4.52 degrees or its
// complement 85.48. At 7000 the quotient is 1.1, which no angle meets, so 45 is expected, as it is
// for speed 0 and for shell type 2.
INSTANTIATE_TEST_SUITE_P(Cases, Ballistic,
                         ::testing::Values(BallisticCase{"Low", 1000, 0, 250, 0, false, 4.52f},
                                           BallisticCase{"High", 1000, 0, 250, 0, true, 85.48f},
                                           BallisticCase{"HighExplosiveSpeed", 1000, 0, 250, 1, false, 4.52f},
                                           BallisticCase{"BeyondRange", 7000, 0, 250, 0, false, 45},
                                           BallisticCase{"NoSpeed", 1000, 0, 0, 0, false, 45},
                                           BallisticCase{"NoShellType", 1000, 0, 250, 2, false, 45},
                                           // 50 units up: the root of c t^2 + D t + (c - H) = 0 for t = tan(theta).
                                           BallisticCase{"Raised", 1000, 50, 250, 0, false, 7.396f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The angle is relative to the hull: with the nose 5 degrees up, the 4.52 of a level hull becomes
// about -0.48. The target is placed again since turning the hull can move the pivot.
TEST(Elevation, ThePitchedHullNeedsLessElevation) {
    Rig rig;
    rig.frames(1);
    rig.traverse().Target_Pos = rig.cannon_base().position() + Vec3{0, 0, 1000};
    const float level = rig.elevation().Auto_Angle();
    rig.hull->set_rotation(euler(-5, 0, 0));  // nose up
    rig.traverse().Target_Pos = rig.cannon_base().position() + Vec3{0, 0, 1000};
    EXPECT_NEAR(rig.elevation().Auto_Angle(), level - 5, 0.01f);
}

TEST(Elevation, LimitsHoldInBothModes) {
    for (int scheme : {0, 4}) {
        RigOptions o;
        o.input_type = scheme;
        Rig rig(o);
        rig.frames(1);
        auto& e = rig.elevation();
        EXPECT_FLOAT_EQ(e.Max_Elevation, -13);
        EXPECT_FLOAT_EQ(e.Max_Depression, 7);
        // Both extremes are kept over the way up and the way down, so the comparison at the end
        // fails for a gun that stops short as well as for one that overshoots in a single frame.
        float lowest = 0, highest = 0;
        auto watch = [&](float seconds) {
            for (int i = 0; i < int(seconds * 50); ++i) {
                rig.frames(1);
                lowest = std::fmin(lowest, e.ang_x());
                highest = std::fmax(highest, e.ang_x());
            }
        };
        if (scheme == 0) {
            rig.input->hold(Key::Z);
            rig.input->set_axis("Vertical", 1);
            watch(6);
            rig.input->set_axis("Vertical", -1);
            watch(8);
        } else {
            GameObject& aim = rig.world.create_object("Aim");
            // 300 up over 100 ahead is a line of sight of about 72 degrees, so the limit of 13
            // stops the gun and not the target.
            aim.set_position(rig.cannon_base().position() + Vec3{0, 300, 100});
            rig.world.broadcast(*rig.hull, "AI_Set_Lock_On", Payload(&aim));
            e.Auto_Angle_Flag = false;  // line of sight, steeply up
            watch(6);
            aim.set_position(rig.cannon_base().position() + Vec3{0, -300, 100});
            watch(8);
        }
        EXPECT_FLOAT_EQ(lowest, -13) << scheme;
        EXPECT_FLOAT_EQ(highest, 7) << scheme;
    }
}

TEST(Elevation, ReturnsToZeroAfterStopTrackingAndStops) {
    Rig rig;
    rig.frames(1);
    GameObject& aim = rig.world.create_object("Aim");
    // 10 up over 100 ahead is 5.7 degrees, inside the limit of 13, so the gun can settle below -5.
    aim.set_position(rig.cannon_base().position() + Vec3{0, 10, 100});
    rig.world.broadcast(*rig.hull, "AI_Set_Lock_On", Payload(&aim));
    rig.elevation().Auto_Angle_Flag = false;
    rig.seconds(4);
    EXPECT_LT(rig.elevation().ang_x(), -5);
    rig.world.broadcast(*rig.hull, "AI_Reset_Lock_On");
    // The rate falls in proportion to the error: the last degrees take a while.
    rig.seconds(12);
    EXPECT_FALSE(rig.elevation().is_moving());
    EXPECT_LT(std::fabs(rig.elevation().ang_x()), 0.01f);
}

TEST(Elevation, TheGunDropsToItsLowestWhenTheTurretIsDestroyed) {
    Rig rig;
    rig.frames(1);
    GameObject& aim = rig.world.create_object("Aim");
    aim.set_position(rig.cannon_base().position() + Vec3{0, 10, 100});
    rig.world.broadcast(*rig.hull, "AI_Set_Lock_On", Payload(&aim));
    rig.seconds(2);
    // Fetched before the message, because the turret's components are expected to be gone from
    // these objects afterwards. The final pitch of 7 is the Max_Depression of the limits test.
    GameObject& cannon = rig.cannon_base();
    GameObject& base = rig.turret_base();
    rig.world.broadcast(base, "TurretBroken_Linkage");
    rig.seconds(2);
    EXPECT_NEAR(cannon.local_euler_angles().x, 7, 1e-3f);
    EXPECT_EQ(cannon.get<Cannon_Vertical_CS>(), nullptr);
    EXPECT_EQ(cannon.get<Cannon_Fire_CS>(), nullptr);
    EXPECT_EQ(base.get<Turret_Horizontal_CS>(), nullptr);
    EXPECT_EQ(base.get_in_children<Recoil_Brake_CS>(), nullptr);
}

}  // namespace
}  // namespace tg
