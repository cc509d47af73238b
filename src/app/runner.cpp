/*
 * Picks a command from the first argument and returns its result as the process exit code. A run
 * passes through parse_run, load_initial_scene and then run_headless, which steps one World with a
 * fixed frame time and writes reports and files from that same World after the last frame. A play
 * tries a window first and falls back to the same headless path. Bad arguments and files that
 * cannot be written end in fail() with code 2, while problems in the content or in a script's
 * commands give 1.
 */
#include "app/runner.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/battle.h"
#include "app/parse_number.h"
#include "app/sound_command.h"
#include "app/window_mode.h"
#include "game/vehicle/build/build_command.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/inspect/inspector.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/renderer.h"
#include "platform/scene/json_values.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/script_commands.h"
#include "platform/scene/state_dump.h"
#include "platform/ui/ui_system.h"
#include "platform/world/world.h"

namespace tg {

namespace {

constexpr const char* kUsage = R"(usage: tankgame <command> [options]

commands:
  run SCENE [--seconds S | --frames N] [--fps F] [--seed N] [--input FILE]
            [--dump FILE] [--dump-every N FILE.jsonl] [--log FILE] [--trace-hash N]
            [--screenshot FILE.png] [--audio-out FILE.wav] [--inspector | --inspect PATH] [--quiet]
      Runs a scene headless with a fixed frame time (default 1/60 s). SCENE is a scene
      file or a name or number from the scene list. --inspector opens the inspector
      window (F1 toggles it) for screenshots; --inspect PATH opens it at that object
      (PATH:Type at one of its components, PATH:Type.Field at one setting of that).
  play [SCENE]      Opens a window and plays the scene (headless where there is no display).
  check FILE...     Validates scene or template files and prints every problem.
  build TEMPLATE -o OUT
                    Runs the building tools on a template with construction records and writes the
                    generated template.
  sound RECIPES.json [-o DIR]
                    Makes the sound effects of a recipe file (noise, tones and crackle from a
                    seed) and writes them as WAV files beside it, or into DIR.
  scenes            Lists the scene list.
  battle SCENE --runs N --seconds S [--jobs J] [--seed K] [--shard I/N] [--json FILE]
  battle --merge A.json B.json ... [--json ALL.json]
                    Runs batch battles in parallel processes and reports who won, survivors, shots,
                    breaks, the first kill and distance driven (see `tankgame battle --help`).
  components [--json]
                    Lists every component type with its fields, types and defaults.
)";

// What parse_run found on the command line. An empty optional means the option was not given,
// which differs from a given 0: `--frames 0` steps no frame, while no length at all falls back to
// a default. An empty path or an interval of 0 turns that output off.
struct RunOptions {
    std::string scene;
    std::optional<double> seconds;
    std::optional<long> frames;
    double fps = 60;
    std::optional<uint64_t> seed;
    std::string input, dump, log, screenshot, audio_out;
    long trace_every = 0;
    long dump_every = 0;
    std::string dump_series;
    bool quiet = false;
    bool inspector = false;
    std::string inspect;
};

// Returns the exit code for bad usage, so that callers can write `return fail(...)`.
int fail(const std::string& message) {
    std::fprintf(stderr, "tankgame: %s\n", message.c_str());
    return 2;
}

// A run longer than this is a mistake in the arguments (it is 193 days of game time at 60 fps).
constexpr double kMaxFrames = 1e9;

// Reads options from index i on; both `run` and `play` use it. On failure it returns nullopt with
// the reason in error, which must be empty on entry because the branches below keep a message that
// is already there.
std::optional<RunOptions> parse_run(const std::vector<std::string>& a, size_t i, std::string& error) {
    RunOptions o;
    for (; i < a.size(); ++i) {
        const std::string& k = a[i];
        // Takes the argument after the current option by moving the loop's own i, so the loop does
        // not see it again as an option or scene. If there is none, i stays put and error names
        // the option.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= a.size()) {
                error = k + " needs " + what;
                return nullptr;
            }
            return &a[++i];
        };
        if (k == "--seconds") {
            const std::string* v = value("a number of seconds");
            // s stays unset until parse_number succeeds, and the || chain stops before reading it
            // otherwise. A missing value has already filled error, so "bad --seconds" is used just
            // for text that is no number or is negative.
            double s;
            if (!v || !parse_number(*v, s) || s < 0)
                return error.empty() ? (error = "bad --seconds", std::nullopt) : std::nullopt;
            o.seconds = s;
        } else if (k == "--frames") {
            const std::string* v = value("a number of frames");
            long n;
            if (!v || !parse_number(*v, n) || n < 0)
                return error.empty() ? (error = "bad --frames", std::nullopt) : std::nullopt;
            o.frames = n;
        } else if (k == "--fps") {
            const std::string* v = value("frames per second");
            // Zero must be refused because run_headless divides by fps; at the upper limit a frame
            // lasts 0.0001 s.
            if (!v || !parse_number(*v, o.fps) || o.fps <= 0 || o.fps > 10000)
                return error.empty() ? (error = "bad --fps", std::nullopt) : std::nullopt;
        } else if (k == "--seed") {
            const std::string* v = value("a seed");
            uint64_t s;
            // from_chars takes no minus sign for an unsigned type, so `--seed -1` is refused
            // instead of wrapping to a huge seed.
            if (!v || !parse_number(*v, s)) return error.empty() ? (error = "bad --seed", std::nullopt) : std::nullopt;
            o.seed = s;
        } else if (k == "--input" || k == "--dump" || k == "--log" || k == "--screenshot" || k == "--audio-out") {
            // These options differ just in where the path goes: the chained conditional below
            // yields a reference to one of the strings, and screenshot is the case left over.
            const std::string* v = value("a file");
            if (!v) return std::nullopt;
            (k == "--input"       ? o.input
             : k == "--dump"      ? o.dump
             : k == "--log"       ? o.log
             : k == "--audio-out" ? o.audio_out
                                  : o.screenshot) = *v;
        } else if (k == "--trace-hash") {
            const std::string* v = value("a frame interval");
            if (!v || !parse_number(*v, o.trace_every) || o.trace_every <= 0)
                return error.empty() ? (error = "bad --trace-hash", std::nullopt) : std::nullopt;
        } else if (k == "--dump-every") {
            const std::string* v = value("a frame interval and a file");
            if (!v || !parse_number(*v, o.dump_every) || o.dump_every <= 0)
                return error.empty() ? (error = "bad --dump-every", std::nullopt) : std::nullopt;
            // A second call moves i once more, so `--dump-every 60 out.jsonl` uses up three
            // arguments in all.
            const std::string* file = value("a file after the frame interval");
            if (!file) return std::nullopt;
            o.dump_series = *file;
        } else if (k == "--inspector") {
            o.inspector = true;
        } else if (k == "--inspect") {
            const std::string* v = value("an object path");
            if (!v) return std::nullopt;
            // Naming an object implies an open inspector, so --inspector need not be given too.
            o.inspector = true;
            o.inspect = *v;
        } else if (k == "--quiet") {
            o.quiet = true;
        } else if (!k.empty() && k[0] == '-') {
            // Reached by anything else that starts with a dash, so a scene file whose name begins
            // with one has to be written with a path in front, such as ./-name.
            error = "unknown option " + k;
            return std::nullopt;
        } else if (o.scene.empty()) {
            o.scene = k;
        } else {
            error = "more than one scene given (" + o.scene + ", " + k + ")";
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of the options does not matter; the same goes for the
    // length check, which needs the final fps.
    if (o.seconds && o.frames) {
        error = "give --seconds or --frames, not both";
        return std::nullopt;
    }
    // Works in double, before anything is turned into a long: 20000000 seconds at 60 fps are 1.2e9
    // frames and are refused. The limit fits even a 32-bit long, so the conversion in run_headless
    // cannot overflow.
    if ((o.seconds && *o.seconds * o.fps > kMaxFrames) || (o.frames && double(*o.frames) > kMaxFrames)) {
        error = "the run would be longer than 1000000000 frames";
        return std::nullopt;
    }
    return o;
}

}  // namespace

