// Seeing into a running scene through the runner: state in the dumps, time series.
#include <gtest/gtest.h>

#include <fcntl.h>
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

// The process id in the name keeps test processes running side by side from writing over each
// other's files. Within one process the same name gives the same path again, so a second use
// replaces the first. The caller removes the file.
fs::path temp(const std::string& name) {
    return fs::temp_directory_path() / ("tg_inspect_" + std::to_string(::getpid()) + "_" + name);
}

// Expects one complete JSON document on each line, as `--dump-every` writes them. json::parse
// throws on a malformed or blank line, so a damaged series fails the test instead of coming back
// shorter. A file that can't be opened gives an empty vector, which the caller's size check
// catches.
std::vector<json> read_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit status of the run and the text of the one stream that was captured; the other stream
// goes where it always went.
struct Captured {
    int status;
    std::string text;
};

// Runs the command line with one output (stdout or stderr) sent to a file, then puts it back.
Captured run_capturing(int fd, const std::vector<std::string>& args) {
    // Each call uses the same file and truncates it on opening. That works because the text is
    // copied into the result before the next call can start.
    const fs::path out = temp("captured.txt");
    // Text still waiting in the stdio buffers must go out before the descriptor is swapped;
    // otherwise it would be flushed into the capture file and show up as output of the run.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicate keeps the original output open while `fd` points at the file, and is what the
    // second dup2 restores from. Once dup2 has copied `file` onto `fd`, `file` itself is no longer
    // needed and can be closed.
    const int saved = ::dup(fd);
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, fd);
    ::close(file);
    const int status = run_command_line(args);
    // This flush has to come before `fd` is put back. Whatever the run left in the buffers would
    // otherwise reach the real output and be lacking in the returned text.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved, fd);
    ::close(saved);
    return {status, read(out)};
}

// Finds a component by the object's full path and its exact type, taking the first match, and
// returns nullptr if either is not there. The pointer leads into `dump`, so the dump must outlive
// it and stay unchanged. Indexing a const json can't add a key, so the dump has to have an
// "objects" array.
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
    // The run is 3 s at 60 frames a second, so 180 frames and a dump every 30 of them. Row i
    // therefore shows t = 0.5 * (i + 1) s: rows[0] is 0.5 s, rows[3] is 2.0 s and rows[5] is 3.0
    // s.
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
        // All five pointers are dereferenced below, so a null one has to end the test here and not
        // crash it.
        ASSERT_TRUE(drive1 && drive2 && ctrl && id1 && id2);
        // State is apart from settings, and private state apart from both.
        EXPECT_FALSE((*drive1)["fields"].contains("L_Input_Rate"));
        EXPECT_TRUE((*drive1)["private_state"].contains("inputType"));
        // Row is filled by position, so these values must keep the order of its members. Swapping
        // two of the bools would still compile and quietly check the wrong tank.
        rows.push_back({d["frame"].get<long>(), (*drive1)["state"]["L_Input_Rate"].get<float>(),
                        (*drive1)["state"]["Parking_Brake"].get<bool>(),
                        (*drive2)["state"]["Parking_Brake"].get<bool>(),
                        (*ctrl)["private_state"]["currentID"].get<int>(), (*id1)["state"]["Is_Current"].get<bool>(),
                        (*id2)["state"]["Is_Current"].get<bool>()});
        // References to objects appear in the dump as their paths, and the list order is checked
        // too.
        EXPECT_EQ((*ctrl)["private_state"]["friendlyTanks"],
                  json::array({"Tank_Physical", "Tank_Static", "Tank_Scroll"}));
    }
    EXPECT_EQ(rows[0].frame, 30);
    EXPECT_EQ(rows[5].frame, 180);
    // Accelerating on W (left forward is negative), full at 1 s, easing off after the release.
    EXPECT_LT(rows[0].left_rate, 0.0f);
    // At 0.5 s the rate is still on its way: it has left zero but has not reached half, which
    // shows that it ramps up and does not jump to -1.
    EXPECT_GT(rows[0].left_rate, -0.5f);
    EXPECT_FLOAT_EQ(rows[1].left_rate, -1.0f);
    // Rows 2 and 3 are 1.5 s and 2.0 s. The first has already come off full rate, and by the
    // second the rate is back at zero.
    EXPECT_GT(rows[2].left_rate, -1.0f);
    EXPECT_FLOAT_EQ(rows[3].left_rate, 0.0f);
    // The idle tank sets its parking brake; the driven one does not while it moves.
    EXPECT_FALSE(rows[1].first_brake);
    EXPECT_TRUE(rows[1].second_brake);
    // Key 2 at t = 2.2 s selects the second tank.
    EXPECT_EQ(rows[3].current_id, 1);
    EXPECT_TRUE(rows[3].first_current);
    // Row 3 was taken at 2.0 s and row 4 at 2.5 s, so the key press at 2.2 s falls between them.
    // The pair shows the old selection and then the new one.
    EXPECT_EQ(rows[4].current_id, 2);
    EXPECT_FALSE(rows[4].first_current);
    EXPECT_TRUE(rows[4].second_current);
    fs::remove(series);
}

