// The vehicle chosen in the showroom is the one the player drives in the scene the showroom opens, as
// `tankgame run` plays it: a scripted player steps the selection and presses the scene's button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// Where a showroom button sits on the screen, pointer pixels from the lower left.
Vec2 button_centre(const std::string& path) {
    World probe{{.echo_log = false}};
    SceneManager& scenes = probe.subsystem<SceneManager>();
    EXPECT_TRUE(scenes.read_list());
    EXPECT_TRUE(scenes.load_now("content/scenes/showroom.json").ok());
    probe.step(1.0f / 60);
    GameObject* b = probe.find(path);
    EXPECT_TRUE(b) << path;
    return b ? b->get<UIRect>()->screen_rect().center() : Vec2{};
}

struct Played {
    int status = -1;
    std::string scene;                   // the scene the run ended in
    std::set<std::string> player_parts;  // component types in the player vehicle's tree
    std::string log;
};

Played play(const std::string& scene, const std::string& script, const char* seconds) {
    const fs::path dir = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const fs::path input = dir / ("tg_choice_" + tag + ".txt"), dump = dir / ("tg_choice_" + tag + ".json"),
                   log = dir / ("tg_choice_" + tag + ".log");
    std::ofstream(input) << script;
    Played p;
    p.status = run_command_line({"run", scene, "--seconds", seconds, "--input", input.string(), "--dump", dump.string(),
                                 "--log", log.string(), "--quiet"});
    std::ifstream d(dump);
    const auto state = nlohmann::json::parse(d, nullptr, false);
    if (state.is_object()) {
        p.scene = state.value("scene", "");
        for (const auto& obj : state["objects"]) {
            const std::string path = obj.value("path", "");
            if (path != "Player_Tank" && path.rfind("Player_Tank/", 0) != 0) continue;
            for (const auto& c : obj["components"]) p.player_parts.insert(c.value("type", ""));
        }
    }
    std::ifstream l(log);
    p.log.assign(std::istreambuf_iterator<char>(l), {});
    fs::remove(input);
    fs::remove(dump);
    fs::remove(log);
    return p;
}

std::string click(double t, Vec2 at) {
    return "t=" + std::to_string(t) + " mouse move " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n" +
           "t=" + std::to_string(t + 0.1) + " mouse down 0\n" + "t=" + std::to_string(t + 0.2) + " mouse up 0\n";
}

// The third model is the scrolling-track tank: its belt is a Track_Scroll_CS, which neither the
// mission's own tank nor the battle's (both static-track) carries.
TEST(ShowroomChoice, TheSelectedVehicleIsThePlayersInTheMissionAndTheBattle) {
    const Vec2 next = button_centre("UI/Next");
    struct Case {
        const char* button;
        const char* scene;
    };
    for (const Case& c : {Case{"UI/Play_Mission", "Mission"}, Case{"UI/Play_Battle", "Battle"}}) {
        SCOPED_TRACE(c.scene);
        const std::string script = click(0.5, next) + click(1.0, next) + click(1.5, button_centre(c.button));
        const Played p = play("Showroom", script, "3");
        ASSERT_EQ(p.status, 0) << p.log;
        EXPECT_EQ(p.scene, c.scene);
        EXPECT_TRUE(p.player_parts.count("Track_Scroll_CS")) << "the player drives the chosen scrolling-track tank";
        EXPECT_TRUE(p.player_parts.count("Tank_ID_Control_CS"));
        EXPECT_EQ(p.log.find("[warning]"), std::string::npos) << p.log;
        EXPECT_EQ(p.log.find("[error]"), std::string::npos) << p.log;
    }
}

// The first model is the physical-track tank, whose belt needs a finer step than the mission's: it
// says so once and the mission steps finer, instead of the belt coming apart under the player.
TEST(ShowroomChoice, ThePhysicalTrackTankMakesTheMissionStepAsItsBeltNeeds) {
    const Played p = play("Showroom", click(0.5, button_centre("UI/Play_Mission")), "3");
    ASSERT_EQ(p.status, 0) << p.log;
    EXPECT_EQ(p.scene, "Mission");
    EXPECT_TRUE(p.player_parts.count("Stabilizer_CS")) << "the player drives the physical-track tank";
    size_t warnings = 0;
    for (size_t at = p.log.find("[warning]"); at != std::string::npos; at = p.log.find("[warning]", at + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u) << p.log;
    EXPECT_NE(p.log.find("so the physics step is now 0.01 s"), std::string::npos) << p.log;
    EXPECT_EQ(p.log.find("[error]"), std::string::npos) << p.log;
}

TEST(ShowroomChoice, WithoutAChoiceTheMissionKeepsItsOwnTank) {
    const Played p = play("Mission", "t=1 end\n", "1");
    ASSERT_EQ(p.status, 0) << p.log;
    EXPECT_EQ(p.scene, "Mission");
    EXPECT_TRUE(p.player_parts.count("Static_Track_CS"));
    EXPECT_FALSE(p.player_parts.count("Track_Scroll_CS"));
}

}  // namespace
}  // namespace tg
