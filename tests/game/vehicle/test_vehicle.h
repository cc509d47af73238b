#pragma once
// The test vehicle: a medium tank of about 6.5 m by 3 m. A box hull with a rigid body of the hull
// settings' default mass rides on five sphere-collider road wheels per side; each wheel has its own
// rigid body on a hinge joint to the hull, a drive wheel component and a stabiliser. The hull carries
// the hull settings and the drive control, the top object the identity.
//
// The wheels hang below a holder turned 90 degrees about Z, so that the holder's Y axis points to the
// vehicle's left: a wheel's local Y is its axle, left wheels sit at positive local Y with no turn about
// Z, right wheels at negative local Y turned 180 degrees about Z.
#include <vector>

#include "platform/math/vec.h"
#include "platform/world/world.h"

namespace tg {

class Tank_ID_Control_CS;
class MainBody_Setting_CS;
class Drive_Control_CS;
class Drive_Wheel_CS;
class Stabilizer_CS;
class RigidBody;
class Game_Controller_CS;
class AI_CS;

namespace testing {

struct TestVehicleOptions {
    Vec3 position{0, 0, 0};
    float yaw = 0;
    int tank_id = 1;
    int input_type = 0;
    int turn_type = 0;
    bool acceleration = false;
    bool ai = false;  // an AI object with its eye below the hull
};

struct TestVehicle {
    GameObject* top = nullptr;
    GameObject* hull = nullptr;
    Tank_ID_Control_CS* id = nullptr;
    MainBody_Setting_CS* settings = nullptr;
    Drive_Control_CS* drive = nullptr;
    RigidBody* body = nullptr;
    std::vector<Drive_Wheel_CS*> left, right;
    std::vector<Stabilizer_CS*> stabilizers;
    AI_CS* ai = nullptr;

    // Speed along the hull's forward axis, and yaw rate in degrees per second (positive: turning right).
    float forward_speed() const;
    float yaw_rate() const;
    float speed() const;
};

constexpr float kWheelRadius = 0.35f;
constexpr int kWheelsPerSide = 5;
constexpr float kWheelMass = 50;

// Builds the vehicle inside the caller's edit phase, or starts it at once outside one.
TestVehicle build_test_vehicle(World& world, const TestVehicleOptions& options = {});
// A flat static ground whose top face is at y = 0, 1 km across.
GameObject& make_ground(World& world);
// A scene controller, a flat ground and one vehicle, started together.
TestVehicle make_driving_scene(World& world, const TestVehicleOptions& options = {});

}  // namespace testing
}  // namespace tg
