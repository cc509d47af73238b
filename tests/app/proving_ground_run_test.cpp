// The proving ground through the runner's command line, as a player meets it: the physical-track tank
// turned about and driven flat out off the apron onto the rolling terrain, across its ditches, stays
// upright and on the ground, with a clean log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

TEST(ProvingGroundRun, ThePhysicalTankDrivesOffTheApronAndAcrossTheDitches) {
    const std::string id = std::to_string(::getpid());
    const fs::path dump = fs::temp_directory_path() / ("tg_proving_dump_" + id + ".json");
    const fs::path out = fs::temp_directory_path() / ("tg_proving_out_" + id + ".txt");
    const std::vector<std::string> args = {
        "run",     "content/scenes/tank_proving_ground.json", "--seconds", "30",
        "--input", "tests/data/proving_ground_drive.txt",     "--dump",    dump.string(),
        "--quiet"};
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    const int status = run_command_line(args);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream f(out);
    std::stringstream summary;
    summary << f.rdbuf();
    ASSERT_EQ(status, 0) << summary.str();
    EXPECT_NE(summary.str().find(" 0 warnings, 0 errors"), std::string::npos) << summary.str();
    std::ifstream d(dump);
    const auto state = nlohmann::json::parse(d, nullptr, false);
    fs::remove(dump);
    fs::remove(out);
    ASSERT_TRUE(state.is_object());
    bool found = false;
    for (const auto& obj : state["objects"]) {
        if (obj.value("path", "") != "Tank_Physical/MainBody") continue;
        found = true;
        const auto p = obj["position"];
        const auto r = obj["rotation"];
        // The apron ends at z = -60; the first three ditches lie at -85, -135 and -185.
        EXPECT_LT(p[2].get<float>(), -200.0f) << "the tank did not get across the ditches";
        EXPECT_GT(p[1].get<float>(), -1.0f) << "the tank is under the ground";
        auto tilt = [](float a) { return std::fabs(a > 180 ? a - 360 : a); };
        EXPECT_LT(tilt(r[0].get<float>()), 20.0f) << "pitched over";
        EXPECT_LT(tilt(r[2].get<float>()), 20.0f) << "rolled over";
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tg
