/*
 * Builds a drivable tank in code, for tests that want no content file. The scene function opens
 * one edit phase, adds the controller and the ground, has the vehicle built and closes the phase,
 * so that everything starts together. The vehicle is built from the top down, because each wheel's
 * hinge needs the hull's rigid body. The result holds plain pointers that own nothing and are good
 * only while the objects live; a respawn that rebuilds the vehicle leaves them dangling.
 */
#include "game/vehicle/test_vehicle.h"

#include <string>

#include "game/ai/AI_CS.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Stabilizer_CS.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"

namespace tg::testing {

namespace {
// Hull frame: the wheel centres are 1.3 m to each side and 0.4 m below the hull's origin, which
// therefore rests 0.75 m above the ground.
constexpr float kTrackHalfWidth = 1.3f;
constexpr float kWheelDrop = 0.4f;
constexpr float kRideHeight = kWheelDrop + kWheelRadius;
constexpr float kWheelSpacing = 1.2f;
}  // namespace

float TestVehicle::forward_speed() const { return dot(body->velocity(), hull->forward()); }
// Taken about the world's Y axis, so on a tilted hull it is the turn over the ground and not the
// spin about the hull's own up axis.
float TestVehicle::yaw_rate() const { return body->angular_velocity().y * kRad2Deg; }
float TestVehicle::speed() const { return length(body->velocity()); }

TestVehicle build_test_vehicle(World& world, const TestVehicleOptions& options) {
    TestVehicle v;
    v.top = &world.create_object("Test_Tank");
    v.top->set_position_and_rotation(options.position, euler(0, options.yaw, 0));
    v.id = &v.top->add<Tank_ID_Control_CS>();
    v.id->Tank_ID = options.tank_id;
    v.id->Input_Type = options.input_type;
    v.id->Turn_Type = options.turn_type;
    v.id->Marker_Name = "";

    v.hull = &world.create_object("MainBody", v.top);
    // Starts 2 cm above the resting height, so the wheels drop onto the ground instead of starting
    // in contact: 0.77 - 0.4 - 0.35 = 0.02.
    v.hull->set_local_position(Vec3{0, kRideHeight + 0.02f, 0});
    v.hull->set_layer(layer::kBody);
    v.body = &v.hull->add<RigidBody>();
    v.body->mass = 2000;
    v.body->angular_drag = 0.05f;
    auto& box = v.hull->add<BoxCollider>();
    box.center = Vec3{0, 0.3f, 0};
    // The box reaches 1.2 m to each side and down to 0.3 m below the origin, so it overlaps the
    // wheels, whose inner sides come in to 0.95 m. Hull and wheels must therefore not collide with
    // each other if the wheels are to turn freely.
    box.size = Vec3{2.4f, 1.2f, 6.5f};
    v.settings = &v.hull->add<MainBody_Setting_CS>();
    v.drive = &v.hull->add<Drive_Control_CS>();
    v.drive->Acceleration_Flag = options.acceleration;

    if (options.ai) {
        GameObject& ai = world.create_object("AI_Core", v.hull);
        ai.set_local_position(Vec3{0, 2, 0});
        v.ai = &ai.add<AI_CS>();
        world.create_object("AI_Eye", &ai);
    }

    GameObject& holder = world.create_object("Create_RoadWheel", v.hull);
    holder.set_local_euler_angles(Vec3{0, 0, 90});
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kWheelsPerSide; ++i) {
            // Centres the row on the hull: with five wheels, i = 0 gives (0 - 2) * 1.2 = -2.4, i =
            // 2 gives 0 and i = 4 gives 2.4.
            const float z = (float(i) - float(kWheelsPerSide - 1) / 2) * kWheelSpacing;
            GameObject& wheel =
                world.create_object(std::string("RoadWheel_") + (side == 0 ? "L_" : "R_") + std::to_string(i), &holder);
            wheel.set_layer(layer::kWheel);
            // Holder frame: X is the hull's up, Y the hull's left.
            wheel.set_local_position(Vec3{-kWheelDrop, side == 0 ? kTrackHalfWidth : -kTrackHalfWidth, z});
            // The half turn points the right wheels' local Y to the right, so on both sides the
            // axle's Y axis points outwards.
            wheel.set_local_euler_angles(Vec3{0, 0, side == 0 ? 0.0f : 180.0f});
            auto& body = wheel.add<RigidBody>();
            body.mass = kWheelMass;
            auto& sphere = wheel.add<SphereCollider>();
            sphere.radius = kWheelRadius;
            sphere.material.dynamic_friction = 1.0f;
            sphere.material.static_friction = 1.0f;
            auto& hinge = wheel.add<HingeJoint>();
            hinge.connected_body = v.body;
            // The wheel's local Y is its axle, so this axis leaves it free to roll and nothing
            // else.
            hinge.axis = Vec3{0, 1, 0};
            auto& drive = wheel.add<Drive_Wheel_CS>();
            // Kept equal to the collider's radius, so the drive wheel and the physics agree on the
            // wheel's size.
            drive.Radius = kWheelRadius;
            (side == 0 ? v.left : v.right).push_back(&drive);
            // Left and right share this list: entries 0 to 4 are the left wheels, 5 to 9 the right
            // ones.
            v.stabilizers.push_back(&wheel.add<Stabilizer_CS>());
        }
    }
    return v;
}

GameObject& make_ground(World& world) {
    GameObject& ground = world.create_object("Ground");
    // Half the box's height below zero, which puts the top face at y = 0.
    ground.set_position(Vec3{0, -0.5f, 0});
    auto& box = ground.add<BoxCollider>();
    box.size = Vec3{1000, 1, 1000};
    return ground;
}

TestVehicle make_driving_scene(World& world, const TestVehicleOptions& options) {
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    make_ground(world);
    TestVehicle v = build_test_vehicle(world, options);
    world.end_edit();
    return v;
}

}  // namespace tg::testing