TEST(DumpState, ComponentListingsMarkState) {
    const Captured text = run_capturing(STDOUT_FILENO, {"components"});
    ASSERT_EQ(text.status, 0);
    // The padding between the columns is part of the expected text, so a change to the column
    // widths of the listing fails here even when the names and types are right.
    EXPECT_NE(text.text.find("  L_Input_Rate                 float                  (public state)\n"),
              std::string::npos);
    EXPECT_NE(text.text.find("  friendlyTanks                list of object         (private state)\n"),
              std::string::npos);
    const Captured listing = run_capturing(STDOUT_FILENO, {"components", "--json"});
    ASSERT_EQ(listing.status, 0);
    // The parsed array is itself the range of the loop, which keeps it alive until the loop ends,
    // so the references `t` and `f` stay valid.
    for (const json& t : json::parse(listing.text))
        if (t["type"] == "Turret_Horizontal_CS") {
            EXPECT_EQ(t["state"][0], json({{"name", "Current_Rate"}, {"type", "float"}, {"state", "public"}}));
            for (const json& f : t["fields"]) EXPECT_NE(f["name"], "Current_Rate");  // not a setting
        }
}

TEST(DumpState, BadDumpEveryArgumentsAreRefused) {
    // A count of 0 frames is refused in the first call. The second gives a count but ends before
    // naming the file to write. Both are argument errors with status 2.
    EXPECT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "1", "--dump-every", "0", "x.jsonl"}), 2);
    EXPECT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "1", "--dump-every", "5"}), 2);
}

bool has_component(const json& dump, const std::string& path, const std::string& type) {
    return component(dump, path, type) != nullptr;
}

TEST(ScriptCommands, BreakATrackByMessageAtTwoSecondsAndSetAField) {
    // Two separate runs play the same script, one stopped at 119 frames and one going on to 180.
    // The scene and input are equal, so what differs between the dumps comes from the time after
    // frame 119.
    const fs::path before = temp("before.jsonl"), after = temp("after.json");
    // Frame 119 ends just before t = 2 s, frame 120 runs the command.
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--frames", "119", "--quiet", "--input",
                                "tests/data/inspect/break_track.txt", "--dump", before.string()}),
              0);
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--seconds", "3", "--quiet", "--input",
                                "tests/data/inspect/break_track.txt", "--dump", after.string()}),
              0);
    const json b = json::parse(read(before)), a = json::parse(read(after));
    const std::string wheels = "Tank_Physical/MainBody/Create_RoadWheel/RoadWheel_";
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Having the component before the command is what gives its absence afterwards a meaning;
        // without this check a wrong path would pass as a broken track.
        EXPECT_TRUE(has_component(b, wheels + "L_" + n, "Drive_Wheel_CS"));
        // The left side's wheels no longer drive; the right side's still do.
        EXPECT_FALSE(has_component(a, wheels + "L_" + n, "Drive_Wheel_CS")) << n;
        EXPECT_TRUE(has_component(a, wheels + "R_" + n, "Drive_Wheel_CS")) << n;
    }
    // The left belt's pieces fell off the hull and lie at the scene root.
    int loose = 0;
    // rfind with position 0 matches only at the start of the string. Paths begin at the scene
    // root, so a piece still on the tank starts with "Tank_Physical/" and is not counted. Each
    // comparison adds 0 or 1.
    for (const json& o : a["objects"]) loose += o["path"].get<std::string>().rfind("TrackBelt_L_", 0) == 0;
    EXPECT_GT(loose, 10);
    // The earlier value must differ from 3.5, or the next check could pass without the script
    // having set anything.
    EXPECT_NE((*component(b, "Tank_Physical/MainBody", "Drive_Control_CS"))["fields"]["Max_Speed"], 3.5);
    EXPECT_EQ((*component(a, "Tank_Physical/MainBody", "Drive_Control_CS"))["fields"]["Max_Speed"], 3.5);
    fs::remove(before);
    fs::remove(after);
}

