// The tankgame command line: exit statuses, validation output and repeatable runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

#include "app/runner.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, which the byte-for-byte comparison of dumps relies on. A file that
// can't be opened gives an empty string and no error.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Captured {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line with stdout and stderr sent to files, then puts them back.
Captured run(std::vector<std::string> args) {
    // All calls in one process share these two files and truncate them on opening. The calls run
    // one after another, and each copies the text out before it returns.
    const std::string tag = std::to_string(::getpid());
    const fs::path out = fs::temp_directory_path() / ("tg_runner_test_out_" + tag + ".txt");
    const fs::path err = fs::temp_directory_path() / ("tg_runner_test_err_" + tag + ".txt");
    // Earlier output still in the buffers has to leave before the descriptors are swapped, or it
    // would be counted as output of this run.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
    const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fo, STDOUT_FILENO);
    ::dup2(fe, STDERR_FILENO);
    ::close(fo);
    ::close(fe);
    const int status = run_command_line(args);
    // Must come before the descriptors are restored; text flushed later would go to the real
    // streams and be lost from `out` and `err`.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    return {status, read(out), read(err)};
}

TEST(Runner, TheFiringRangeRoundHitsThePlateWithBothShellsAndRunsClean) {
    const fs::path log = fs::temp_directory_path() / ("tg_range_log_" + std::to_string(::getpid()) + ".txt");
    Captured c = run({"run", "Firing_Range", "--seconds", "20", "--input", "content/scripts/firing_range.txt", "--log",
                      log.string(), "--quiet"});
    ASSERT_EQ(c.status, 0) << c.out;
    // 20 s at 60 frames a second make 1200 frames.
    EXPECT_NE(c.out.find("scene \"Firing_Range\": 1200 frames"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find(" 0 warnings, 0 errors"), std::string::npos) << c.out;
    // The range's gun reports its hits: the AP shot and, after the switch, the HE shot on the 5 cm plate.
    const std::string lines = read(log);
    // The damage of the AP shot is left open, so only the start of its line is searched for, and
    // the plate's name is then looked for from that point on. The HE line is matched with its
    // number. The two positions also give the order of the shots.
    const size_t ap = lines.find("AP Damage "), he = lines.find("HE Damage 60000 on Plate_5cm");
    ASSERT_NE(ap, std::string::npos) << lines;
    EXPECT_NE(lines.find(" on Plate_5cm", ap), std::string::npos) << lines;
    EXPECT_NE(he, std::string::npos) << lines;
    EXPECT_LT(ap, he);
    fs::remove(log);
}

TEST(Runner, BadArgumentsFailWithAMessage) {
    // In turn: a frame count that is not a number, two durations at once, a scene that does not
    // exist, an unknown command, and `check` without a file. Only a status other than 0 is asked
    // for.
    EXPECT_NE(run({"run", "Proving_Ground", "--frames", "ten"}).status, 0);
    EXPECT_NE(run({"run", "Proving_Ground", "--seconds", "1", "--frames", "5"}).status, 0);
    EXPECT_NE(run({"run", "No_Such_Scene", "--frames", "1"}).status, 0);
    EXPECT_NE(run({"frobnicate"}).status, 0);
    EXPECT_NE(run({"check"}).status, 0);
}

TEST(Runner, CheckPrintsEveryProblemOfABrokenFile) {
    Captured c = run({"check", "tests/data/content/bad/many.json"});
    EXPECT_EQ(c.status, 1);
    // Two different problems of the same file are looked for, so a check that stopped at the first
    // one would fail here.
    EXPECT_NE(c.out.find("object 'A', field 'No_Such_CS': unknown component type"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("field 'template': '/etc/passwd' is not a path inside the content folders"),
              std::string::npos);
    EXPECT_EQ(run({"check", "content/scenes/proving_ground.json"}).status, 0);
}

TEST(Runner, SameSceneSeedAndInputGiveByteIdenticalDumps) {
    const fs::path a = fs::temp_directory_path() / ("tg_dump_a_" + std::to_string(::getpid()) + ".json");
    const fs::path b = fs::temp_directory_path() / ("tg_dump_b_" + std::to_string(::getpid()) + ".json");
    // Both runs happen in this one process, so anything the first left behind that changes the
    // second would show up as a difference between the dumps.
    for (const fs::path& p : {a, b}) {
        Captured c = run({"run", "Proving_Ground", "--seconds", "3", "--seed", "5", "--input",
                          "content/scripts/demo.txt", "--dump", p.string(), "--quiet", "--trace-hash", "60"});
        ASSERT_EQ(c.status, 0) << c.out;
        // 3 s are 180 frames, a multiple of the interval of 60, so the last frame has a hash line
        // too.
        EXPECT_NE(c.out.find("frame 180 hash "), std::string::npos);
    }
    const std::string da = read(a), db = read(b);
    // Two unreadable files would both come back empty and compare equal; this rules that out.
    EXPECT_FALSE(da.empty());
    EXPECT_EQ(da, db);
    EXPECT_NE(da.find("\"Tank_ID_Control_CS\""), std::string::npos);
}

TEST(Runner, ScriptedMouseClicksAButton) {
    const fs::path dump = fs::temp_directory_path() / ("tg_ui_click_" + std::to_string(::getpid()) + ".json");
    // The run without the click shows that the tag is not "Finish" to begin with, so the second
    // run proves that the click caused it.
    for (bool click : {false, true}) {
        std::vector<std::string> args{
            "run", "tests/data/ui_click_scene.json", "--seconds", "1", "--dump", dump.string(), "--quiet"};
        if (click) args.insert(args.end(), {"--input", "tests/data/ui_click_input.txt"});
        ASSERT_EQ(run(args).status, 0);
        // The button's action tells the vehicle its hull broke, which tags it "Finish".
        const std::string d = read(dump);
        // This is a plain text search, so it depends on the layout of the dump: "tag" has to
        // follow "path" within the same object, with one space after the colon.
        const auto at = d.find("\"path\": \"Tank_1\"");
        ASSERT_NE(at, std::string::npos);
        const auto tag = d.find("\"tag\": ", at);
        // The key with its colon and space is 7 characters long, so the value starts at tag + 7;
        // "Finish" with its quotes is 8 characters. The comparison must come out true exactly when
        // the click was sent.
        EXPECT_EQ(d.compare(tag + 7, 8, "\"Finish\"") == 0, click) << d.substr(tag, 20);
    }
}

TEST(Runner, ComponentListingNamesFieldsAndDefaults) {
    Captured c = run({"components", "--json"});
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.out.find("\"type\": \"Drive_Control_CS\""), std::string::npos);
    EXPECT_NE(c.out.find("\"name\": \"Max_Speed\""), std::string::npos);
}

// Bad content gets an error naming the file: `check` exits 1, `run` 2, and nothing crashes.
struct BadFile {
    // A path that can be passed on as it is, or, in the table of refused values further down, a
    // bare name that the test completes with folder and extension.
    std::string file;
    std::string message;
};

// The temporary stream closes at the end of its statement, so the file is complete when the path
// is returned. Binary mode keeps the text byte for byte.
fs::path temp_file(const std::string& name, const std::string& text) {
    const fs::path p = fs::temp_directory_path() / ("tg_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Builds a chain with one object on each level. The loops start at 1 because the innermost object
// is written by itself: nested(1) is a single object, and nested(3) opens two "children" lists,
// adds the third object and closes both again.
std::string nested(int levels) {
    std::string s = "{\"objects\": [";
    for (int i = 1; i < levels; ++i) s += "{\"name\": \"N\", \"children\": [";
    s += "{\"name\": \"N\"}";
    for (int i = 1; i < levels; ++i) s += "]}";
    return s + "]}";
}

TEST(RunnerBadContent, CrashInputsAreRefusedWithAnErrorNamingTheFile) {
    const fs::path deep = temp_file("deep.json", nested(30000));
    const std::vector<BadFile> cases = {
        {"tests/data/bad/number_out_of_range.json",
         "not valid JSON: [json.exception.out_of_range.406] number overflow"},
        {temp_file("big_e.json", "{\"objects\": [{\"name\": \"A\", \"position\": [2e972, 3E800, 0]}]}").string(),
         "number overflow"},
        {deep.string(), "objects nest deeper than 1000 levels"},
    };
    for (const auto& c : cases) {
        Captured check = run({"check", c.file});
        EXPECT_EQ(check.status, 1) << c.file;
        // The messages are cut to 300 characters so that a failure on the deeply nested file does
        // not flood the test log.
        EXPECT_NE(check.out.find(c.file + ": "), std::string::npos) << check.out.substr(0, 300);
        EXPECT_NE(check.out.find(c.message), std::string::npos) << check.out.substr(0, 300);
        Captured r = run({"run", c.file, "--frames", "1", "--quiet", "--dump",
                          (fs::temp_directory_path() / ("tg_d_" + std::to_string(::getpid()) + ".json")).string()});
        // `check` reports a bad file with 1, while `run`, which can't start on it, gives 2.
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 300);
    }
}

TEST(RunnerBadContent, NestingJustInsideTheLimitLoadsAndDumps) {
    // Exactly at the limit, which must still be accepted; the test above covers a depth beyond it.
    const fs::path ok = temp_file("deep_ok.json", nested(kMaxObjectDepth));
    const fs::path dump = fs::temp_directory_path() / ("tg_deep_dump_" + std::to_string(::getpid()) + ".json");
    EXPECT_EQ(run({"check", ok.string()}).status, 0);
    EXPECT_EQ(run({"run", ok.string(), "--frames", "1", "--quiet", "--dump", dump.string()}).status, 0);
    // The dump lists objects flat whatever their depth, and nested() makes one object a level, so
    // the count equals the depth.
    EXPECT_EQ(nlohmann::json::parse(read(dump))["objects"].size(), size_t(kMaxObjectDepth));
}

TEST(RunnerBadContent, TemplateFanOutStopsAtTheObjectLimitNamingTheChain) {
    // Eight templates of under a kilobyte, each instancing the one below ten times: 10^8 objects asked for.
    ::setenv("TANKGAME_CONTENT", "tests/data/content", 1);
    // Both runs need the content folder set above. The variable belongs to the whole process, so
    // it is cleared before the results are checked and later tests get the usual folder back.
    Captured check = run({"check", "tests/data/content/fanout/scene.json"});
    Captured r = run({"run", "tests/data/content/fanout/scene.json", "--frames", "1", "--quiet"});
    ::unsetenv("TANKGAME_CONTENT");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("this load would create more than 250000 objects"), std::string::npos) << check.out;
    // The chain starts at the scene and goes inwards, so it shows the author which file leads to
    // which.
    EXPECT_NE(check.out.find("template chain: fanout/scene.json > fanout/level_8.json > fanout/level_7.json > "
                             "fanout/level_6.json"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(r.status, 2);
}

TEST(RunnerBadContent, AThousandProblemsAreListedAndTheRestCounted) {
    std::string text = "{\"objects\": [";
    // The comma goes before every object but the first. Each object has one unknown key, which
    // makes 5000 problems, far more than are listed.
    for (int i = 0; i < 5000; ++i) text += (i ? "," : "") + std::string("{\"name\": \"A\", \"bogus\": 1}");
    const fs::path file = temp_file("many_problems.json", text + "]}");
    Captured check = run({"check", file.string()});
    EXPECT_EQ(check.status, 1);
    // One line for each listed problem up to the limit, plus the closing line that says there are
    // more.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), long(kMaxLoadErrors) + 1);
    EXPECT_NE(check.out.find("more than 1000 problems; the rest are not listed"), std::string::npos);
}

TEST(RunnerBadContent, AFileNameThatIsNotUtf8GivesAValidDump) {
    // The bytes FF and FE never occur in valid UTF-8, so this name can't go into JSON unchanged.
    const fs::path scene = temp_file("\xff\xfe.json", "{\"objects\": [{\"name\": \"A\"}]}");
    const fs::path dump = fs::temp_directory_path() / ("tg_utf8_dump_" + std::to_string(::getpid()) + ".json");
    ASSERT_EQ(run({"run", scene.string(), "--frames", "1", "--quiet", "--dump", dump.string()}).status, 0);
    // The parser throws on invalid UTF-8, so getting past this line already shows that the dump is
    // well formed. EF BF BD, looked for next, is the replacement character U+FFFD.
    const auto j = nlohmann::json::parse(read(dump));
    EXPECT_NE(j["scene"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(run({"check", scene.string()}).status, 0);
}

// Values that the building tools or a component refuse are errors of `check`, and make `run` fail.
TEST(RunnerBadContent, CheckReportsWhatTheBuildingToolsAndComponentsRefuse) {
    const std::vector<BadFile> cases = {
        {"override_num_huge", "Create_RoadWheel_CS on 'Tank/MainBody/Create_RoadWheel': Num must be 0 to 64"},
        {"override_num_negative", "Create_RoadWheel_CS on 'Tank/MainBody/Create_RoadWheel': Num must be 0 to 64"},
        {"override_radius_inf", "Wheel_Radius positive"},
        {"override_spacing_zero", "Create_TrackBelt_CS on 'Tank/MainBody/Create_TrackBelt': Spacing and Track_Mass"},
        {"override_mass_negative", "refused a mass that is not a positive finite number"},
        {"override_mass_huge", "field 'RigidBody.mass': the number is out of the range of a float"},
        {"override_position_huge", "field 'position': the number is out of the range of a float"},
        {"inline_records", "Create_RoadWheel_CS on 'Inline_Tank/MainBody/Create_RoadWheel': Num must be 0 to 64"},
    };
    for (const auto& c : cases) {
        const std::string file = "tests/data/bad/" + c.file + ".json";
        Captured check = run({"check", file});
        EXPECT_EQ(check.status, 1) << file << "\n" << check.out;
        EXPECT_NE(check.out.find(c.message), std::string::npos) << file << "\n" << check.out;
        Captured r = run({"run", file, "--frames", "2", "--quiet"});
        EXPECT_NE(r.status, 0) << file;
        // --quiet keeps the problems.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << file << "\n" << r.err;
    }
}

TEST(RunnerBadContent, AnOverrideOfARecordChangesTheBuiltVehicle) {
    // Loads the scene directly and not through the command line, because the test has to walk the
    // objects that were built.
    World world({.echo_log = false});
    SceneLoad load = world.subsystem<SceneManager>().load_now("tests/data/override_num_three.json");
    // The text after << is evaluated only when the assertion fails, so front() is not called on
    // the empty error list of a good load.
    ASSERT_TRUE(load.ok()) << load.errors.front().text();
    GameObject* gear = world.find("Tank/MainBody/Create_RoadWheel");
    ASSERT_NE(gear, nullptr);
    int wheels = 0;
    // The comma operator adds 0 or 1 to the count and then returns true for every object, whether
    // it is a wheel or not.
    gear->visit_subtree(true, [&](const GameObject& o) { return wheels += o.name().starts_with("RoadWheel_"), true; });
    EXPECT_EQ(wheels, 6);  // three a side, where the template has five
    for (const auto& l : world.log().lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST(RunnerBadContent, RunnerAndScriptValuesOutOfRange) {
    const fs::path axis = temp_file("axis.txt", "t=0 gamepad axis left y 5\n");
    const fs::path mouse = temp_file("mouse.txt", "t=0 mouse down -1\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", "Proving_Ground", "--seconds", "1e300"}, "longer than 1000000000 frames"},
        {{"run", "Proving_Ground", "--frames", "1", "--input", "tests/data"}, "tests/data: is not a file"},
        {{"run", "Proving_Ground", "--frames", "1", "--input", axis.string()},
         "gamepad axis 'left y' takes a value from -1 to 1, got '5'"},
        {{"run", "Proving_Ground", "--frames", "1", "--input", mouse.string()},
         "mouse button must be 0 to 6, got '-1'"},
    };
    for (const auto& c : cases) {
        Captured r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    const fs::path step =
        temp_file("step.json",
                  "{\"objects\": [{\"name\": \"Game_Controller\", \"tag\": \"GameController\", "
                  "\"components\": [{\"type\": \"Game_Controller_CS\", \"Fixed_TimeStep\": 1e-7}]}]}");
    Captured r = run({"run", step.string(), "--frames", "1", "--quiet"});
    // A time step of 1e-7 is below the limit of 0.0001 s, but unlike the cases above it does not
    // fail the run: the status stays 0 and the complaint goes to stderr, even with --quiet.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Fixed_TimeStep is below 0.0001 s"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tg