// Loads SCENE (a file, or a name or number from the list) into the world at once.
bool load_initial_scene(World& world, const std::string& scene, std::string& error) {
    auto& sm = world.subsystem<SceneManager>();
    std::filesystem::path file;
    std::error_code ec;
    // An existing file wins over the list: with a file called `3` in the working directory, `3`
    // means that file and not a scene number. The error_code overload reports failure as false
    // instead of throwing.
    if (std::filesystem::is_regular_file(scene, ec)) {
        file = scene;
    } else {
        if (!sm.read_list()) {
            error = "no scene file '" + scene + "' and no scene list to look it up in";
            return false;
        }
        auto entry = sm.find(scene);
        if (!entry) {
            error = "no scene '" + scene + "' (not a file, not in the scene list)";
            return false;
        }
        std::string why;
        // The list's path is looked up through the content and not used as it stands; why then
        // holds the reason for a failure.
        auto f = world.subsystem<Assets>().content().resolve(entry->file, why);
        if (!f) {
            error = "scene '" + entry->name + "': " + why;
            return false;
        }
        file = *f;
    }
    // A scene given as a file has skipped the list so far. It is read here so that the scene
    // manager has its entries, but the result is ignored because a file can be run without a list.
    if (sm.scenes().empty()) sm.read_list();
    // Just the number of problems goes into error, not their text.
    SceneLoad load = sm.load_now(file);
    if (!load.ok()) {
        error = "the scene has " + std::to_string(load.errors.size()) + " problem(s)";
        return false;
    }
    return true;
}

