// The inspector over a real scene, headless: what it lists, editing, pausing and single steps, F1, and
// the window as the runner's screenshot shows it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/inspect/inspector.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/ui/ui_system.h"
#include "platform/world/world.h"

namespace tg {

// Stands outside the unnamed namespace on purpose: declared inside it, this would name a different
// function, local to this file, and would not link.
bool load_initial_scene(World& world, const std::string& scene, std::string& error);

namespace {

// Loads the proving ground and runs one frame before each test, so the first frame a test steps
// itself is frame 2.
class InspectorScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_initial_scene(world, "Tank_Proving_Ground", error)) << error;
        world.step(dt);
        hull = world.find("Tank_Physical/MainBody");
        ASSERT_TRUE(hull);
    }
    // Finds the component by its type's name, so the test needs no header for it. The type must be
    // registered, because the lookup result is dereferenced unchecked.
    Component* drive() const { return hull->get(*find_component_type("Drive_Control_CS")); }
    // Replaces the whole source, while the input clock runs on. Frame numbers in a later script
    // therefore still count from the start of the world.
    void play(const std::string& script) {
        std::string error;
        auto s = InputScript::parse(script, "test.txt", error);
        ASSERT_TRUE(s) << error;
        world.subsystem<Input>().set_source(std::make_unique<ScriptInputSource>(std::move(*s)));
    }
    bool has_error_in_log() {
        for (const auto& l : world.log().lines())
            if (l.level == LogLevel::Error) return true;
        return false;
    }

    World world{{.echo_log = false}};
    // Taken from world during construction, so world must be declared first.
    Inspector& inspector = world.subsystem<Inspector>();
    GameObject* hull = nullptr;
    const float dt = 1.0f / 60;
};

TEST_F(InspectorScene, ListsTheTreeWithActiveFlagsAndEachComponentsSettingsThenState) {
    world.find("Tank_Static")->set_active(false);
    // Children are indented by two spaces under their parent, which is why "  MainBody" is
    // searched with the spaces. The inactive mark is part of the line as well.
    const auto lines = inspector.tree_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tank_Physical"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  MainBody"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tank_Static (inactive)"), lines.end());

    const auto rows = inspector.rows(*drive());
    // Returns a position instead of a row, so that the order of two rows can be compared further
    // down.
    auto find = [&](const std::string& name) {
        return std::find_if(rows.begin(), rows.end(), [&](const Inspector::Row& r) { return r.name == name; });
    };
    // These three checks must come first: the lines after them read through the positions, which
    // is not allowed for the end of the list.
    ASSERT_NE(find("Max_Speed"), rows.end());
    ASSERT_NE(find("L_Input_Rate"), rows.end());
    ASSERT_NE(find("myID"), rows.end());
    EXPECT_EQ(find("Max_Speed")->group, Inspector::Group::Setting);
    EXPECT_EQ(find("L_Input_Rate")->group, Inspector::Group::State);
    EXPECT_EQ(find("myID")->group, Inspector::Group::PrivateState);
    EXPECT_EQ(find("myID")->value, "1");
    EXPECT_LT(find("Max_Speed"), find("L_Input_Rate"));
    EXPECT_LT(find("L_Input_Rate"), find("myID"));
}

TEST_F(InspectorScene, RatesShowLiveAsTheScriptDrives) {
    play("frame=2 key down w\n");
    // A missing row gives 99, which fails both the check for 0 and the check for less than -0.3.
    auto rate = [&] {
        for (const auto& r : inspector.rows(*drive()))
            if (r.name == "L_Input_Rate") return std::stof(r.value);
        return 99.0f;
    };
    EXPECT_EQ(rate(), 0.0f);
    world.run_frames(10, dt);
    // Driving forward makes this rate negative. The bound asks for a clear change after ten frames
    // without fixing how fast the rate builds up.
    EXPECT_LT(rate(), -0.3f);
}