TEST(ScriptCommands, AnObjectPayloadLocksTheTurretOn) {
    const fs::path script = temp("lock.txt"), dump = temp("lock.json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the run opens it. The command comes at 0.5 s of a 1 s run.
    std::ofstream(script) << "t=0.5 broadcast Tank_Physical AI_Set_Lock_On Tank_Static/MainBody\n";
    ASSERT_EQ(run_command_line({"run", "Tank_Proving_Ground", "--seconds", "1", "--quiet", "--input", script.string(),
                                "--dump", dump.string()}),
              0);
    const json d = json::parse(read(dump));
    const json* turret = nullptr;
    // component() needs an exact path, so this looks through everything below Tank_Physical by
    // prefix instead. The trailing slash keeps out the tank object itself. `turret` points into
    // `d`.
    for (const json& o : d["objects"])
        if (o["path"].get<std::string>().rfind("Tank_Physical/", 0) == 0)
            for (const json& c : o["components"])
                if (c["type"] == "Turret_Horizontal_CS") turret = &c;
    ASSERT_TRUE(turret);
    EXPECT_EQ((*turret)["private_state"]["targetTransform"], "Tank_Static/MainBody");
    fs::remove(script);
    fs::remove(dump);
}

TEST(ScriptCommands, EachBadLineIsOneErrorNamingItsLine) {
    const struct {
        // A std::string, because one of the lines is built at run time with 100000 brackets.
        std::string line;
        const char* error;
    } cases[] = {
        {"t=0.1 send No_Such_Tank MainBodyBroken_Linkage", "no object 'No_Such_Tank' in the scene"},
        {"t=0.1 send Tank_Physical No_Such_Message", "unknown message 'No_Such_Message'"},
        {"t=0.1 broadcast Tank_Physical TrackBroken_Linkage left",
         "message 'TrackBroken_Linkage' takes an int, got 'left'"},
        {"t=0.1 send Tank_Physical MainBodyBroken_Linkage 3",
         "message 'MainBodyBroken_Linkage' takes no payload, got '3'"},
        {"t=0.1 set Tank_Physical/MainBody Drive_Control_CS.Max_Sped 3", "unknown field 'Drive_Control_CS.Max_Sped'"},
        {"t=0.1 set Tank_Physical/MainBody Drive_Control_CS.L_Input_Rate 1",
         "'Drive_Control_CS.L_Input_Rate' is state, which only the component itself sets"},
        {"t=0.1 set Tank_Physical/MainBody Drive_Control_CS.Max_Speed fast",
         "Drive_Control_CS.Max_Speed: expected a number (or \"inf\")"},
        {"t=0.1 set Tank_Physical Drive_Control_CS.Max_Speed 3", "'Tank_Physical' has no Drive_Control_CS"},
        {"t=0.1 call Game_Controller Game_Controller_CS.Nope", "unknown operation 'Game_Controller_CS.Nope'"},
        {"t=0.1 set Tank_Physical/MainBody Drive_Control_CS.Max_Speed " + std::string(100000, '['),
         "the value nests deeper than any field"},
        {"t=0.1 call Game_Controller No_Such_CS.Nope", "unknown component type 'No_Such_CS'"},
        {"t=0.1 send Tank_Physical Receive_Current_ID", "message 'Receive_Current_ID' takes an int"},
        {"t=0.1 broadcast Tank_Physical AI_Set_Lock_On No_Such_Target", "no object 'No_Such_Target' for the payload"},
        {"t=0.1 send Tank_Physical TrackBroken_Linkage 0",
         "no component on 'Tank_Physical' handles 'TrackBroken_Linkage'"},
    };
    const fs::path script = temp("bad.txt");
    for (const auto& c : cases) {
        std::ofstream(script) << "t=0 key down w\n" << c.line << "\n";
        // Thirty frames are half a second, well past the t=0.1 of the commands, so an error that
        // appears only when a command runs is seen as well.
        Captured r = run_capturing(
            STDERR_FILENO, {"run", "Tank_Proving_Ground", "--frames", "30", "--quiet", "--input", script.string()});
        EXPECT_EQ(r.status, 1) << c.line;
        const std::string expected = "tankgame: " + script.string() + ":2: " + c.error + "\n";
        // Comparing the whole text, not searching in it, is what makes this "one error": a second
        // message or a stray line on stderr fails the case.
        EXPECT_EQ(r.text, expected) << c.line;
    }
    fs::remove(script);
}

TEST(TemplateInstances, AddComponentsAndChildrenAndRemoveChildren) {
    const fs::path dump = temp("instance.json");
    ASSERT_EQ(run_command_line({"run", "tests/data/inspect/instance_edits.json", "--seconds", "1", "--quiet", "--dump",
                                dump.string()}),
              0);
    const json d = json::parse(read(dump));
    // The return type is spelled out because the two returns, a pointer and nullptr, would not
    // deduce to one type. The result points into `d`, and is nullptr when no object has that path.
    auto object = [&](const std::string& path) -> const json* {
        for (const json& o : d["objects"])
            if (o["path"] == path) return &o;
        return nullptr;
    };
    // The turret gets a collider it did not have, sized as the file says.
    const json* collider = component(d, "Tank_1/MainBody/Turret", "BoxCollider");
    ASSERT_TRUE(collider);
    EXPECT_EQ((*collider)["fields"]["size"], json::array({0.5, 0.5, 0.5}));
    // A child with a child of its own, placed on the hull (which settled from 1 m to about 0.75 m).
    const json* lamp = object("Tank_1/MainBody/Mast/Lamp");
    ASSERT_TRUE(lamp);
    EXPECT_TRUE(has_component(d, "Tank_1/MainBody/Mast/Lamp", "MeshRenderer"));
    // Index 1 is the height. The hull rests at about 0.75, the mast adds 1.5 and the lamp 0.5, so
    // the lamp is expected at 2.75; the tolerance of 0.1 covers how far the hull settles.
    EXPECT_NEAR((*lamp)["position"][1].get<double>(), 0.75 + 1.5 + 0.5, 0.1);
    EXPECT_EQ(object("Tank_1/MainBody/Hull_Visual"), nullptr);
    // Overrides still apply beside them; the rest of the template is as it was.
    EXPECT_EQ((*component(d, "Tank_1/MainBody", "Drive_Control_CS"))["fields"]["Max_Speed"], 6.0);
    EXPECT_TRUE(object("Tank_1/MainBody/Turret/Turret_Base"));
    fs::remove(dump);
}

TEST(TemplateInstances, EditErrorsNameTheFileAndTheObjectPath) {
    // `check` lists its problems on stdout, so that is the stream to capture.
    const Captured c = run_capturing(STDOUT_FILENO, {"check", "tests/data/inspect/instance_edits_bad.json"});
    EXPECT_EQ(c.status, 1);
    const std::string f = "tests/data/inspect/instance_edits_bad.json: ";
    // Each message is searched for by itself, with the file name in front and the line end behind.
    // All six must be there, but their order is free and further lines are allowed.
    for (const std::string line : {
             "object 'Tank_1/MainBody', field 'remove.children': the instance has no child 'No_Such_Child' here",
             "object 'Tank_1/MainBody', field 'remove.components': the instance has no Steer_Wheel_CS here",
             "object 'Tank_1/MainBody/Nowhere', field 'remove': no such object in the instance",
             "object 'Tank_1/MainBody', field 'No_Such_CS': unknown component type",
             "object 'Tank_1/MainBody', field 'add.wheels': unknown key (components or children)",
             "object 'Tank_1/MainBody/Turret/Flag', field 'BoxCollider.size': expected an array of 3 numbers",
         })
        EXPECT_NE(c.text.find(f + line + "\n"), std::string::npos) << line << "\n" << c.text;
}

}  // namespace
}  // namespace tg
