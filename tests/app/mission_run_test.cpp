// The mission through the runner's command line, as `tankgame run` plays it headless, with the scripted
// player and without one: the message line at the end of the run, and a clean log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

// The status starts at -1 until the command line has returned one. `message` stays empty if the
// dump can't be parsed or has no such text.
struct Outcome {
    int status = -1;
    std::string out;      // the runner's summary
    std::string message;  // the message line's text at the end
};

Outcome run_mission(std::vector<std::string> extra) {
    const fs::path dump = fs::temp_directory_path() / ("tg_mission_dump_" + std::to_string(::getpid()) + ".json");
    const fs::path out = fs::temp_directory_path() / ("tg_mission_out_" + std::to_string(::getpid()) + ".txt");
    std::vector<std::string> args = {"run", "Mission", "--dump", dump.string(), "--quiet"};
    // The options of the test go after the fixed ones, so each test adds only its duration and, if
    // it has one, its input script.
    args.insert(args.end(), extra.begin(), extra.end());
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    Outcome o;
    o.status = run_command_line(args);
    // Flushed while stdout still points at the file, so the summary is complete when it is read
    // back below.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    o.out = ss.str();
    std::ifstream d(dump);
    // With exceptions turned off, a dump that is absent or broken gives a discarded value, which
    // is not an object. The function then still returns the status and summary, and the test can
    // report why the run failed.
    const auto state = nlohmann::json::parse(d, nullptr, false);
    if (state.is_object())
        for (const auto& obj : state["objects"])
            if (obj.value("path", "") == "HUD/Message_Text")
                for (const auto& c : obj["components"])
                    if (c.value("type", "") == "Text") o.message = c["fields"].value("text", "");
    fs::remove(dump);
    fs::remove(out);
    return o;
}

TEST(MissionRun, WithoutAPlayerTheMissionEndsAtItsTimeoutWithACleanLog) {
    const Outcome o = run_mission({"--seconds", "320"});
    ASSERT_EQ(o.status, 0) << o.out;
    // The space before the 0 matters: without it "10 warnings" would match too.
    EXPECT_NE(o.out.find(" 0 warnings, 0 errors"), std::string::npos) << o.out;
    EXPECT_EQ(o.message, "The crossing was never reached. Mission over.");
}

TEST(MissionRun, TheScriptedPlayerPlaysTheMissionToItsLastMessageWithACleanLog) {
    const Outcome o = run_mission({"--seconds", "600", "--input", "content/scripts/mission.txt"});
    ASSERT_EQ(o.status, 0) << o.out;
    // 600 s at 60 frames a second are 36000 frames, so the run went its full length.
    EXPECT_NE(o.out.find("scene \"Mission\": 36000 frames"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" 0 warnings, 0 errors"), std::string::npos) << o.out;
    EXPECT_EQ(o.message, "All hostile vehicles destroyed. Mission complete.");
}

}  // namespace
}  // namespace tg
