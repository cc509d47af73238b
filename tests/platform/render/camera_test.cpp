/*
 * Checks how a camera maps between world points, screen pixels and rays, how its viewport is cut
 * to the screen, and which camera counts as the main one. The tests share a fixture with one
 * camera in an otherwise empty world, and nothing is drawn. Expected values are either worked out
 * by hand for the starting screen size of 1280 by 720 or come from going there and back through
 * the opposite conversion. Screen points carry the distance along the view axis in z, which is
 * what makes the way back to the world possible.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/print.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/world/world.h"

namespace tg {
namespace {

class CameraTest : public ::testing::Test {
protected:
    // Declared first because members are initialised in order of declaration, and both references
    // below are made from it.
    World world{WorldSettings{1, false}};
    GameObject& cam_obj = world.create_object("Camera");
    Camera& cam = cam_obj.add<Camera>();
};

TEST_F(CameraTest, PixelRectScalesAndClipsTheViewport) {
    struct Case {
        Rect rect;
        Rect expected;
    };
    // Fractions are multiplied by 1280 by 720: 0.4 gives 512 by 288. In the fourth row x runs from
    // -0.5 to 0.5 and y from 0.5 to 1.5; cut to 0..1 that leaves the upper left quarter. The last
    // row begins beyond the right edge, so it ends up at 1280 with no width but its full height.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1280, 720}},
        {{0, 0, 0.4f, 0.4f}, {0, 0, 512, 288}},
        {{0.5f, 0.25f, 0.5f, 0.5f}, {640, 180, 640, 360}},
        // Parts outside the screen are cut off, as nothing can be drawn there.
        {{-0.5f, 0.5f, 1.0f, 1.0f}, {0, 360, 640, 360}},
        {{1.2f, 0, 0.5f, 1}, {1280, 0, 0, 720}},
    };
    for (const Case& c : cases) {
        cam.rect = c.rect;
        const Rect r = cam.pixel_rect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.rect;
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.rect;
        EXPECT_NEAR(r.width, c.expected.width, 1e-3f) << c.rect;
        EXPECT_NEAR(r.height, c.expected.height, 1e-3f) << c.rect;
    }
    // From here the rectangle must follow the new size: half of 800 is 400. The aspect is that of
    // the viewport, 400 / 600, not of the whole screen, 800 / 600.
    world.subsystem<Renderer>().set_screen_size(800, 600);
    cam.rect = Rect{0, 0, 0.5f, 1};
    EXPECT_NEAR(cam.pixel_rect().width, 400, 1e-3f);
    EXPECT_NEAR(cam.aspect(), 400.0f / 600.0f, 1e-5f);
}

TEST_F(CameraTest, ProjectsPointsToPixelsFromTheLowerLeft) {
    cam_obj.set_position({0, 0, 0});
    // Straight ahead lands in the middle of the screen, at its distance.
    const Vec3 centre = cam.world_to_screen_point({0, 0, 10});
    EXPECT_NEAR(centre.x, 640, 1e-3f);
    EXPECT_NEAR(centre.y, 360, 1e-3f);
    EXPECT_NEAR(centre.z, 10, 1e-4f);
    // At depth d the visible half-height is d * tan(fov / 2): that point is the top edge.
    const float top = 10 * std::tan(30 * kDeg2Rad);
    // The 30 degrees used for top are half of a 60 degree field of view, which is the camera's
    // default, as this test sets none. Changing that default breaks this check.
    EXPECT_NEAR(cam.world_to_screen_point({0, top, 10}).y, 720, 1e-2f);
    // Right and up in the world are right and up on the screen.
    const Vec3 p = cam.world_to_screen_point({1, 1, 10});
    EXPECT_GT(p.x, 640);
    EXPECT_GT(p.y, 360);
    // Behind the camera the depth is negative and the picture mirrored through the centre.
    const Vec3 behind = cam.world_to_screen_point({1, 0, -10});
    // Dividing by the negative depth turns the sign of x, so a point one unit to the right lands
    // left of 640. Callers have to look at z before they trust x and y.
    EXPECT_LT(behind.z, 0);
    EXPECT_LT(behind.x, 640);
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTripForAnyPose) {
    cam_obj.set_position({3, 2, -7});
    cam_obj.set_rotation(euler(20, 135, 10));
    cam.field_of_view = 45;
    // In pixels this is x 128 to 768 and y 144 to 576, so a conversion that forgot the viewport's
    // offset would fail. The screen point {128, 144} further down is exactly its lower left
    // corner.
    cam.rect = Rect{0.1f, 0.2f, 0.5f, 0.6f};
    const Vec3 worlds[] = {{0, 0, 0}, {10, -3, 4}, {-5, 8, -20}, {3, 2.5f, -6}};
    for (Vec3 w : worlds) {
        const Vec3 s = cam.world_to_screen_point(w);
        // Only points in front of the camera are taken back to the world.
        if (s.z <= 0) continue;
        EXPECT_TRUE(approximately(cam.screen_to_world_point(s), w, 1e-3f)) << w << " via " << s;
    }
    const Vec3 screens[] = {{200, 300, 5}, {700, 500, 50}, {128, 144, 0.5f}};
    // The opposite direction needs no such skip, as the depths given are all positive.
    for (Vec3 s : screens) {
        const Vec3 w = cam.screen_to_world_point(s);
        const Vec3 back = cam.world_to_screen_point(w);
        EXPECT_NEAR(back.x, s.x, 1e-2f);
        EXPECT_NEAR(back.y, s.y, 1e-2f);
        EXPECT_NEAR(back.z, s.z, 1e-3f);
    }
}

TEST_F(CameraTest, RayThroughAPixelPassesThroughItsWorldPoints) {
    cam_obj.set_position({1, 5, -3});
    cam_obj.set_rotation(euler(30, -40, 0));
    const Vec2 px{900, 200};
    const Ray ray = cam.screen_point_to_ray(px);
    EXPECT_NEAR(length(ray.direction), 1, 1e-5f);
    // The ray begins on the near plane and not at the camera's position, so its origin has the
    // depth of the near clip distance.
    const Vec3 at_near = cam.world_to_screen_point(ray.origin);
    EXPECT_NEAR(at_near.z, cam.near_clip, 1e-4f);
    // Only x and y are compared: off the centre, 100 units along the ray is less than 100 in
    // depth.
    const Vec3 far = cam.world_to_screen_point(ray.point(100));
    EXPECT_NEAR(far.x, px.x, 1e-2f);
    EXPECT_NEAR(far.y, px.y, 1e-2f);
    // The centre ray runs along the camera's forward axis.
    const Ray mid = cam.screen_point_to_ray({640, 360});
    EXPECT_TRUE(approximately(mid.direction, cam_obj.forward(), 1e-4f));
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    // The fixture's camera is enabled, but without the tag it does not count.
    EXPECT_EQ(Camera::main(world), nullptr);
    cam_obj.set_tag("MainCamera");
    GameObject& other = world.create_object("Other");
    Camera& second = other.add<Camera>();
    other.set_tag("MainCamera");
    // Both are tagged now, and the one created first wins.
    EXPECT_EQ(Camera::main(world), &cam);
    cam.set_enabled(false);
    EXPECT_EQ(Camera::main(world), &second);
    // Deactivating the object takes its camera out just as disabling the component does.
    other.set_active(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    cam.set_enabled(true);
    world.step(0.02f);
    EXPECT_EQ(Camera::main(world), &cam);
    // The references cam_obj and cam must not be used after this line. The other camera is still
    // inactive, so none is left.
    world.destroy_now(cam_obj);
    EXPECT_EQ(Camera::main(world), nullptr);
}

TEST_F(CameraTest, UnusableSettingsAreCorrectedAndReportedOnce) {
    // NaN fails every ordered comparison, so a plain check for too small or too large would let it
    // through.
    cam.field_of_view = std::nanf("");
    cam.near_clip = -1;
    // Projected before any step, so the correction has to happen where the settings are used.
    const Vec3 p = cam.world_to_screen_point({0, 0, 10});
    EXPECT_TRUE(is_finite(p));
    world.step(0.02f);
    world.step(0.02f);
    // The projection and both steps meet the same bad value, yet one line is expected. Only the
    // field of view's message is counted, not any about the near clip.
    int warnings = 0;
    for (const LogLine& l : world.log().lines())
        if (l.level == LogLevel::Warning && l.text.find("unusable field of view") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace tg
