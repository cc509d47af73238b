// The game shell's scenes from content/, played headless as a player meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/shell/CarRotate.h"
#include "game/shell/EscapeToTitle.h"
#include "game/shell/FPSDisplay.h"
#include "platform/ads/mobile_ads.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kFrame = 1.0f / 60;

// Loads one scene from the game's list into a world of its own and lets a test run it frame by
// frame. The constructor checks with EXPECT because googletest's ASSERT macros can't be used in a
// constructor, so a failed load is reported and the test body still runs on whatever world is
// there.
struct Scene {
    World world{WorldSettings{1, false}};
    explicit Scene(const std::string& name, const std::string& script = {}) {
        SceneManager& scenes = world.subsystem<SceneManager>();
        EXPECT_TRUE(scenes.read_list());
        if (!script.empty()) {
            std::string error;
            auto s = InputScript::load(script, error);
            EXPECT_TRUE(s) << error;
            // The scripted source goes in before the scene is loaded, so the script is in place
            // from the scene's first frame.
            if (s) world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*s)));
        }
        auto entry = scenes.find(name);
        EXPECT_TRUE(entry) << name;
        if (entry) {
            EXPECT_TRUE(scenes.load_now("content/" + entry->file).ok());
        }
    }
    // Rounds to the nearest whole frame. Without the added half, a quotient that comes out just
    // under 300 for 5 seconds would be cut to 299 frames.
    void run(float seconds) { world.run_frames(int(seconds / kFrame + 0.5f), kFrame); }
    // False for a path that isn't found as well as for an object switched off by itself or by a
    // parent. A test that needs the object to exist must look it up separately.
    bool active(const char* path) {
        GameObject* o = world.find(path);
        return o && o->active_in_hierarchy();
    }
    // Adds a failure with the text of each log line above Info level, so the test output shows
    // what went wrong. The returned count lets the caller state that it expects none.
    int problems() {
        int n = 0;
        for (const LogLine& l : world.log().lines())
            if (l.level != LogLevel::Info) {
                ADD_FAILURE() << l.text;
                ++n;
            }
        return n;
    }
};

TEST(ShellScenes, EveryShellSceneRunsCleanly) {
    for (const char* name : {"Title", "Showroom", "Snow_Yard", "Walker"}) {
        SCOPED_TRACE(name);
        Scene s(name);
        s.run(5);
        EXPECT_EQ(s.problems(), 0);
    }
}

// Every scene of the game shows its frame rate and has its way back to the title.
TEST(ShellScenes, EveryListedSceneShowsItsFrameRateAndLeadsBackToTheTitle) {
    // This world only supplies the list and loads no scene. It has to outlive the loop, which
    // walks the entries it holds.
    World probe{WorldSettings{1, false}};
    ASSERT_TRUE(probe.subsystem<SceneManager>().read_list());
    for (const SceneEntry& entry : probe.subsystem<SceneManager>().scenes()) {
        SCOPED_TRACE(entry.name);
        Scene s(entry.name);
        EXPECT_TRUE(s.world.find_component<FPSDisplay>());
        // The title is where the others lead back to, so it needs no way back itself.
        if (entry.name != "Title") {
            EXPECT_TRUE(s.world.find_component<EscapeToTitle>());
            EXPECT_TRUE(s.world.find("Title_Canvas/Title_Button"));
        }
    }
}

TEST(ShellScenes, TheTitleShowsItsSplashThenButtonsThatOpenTheScenesTheyName) {
    Scene s("Title");
    s.run(0.1f);
    EXPECT_TRUE(s.active("Splash/Splash_Canvas"));
    // With the 0.1 s before it this makes 252 frames, or 4.2 s, just past the end of the splash.
    s.run(4.1f);
    EXPECT_FALSE(s.world.find("Splash")) << "the delay screen is gone after 4 s";
    // The menu and the list are read from this world, which stays on the title throughout.
    // Clicking here would replace the scene while its buttons are still being walked, so each
    // click is made in a fresh world.
    const auto& list = s.world.subsystem<SceneManager>().scenes();
    for (GameObject* button : s.world.find("Menu")->children()) {
        // The menu may have children that are not buttons, and they have no scene to open.
        if (!button->get<Button>()) continue;
        SCOPED_TRACE(button->name());
        // The button's label names the scene its changer loads.
        Scene fresh("Title");
        fresh.run(4.2f);
        // The button is found again by name, as the pointer from the loop belongs to the other
        // world.
        GameObject* b = fresh.world.find(("Menu/" + button->name()).c_str());
        ASSERT_TRUE(b);
        std::string label = b->find("Label")->get<Text>()->text;
        for (char& c : label)
            if (c == ' ') c = '_';
        // The one label that differs from its scene: "Snow Job" becomes "Snow_Job" above and is
        // then matched to the scene Snow_Yard.
        if (label == "Snow_Job") label = "Snow_Yard";
        fresh.world.subsystem<UiSystem>().handle_click(b->get<UIRect>()->screen_rect().center());
        // The click only asks for the change, and the next step carries it out.
        fresh.world.step(kFrame);
        EXPECT_EQ(fresh.world.active_scene_name(), label);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const SceneEntry& e) { return e.name == label; }));
    }
}

TEST(ShellScenes, EscapeAndTheTitleButtonLeadBackToTheTitle) {
    Scene s("Walker");
    s.run(0.5f);
    s.world.subsystem<UiSystem>().handle_click(
        s.world.find("Title_Canvas/Title_Button")->get<UIRect>()->screen_rect().center());
    s.world.step(kFrame);
    EXPECT_EQ(s.world.active_scene_name(), "Title");

    // The second way back, the key, is played from a script in a separate world, since the first
    // one has already left its scene.
    Scene e("Showroom", "tests/data/shell/escape.txt");
    e.run(1);
    EXPECT_EQ(e.world.active_scene_name(), "Title");
}

