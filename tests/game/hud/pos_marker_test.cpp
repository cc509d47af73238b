// Position markers: where they stand on the screen by the main camera's projection, friend and foe
// colours, opacity from the computer driver's state, and which vehicles have none.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game_messages.h"
#include "game/hud/hud_scene.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/math/mathf.h"

namespace tg {
namespace {

using testing::HudScene;
using testing::LightVehicle;
using testing::LightVehicleOptions;

// Folds an angle above 180 to its negative twin, so that a marker turned to 270 compares as -90,
// the form the case table uses.
float roll(const GameObject& o) {
    const Vec3 e = o.local_euler_angles();
    return e.z > 180 ? e.z - 360 : e.z;
}

// One foe is moved through all the cases in a single scene, so each case also checks that the
// marker leaves the strip, edge and turn of the case before.
TEST(PosMarker, StandsOnTheTopStripInFrontAndOnTheEdgesBesideAndBehindByProjection) {
    HudScene s;
    // The player (ID 1, current) stands at the camera and has no marker of its own.
    s.vehicle(LightVehicleOptions{}.named("Player").at(Vec3{0, -5, 0}));
    LightVehicle foe = s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().at(Vec3{0, 0, 100}));
    s.frame();
    const float tan_half = std::tan(s.camera->effective_fov() * 0.5f * kDeg2Rad);
    const float aspect = s.camera->aspect();
    // A point exactly on the left or right border: x over z times the half-width of the view is 1.
    const float z = 10;
    // For a 60 degree view on 1280 x 720 this is 10 * 0.577 * 1.778, about 10.26 units to the side
    // at a depth of 10.
    const float border = z * tan_half * aspect;
    struct Case {
        const char* what;
        Vec3 at;
        // A y of -2 means an edge marker, whose height the loop works out from the distance. Any
        // other y is compared as it stands and counts from the bottom, so 720 - 14 is 14 pixels
        // below the top.
        Vec2 expect;  // x < 0: the top strip at the projected x
        float roll;
    };
    const float h_at = 0.2f * 720;  // edge height for a vehicle next to the camera, 20 % of the screen
    // The border cases come in pairs: exactly on the border keeps the strip, and 1 % further out
    // goes to the edge. For points behind the camera the division by a negative depth mirrors x,
    // so a vehicle at x = -3 projects to the right half, yet its marker belongs on the left edge,
    // the side it really is on.
    const Case cases[] = {
        {"ahead, on the top strip", {0, 0, 100}, {640, 720 - 14}, 0},
        {"ahead and to the left, on the top strip at its x", {-20, 3, 100}, {-1, 720 - 14}, 0},
        {"exactly on the left border stays on the strip", {-border, 0, z}, {0, 720 - 14}, 0},
        {"exactly on the right border stays on the strip", {border, 0, z}, {1280, 720 - 14}, 0},
        {"in front beyond the left border", {-border * 1.01f, 0, z}, {28, -2}, -90},
        {"in front beyond the right border", {border * 1.01f, 0, z}, {1280 - 28, -2}, 90},
        {"behind, projected to the right half: the left edge", {-3, 0, -10}, {28, -2}, -90},
        {"behind, projected to the left half: the right edge", {3, 0, -10}, {1280 - 28, -2}, 90},
        {"far behind: the edge marker stands at 90 %", {3, 0, -900}, {1280 - 28, 0.9f * 720}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foe.top->set_position(c.at);
        // The marker is placed during a frame, so one has to run between moving the foe and
        // reading the marker.
        s.frame();
        const Vec3 p = s.camera->world_to_screen_point(c.at);
        // The equality is exact on purpose: if rounding put the point slightly off the border, the
        // case would test the inside or the outside instead, so the test stops here.
        if (c.expect.x == 0 || c.expect.x == 1280) {
            ASSERT_EQ(p.x, c.expect.x) << "the case is not on the border";
        }
        GameObject* m = s.marker_of(foe);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(s.image_of(foe)->enabled());
        const Vec3 at = m->position();
        EXPECT_NEAR(at.x, c.expect.x < 0 ? p.x : c.expect.x, 1e-3f);
        if (c.expect.y == -2) {
            const float d = length(c.at);
            // The height grows from 20 % to 90 % of the screen over the first 500 units. At {3, 0,
            // -10} the distance is about 10.44, which gives 0.2146 * 720, about 154.5; at 900
            // units the min caps the share at 1 and the height at 648.
            EXPECT_NEAR(at.y, (std::min(d / 500, 1.0f) * 0.7f + 0.2f) * 720, 1e-2f);
            EXPECT_GT(at.y, h_at - 1);
        } else {
            EXPECT_NEAR(at.y, c.expect.y, 1e-3f);
        }
        EXPECT_NEAR(roll(*m), c.roll, 1e-3f);
        EXPECT_NEAR(at.z, p.z, 1e-3f);  // the depth rides along
    }
}

TEST(PosMarker, TheFirstVehicleTakesTheSceneMarkerAndTheOthersGetNamedCopiesUnderTheSameCanvas) {
    HudScene s;
    LightVehicle a = s.vehicle(LightVehicleOptions{}.named("A").with_id(2).at(Vec3{0, 0, 50}));
    LightVehicle b = s.vehicle(LightVehicleOptions{}.named("B").with_id(3).at(Vec3{5, 0, 50}));
    s.frame();
    // Compares object identity, not the name: the copy bears the same name, so a name check could
    // not tell the two apart.
    EXPECT_EQ(s.marker_of(a), s.marker);
    GameObject* copy = s.marker_of(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s.marker);
    EXPECT_EQ(copy->name(), "Pos_Marker");
    EXPECT_EQ(copy->parent(), s.canvas);
    ASSERT_NE(copy->get<Image>(), nullptr);
}

TEST(PosMarker, TheCurrentVehicleAndDestroyedOnesShowNoneAndAGoneVehicleTakesItsMarkerAlong) {
    HudScene s;
    LightVehicle me = s.vehicle(LightVehicleOptions{}.named("Me").at(Vec3{0, 0, 30}));
    LightVehicle mate = s.vehicle(LightVehicleOptions{}.named("Mate").with_id(2).at(Vec3{10, 0, 60}));
    s.frame(2);
    // Makes sure that the marker checked next is hidden because its vehicle is the current one.
    ASSERT_TRUE(me.id->Is_Current);
    EXPECT_FALSE(s.image_of(me)->enabled());
    EXPECT_TRUE(s.image_of(mate)->enabled());
    EXPECT_EQ(s.image_of(mate)->color, (Color{0, 0, 1, 1}));  // friendly, no driver: as set
    // The tag alone marks the vehicle as destroyed here; its objects still exist, so this is a
    // different case from the removal below.
    mate.top->set_tag("Finish");
    s.frame();
    EXPECT_FALSE(s.image_of(mate)->enabled());
    // Held as a Ref, which turns empty when the object goes; a plain pointer could not be tested
    // after the destroy.
    Ref<GameObject> marker = s.marker_of(mate);
    s.world.destroy(*mate.top);
    s.frame(2);
    EXPECT_FALSE(marker);
    // Removing one vehicle's marker must leave the other vehicle's marker in place.
    EXPECT_NE(s.marker_of(me), nullptr);
}

TEST(PosMarker, OpacityFollowsTheComputerDriversStateInTheSidesColours) {
    struct Case {
        const char* what;
        int relationship;
        bool show_all;
        int action;
        bool detect;
        bool shown;
        Color color;
    };
    // Sight matters for the hostile side: attacking without Detect_Flag is faint for a foe but
    // fully opaque for a friend. Patrol hides a foe unless Show_All is set, while a friend on
    // patrol stays faintly visible.
    const Case cases[] = {
        {"hostile on patrol is hidden", 1, false, 0, false, false, {}},
        {"hostile on patrol with Show_All is faint", 1, true, 0, false, true, {1, 0, 0, 0.2f}},
        {"hostile attacking and seeing its target", 1, false, 1, true, true, {1, 0, 0, 1}},
        {"hostile that lost its target is faint", 1, false, 1, false, true, {1, 0, 0, 0.2f}},
        {"friendly on patrol is faint", 0, false, 0, false, true, {0, 0, 1, 0.2f}},
        {"friendly attacking", 0, false, 1, false, true, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so that no marker carries a colour or a Show_All over from
        // the case before.
        HudScene s;
        s.vehicle(LightVehicleOptions{}.named("Player").at(Vec3{0, -5, 0}));
        LightVehicle v = s.vehicle(
            LightVehicleOptions{}.named("AI").with_id(2).hostile(c.relationship).with_ai().at(Vec3{0, 0, 80}));
        // Set on the scene's marker object before the first frame, while the checks go through
        // whichever marker the foe ends up with, which can be a copy of this one.
        s.marker->get<UI_PosMarker_Control_CS>()->Show_All = c.show_all;
        v.ai->Action_Type = c.action;
        v.ai->Detect_Flag = c.detect;
        s.frame();
        Image* image = s.image_of(v);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->enabled(), c.shown);
        // A hidden marker's colour is not checked, so the empty colour in the first case is only a
        // filler.
        if (c.shown) {
            EXPECT_EQ(image->color, c.color);
        }
    }
}

TEST(PosMarker, AHostileThatLostItsTargetFadesAndComesBackWhenItSeesItAgain) {
    HudScene s;
    s.vehicle(LightVehicleOptions{}.named("Player").at(Vec3{0, -5, 0}));
    LightVehicle v = s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai().at(Vec3{0, 0, 80}));
    v.ai->Action_Type = 1;
    // Sight and expected opacity go step by step in one scene. The second step without sight shows
    // that the fade is a fixed level, not one that sinks further each frame.
    const bool sight[] = {true, false, false, true};
    const float alpha[] = {1, 0.2f, 0.2f, 1};
    for (int i = 0; i < 4; ++i) {
        v.ai->Detect_Flag = sight[i];
        s.frame();
        EXPECT_EQ(s.image_of(v)->color.a, alpha[i]) << i;
    }
}

TEST(AIStateLabel, ShowsTheDriversStateWithTheCountdownRoundedUp) {
    struct Case {
        int action;
        bool detect;
        float losing;
        const char* text;
        Color color;
    };
    const Color authored{0.8f, 0.8f, 0.8f, 1};
    // The order matters, as one label runs through all the rows: the last row repeats the first to
    // show that the authored colour returns after the attack and lost colours. The countdown
    // rounds up, so 2.1 shows 3 while an exact 2 stays 2, and -0.5 shows 0.
    const Case cases[] = {
        {0, false, 0, "Alpha = Search", authored},           {1, true, 0, "Alpha = Attack", {1, 0, 0, 1}},
        {1, false, 2.1f, "Alpha = Lost : 3", {1, 0, 1, 1}},  {1, false, 2, "Alpha = Lost : 2", {1, 0, 1, 1}},
        {1, false, -0.5f, "Alpha = Lost : 0", {1, 0, 1, 1}}, {0, false, 0, "Alpha = Search", authored},
    };
    HudScene s;
    s.world.begin_edit();
    GameObject& labelObject = s.world.create_object("Label", s.canvas);
    Text& text = labelObject.add<Text>();
    text.text = "authored";
    text.color = authored;
    auto& label = labelObject.add<UI_AIState_Control_CS>();
    GameObject& loneObject = s.world.create_object("Lone_Label", s.canvas);
    Text& lone = loneObject.add<Text>();
    lone.text = "nobody";
    loneObject.add<UI_AIState_Control_CS>();
    s.world.end_edit();
    LightVehicle v = s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai());
    v.ai->Tank_Name = "Alpha";
    // The driver is switched off in this scene, so the test introduces it to the label by hand.
    label.Get_AI(v.ai);
    for (const Case& c : cases) {
        v.ai->Action_Type = c.action;
        v.ai->Detect_Flag = c.detect;
        v.ai->Losing_Count = c.losing;
        s.frame();
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.color, c.color) << c.text;
    }
    // Its hull breaks: the driver marks the label and goes; the last words stay.
    s.world.send(labelObject, msg::Dead);
    // The driver goes only after the label has had its message; from here on the label has no
    // driver to read, and the frames that follow must not change its text.
    s.world.destroy(v.ai->object());
    s.frame(3);
    EXPECT_EQ(text.text, "Alpha = Dead");
    EXPECT_EQ(text.color, (Color{0, 0, 0, 1}));
    // A label that no driver registered with keeps its authored text.
    EXPECT_EQ(lone.text, "nobody");
}

