#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "platform/ui/imm.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// An on-screen window like a frame-rate display: it keeps the rect the window hands back.
class ToolWindow : public Component {
public:
    Rect rect{10, 10, 220, 90};
    std::string text = "60.0";
    Color color = Color::green();
    void on_gui() override {
        imm::set_color(world(), color);
        rect = imm::window(world(), 0, rect, "", [&] {
            imm::label(Rect{0, 0, rect.width, rect.height}, text,
                       imm::LabelStyle{Color::white(), 25, TextAlign::MiddleCenter});
        });
    }
};

// Counts pixels close to a colour inside a region of the picture (rows from the top).
int count_near(const PixelImage& img, Rect region, Color c, float tol = 0.2f) {
    int n = 0;
    for (int y = int(region.y); y < int(region.y + region.height); ++y)
        for (int x = int(region.x); x < int(region.x + region.width); ++x) {
            const Color p = img.pixel(x, y);
            if (std::fabs(p.r - c.r) < tol && std::fabs(p.g - c.g) < tol && std::fabs(p.b - c.b) < tol) ++n;
        }
    return n;
}

class ScreenUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
        renderer.set_screen_size(400, 300);
        cam.add<Camera>().clear_color = Color::black();
        world.create_object("Sun").add<Light>().type = LightType::Directional;
        GameObject& cube = world.create_object("Cube");
        cube.add<MeshFilter>().mesh = make_box();
        cube.add<MeshRenderer>().set_shared_material(std::make_shared<Material>(Color::red()));
        cube.set_position({0, 0, 5});
        canvas.add<Canvas>();
        world.step(0.02f);
    }

    World world{WorldSettings{1, false}};
    Renderer& renderer = world.subsystem<Renderer>();
    GameObject& cam = world.create_object("Camera");
    GameObject& canvas = world.create_object("Canvas");
};

TEST_F(ScreenUiTest, TextAndImageDrawWhereTheirRectsAreOverTheScene) {
    // A white label in the top-left corner, a blue image in the lower-right one.
    GameObject& label = world.create_object("Message", &canvas);
    UIRect& lr = label.add<UIRect>();
    lr.anchor_min = lr.anchor_max = {0, 1};
    lr.pivot = {0, 1};
    lr.size = {200, 40};
    lr.set_anchored_position({10, -10});
    Text& text = label.add<Text>();
    text.text = "HELLO";
    text.font_size = 32;
    GameObject& box = world.create_object("Box", &canvas);
    UIRect& br = box.add<UIRect>();
    br.anchor_min = br.anchor_max = {1, 0};
    br.pivot = {1, 0};
    br.size = {60, 40};
    br.set_anchored_position({0, 0});
    box.add<Image>().color = Color::blue();
    world.step(0.02f);

    const auto img = renderer.capture();
    ASSERT_TRUE(img) << renderer.last_error();
    // Text pixels in the label's rectangle (top 10..50, left 10..210), none just below it.
    EXPECT_GT(count_near(*img, {10, 10, 200, 40}, Color::white()), 100);
    EXPECT_EQ(count_near(*img, {10, 60, 200, 40}, Color::white()), 0);
    // The image covers exactly its rect: rows from the top 260..300, columns 340..400.
    EXPECT_EQ(count_near(*img, {342, 262, 56, 36}, Color::blue(), 0.05f), 56 * 36);
    EXPECT_EQ(count_near(*img, {300, 262, 30, 36}, Color::blue(), 0.05f), 0);
    // The scene still shows in the middle.
    EXPECT_GT(img->pixel(200, 150).r, 0.6f);

    // Hidden text draws nothing; a disabled canvas hides everything on it.
    text.set_enabled(false);
    auto img2 = renderer.capture();
    EXPECT_EQ(count_near(*img2, {10, 10, 200, 40}, Color::white()), 0);
    canvas.get<Canvas>()->set_enabled(false);
    world.step(0.02f);
    img2 = renderer.capture();
    EXPECT_EQ(count_near(*img2, {342, 262, 56, 36}, Color::blue(), 0.05f), 0);
}

