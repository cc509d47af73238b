#include <gtest/gtest.h>

#include "platform/math/print.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() {
        canvas.add<Canvas>();
        world.step(0.02f);
    }
    GameObject& element(const char* name, GameObject* parent = nullptr) {
        GameObject& o = world.create_object(name, parent ? parent : &canvas);
        o.set_local_position({0, 0, 0});
        return o;
    }

    World world{WorldSettings{1, false}};
    GameObject& canvas = world.create_object("Canvas");
};

TEST_F(LayoutTest, CanvasChildrenArePositionedInScreenPixels) {
    EXPECT_TRUE(approximately(canvas.position(), Vec3{640, 360, 0}));
    GameObject& marker = element("Marker");
    UIRect& r = marker.add<UIRect>();
    r.size = {20, 10};
    // Local (0, 0) under the canvas is the screen centre.
    EXPECT_EQ(r.screen_rect(), (Rect{630, 355, 20, 10}));
    // Setting the position to a screen point puts the pivot there.
    marker.set_position({100, 700, 12});
    EXPECT_EQ(r.screen_rect(), (Rect{90, 695, 20, 10}));
    EXPECT_TRUE(r.contains_screen_point({105, 699}));
    EXPECT_FALSE(r.contains_screen_point({111, 699}));

    // A new screen size moves the canvas; elements keep their place relative to it.
    world.subsystem<Renderer>().set_screen_size(800, 600);
    marker.set_local_position({0, 0, 0});
    world.step(0.02f);
    EXPECT_EQ(r.screen_rect(), (Rect{390, 295, 20, 10}));
}

TEST_F(LayoutTest, AnchorsPivotAndStretching) {
    struct Case {
        Vec2 anchor_min, anchor_max, pivot, size, anchored;
        Rect expected;  // on a 1280 x 720 screen
    };
    const Case cases[] = {
        // Top-left corner, pivot at the element's top-left, 10 px in from both edges.
        {{0, 1}, {0, 1}, {0, 1}, {200, 50}, {10, -10}, {10, 660, 200, 50}},
        // Bottom-right corner.
        {{1, 0}, {1, 0}, {1, 0}, {100, 40}, {-5, 5}, {1175, 5, 100, 40}},
        // Stretched across the top: 20 px margins, 30 px high.
        {{0, 1}, {1, 1}, {0.5f, 1}, {-40, 30}, {0, 0}, {20, 690, 1240, 30}},
        // Full screen.
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1280, 720}},
    };
    for (const Case& c : cases) {
        GameObject& o = element("E");
        UIRect& r = o.add<UIRect>();
        r.anchor_min = c.anchor_min;
        r.anchor_max = c.anchor_max;
        r.pivot = c.pivot;
        r.size = c.size;
        r.set_anchored_position(c.anchored);
        const Rect got = r.screen_rect();
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << got;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << got;
        EXPECT_NEAR(got.width, c.expected.width, 1e-3f) << got;
        EXPECT_NEAR(got.height, c.expected.height, 1e-3f) << got;
        EXPECT_TRUE(approximately(r.anchored_position(), c.anchored, 1e-3f));
        world.destroy_now(o);
    }
}

TEST_F(LayoutTest, NestedRectsAndRotationAboutTheScreenNormal) {
    GameObject& panel = element("Panel");
    UIRect& pr = panel.add<UIRect>();
    pr.size = {400, 200};
    GameObject& child = element("Child", &panel);
    UIRect& cr = child.add<UIRect>();
    cr.anchor_min = {1, 1};
    cr.anchor_max = {1, 1};
    cr.pivot = {1, 1};
    cr.size = {50, 20};
    cr.set_anchored_position({0, 0});
    // The panel spans 440..840 x 260..460; the child sits in its top-right corner.
    EXPECT_EQ(cr.screen_rect(), (Rect{790, 440, 50, 20}));

    // A quarter turn counter-clockwise about the screen normal: a wide bar becomes tall.
    GameObject& bar = element("Bar");
    UIRect& br = bar.add<UIRect>();
    br.size = {60, 10};
    bar.set_local_rotation(euler(0, 0, 90));
    const Rect rr = br.screen_rect();
    EXPECT_NEAR(rr.width, 10, 1e-3f);
    EXPECT_NEAR(rr.height, 60, 1e-3f);
    const auto corners = br.screen_corners();
    // The element's right end now points up: its lower-right corner went to the upper right.
    EXPECT_TRUE(approximately(corners[1], Vec2{645, 390}, 1e-3f)) << corners[1];
    // Scale doubles the covered area on screen.
    bar.set_local_scale({2, 2, 1});
    EXPECT_NEAR(br.screen_rect().height, 120, 1e-3f);
}

