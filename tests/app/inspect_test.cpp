// Seeing into a running scene through the runner: state in the dumps, time series.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner.h"

namespace tg {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path temp(const std::string& name) {
    return fs::temp_directory_path() / ("tg_inspect_" + std::to_string(::getpid()) + "_" + name);
}

std::vector<json> read_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

const json* component(const json& dump, const std::string& path, const std::string& type) {
    for (const json& o : dump["objects"])
        if (o["path"] == path)
            for (const json& c : o["components"])
                if (c["type"] == type) return &c;
    return nullptr;
}

TEST(DumpState, ShowsTheCurrentVehicleTheParkingBrakeAndTheDriveRatesAsAScriptDrives) {
    const fs::path series = temp("series.jsonl");
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--seconds", "3", "--quiet", "--input",
                                "tests/data/inspect/drive_and_switch.txt", "--dump-every", "30", series.string()}),
              0);
    const auto dumps = read_lines(series);
    ASSERT_EQ(dumps.size(), 6u);  // frames 30, 60, ... 180
    struct Row {
        long frame;
        float left_rate;    // the first tank's left input rate
        bool first_brake;   // the first tank's parking brake
        bool second_brake;  // the second tank's
        int current_id;     // the controller's
        bool first_current, second_current;
    };
    std::vector<Row> rows;
    for (const json& d : dumps) {
        const json* drive1 = component(d, "Tank_Physical/MainBody", "Drive_Control_CS");
        const json* drive2 = component(d, "Tank_Static/MainBody", "Drive_Control_CS");
        const json* ctrl = component(d, "Game_Controller", "Game_Controller_CS");
        const json* id1 = component(d, "Tank_Physical", "Tank_ID_Control_CS");
        const json* id2 = component(d, "Tank_Static", "Tank_ID_Control_CS");
        ASSERT_TRUE(drive1 && drive2 && ctrl && id1 && id2);
        // State is apart from settings, and private state apart from both.
        EXPECT_FALSE((*drive1)["fields"].contains("L_Input_Rate"));
        EXPECT_TRUE((*drive1)["private_state"].contains("inputType"));
        rows.push_back({d["frame"].get<long>(), (*drive1)["state"]["L_Input_Rate"].get<float>(),
                        (*drive1)["state"]["Parking_Brake"].get<bool>(),
                        (*drive2)["state"]["Parking_Brake"].get<bool>(),
                        (*ctrl)["private_state"]["currentID"].get<int>(), (*id1)["state"]["Is_Current"].get<bool>(),
                        (*id2)["state"]["Is_Current"].get<bool>()});
        EXPECT_EQ((*ctrl)["private_state"]["friendlyTanks"],
                  json::array({"Tank_Physical", "Tank_Static", "Tank_Scroll"}));
    }
    EXPECT_EQ(rows[0].frame, 30);
    EXPECT_EQ(rows[5].frame, 180);
    // Accelerating on W (left forward is negative), full at 1 s, easing off after the release.
    EXPECT_LT(rows[0].left_rate, 0.0f);
    EXPECT_GT(rows[0].left_rate, -0.5f);
    EXPECT_FLOAT_EQ(rows[1].left_rate, -1.0f);
    EXPECT_GT(rows[2].left_rate, -1.0f);
    EXPECT_FLOAT_EQ(rows[3].left_rate, 0.0f);
    // The idle tank sets its parking brake; the driven one does not while it moves.
    EXPECT_FALSE(rows[1].first_brake);
    EXPECT_TRUE(rows[1].second_brake);
    // Key 2 at t = 2.2 s selects the second tank.
    EXPECT_EQ(rows[3].current_id, 1);
    EXPECT_TRUE(rows[3].first_current);
    EXPECT_EQ(rows[4].current_id, 2);
    EXPECT_FALSE(rows[4].first_current);
    EXPECT_TRUE(rows[4].second_current);
    fs::remove(series);
}

TEST(DumpState, BadDumpEveryArgumentsAreRefused) {
    EXPECT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "1", "--dump-every", "0", "x.jsonl"}), 2);
    EXPECT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "1", "--dump-every", "5"}), 2);
}

}  // namespace
}  // namespace tg
