#pragma once
// A flat proving ground with the test vehicle, driven through the real frame loop and physics.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/test_vehicle.h"
#include "platform/physics/rigid_body.h"

namespace tg::testing {

class DriveFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 0.02f;

    void start(TestVehicleOptions options = {}) {
        input = &TestInput::install(world);
        v = make_driving_scene(world, options);
        run(1);  // settle on the ground
    }
    void run(float seconds) { world.run_frames(int(std::lround(seconds / kFrame)), kFrame); }
    // Runs until `done` holds or `limit` seconds have passed; returns the time taken.
    template <class F>
    float run_until(F done, float limit) {
        float t = 0;
        while (t < limit && !done()) {
            world.step(kFrame);
            t += kFrame;
        }
        return t;
    }
    Vec3 ground_position() const {
        const Vec3 p = v.hull->position();
        return Vec3{p.x, 0, p.z};
    }

    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    TestVehicle v;
};

}  // namespace tg::testing