namespace {

bool write_file(const std::string& path, const std::string& text) {
    // Binary mode keeps every newline as it is in text, on Windows too, so the output has the same
    // bytes on each platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Gives the name of the first scene in the list, or an empty string if the list cannot be read or
// has no entries; run_command_line turns the empty string into an error.
std::string default_scene(World& world) {
    auto& sm = world.subsystem<SceneManager>();
    if (!sm.read_list() || sm.scenes().empty()) return {};
    return sm.scenes().front().name;
}

}  // namespace

namespace {
// The script's scene commands go to the world's command runner, which checks them now.
bool give_script_commands(World& world, const InputScript& script, const std::string& file, std::string& error) {
    // Picks the command events out of the script and keeps their time, frame and line with the
    // words. A script without any returns true and leaves the ScriptCommands subsystem untouched.
    std::vector<ScriptCommand> commands;
    for (const ScriptEvent& e : script.events())
        if (e.op == ScriptEvent::Op::Command) commands.push_back({e.by_frame, e.time, e.frame, e.line, e.words});
    return commands.empty() || world.subsystem<ScriptCommands>().add(file, commands, error);
}

// With --quiet the log is not echoed as it is written; its warnings and errors still go to stderr.
void print_problems(World& world, size_t from) {
    // Prints from index `from` of the log to its end, so 0 covers everything since the World was
    // made.
    const auto& lines = world.log().lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].level != LogLevel::Info)
            std::fprintf(stderr, "[%s] %s\n", to_string(lines[i].level), lines[i].text.c_str());
}

// Counts over the whole log so far; each comparison adds 0 or 1.
size_t count_errors(World& world) {
    size_t n = 0;
    for (const auto& l : world.log().lines()) n += l.level == LogLevel::Error;
    return n;
}
}  // namespace