TEST_F(LayoutTest, ButtonsAreClickedThroughTheTopmostWidget) {
    GameObject& b_obj = element("Fire");
    b_obj.add<UIRect>().size = {100, 40};
    b_obj.add<Image>();
    Button& button = b_obj.add<Button>();
    int clicks = 0;
    button.on_click.push_back([&] { ++clicks; });
    UiSystem& ui = world.subsystem<UiSystem>();

    EXPECT_EQ(ui.handle_click({640, 360}), &button);
    EXPECT_EQ(ui.handle_click({10, 10}), nullptr);
    EXPECT_EQ(clicks, 1);

    // A label on top of the button still belongs to it.
    GameObject& label = element("Label", &b_obj);
    label.add<UIRect>().size = {80, 20};
    label.add<Text>().text = "Fire";
    EXPECT_EQ(ui.handle_click({640, 360}), &button);
    EXPECT_EQ(clicks, 2);

    // A panel drawn later covers it.
    GameObject& cover = element("Cover");
    cover.add<UIRect>().size = {300, 300};
    cover.add<Image>();
    EXPECT_EQ(ui.handle_click({640, 360}), nullptr);
    cover.get<Image>()->raycast_target = false;
    EXPECT_EQ(ui.handle_click({640, 360}), &button);
    EXPECT_EQ(clicks, 3);

    button.interactable = false;
    EXPECT_EQ(ui.handle_click({640, 360}), nullptr);
    button.interactable = true;
    b_obj.set_active(false);
    EXPECT_EQ(ui.handle_click({640, 360}), nullptr);
    b_obj.set_active(true);
    canvas.get<Canvas>()->set_enabled(false);
    world.step(0.02f);
    EXPECT_EQ(ui.handle_click({640, 360}), nullptr);
    EXPECT_EQ(clicks, 3);
}

TEST_F(LayoutTest, PointerPressAndReleaseOverTheSameButtonClicksOnce) {
    GameObject& b_obj = element("Go");
    b_obj.add<UIRect>().size = {100, 40};
    b_obj.add<Image>();
    Button& button = b_obj.add<Button>();
    int clicks = 0;
    button.on_click.push_back([&] { ++clicks; });
    UiSystem& ui = world.subsystem<UiSystem>();
    ui.set_pointer({640, 360}, true);
    ui.set_pointer({645, 362}, true);
    EXPECT_EQ(clicks, 0) << "a click happens on release";
    ui.set_pointer({645, 362}, false);
    EXPECT_EQ(clicks, 1);
    // Pressing on the button and releasing elsewhere is no click.
    ui.set_pointer({640, 360}, true);
    ui.set_pointer({100, 100}, false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(LayoutTest, SceneBoundActionsSendTheirMessage) {
    GameObject& b_obj = element("Next");
    b_obj.add<Image>();
    Button& button = b_obj.add<Button>();
    GameObject& gone = world.create_object("Gone");
    button.actions.push_back({Ref<GameObject>(&gone), "Right"});
    world.destroy_now(gone);
    button.click();
    bool warned = false;
    for (const LogLine& l : world.log().lines()) warned |= l.text.find("is gone") != std::string::npos;
    EXPECT_TRUE(warned);
    // A listener that destroys its button stops the rest safely.
    int later = 0;
    button.on_click.push_back([&] { world.destroy_now(b_obj); });
    button.on_click.push_back([&] { ++later; });
    button.click();
    EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace tg
