#pragma once
// Small real worlds for the physics tests: a world stepped through its own frame loop at the default
// physics step, and helpers that build common objects.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg::test {

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float kStep = 0.02f;

    World world{WorldSettings{1, false}};
    Physics& physics = world.subsystem<Physics>();

    PhysicsTest() { world.time().set_fixed_delta(kStep); }

    // One frame of exactly one physics step.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kStep);
    }
    void run_seconds(float seconds) { step(int(seconds / kStep + 0.5f)); }

    // Log lines of the level that contain the text.
    int logged(LogLevel level, std::string_view text) {
        int n = 0;
        for (const LogLine& l : world.log().lines())
            if (l.level == level && l.text.find(text) != std::string::npos) ++n;
        return n;
    }

    GameObject& make_box(const std::string& name, Vec3 pos, Vec3 size, Quat rot = Quat::identity(),
                         GameObject* parent = nullptr) {
        GameObject& o = world.create_object(name, parent);
        o.set_position_and_rotation(pos, rot);
        o.add<BoxCollider>().size = size;
        return o;
    }
    GameObject& make_ground(float top = 0, Vec3 size = {100, 1, 100}) {
        return make_box("Ground", {0, top - size.y * 0.5f, 0}, size);
    }
    RigidBody& make_body_box(const std::string& name, Vec3 pos, Vec3 size, float mass = 1) {
        GameObject& o = make_box(name, pos, size);
        RigidBody& rb = o.add<RigidBody>();
        rb.mass = mass;
        return rb;
    }
    RigidBody& make_ball(const std::string& name, Vec3 pos, float radius, float mass = 1) {
        GameObject& o = world.create_object(name);
        o.set_position(pos);
        o.add<SphereCollider>().radius = radius;
        RigidBody& rb = o.add<RigidBody>();
        rb.mass = mass;
        return rb;
    }
};

}  // namespace tg::test