int run_headless(const RunOptions& o) {
    // Without --seed the world gets the fixed seed 1, so plain runs start from the same seed.
    World world({.seed = o.seed.value_or(1), .echo_log = !o.quiet});
    // Set just for a seed from the command line; the default of 1 above does not count as an
    // override.
    if (o.seed) world.subsystem<SceneManager>().seed_override = o.seed;
    auto& input = world.subsystem<Input>();
    if (!o.input.empty()) {
        std::string error;
        auto script = InputScript::load(o.input, error);
        if (!script) return fail(error);
        // Has to come before the script is moved into the input source below, since it reads the
        // script's events. A refused command exits with 1, whereas a script that cannot be loaded
        // exits with 2.
        if (!give_script_commands(world, *script, o.input, error)) {
            std::fprintf(stderr, "tankgame: %s\n", error.c_str());
            return 1;
        }
        input.set_source(std::make_unique<ScriptInputSource>(std::move(*script)));
    }
    // The mix runs at a fixed rate in game time, so the same run writes the same file.
    if (!o.audio_out.empty()) world.subsystem<Audio>().start_mix(48000);
    std::string error;
    if (!load_initial_scene(world, o.scene, error)) {
        // A quiet world has not echoed its log, so without this the user would see the number of
        // problems but not what they are.
        if (o.quiet) print_problems(world, 0);
        return fail(error);
    }
    // F1 (or a script's key tap f1) opens it; --inspector opens it from the start.
    world.subsystem<Inspector>().set_open(o.inspector);
    // The path is looked up among the scene's objects, so this can run only after the scene has
    // been loaded.
    if (!o.inspect.empty() && !world.subsystem<Inspector>().reveal(o.inspect))
        return fail("--inspect: no object '" + o.inspect + "' in the scene");
    const float dt = float(1.0 / o.fps);
    // --frames is taken as given; otherwise seconds times fps is rounded to the nearest frame.
    // `--seconds 2.5 --fps 30` gives 75 frames, and with neither option 10 s at 60 fps give 600.
    const long frames = o.frames ? *o.frames : long(std::llround((o.seconds ? *o.seconds : 10.0) * o.fps));
    std::ofstream series;
    if (!o.dump_series.empty()) {
        // Opened before the first step, so a bad path ends the run at once and not after a long
        // simulation.
        series.open(o.dump_series, std::ios::binary);
        if (!series) return fail("cannot write " + o.dump_series);
    }
    // Loading ends with the first frame, where the components start and check what they were given.
    size_t load_errors = count_errors(world);
    // A steady clock does not jump when the system time is set. It starts after loading, so the
    // speed in the summary covers the frame loop alone.
    const auto t0 = std::chrono::steady_clock::now();
    // Frames count from 1, so an interval first fires on the frame of its own number:
    // `--dump-every 60` over 150 frames writes after frames 60 and 120.
    for (long f = 1; f <= frames; ++f) {
        world.step(dt);
        // Replaces the count from before the loop, which stands only for a run of 0 frames. Errors
        // logged from frame 2 on appear in the summary but do not change the exit code.
        if (f == 1) load_errors = count_errors(world);
        // Looked up with find_subsystem because a script without commands, or no script, may leave
        // it absent. A failed command stops the run right after its frame with code 1, before the
        // dump, screenshot, sound and log files are written.
        if (auto* commands = world.find_subsystem<ScriptCommands>(); commands && commands->failed()) {
            std::fprintf(stderr, "tankgame: %s\n", commands->failure().c_str());
            return 1;
        }
        if (o.dump_every > 0 && f % o.dump_every == 0) series << dump_state_line(world);
        // Scripted mouse input clicks buttons as the window's mouse does.
        if (auto* ui = world.find_subsystem<UiSystem>())
            ui->set_pointer(input.mouse_position(), input.get_mouse_button(0));
        // The hash is taken after the step and printed as 16 hex digits with leading zeros, so the
        // traces of two runs can be compared line by line.
        if (o.trace_every > 0 && f % o.trace_every == 0)
            std::printf("frame %ld hash %016llx\n", f, static_cast<unsigned long long>(state_hash(world)));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Lines may still sit in the stream's buffer, so it is flushed before its state is tested; a
    // full disk would otherwise go unnoticed here.
    if (series.is_open() && !(series.flush())) return fail("cannot write " + o.dump_series);
    if (o.quiet) print_problems(world, 0);
    // These totals cover the whole log, loading included, unlike load_errors, which stops after
    // the first frame.
    int warnings = 0, errors = 0;
    for (const auto& l : world.log().lines()) {
        warnings += l.level == LogLevel::Warning;
        errors += l.level == LogLevel::Error;
    }
    // The files show the world after the last frame. They are written one after another, and the
    // first that fails returns, so the later ones and the summary are left out.
    if (!o.dump.empty() && !write_file(o.dump, dump_state(world))) return fail("cannot write " + o.dump);
    if (!o.screenshot.empty()) {
        auto& renderer = world.subsystem<Renderer>();
        if (!renderer.screenshot(o.screenshot))
            return fail("cannot write " + o.screenshot + ": " + renderer.last_error());
    }
    if (!o.audio_out.empty()) {
        std::string why;
        // The mix can be null, so it is tested before saving; why is then empty in the message.
        auto mix = world.subsystem<Audio>().mix();
        if (!mix || !mix->save_wav(o.audio_out, why)) return fail("cannot write " + o.audio_out + ": " + why);
    }
    // The log file holds the info lines too, even with --quiet.
    if (!o.log.empty()) {
        std::string text;
        for (const auto& l : world.log().lines()) text += std::string("[") + to_string(l.level) + "] " + l.text + "\n";
        if (!write_file(o.log, text)) return fail("cannot write " + o.log);
    }
    // Where the vehicles ended up: every root tagged as a vehicle, with its first rigid body.
    for (GameObject* r : world.roots()) {
        if (r->tag() != "Player" && r->tag() != "Untagged" && r->tag() != "Finish") continue;
        // The body may sit on a child of the root, so position and heading below come from the
        // body's own object, while name and tag come from the root. A root without a body is
        // skipped.
        RigidBody* body = r->get_in_children<RigidBody>();
        if (!body) continue;
        const Vec3 p = body->object().position();
        const Vec3 v = body->velocity();
        // The heading is rounded before the fmod: 359.7 becomes 360 and then 0. The other way
        // round it would print as 360.
        std::printf("  %-20s %-8s at (%.1f, %.1f, %.1f), %.1f m/s, heading %.0f deg\n", r->name().c_str(),
                    r->tag().c_str(), p.x, p.y, p.z, double(length(v)),
                    std::fmod(std::round(double(body->object().euler_angles().y)), 360.0));
    }
    // Game time is shown from now(), but the speed uses unscaled time, so a changed time scale
    // does not distort it: 10 s of unscaled time in 0.5 s print as 20.0x. A wall time of 0 gives
    // 0.0 instead of a division by zero.
    std::printf(
        "scene \"%s\": %ld frames, %.2f s of game time in %.2f s (%.1fx real time), %zu objects, "
        "%d warnings, %d errors\n",
        world.active_scene_name().c_str(), frames, world.time().now(), wall,
        wall > 0 ? world.time().unscaled_now() / wall : 0.0, world.object_count(), warnings, errors);
    // Tested last, so a scene with load errors still runs to its end and writes its files before
    // the exit code becomes 1.
    if (load_errors > 0) {
        std::fprintf(stderr, "tankgame: loading the scene logged %zu error(s)\n", load_errors);
        return 1;
    }
    return 0;
}

namespace {

// a[0] is the command itself, so the files start at index 1. A missing file counts as one problem
// and the loop goes on: one missing file and one with two problems add up to 3, and the command
// returns 1.
int cmd_check(const std::vector<std::string>& a) {
    if (a.size() < 2) return fail("check needs a file");
    int problems = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        // A new World for each file keeps what one check loads from affecting the next.
        World world({.echo_log = false});
        std::error_code ec;
        if (!std::filesystem::is_regular_file(a[i], ec)) {
            std::printf("%s: no such file\n", a[i].c_str());
            ++problems;
            continue;
        }
        auto errors = world.subsystem<Assets>().check_file(a[i]);
        for (auto& e : errors) std::printf("%s\n", e.text().c_str());
        problems += int(errors.size());
        if (errors.empty()) std::printf("%s: ok\n", a[i].c_str());
    }
    return problems == 0 ? 0 : 1;
}

// Prints the entries in list order, numbered from 0, and returns 1 if the list cannot be read.
int cmd_scenes() {
    World world({.echo_log = true});
    auto& sm = world.subsystem<SceneManager>();
    if (!sm.read_list()) return 1;
    for (size_t i = 0; i < sm.scenes().size(); ++i)
        std::printf("%zu  %-24s %s\n", i, sm.scenes()[i].name.c_str(), sm.scenes()[i].file.c_str());
    return 0;
}

// Makes one JSON object per field. defaults is the object whose memory the fields' addresses are
// worked out from; with null the "default" key is left out.
nlohmann::json describe_fields(const std::vector<FieldInfo>& fields, const void* defaults) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : fields) {
        nlohmann::json j;
        j["name"] = f.name;
        std::string type = to_string(f.kind);
        // The kind alone says too little for a reference, so the component type or asset kind is
        // added when known. A list adds just the kind of its elements, without their own component
        // or asset type.
        if (f.kind == FieldKind::Component && f.ref_type) type += " " + f.ref_type->name();
        if (f.kind == FieldKind::Asset && f.asset) type += " " + f.asset->kind;
        if (f.kind == FieldKind::List && f.element) type += " of " + std::string(to_string(f.element->kind));
        j["type"] = type;
        if (defaults) j["default"] = field_to_json(f, f.address(defaults), nullptr);
        out.push_back(std::move(j));
    }
    return out;
}