TEST_F(InspectorScene, SettingsAreEditedThroughTheFileChecks) {
    std::string error;
    EXPECT_TRUE(inspector.set_setting(*drive(), "Max_Speed", "4.5", error)) << error;
    // Relies on Max_Speed being the second row, so a setting listed ahead of it would break this
    // line.
    EXPECT_EQ(inspector.rows(*drive())[1].value, "4.5");
    EXPECT_FALSE(inspector.set_setting(*drive(), "Max_Speed", "fast", error));
    EXPECT_EQ(error, "Drive_Control_CS.Max_Speed: expected a number (or \"inf\")");
    EXPECT_FALSE(inspector.set_setting(*drive(), "L_Input_Rate", "1", error));
    EXPECT_EQ(error, "'L_Input_Rate' is state, which only the component itself sets");
    EXPECT_FALSE(inspector.set_setting(*drive(), "Max_Sped", "1", error));
    // The enabled flag is edited through the same call as the settings, and the component must
    // really change, not just its row.
    EXPECT_TRUE(inspector.set_setting(*drive(), "enabled", "false", error)) << error;
    EXPECT_FALSE(drive()->enabled());
}

TEST_F(InspectorScene, PausedFramesStandStillAndEachSingleStepIsOnePhysicsStep) {
    // Frame 1 has already passed in SetUp, so this press is overdue and comes with the next frame
    // sampled.
    play("frame=1 key down w\n");
    // The tank has to be under way before the pause, or an unchanged position would prove nothing.
    world.run_frames(30, dt);
    RigidBody* body = hull->get<RigidBody>();
    ASSERT_TRUE(body);
    world.set_paused(true);
    const double t0 = world.time().now();
    const Vec3 p0 = hull->position();
    world.run_frames(20, dt);
    EXPECT_EQ(world.time().now(), t0);
    EXPECT_EQ(hull->position(), p0);
    // Frames still run (updates, input, drawing) while paused.
    EXPECT_EQ(world.time().frame_count(), 51u);
    // This just asks for the step, which is taken in the next frame. It has the length of one
    // physics step, whatever frame time is passed in.
    world.single_step();
    world.step(dt);
    EXPECT_NEAR(world.time().now() - t0, world.time().fixed_delta(), 1e-6);
    EXPECT_NE(hull->position(), p0);
    const Vec3 p1 = hull->position();
    world.run_frames(5, dt);  // one step only
    EXPECT_EQ(hull->position(), p1);
    world.set_paused(false);
    world.run_frames(5, dt);
    // Five frames of 1/60 s are about 0.083 s, so the bound of 0.05 leaves room for the way frames
    // divide into physics steps.
    EXPECT_GT(world.time().now(), t0 + 0.05);
}

TEST_F(InspectorScene, F1OpensAndClosesItAndItDrawsHeadlessWithoutErrors) {
    play("frame=3 key tap f1\nframe=30 key tap f1\n");
    // Ends at frame 4, one frame after the first tap opens the window. The later runs end at
    // frames 24 and 34, on either side of the second tap in frame 30.
    world.run_frames(3, dt);
    EXPECT_TRUE(inspector.is_open());
    EXPECT_TRUE(inspector.reveal("Tank_Physical/MainBody:Drive_Control_CS"));
    // An unknown path is answered with false and must not log an error, since the log is checked
    // at the end.
    EXPECT_FALSE(inspector.reveal("No_Such_Object"));
    world.run_frames(20, dt);
    EXPECT_TRUE(inspector.is_open());
    EXPECT_GT(inspector.profile().frames, 10u);
    EXPECT_GT(inspector.profile().physics_ms, 0.0);
    world.run_frames(10, dt);
    EXPECT_FALSE(inspector.is_open());
    EXPECT_FALSE(has_error_in_log());
}