TEST(ShellScenes, TheShowroomsButtonsStepTheSelection) {
    Scene s("Showroom");
    s.run(0.5f);
    auto* rotate = s.world.find_component<CarRotate>();
    ASSERT_TRUE(rotate);
    // One press of Next moves the selection from index 0 to index 1. The index counts from 0 and
    // the label from 1, hence "Vehicle 2" below.
    s.world.subsystem<UiSystem>().handle_click(s.world.find("UI/Next")->get<UIRect>()->screen_rect().center());
    s.run(3);
    EXPECT_EQ(rotate->current_car(), 1);
    EXPECT_EQ(s.world.find("UI/Name")->get<Text>()->text, "Vehicle 2");
    // The rig starts at z = -7 and moves by the 20 units between neighbouring vehicles, so it ends
    // near 13. The 3 s run gives the glide time to settle.
    EXPECT_NEAR(s.world.find("Rig")->position().z, -7 + 20, 0.1f) << "the rig has glided to the second vehicle";
}

// The buttons that take the selected vehicle along are on the picture, between the selection's arrows.
TEST(ShellScenes, TheShowroomShowsItsMissionAndBattleButtons) {
    Scene s("Showroom");
    s.run(1);
    Renderer& renderer = s.world.subsystem<Renderer>();
    auto picture = renderer.capture();
    // A machine that can't render skips the test instead of failing it.
    if (!picture) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    const float h = float(picture->height);
    for (const char* path : {"UI/Play_Mission", "UI/Play_Battle"}) {
        SCOPED_TRACE(path);
        GameObject* b = s.world.find(path);
        ASSERT_TRUE(b);
        const Rect r = b->get<UIRect>()->screen_rect();
        // Beside the label, on the plate: its green over whatever is behind.
        const Color plate = picture->pixel(int(r.x + 8), int(h - r.center().y));
        EXPECT_GT(plate.g, plate.r + 0.08f);
        EXPECT_GT(plate.g, plate.b + 0.05f);
        EXPECT_FALSE(b->find("Label")->get<Text>()->text.empty());
    }
}

TEST(ShellScenes, TheSnowJobPlaysThroughToItsLastStop) {
    Scene s("Snow_Yard", "tests/data/shell/snow_job.txt");
    // After 3.5 s the first lump has been loaded and the second still lies there. The remaining
    // 16.5 s bring the script to 20 s, when the delivery and the change of controls are over.
    s.run(3.5f);
    EXPECT_TRUE(s.active("Truck/MainBody/Snow_Load")) << "the truck carries a load";
    EXPECT_FALSE(s.active("Snow_Lumps/Lump_1"));
    EXPECT_TRUE(s.active("Snow_Lumps/Lump_2"));
    s.run(16.5f);
    EXPECT_TRUE(s.world.log().contains(LogLevel::Info, "in"));
    EXPECT_TRUE(s.active("Car_Controls"));
    EXPECT_FALSE(s.active("Truck_Controls"));
    EXPECT_FALSE(s.active("Truck"));
    EXPECT_TRUE(s.active("Parked_Truck"));
    EXPECT_TRUE(s.active("Snow_In_Road"));
    EXPECT_TRUE(s.active("Next_Stop"));
    EXPECT_EQ(s.problems(), 0);
}

// The ads as a player sees them: the banner strip along the top, then the full-screen ad with its
// close button in the top-right corner once the title's ad button is pressed.
TEST(ShellScenes, TheTitleShowsItsBannerAndAFullScreenAdOnThePicture) {
    Scene s("Title");
    // Six seconds take the title past its 4 s splash, which would otherwise be in the picture.
    s.run(6);
    Renderer& renderer = s.world.subsystem<Renderer>();
    auto banner = renderer.capture();
    if (!banner) GTEST_SKIP() << "no offscreen rendering here: " << renderer.last_error();
    const Color strip = banner->pixel(460, 10);
    EXPECT_GT(strip.r, 0.85f);
    EXPECT_GT(strip.g, 0.75f);
    EXPECT_LT(strip.b, 0.4f) << "the banner's yellow at the top of the screen";
    // A second point on the same row is compared with the first, which shows that the strip ends
    // before x = 1000 and is not a yellow sky.
    const Color beside = banner->pixel(1000, 10);
    EXPECT_GT(beside.b, strip.b + 0.3f) << "sky beside the banner";

    s.world.subsystem<UiSystem>().handle_click(
        s.world.find("Ad_Button_Canvas/Watch_Ad")->get<UIRect>()->screen_rect().center());
    s.run(0.5f);
    // The pixel checks below mean nothing without an ad on screen, so the test stops here if there
    // is none.
    ASSERT_TRUE(s.world.subsystem<ads::MobileAds>().showing());
    auto full = renderer.capture();
    ASSERT_TRUE(full);
    const Color middle = full->pixel(640, 600);
    EXPECT_LT(middle.r + middle.g + middle.b, 0.6f) << "the ad covers the screen";
    const Color close = full->pixel(1220, 20);
    EXPECT_GT(close.r, 0.6f);
    EXPECT_LT(close.g, 0.35f) << "the close button's red in the top-right corner";
    // Nothing is clicked during these 6 s, so the ad has to be closed without help from the test.
    s.run(6);
    EXPECT_FALSE(s.world.subsystem<ads::MobileAds>().showing()) << "the viewer has closed it";
    EXPECT_TRUE(s.world.log().contains(LogLevel::Info, "Interstitial ad closed."));
}

}  // namespace
}  // namespace tg