// Collects everything as JSON first and then prints either that or a text table made from it, so
// both forms list the same types and fields.
int cmd_components(bool as_json) {
    nlohmann::json all = nlohmann::json::array();
    for (const ComponentType* t : registered_component_types()) {
        // rfind with position 0 can match only at the start, so this skips the types whose names
        // begin with "Test".
        if (t->name().rfind("Test", 0) == 0) continue;
        const Component* d = t->defaults();
        nlohmann::json j;
        j["type"] = t->name();
        // self() turns the component into the pointer the field addresses are based on; a type
        // without a default object is listed without default values.
        j["fields"] = describe_fields(t->fields(), d ? t->self(*d) : nullptr);
        nlohmann::json state = nlohmann::json::array();
        for (const StateInfo& s : t->state()) {
            // describe_fields takes a list, so the one value is wrapped in a list and its single
            // object taken out again. State has no default to show, hence the null.
            nlohmann::json sj = describe_fields({s.value}, nullptr).front();
            sj["state"] = s.is_private ? "private" : "public";
            state.push_back(std::move(sj));
        }
        // The key is added just for types that have state, which is what the contains() test in
        // the text output relies on.
        if (!state.empty()) j["state"] = std::move(state);
        all.push_back(std::move(j));
    }
    if (as_json) {
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    for (auto& t : all) {
        std::printf("%s\n", t["type"].get<std::string>().c_str());
        for (auto& f : t["fields"])
            std::printf("  %-28s %-22s %s\n", f["name"].get<std::string>().c_str(),
                        f["type"].get<std::string>().c_str(), f.contains("default") ? f["default"].dump().c_str() : "");
        if (t.contains("state"))
            for (auto& f : t["state"])
                std::printf("  %-28s %-22s (%s state)\n", f["name"].get<std::string>().c_str(),
                            f["type"].get<std::string>().c_str(), f["state"].get<std::string>().c_str());
    }
    return 0;
}

}  // namespace

