// The tankgame command line: exit statuses, validation output and repeatable runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Captured {
    int status;
    std::string out;
};

// Runs the command line with stdout sent to a file, then puts stdout back.
Captured run(std::vector<std::string> args) {
    const fs::path out = fs::temp_directory_path() / ("tg_runner_test_out_" + std::to_string(::getpid()) + ".txt");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    const int status = run_command_line(args);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return {status, read(out)};
}

TEST(Runner, TheFiringRangeRoundHitsThePlateWithBothShellsAndRunsClean) {
    const fs::path log = fs::temp_directory_path() / ("tg_range_log_" + std::to_string(::getpid()) + ".txt");
    Captured c = run({"run", "Firing_Range", "--seconds", "20", "--input", "content/scripts/firing_range.txt", "--log",
                      log.string(), "--quiet"});
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("scene \"Firing_Range\": 1200 frames"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find(" 0 warnings, 0 errors"), std::string::npos) << c.out;
    // The range's gun reports its hits: the AP shot and, after the switch, the HE shot on the 5 cm plate.
    const std::string lines = read(log);
    const size_t ap = lines.find("AP Damage "), he = lines.find("HE Damage 60000 on Plate_5cm");
    ASSERT_NE(ap, std::string::npos) << lines;
    EXPECT_NE(lines.find(" on Plate_5cm", ap), std::string::npos) << lines;
    EXPECT_NE(he, std::string::npos) << lines;
    EXPECT_LT(ap, he);
    fs::remove(log);
}

TEST(Runner, BadArgumentsFailWithAMessage) {
    EXPECT_NE(run({"run", "Proving_Ground", "--frames", "ten"}).status, 0);
    EXPECT_NE(run({"run", "Proving_Ground", "--seconds", "1", "--frames", "5"}).status, 0);
    EXPECT_NE(run({"run", "No_Such_Scene", "--frames", "1"}).status, 0);
    EXPECT_NE(run({"frobnicate"}).status, 0);
    EXPECT_NE(run({"check"}).status, 0);
}

TEST(Runner, CheckPrintsEveryProblemOfABrokenFile) {
    Captured c = run({"check", "tests/data/content/bad/many.json"});
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.out.find("object 'A', field 'No_Such_CS': unknown component type"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("field 'template': '/etc/passwd' is not a path inside the content folders"),
              std::string::npos);
    EXPECT_EQ(run({"check", "content/scenes/proving_ground.json"}).status, 0);
}

TEST(Runner, SameSceneSeedAndInputGiveByteIdenticalDumps) {
    const fs::path a = fs::temp_directory_path() / ("tg_dump_a_" + std::to_string(::getpid()) + ".json");
    const fs::path b = fs::temp_directory_path() / ("tg_dump_b_" + std::to_string(::getpid()) + ".json");
    for (const fs::path& p : {a, b}) {
        Captured c = run({"run", "Proving_Ground", "--seconds", "3", "--seed", "5", "--input",
                          "content/scripts/demo.txt", "--dump", p.string(), "--quiet", "--trace-hash", "60"});
        ASSERT_EQ(c.status, 0) << c.out;
        EXPECT_NE(c.out.find("frame 180 hash "), std::string::npos);
    }
    const std::string da = read(a), db = read(b);
    EXPECT_FALSE(da.empty());
    EXPECT_EQ(da, db);
    EXPECT_NE(da.find("\"Tank_ID_Control_CS\""), std::string::npos);
}

TEST(Runner, ScriptedMouseClicksAButton) {
    const fs::path dump = fs::temp_directory_path() / ("tg_ui_click_" + std::to_string(::getpid()) + ".json");
    for (bool click : {false, true}) {
        std::vector<std::string> args{
            "run", "tests/data/ui_click_scene.json", "--seconds", "1", "--dump", dump.string(), "--quiet"};
        if (click) args.insert(args.end(), {"--input", "tests/data/ui_click_input.txt"});
        ASSERT_EQ(run(args).status, 0);
        // The button's action tells the vehicle its hull broke, which tags it "Finish".
        const std::string d = read(dump);
        const auto at = d.find("\"path\": \"Tank_1\"");
        ASSERT_NE(at, std::string::npos);
        const auto tag = d.find("\"tag\": ", at);
        EXPECT_EQ(d.compare(tag + 7, 8, "\"Finish\"") == 0, click) << d.substr(tag, 20);
    }
}

TEST(Runner, ComponentListingNamesFieldsAndDefaults) {
    Captured c = run({"components", "--json"});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.out.find("\"type\": \"Drive_Control_CS\""), std::string::npos);
    EXPECT_NE(c.out.find("\"name\": \"Max_Speed\""), std::string::npos);
}

}  // namespace
}  // namespace tg
