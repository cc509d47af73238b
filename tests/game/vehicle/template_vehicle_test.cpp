// The test vehicle as a content template: it loads, drives like the hand-built one, and respawns from
// its own template path.
#include <gtest/gtest.h>

#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/test_vehicle.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_loader.h"

namespace tg {
namespace {

constexpr const char* kTemplate = "vehicles/test_tank.json";

class TemplateVehicleTest : public ::testing::Test {
protected:
    // The vehicle comes last, after the controller and the ground have started. A failed ASSERT
    // here leaves SetUp early, and gtest then skips the test body, so the tests can use top and id
    // unchecked.
    void SetUp() override {
        input = &testing::TestInput::install(world);
        world.begin_edit();
        world.create_object("Game_Controller").add<Game_Controller_CS>();
        testing::make_ground(world);
        world.end_edit();
        prefab = load_template(world, kTemplate);
        ASSERT_NE(prefab, nullptr) << "run from the source folder, which holds content/";
        top = &world.instantiate(*prefab, Vec3{0, 0, 0}, Quat::identity());
        id = top->get<Tank_ID_Control_CS>();
        ASSERT_NE(id, nullptr);
        id->Input_Type = 0;
        id->Marker_Name = "";
    }
    // Looked up afresh on each call: a respawn replaces the hull and its components, and a stored
    // pointer would dangle.
    Drive_Control_CS* drive() const { return top->get_in_children<Drive_Control_CS>(); }
    RigidBody* hull_body() const { return drive()->object().get<RigidBody>(); }
    float forward_speed() const { return dot(hull_body()->velocity(), drive()->object().forward()); }
    // The added half rounds to the nearest frame, so a quotient a hair under 50 still gives 50
    // frames for one second.
    void run(float seconds) { world.run_frames(int(seconds / 0.02f + 0.5f), 0.02f); }

    World world{{.seed = 1, .echo_log = false}};
    testing::TestInput* input = nullptr;
    GameObject* prefab = nullptr;
    GameObject* top = nullptr;
    Tank_ID_Control_CS* id = nullptr;
};

TEST_F(TemplateVehicleTest, TheTemplateVehicleDrivesLikeTheHandBuiltOne) {
    run(1);
    const auto wheels = top->get_all_in_children<Drive_Wheel_CS>();
    ASSERT_EQ(wheels.size(), size_t(2 * testing::kWheelsPerSide));
    int left = 0;
    for (auto* w : wheels) left += w->is_left();
    EXPECT_EQ(left, testing::kWheelsPerSide);
    // The resting height is the wheel drop plus the wheel radius, 0.4 + 0.35 = 0.75 m, as for the
    // vehicle built in code.
    EXPECT_NEAR(drive()->object().position().y, 0.75f, 0.02f);
    input->set_axis("Vertical", 1);
    run(6);
    EXPECT_NEAR(forward_speed(), drive()->Max_Speed, 0.5f);
}

TEST_F(TemplateVehicleTest, ReturnRebuildsTheVehicleFromItsTemplate) {
    id->ReSpawn_Flag = true;
    id->ReSpawn_Times = 1;
    input->set_axis("Vertical", 1);
    run(3);
    // A Ref turns false once its object is destroyed, which is how the check after the key press
    // knows that the old hull is gone.
    Ref<GameObject> oldHull = &drive()->object();
    // Far enough from the start that being back near z = 0 can't be mistaken for not having moved.
    ASSERT_GT(oldHull->position().z, 10);
    // Released before the respawn, so that the new hull is still at its start when its position is
    // checked.
    input->set_axis("Vertical", 0);
    testing::press(world, *input, Key::Return);
    EXPECT_FALSE(oldHull);
    EXPECT_EQ(id->ReSpawn_Times, 0);
    GameObject& hull = drive()->object();
    EXPECT_NEAR(hull.position().z, 0, 0.05f);
    // The stored record must point at the new hull, not the destroyed one.
    EXPECT_EQ(id->Stored_TankProp->bodyTransform.get(), &hull);
    // Lets the new vehicle settle on its wheels before it is driven.
    run(1);
    input->set_axis("Vertical", 1);
    run(3);
    EXPECT_GT(forward_speed(), 5);  // the new wheels took the new drive control
}

}  // namespace
}  // namespace tg