int run_command_line(const std::vector<std::string>& a) {
    if (a.empty() || a[0] == "--help" || a[0] == "-h" || a[0] == "help") {
        // Help that was asked for goes to stdout with code 0; a call without arguments gets the
        // same text on stderr with code 2.
        std::fputs(kUsage, a.empty() ? stderr : stdout);
        return a.empty() ? 2 : 0;
    }
    const std::string& cmd = a[0];
    if (cmd == "run" || cmd == "play") {
        std::string error;
        auto o = parse_run(a, 1, error);
        if (!o) return fail(error + "\n" + kUsage);
        if (o->scene.empty()) {
            // This World serves only to read the scene list and is gone before the one for the run
            // is made.
            World probe({.echo_log = false});
            o->scene = default_scene(probe);
            if (o->scene.empty()) return fail("no scene given and no scene list in content/scenes.json");
        }
        if (cmd == "play") {
            if (window_available()) {
                // The window gets the scene, seed and length but none of the other options. A
                // negative result means it did not run, and control falls through to the headless
                // path.
                const int rc = run_window(o->scene, o->seed, o->seconds);
                if (rc >= 0) return rc;
            }
            // Without a window nobody is at the keys: the demo script drives instead, if there is one.
            if (o->input.empty()) {
                std::string why;
                World probe({.echo_log = false});
                // A missing demo script is no error: why is dropped and the run goes on without
                // input. A script given with --input is never replaced.
                if (auto demo = probe.subsystem<Assets>().content().resolve("scripts/demo.txt", why))
                    o->input = demo->string();
            }
            std::printf("No display: running \"%s\" headless for %.0f seconds%s.\n", o->scene.c_str(),
                        o->seconds.value_or(16.0), o->input.empty() ? "" : (" with the input of " + o->input).c_str());
            // Set here because run_headless would otherwise use its own 10 s; at 60 fps this makes
            // 960 frames. A given --frames is left alone, since it decides the length by itself.
            if (!o->seconds && !o->frames) o->seconds = 16.0;
        }
        return run_headless(*o);
    }
    if (cmd == "check") return cmd_check(a);
    // build, sound and battle get their arguments without the command name, while cmd_check takes
    // the full list and skips it itself.
    if (cmd == "build") return run_build_command(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "sound") return run_sound_command(std::vector<std::string>(a.begin() + 1, a.end()));
    if (cmd == "scenes") return cmd_scenes();
    if (cmd == "battle") return run_battle_command(std::vector<std::string>(a.begin() + 1, a.end()));
    // --json counts only directly after the command; anything else there is ignored and gives the
    // text table.
    if (cmd == "components") return cmd_components(a.size() > 1 && a[1] == "--json");
    return fail("unknown command '" + cmd + "'\n" + kUsage);
}

}  // namespace tg