// The buttons as the mouse meets them, through the immediate-mode layer: Pause, then Step.
TEST_F(InspectorScene, ThePauseAndStepButtonsClick) {
    inspector.set_open(true);
    auto& ui = world.subsystem<UiSystem>();
    const float h = float(world.subsystem<Renderer>().screen_height());
    // Takes a point measured from the top of the screen. Hovering, pressing and releasing each get
    // a frame of their own, because the window compares the pointer from one frame to the next; a
    // click therefore costs three frames.
    auto click = [&](Vec2 top_down) {
        const Vec2 at{top_down.x, h - top_down.y};  // the pointer's origin is at the lower left
        ui.set_pointer(at, false);
        world.step(dt);
        ui.set_pointer(at, true);
        world.step(dt);
        ui.set_pointer(at, false);
        world.step(dt);
    };
    // The window has to be laid out and drawn before its buttons can be hit.
    world.run_frames(3, dt);
    // The points are fixed pixel positions, so a change of font, spacing or button order in the
    // window moves the buttons away from them.
    click({40, 69});
    ASSERT_TRUE(world.paused());
    const double t0 = world.time().now();
    world.run_frames(5, dt);
    EXPECT_EQ(world.time().now(), t0);
    click({108, 69});  // right of "Resume"
    world.step(dt);    // the frame after the click takes the step
    EXPECT_NEAR(world.time().now() - t0, world.time().fixed_delta(), 1e-6);
    // "Resume" takes the place of "Pause", so the same point now ends the pause.
    click({40, 69});  // Resume
    EXPECT_FALSE(world.paused());
}