TEST(AIStateLabel, TheDriversIntroductionReachesALabelInsideTheVehicle) {
    HudScene s;
    LightVehicle v = s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai());
    s.world.begin_edit();
    GameObject& labelObject = s.world.create_object("Label", v.hull);
    Text& text = labelObject.add<Text>();
    labelObject.add<UI_AIState_Control_CS>();
    s.world.end_edit();
    v.ai->Tank_Name = "Bravo";
    // Sent from the hull downwards, so it reaches the label because that is a child of the hull.
    // The driver travels as a Ref<Drive_Orders>.
    s.world.broadcast(*v.hull, msg::Get_AI, Ref<Drive_Orders>(v.ai));
    s.frame();
    EXPECT_EQ(text.text, "Bravo = Search");
}

TEST(CanvasToggle, DeleteHidesTheDisplayAndDeleteAgainRestoresIt) {
    HudScene s;
    s.world.begin_edit();
    s.canvas->add<UI_Canvas_Control_CS>();
    s.world.end_edit();
    // The toggle switches this component and not the object, so the control on the same object can
    // still react to the second press.
    Canvas* canvas = s.canvas->get<Canvas>();
    s.frame();
    ASSERT_TRUE(canvas->enabled());
    testing::press(s.world, *s.input, Key::Delete);
    EXPECT_FALSE(canvas->enabled());
    s.frame(5);
    EXPECT_FALSE(canvas->enabled());  // one press, one change
    testing::press(s.world, *s.input, Key::Delete);
    EXPECT_TRUE(canvas->enabled());
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// The real driver at its start: it adds the label to the text its settings name and hands itself over.
TEST(AIStateLabel, ADriverFindsItsLabelByItsSettingsAndNamesItself) {
    testing::HudScene s;
    s.world.begin_edit();
    GameObject& labelObject = s.world.create_object("Label", s.canvas);
    Text& text = labelObject.add<Text>();
    // Built directly and not through s.vehicle(), which would switch the driver off; this test
    // needs it to run its own start.
    testing::LightVehicle v = testing::build_light_vehicle(
        s.world, testing::LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai());
    // Both settings are made before the edit phase ends, so they are in place when the driver
    // starts and looks for its label.
    v.id->AI_State_Text = &labelObject;
    v.id->Tank_Name = "Charlie";
    s.world.end_edit();
    s.frame(2);
    // The test added only the Text, so the component found here was put there by the driver.
    ASSERT_NE(labelObject.get<UI_AIState_Control_CS>(), nullptr);
    EXPECT_EQ(text.text, "Charlie = Search");
    // The break is announced to the whole vehicle and not to the label, so the final text shows
    // that the driver passed the news on.
    s.world.broadcast(*v.top, msg::MainBodyBroken_Linkage);
    s.frame(2);
    EXPECT_EQ(text.text, "Charlie = Dead");
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// With the real driver and the controller's target assignment: a foe that sees the player shows at
// full opacity, fades when a wall hides the player, and comes back when the wall is gone.
TEST(PosMarker, ARealFoeFadesWhenItLosesSightOfItsTargetAndComesBackWhenItSeesItAgain) {
    testing::HudScene s;
    s.vehicle(testing::LightVehicleOptions{}.named("Player").at(Vec3{0, 0, 0}));
    s.world.begin_edit();
    testing::LightVehicle foe = testing::build_light_vehicle(
        s.world, testing::LightVehicleOptions{}.named("Foe").with_id(2).hostile().with_ai().at(Vec3{0, 0, 60}));
    // Turned round to face the player, who stands at the origin while the foe is at z = 60.
    foe.top->set_euler_angles(Vec3{0, 180, 0});
    // s.vehicle() would set the marker name, but it also switches the driver off, so the name is
    // given by hand here.
    foe.id->Marker_Name = "Pos_Marker";
    // The foe has to be still attacking when its marker is checked behind the wall: with
    // Action_Type back at 0 a hostile marker would be hidden instead of faint.
    foe.id->Lost_Count = 60;
    s.world.end_edit();
    s.camera->object().set_position(Vec3{0, 6, -20});
    Image* image = nullptr;
    // Checks the condition before each frame and once more after the last, so it runs no frame if
    // the condition already holds and returns false when the frames run out. At 0.02 s a frame,
    // 600 frames are 12 seconds.
    auto run_until = [&](auto done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) s.frame();
        return done();
    };
    s.frame();
    image = s.image_of(foe);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(run_until([&] { return foe.ai->Action_Type == 1 && foe.ai->Detect_Flag; }, 600))
        << "the foe never engaged";
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(image->color.a, 1.0f);
    s.world.begin_edit();
    GameObject& wall = s.world.create_object("Wall");
    // Halfway between the player at z = 0 and the foe at z = 60, across the line of sight.
    wall.set_position(Vec3{0, 2, 30});
    wall.add<BoxCollider>().size = Vec3{30, 10, 1};
    s.world.end_edit();
    ASSERT_TRUE(run_until([&] { return !foe.ai->Detect_Flag; }, 300)) << "the wall did not hide the player";
    // One more frame lets the marker pick up the changed flag, whichever of driver and marker
    // updates first within a frame.
    s.frame();
    EXPECT_EQ(foe.ai->Action_Type, 1);
    EXPECT_EQ(image->color.a, 0.2f);
    s.world.destroy(wall);
    ASSERT_TRUE(run_until([&] { return foe.ai->Detect_Flag; }, 300)) << "the foe never saw the player again";
    s.frame();
    EXPECT_EQ(image->color.a, 1.0f);
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// The gun sight's small window in the lower left: an edge marker that would stand on it goes up to
// just above it, and comes back down when the window closes; the top strip is not affected.
TEST(PosMarker, AnEdgeMarkerStandsClearOfTheGunSightsWindow) {
    testing::HudScene s;
    s.vehicle(testing::LightVehicleOptions{}.named("Player").at(Vec3{0, -5, 0}));
    testing::LightVehicle mate = s.vehicle(
        testing::LightVehicleOptions{}.named("Mate").with_id(2).at(Vec3{-3, 0, -10}));  // behind: the left edge
    s.world.begin_edit();
    GameObject& sight = s.world.create_object("Gun_Camera");
    Camera& inset = sight.add<Camera>();
    // The rect is in fractions of the screen: 0.4 of 1280 x 720 covers 512 x 288 pixels. The
    // marker at x = 28, with a natural height of about 154.5, would stand inside it.
    inset.rect = Rect{0, 0, 0.4f, 0.4f};
    s.world.end_edit();
    s.frame();
    GameObject* m = s.marker_of(mate);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->position().x, 28, 1e-3f);
    // Only the height gives way: 288 plus the margin, with x still at 28.
    EXPECT_NEAR(m->position().y, 0.4f * 720 + UI_PosMarker_Control_CS::kInsetMargin, 1e-3f);
    inset.set_enabled(false);
    s.frame();
    const float d = length(Vec3{-3, 0, -10});
    // The distance is about 10.44, far below 500, so the formula needs no cap here.
    EXPECT_NEAR(m->position().y, (d / 500 * 0.7f + 0.2f) * 720, 1e-2f);
}

}  // namespace
}  // namespace tg
