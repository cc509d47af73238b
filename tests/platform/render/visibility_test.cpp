/*
 * Checks that a mesh renderer's object is told when it enters or leaves the cameras' view, and
 * that is_visible() agrees. The fixture puts a box 10 units in front of a default camera; each
 * test then moves or switches something, steps the world and compares the flag with the recorded
 * events. The step is what brings visibility up to date, so a change needs a frame() before it is
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Records the visibility callbacks its object receives.
class VisibilityProbe : public Component {
public:
    std::vector<std::string> events;
    void on_became_visible() override { events.push_back("visible"); }
    void on_became_invisible() override { events.push_back("invisible"); }
};

class VisibilityTest : public ::testing::Test {
protected:
    VisibilityTest() {
        cam_obj.add<Camera>();
        cube.add<MeshFilter>().mesh = make_box();
        cube.add<MeshRenderer>();
        cube.set_position({0, 0, 10});
    }
    void frame() { world.step(0.02f); }
    MeshRenderer& renderer() { return *cube.get<MeshRenderer>(); }

    // The world has to be declared first: the references below are initialised from it, in order,
    // before the constructor body adds the camera and the mesh.
    World world{WorldSettings{1, false}};
    GameObject& cam_obj = world.create_object("Camera");
    GameObject& cube = world.create_object("Cube");
    VisibilityProbe& probe = cube.add<VisibilityProbe>();
};

TEST_F(VisibilityTest, CallbacksFollowTheObjectOutOfAndBackIntoTheView) {
    EXPECT_FALSE(renderer().is_visible());
    frame();
    EXPECT_TRUE(renderer().is_visible());
    EXPECT_EQ(probe.events, (std::vector<std::string>{"visible"}));
    frame();
    EXPECT_EQ(probe.events.size(), 1u) << "no repeat while nothing changes";

    cube.set_position({0, 0, -10});  // behind the camera
    frame();
    EXPECT_FALSE(renderer().is_visible());
    // The box is already out of view, so this move and the next must add no second "invisible".
    cube.set_position({40, 0, 10});  // far off to the side
    frame();
    cube.set_position({0, 0, 2000});  // beyond the far plane
    frame();
    EXPECT_EQ(probe.events, (std::vector<std::string>{"visible", "invisible"}));

    // Partly inside counts: the box pokes into the view from just beyond its right edge.
    cube.set_position({0, 0, 10});
    cube.set_local_scale({1, 1, 1});
    // Half the view's width at depth 10: 10 * tan(30°) * 16/9 is about 10.26. The box's centre
    // goes to about 10.66, outside that edge, so a check of the centre point at its own depth
    // would miss it.
    const float edge = 10 * std::tan(30 * kDeg2Rad) * (1280.0f / 720.0f);
    cube.set_position({edge + 0.4f, 0, 10});
    frame();
    EXPECT_TRUE(renderer().is_visible());
    EXPECT_EQ(probe.events.back(), "visible");
}

TEST_F(VisibilityTest, CullingMaskDisabledRendererAndCameraHideIt) {
    frame();
    ASSERT_TRUE(renderer().is_visible());
    cube.set_layer(9);
    cam_obj.get<Camera>()->culling_mask = ~(1 << 9);
    frame();
    EXPECT_FALSE(renderer().is_visible());
    // -1 has all bits set, so layer 9 is drawn again.
    cam_obj.get<Camera>()->culling_mask = -1;
    frame();
    EXPECT_TRUE(renderer().is_visible());

    renderer().set_enabled(false);
    frame();
    EXPECT_FALSE(renderer().is_visible());
    renderer().set_enabled(true);
    frame();
    EXPECT_TRUE(renderer().is_visible());

    cam_obj.get<Camera>()->set_enabled(false);
    frame();
    EXPECT_FALSE(renderer().is_visible());
    EXPECT_EQ(probe.events,
              (std::vector<std::string>{"visible", "invisible", "visible", "invisible", "visible", "invisible"}));
}

TEST_F(VisibilityTest, AnyOfSeveralCamerasIsEnough) {
    GameObject& back_cam = world.create_object("BackCamera");
    back_cam.add<Camera>();
    back_cam.set_rotation(euler(0, 180, 0));
    frame();
    // The move happens between two steps, so one camera or the other sees the box in both frames
    // and no event is due.
    cube.set_position({0, 0, -10});  // out of the first camera, into the second
    frame();
    EXPECT_TRUE(renderer().is_visible());
    EXPECT_EQ(probe.events, (std::vector<std::string>{"visible"}));
}

TEST_F(VisibilityTest, CallbackThatDestroysTheObjectIsSafe) {
    struct Destroyer : Component {
        // Runs while the world is being stepped, so the object and this component go away in the
        // middle of the frame.
        void on_became_visible() override { world().destroy_now(object()); }
    };
    GameObject& other = world.create_object("Other");
    other.add<MeshFilter>().mesh = make_box();
    other.add<MeshRenderer>();
    other.add<Destroyer>();
    other.set_position({0, 0, 5});
    frame();
    // A second step shows that the world carries on without the destroyed object.
    frame();
    EXPECT_EQ(world.find("Other"), nullptr);
    EXPECT_TRUE(renderer().is_visible());
}

}  // namespace
}  // namespace tg