TEST_F(ScreenUiTest, TextAlignmentPlacesTheInkInsideItsRect) {
    GameObject& label = world.create_object("Label", &canvas);
    UIRect& r = label.add<UIRect>();
    r.size = {300, 100};  // centred: columns 50..350, rows 100..200 from the top
    Text& text = label.add<Text>();
    text.text = "X";
    text.font_size = 40;
    text.color = Color::green();
    struct Case {
        TextAlign align;
        Rect where;  // region (rows from the top) that must hold the glyph
    };
    const Case cases[] = {
        {TextAlign::MiddleCenter, {175, 125, 50, 50}},
        {TextAlign::UpperLeft, {50, 100, 50, 50}},
        {TextAlign::LowerRight, {300, 150, 50, 50}},
    };
    for (const Case& c : cases) {
        text.alignment = c.align;
        const auto img = renderer.capture();
        ASSERT_TRUE(img);
        const int inside = count_near(*img, c.where, Color::green());
        const int total = count_near(*img, {0, 0, 400, 300}, Color::green());
        EXPECT_GT(inside, 30) << int(c.align);
        EXPECT_EQ(inside, total) << int(c.align);
    }
}

TEST_F(ScreenUiTest, ImmediateWindowShowsItsTintedLabel) {
    ToolWindow& w = world.create_object("Fps").add<ToolWindow>();
    world.step(0.02f);
    const auto img = renderer.capture();
    ASSERT_TRUE(img);
    // Green text (white label tinted green) inside the window's rect, from the top-left corner.
    EXPECT_GT(count_near(*img, {10, 10, 220, 90}, Color::green()), 40);
    EXPECT_EQ(count_near(*img, {10, 120, 220, 90}, Color::green()), 0);
    EXPECT_EQ(w.rect, (Rect{10, 10, 220, 90}));
}

TEST(ImmediateWindow, DraggingMovesItAndTheReturnedRectKeepsItThere) {
    World world{WorldSettings{1, false}};
    ToolWindow& w = world.create_object("Fps").add<ToolWindow>();
    UiSystem& ui = world.subsystem<UiSystem>();
    // A button under the whole screen: presses that the window takes must not reach it.
    GameObject& canvas = world.create_object("Canvas");
    canvas.add<Canvas>();
    GameObject& back = world.create_object("Back", &canvas);
    back.set_local_position({0, 0, 0});
    UIRect& br = back.add<UIRect>();
    br.anchor_min = {0, 0};
    br.anchor_max = {1, 1};
    br.size = {0, 0};
    back.add<Image>();
    int clicks = 0;
    back.add<Button>().on_click.push_back([&] { ++clicks; });
    const float h = 720;
    auto frame = [&](Vec2 top_left_pointer, bool down) {
        ui.set_pointer({top_left_pointer.x, h - top_left_pointer.y}, down);
        world.step(0.02f);
    };
    frame({50, 50}, false);
    frame({50, 50}, false);
    frame({50, 50}, true);
    frame({150, 100}, true);
    frame({250, 150}, true);
    frame({250, 150}, false);
    frame({250, 150}, false);
    EXPECT_NEAR(w.rect.x, 210, 1.0f);
    EXPECT_NEAR(w.rect.y, 110, 1.0f);
    EXPECT_EQ(w.rect.width, 220);
    EXPECT_EQ(clicks, 0) << "the drag belonged to the window";
    frame({600, 600}, true);
    frame({600, 600}, false);
    EXPECT_EQ(clicks, 1);
    // The caller can still place it.
    w.rect = Rect{500, 400, 220, 90};
    frame({0, 0}, false);
    EXPECT_EQ(w.rect, (Rect{500, 400, 220, 90}));
}

}  // namespace
}  // namespace tg
