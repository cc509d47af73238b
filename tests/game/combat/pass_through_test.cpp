// No shell passes through a plate, however thin, fast or oblique: the look-ahead finds the plate and
// the next step places the shell on it. A table of speeds, thicknesses, angles and physics steps
// (0.01 s is the firing range's step), on plates that take damage and plates that don't.
#include <gtest/gtest.h>

#include <string>

#include "game/combat/combat_scene.h"
#include "platform/math/print.h"

namespace tg {
namespace {

struct PassCase {
    float speed;
    float thickness;
    float angle;  // of the plate's normal away from the line of fire, degrees
    float step;
    bool damageable;
};

std::string name_of(const PassCase& c) {
    return std::to_string(int(c.speed)) + " u/s, " + std::to_string(int(c.thickness * 100 + 0.5f)) + " cm, " +
           std::to_string(int(c.angle)) + " deg, step " + std::to_string(c.step) +
           (c.damageable ? ", damageable" : ", bare");
}

TEST(PassThroughTest, EveryShellStopsOnThePlate) {
    std::vector<PassCase> cases;
    for (float speed : {250.0f, 1000.0f, 2000.0f})
        for (float thickness : {0.02f, 0.05f, 0.2f})
            for (float angle : {0.0f, 60.0f})
                for (float step : {0.01f, 0.02f})
                    for (bool damageable : {true, false}) cases.push_back({speed, thickness, angle, step, damageable});
    for (const PassCase& c : cases) {
        SCOPED_TRACE(name_of(c));
        World world{{.seed = 1, .echo_log = false}};
        world.time().set_fixed_delta(c.step);
        const Vec3 face{0, 1.5f, 100};
        GameObject& plate = testing::make_plate(world, "Plate", face, c.thickness, c.angle);
        if (c.damageable) {
            auto& d = plate.add<Damage_Control_CS>();
            d.Type = 7;  // takes hits, never breaks
            d.Durability = 1e30f;
            d.Sub_Durability = 1e30f;
        }
        const Vec3 normal = plate.transform_direction(Vec3{0, 0, -1});
        testing::ShellOptions s;
        s.speed = c.speed;
        s.debug = false;
        auto& shell = testing::make_shell(world, Vec3{0, 1.5f, 0}, Vec3{0, 0, 1}, s);
        Ref<GameObject> o = &shell.object();
        Ref<Bullet_Control_CS> b = &shell;
        float deepest = -1e9f;  // how far behind the near face the shell's centre has been
        bool hit = false;
        for (int frame = 0; frame < 60; ++frame) {
            world.step(c.step);
            if (!o) break;
            deepest = std::max(deepest, dot(o->position() - face, -normal));
            hit = hit || !b->is_living();
        }
        EXPECT_TRUE(hit || !o);
        // The shell may lodge in the plate (the solver pushes the overlap out either way), but no part
        // of it gets out behind the back face: its centre stays within half its width of that face.
        const float lodged = c.thickness + 0.05f * s.scale + 0.005f;
        EXPECT_LE(deepest, lodged);
        if (c.damageable) {
            EXPECT_FALSE(o);  // removed right after judging its hit
        } else if (o) {
            EXPECT_LT(dot(o->position() - face, -normal), lodged);
            EXPECT_EQ(o->get<RigidBody>(), nullptr);  // spent, it stays stuck where it struck
        }
    }
}

}  // namespace
}  // namespace tg