// Typing into a setting in the window, as a player meets it: a click into the field, then scripted
// keys. The keys typed go to the field and not to the game: the tank does not drive off on a "w".
TEST_F(InspectorScene, TypingIntoAFieldEditsItAndKeepsTheKeysFromTheGame) {
    Component* id = world.find("Tank_Physical")->get(*find_component_type("Tank_ID_Control_CS"));
    ASSERT_TRUE(id);
    // Turns false once the component is gone. The check after each case must come before id is
    // used again, as the plain pointer would dangle after a reload.
    Ref<Component> idref(id);
    inspector.set_open(true);
    ASSERT_TRUE(inspector.reveal("Tank_Physical:Tank_ID_Control_CS"));
    world.run_frames(3, dt);
    auto& ui = world.subsystem<UiSystem>();
    const float h = float(world.subsystem<Renderer>().screen_height());
    auto value = [&](const std::string& field) {
        for (const auto& r : inspector.rows(*id))
            if (r.name == field) return r.value;
        return std::string("?");
    };
    struct Case {
        const char* field;
        bool ctrl_click;   // a number dragged with the mouse is typed into after a ctrl+click
        const char* keys;  // key names, one a frame; "+x" holds x, "-x" lets it go
        const char* value;
    };
    // In the first case ctrl+a selects the old name, the shifted s replaces it, "wift" loses its t
    // to the backspace and gets it back: "Swift". In the second, five backspaces at the end must
    // leave the path shown. Expected strings carry quotes because the rows show text values
    // quoted.
    const Case cases[] = {
        {"Tank_Name", false, "+left ctrl,a,-left ctrl,+left shift,s,-left shift,w,i,f,t,backspace,t,return",
         "\"Swift\""},
        {"Prefab_Path", false, "end,backspace,backspace,backspace,backspace,backspace,return",
         "\"vehicles/medium_tank\""},
        {"ReSpawn_Times", false, "+left ctrl,a,-left ctrl,3,return", "3"},
        {"Attack_Multiplier", true, "2,.,5,return", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(inspector.reveal(std::string("Tank_Physical:Tank_ID_Control_CS.") + c.field));
        // The field must have been drawn at its revealed place before its rectangle can be asked
        // for.
        world.run_frames(2, dt);
        const auto rect = inspector.field_rect(*id, c.field);
        ASSERT_TRUE(rect) << "the field is drawn";
        std::string script;
        // The clock holds the number of the last frame sampled, so the next frame is one more.
        uint64_t frame = world.subsystem<Input>().clock().frame + 1;
        auto line = [&](const std::string& what) { script += "frame=" + std::to_string(frame++) + " " + what + "\n"; };
        if (c.ctrl_click) line("key down left ctrl");
        // Without ctrl_click the script is empty, which is valid and presses nothing. With it,
        // ctrl goes down in the same frame as the pointer arrives and stays down through the
        // click, until the second script releases it.
        play(script);
        // Into the field near its left edge: a number field has its buttons on the right.
        const Vec2 at{rect->x + 6, h - (rect->y + rect->height * 0.5f)};
        ui.set_pointer(at, false);
        world.step(dt);
        ui.set_pointer(at, true);
        world.step(dt);
        ui.set_pointer(at, false);
        world.step(dt);
        script.clear();
        // The click used up three frames, so the number has to be read again.
        frame = world.subsystem<Input>().clock().frame + 1;
        if (c.ctrl_click) line("key up left ctrl");
        std::string keys = c.keys;
        // For the last key find returns npos, which min cuts to the length. "2,.,5,return" has 12
        // characters: after "return" start becomes 13, and the loop ends.
        for (size_t start = 0; start <= keys.size();) {
            const size_t comma = std::min(keys.find(',', start), keys.size());
            const std::string k = keys.substr(start, comma - start);
            // A leading plus or minus is taken as hold or release, so keys whose own names begin
            // with those signs cannot be listed.
            line(k[0] == '+' ? "key down " + k.substr(1) : k[0] == '-' ? "key up " + k.substr(1) : "key tap " + k);
            ++frame;  // a tap's release takes the next frame
            start = comma + 1;
        }
        play(script);
        // frame is already one past the last one planned, and three more let the edit settle. For
        // "2,.,5,return" with ctrl that is 1 frame for the release, 8 for the keys, 1 for the lead
        // and 3 extra: 13.
        world.run_frames(int(frame - world.subsystem<Input>().clock().frame) + 3, dt);
        ASSERT_TRUE(idref) << "the scene is still the same (a backspace to the game reloads it)";
        EXPECT_EQ(value(c.field), c.value);
        EXPECT_FALSE(world.subsystem<Input>().keyboard_taken()) << "return ends the typing";
    }
    // The game was not paused during the typing, so a w that got through would have changed this
    // rate.
    for (const auto& r : inspector.rows(*drive())) {
        if (r.name == "L_Input_Rate") {
            EXPECT_EQ(std::stof(r.value), 0.0f) << "the typed w did not drive the tank";
        }
    }
    EXPECT_FALSE(has_error_in_log());
}

// The same through the runner's command line: the inspector opened at a setting, a scripted click into
// it and keys; the dump at the end has the typed value, and the tank has not moved off on the "w".
TEST(InspectorTyping, ThroughTheRunnerTheTypedValueIsTheSettings) {
    Rect field;
    float h = 0;
    {
        // A first world finds out where the field is drawn. The block ends its life before the
        // runner builds a world of its own, and field and h carry the result out.
        World probe{{.echo_log = false}};
        std::string error;
        ASSERT_TRUE(load_initial_scene(probe, "Tank_Proving_Ground", error)) << error;
        Inspector& inspector = probe.subsystem<Inspector>();
        inspector.set_open(true);
        ASSERT_TRUE(inspector.reveal("Tank_Physical:Tank_ID_Control_CS.Tank_Name"));
        probe.run_frames(4, 1.0f / 60);
        const Component* id = probe.find("Tank_Physical")->get(*find_component_type("Tank_ID_Control_CS"));
        const auto rect = inspector.field_rect(*id, "Tank_Name");
        ASSERT_TRUE(rect);
        field = *rect;
        h = float(probe.subsystem<Renderer>().screen_height());  // the runner's screen is the same size
    }
    const auto dir = std::filesystem::temp_directory_path();
    // The process number keeps tests that run at the same time from sharing files.
    const std::string script = (dir / ("tg_inspector_type_" + std::to_string(::getpid()) + ".txt")).string(),
                      dump = (dir / ("tg_inspector_type_" + std::to_string(::getpid()) + ".json")).string();
    const float y = h - (field.y + field.height * 0.5f);  // the pointer's origin is at the lower left
    // Shift goes down ahead of s within frame 9, which makes the capital. The other taps are two
    // frames apart, leaving a frame for each release before the next press.
    std::ofstream(script) << "frame=5 mouse move " << field.x + 6 << " " << y << "\n"
                          << "frame=6 mouse down 0\nframe=7 mouse up 0\n"
                          << "frame=9 key down left shift\nframe=9 key tap s\nframe=10 key up left shift\n"
                          << "frame=12 key tap w\nframe=14 key tap i\nframe=16 key tap f\nframe=18 key tap t\n"
                          << "frame=20 key tap return\n";
    // Thirty frames leave ten after the return key in frame 20, so the edit is complete before the
    // state is dumped.
    ASSERT_EQ(
        run_command_line({"run", "Tank_Proving_Ground", "--frames", "30", "--inspect",
                          "Tank_Physical:Tank_ID_Control_CS.Tank_Name", "--input", script, "--dump", dump, "--quiet"}),
        0);
    std::ifstream in(dump);
    // With exceptions turned off, a missing or broken dump gives a discarded value, which the next
    // check catches as not being an object.
    const auto state = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(state.is_object());
    // Both start with values that fail the checks below, so a dump without these components cannot
    // pass.
    std::string name = "?";
    float rate = 99;
    for (const auto& o : state["objects"])
        for (const auto& c : o["components"]) {
            if (o["path"] == "Tank_Physical" && c["type"] == "Tank_ID_Control_CS") name = c["fields"]["Tank_Name"];
            if (o["path"] == "Tank_Physical/MainBody" && c["type"] == "Drive_Control_CS")
                rate = c["state"]["L_Input_Rate"].get<float>();
        }
    EXPECT_EQ(name, "Swift");
    EXPECT_EQ(rate, 0.0f);
    std::filesystem::remove(script);
    std::filesystem::remove(dump);
}

// The window over the scene, in the runner's picture: opened by a script's F1, against the same run
// without it.
TEST(InspectorScreenshot, TheWindowCoversTheLeftOfThePictureAndLeavesTheRest) {
    std::string why;
    // Both runs need to render, so a machine that cannot is skipped before any file is written.
    if (!create_offscreen_context(&why)) GTEST_SKIP() << "no EGL device for offscreen rendering: " << why;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string script = (dir / ("tg_inspector_f1_" + std::to_string(::getpid()) + ".txt")).string(),
                      with = (dir / ("tg_inspector_with_" + std::to_string(::getpid()) + ".png")).string(),
                      without = (dir / ("tg_inspector_without_" + std::to_string(::getpid()) + ".png")).string();
    std::ofstream(script) << "frame=2 key tap f1\n";
    // Both runs have the same scene and the same 30 frames, so the window is the one intended
    // difference between the pictures.
    ASSERT_EQ(run_command_line(
                  {"run", "Tank_Proving_Ground", "--frames", "30", "--input", script, "--screenshot", with, "--quiet"}),
              0);
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "30", "--screenshot", without, "--quiet"}),
              0);
    TexturePtr a = load_texture(with), b = load_texture(without);
    ASSERT_TRUE(a && b);
    // Gives the share of sampled pixels that differ, from 0 to 1. Every fourth pixel is taken in
    // both directions, and the three channel differences must add up to more than 0.1, so slight
    // shading noise does not count. The upper bounds are excluded.
    auto differing = [&](int x0, int x1, int y0, int y1) {
        int n = 0, total = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4) {
                const Color p = a->pixel(x, y), q = b->pixel(x, y);
                n += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.1f;
                ++total;
            }
        return double(n) / total;
    };
    const int w = a->width, h = a->height;
    EXPECT_GT(differing(20, w / 3, 40, h - 40), 0.8);  // the window's panel
    // Starts 40 pixels right of the middle, clear of the window's edge. Up to 2 percent may
    // differ, as the two pictures come from separate runs.
    EXPECT_LT(differing(w / 2 + 40, w, 0, h), 0.02);   // the scene beside it
}

}  // namespace
}  // namespace tg
