// `tankgame battle`: many headless battles of one scene with consecutive seeds, in parallel child
// processes, summed up in one report. Each child runs one battle (`battle SCENE --one --seed K`) and
// prints its result as one JSON line; the parent starts J at a time and collects them. A run ends
// when its time is up or when one side has no vehicle left.
#include "app/battle.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "app/parse_number.h"
#include "game/ai/AI_CS.h"
#include "game/ai/AI_Hand_CS.h"
#include "game/combat/Bullet_Control_CS.h"
#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/Damage_Control_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

extern char** environ;

namespace tg {

bool load_initial_scene(World& world, const std::string& scene, std::string& error);

namespace {

using nlohmann::json;

constexpr const char* kBattleUsage =
    R"(usage: tankgame battle SCENE --runs N --seconds S [--jobs J] [--seed K] [--shard I/N] [--json FILE]
       tankgame battle --merge A.json B.json ... [--json ALL.json]
  Runs N headless battles of SCENE with seeds K, K+1, ... (default K = 1), J at a time in parallel
  processes (default: the number of cores), and reports per run and in total. --shard I/N runs only
  every N-th of those seeds, starting at the I-th (0-based), for spreading the runs over machines;
  --merge combines the --json results of shards into one report.
)";

// Returns the exit code 2 so that callers can write `return battle_fail(...)`. run_many keeps 1
// for a report that was printed although some of its runs failed.
int battle_fail(const std::string& message) {
    std::fprintf(stderr, "tankgame battle: %s\n", message.c_str());
    return 2;
}

// What the breakage messages of the vehicles add up to in one battle.
struct Counters {
    int penetrations = 0;
    int track_breaks = 0;
    int turret_breaks = 0;
    int hull_breaks = 0;
    // Indexed like Vehicle::side: 0 friendly, 1 hostile.
    int hits[2] = {0, 0};  // shells that struck a vehicle, by the side that fired them
};
// The recorders are components living in the world and have no other way to the totals of the run.
// Null outside the counted part of run_one, and every recorder tests it before counting.
Counters* g_counters = nullptr;

}  // namespace

// Listens for the breakage messages on the objects where each arrives exactly once: a track break on
// the vehicle's root, a hull break on its top object, a turret break on each turret part, a
// penetration on the part an armour collider protects.
class Battle_Recorder : public Component {
public:
    // What this object counts. One object can have several roles at once, and a message that
    // reaches a recorder without the matching flag is ignored, so a message passed down through
    // many objects is not counted at each of them.
    bool Root = false, Top = false, Turret = false, Armoured = false;
    void TrackBroken_Linkage(int) {
        if (Root && g_counters) ++g_counters->track_breaks;
    }
    void MainBodyBroken_Linkage() {
        if (Top && g_counters) ++g_counters->hull_breaks;
    }
    void TurretBroken_Linkage() {
        if (Turret && g_counters) ++g_counters->turret_breaks;
    }
    void Penetration() {
        if (Armoured && g_counters) ++g_counters->penetrations;
    }
};

TG_COMPONENT(Battle_Recorder, "Battle_Recorder") {
    t.handler<&Battle_Recorder::TrackBroken_Linkage>("TrackBroken_Linkage");
    t.handler<&Battle_Recorder::MainBodyBroken_Linkage>("MainBodyBroken_Linkage");
    t.handler<&Battle_Recorder::TurretBroken_Linkage>("TurretBroken_Linkage");
    t.handler<&Battle_Recorder::Penetration>("Penetration");
}

// Rides on a shell from the frame it is fired in, and counts it once when its impact is on a part of a
// vehicle: the impact ends the shell's flight (a penetrating one is destroyed with it).
class Shell_Recorder : public Component {
public:
    int Side = -1;  // of the vehicle that fired it; -1 when none did (an artillery shell)
    // Two chances to see the end of the flight: a shell that outlives its impact is caught by the
    // next physics step, one destroyed with the impact by on_destroy. Whichever comes first sets
    // `counted`, and the other then does nothing.
    void on_physics_step() override { Look(); }
    void on_destroy() override { Look(); }

private:
    void Look() {
        const Bullet_Control_CS* shell = object().get<Bullet_Control_CS>();
        if (counted || !shell || shell->is_living()) return;
        // Set before looking at what was struck, so a shell that ended on the ground is settled
        // too and is not examined again.
        counted = true;
        const GameObject* struck = shell->struck_object();
        // The search goes up from the struck object, so a hit on a part counts for the whole
        // vehicle. The side of the struck vehicle is not compared: hitting one's own side also
        // counts for the side that fired.
        if (struck && Side >= 0 && g_counters && struck->get_in_parent<Tank_ID_Control_CS>()) ++g_counters->hits[Side];
    }
    bool counted = false;
};

TG_COMPONENT(Shell_Recorder, "Shell_Recorder") {}

namespace {

// Reuses a recorder already there, because two on one object would each receive the message. If
// the root and the top object of a vehicle are the same, one recorder carries both flags.
Battle_Recorder& recorder_on(GameObject& o) {
    if (auto* r = o.get<Battle_Recorder>()) return *r;
    return o.add<Battle_Recorder>();
}

// What the loop in run_one remembers of a vehicle between frames. The references are looked up
// again in each frame and tested for null, since the objects can be destroyed during the battle.
struct Vehicle {
    Ref<GameObject> root;
    Ref<GameObject> hull;
    Ref<AI_CS> ai;
    int side = 0;  // 0 friendly, 1 hostile
    Vec3 last;
    // Latched: once set, the vehicle no longer adds to the distance, the stuck time or the living.
    bool dead = false;
    // Seconds of the current unbroken stretch of standing still while wanting to drive; one frame
    // that fails the test puts it back to 0.
    float stuck = 0;
    size_t wheels = 0;  // driven wheels at the start: a broken track takes its side's away
};

struct Gun {
    Ref<Bullet_Generator_CS> generator;
    int side = 0;
};

// The side whose gun made a new shell, seen in the frame it is fired in (a gun fires at most once a
// frame); -1 for a shell no vehicle's gun made (an artillery barrage's).
int firing_side(const GameObject& shell, const std::vector<Gun>& guns) {
    // Compares addresses with the latest shell of each gun, so it must be asked before the gun
    // fires again. A gun that has been destroyed is passed over.
    for (const Gun& g : guns)
        if (const Bullet_Generator_CS* gen = g.generator.get(); gen && gen->last_shell() == &shell) return g.side;
    return -1;
}

const char* side_name(int side) { return side == 0 ? "friendly" : "hostile"; }

// One battle in this process; its result as JSON.
json run_one(const std::string& scene, uint64_t seed, double seconds, std::string& error) {
    World world({.seed = seed, .echo_log = false});
    // The seed is handed to both the world and the scene manager before loading, so that it is in
    // place when the scene's objects are created.
    world.subsystem<SceneManager>().seed_override = seed;
    if (!load_initial_scene(world, scene, error)) return {};
    Counters counters;
    g_counters = &counters;
    const float dt = 1.0f / 60;
    world.step(dt);  // the vehicles register and tag their roots
    std::vector<Vehicle> vehicles;
    std::vector<Gun> guns;
    for (Tank_ID_Control_CS* id : world.find_components<Tank_ID_Control_CS>()) {
        Vehicle v;
        v.root = &id->object().root();
        // Relationship 0 is friendly and every other value hostile, which keeps `side` a valid
        // index into the two-element arrays below.
        v.side = id->Relationship == 0 ? 0 : 1;
        if (auto* body = id->object().get_in_children<MainBody_Setting_CS>()) v.hull = &body->object();
        v.ai = id->object().get_in_children<AI_CS>();
        if (v.hull) v.last = v.hull->position();
        v.wheels = id->object().get_all_in_children<Drive_Wheel_CS>().size();
        recorder_on(*v.root).Root = true;
        recorder_on(id->object()).Top = true;
        for (Damage_Control_CS* part : id->object().get_all_in_children<Damage_Control_CS>()) {
            // A turret recorder sits on the damage part itself, whereas an armour collider's sits
            // on its parent. Several colliders under one parent share one recorder, so a
            // penetration there adds one; a collider without a parent gets none.
            if (part->Type == Damage_Control_CS::kTurret) recorder_on(part->object()).Turret = true;
            if (part->Type == Damage_Control_CS::kArmourCollider && part->object().parent())
                recorder_on(*part->object().parent()).Armoured = true;
        }
        for (Bullet_Generator_CS* gen : id->object().get_all_in_children<Bullet_Generator_CS>())
            guns.push_back({gen, v.side});
        vehicles.push_back(v);
    }
    int start[2] = {0, 0};
    for (const Vehicle& v : vehicles) ++start[v.side];
    double distance[2] = {0, 0};
    float longestStuck = 0;
    std::optional<double> firstKill;
    int shots = 0;
    std::vector<Ref<GameObject>> shells;
    // The step before the vehicles were gathered is frame 0, hence the start at f = 1. For 300
    // seconds this gives 18000 frames: that first step and 17999 in the loop.
    const long frames = long(std::llround(seconds * 60));
    long f = 1;
    for (; f < frames; ++f) {
        world.step(dt);
        int alive[2] = {0, 0};
        for (Vehicle& v : vehicles) {
            GameObject* root = v.root.get();
            // A vehicle is dead when its root is gone or tagged "Finish". The wreck may stay in
            // the scene, so a missing root alone would not show every loss.
            if (!v.dead && (!root || root->tag() == "Finish")) {
                v.dead = true;
                // Only the first death of either side sets this; later ones leave it alone.
                if (!firstKill) firstKill = world.time().now();
            }
            // Past this line `root` is not null, which the wheel count below relies on.
            if (v.dead) continue;
            ++alive[v.side];
            if (GameObject* hull = v.hull.get()) {
                const Vec3 p = hull->position();
                // Measured on the ground plane: height is left out, so bouncing on the suspension
                // or dropping does not count as driving.
                const float moved = tg::distance(Vec3{p.x, 0, p.z}, Vec3{v.last.x, 0, v.last.z});
                distance[v.side] += moved;
                v.last = p;
                // Stuck: a computer driver that wants to drive (it is not chasing, and not standing on
                // purpose, as a follower close behind its leader does) and does not move, though no
                // broken track holds it.
                const AI_CS* ai = v.ai.get();
                // The wheels are counted afresh and compared with the number at the start, so a
                // vehicle that has lost any driven wheel is not called stuck. A working hand
                // counts as wanting to drive even when the ordered speed is 0.1 or less.
                const bool wants = ai && ai->Action_Type == 0 && !ai->is_staying() &&
                                   (ai->Speed_Order > 0.1f || (ai->hand() && ai->hand()->Is_Working)) &&
                                   root->get_all_in_children<Drive_Wheel_CS>().size() == v.wheels;
                // Below 0.3 m/s, which at 60 steps a second is less than 5 mm in a frame. Sixty
                // such frames in a row make about one second; a single faster frame starts again
                // from 0.
                v.stuck = wants && moved / dt < 0.3f ? v.stuck + dt : 0;
                longestStuck = std::max(longestStuck, v.stuck);
            }
        }
        // Shells are scene roots with the shell behaviour; each is counted once, when first seen.
        std::erase_if(shells, [](const Ref<GameObject>& s) { return !s; });
        // Runs after every step, so a new shell is met in the frame it was fired in, while the
        // gun's last_shell still points to it. The references to destroyed shells were dropped
        // just before, which keeps the search below to the shells still in existence.
        for (GameObject* r : world.roots()) {
            if (!r->get<Bullet_Control_CS>()) continue;
            if (std::none_of(shells.begin(), shells.end(), [&](const Ref<GameObject>& s) { return s.get() == r; })) {
                shells.emplace_back(r);
                ++shots;
                // Side is set straight after the recorder is added, before the next step can call
                // Look on it.
                r->add<Shell_Recorder>().Side = firing_side(*r, guns);
            }
        }
        // Ends early only if both sides had vehicles at the start; a scene with one side runs for
        // its full time. Tested after the shells, so that shots of the deciding frame are counted.
        if (start[0] > 0 && start[1] > 0 && (alive[0] == 0 || alive[1] == 0)) break;
    }
    // The counters are destroyed before the world, as they were declared after it. Without this
    // reset a recorder called while the world is torn down would write through a dangling pointer.
    g_counters = nullptr;
    int survivors[2] = {0, 0};
    for (const Vehicle& v : vehicles) survivors[v.side] += !v.dead;
    int warnings = 0, errors = 0;
    for (const auto& l : world.log().lines()) {
        warnings += l.level == LogLevel::Warning;
        errors += l.level == LogLevel::Error;
    }
    // The keys are shared with totals, print_report and the report files that merge reads back: a
    // renamed key has to change in all of them.
    json r;
    r["seed"] = seed;
    r["seconds"] = world.time().now();
    // A side wins by leaving the other none; a battle whose time runs out first is undecided.
    const bool decided = start[0] > 0 && start[1] > 0 && (survivors[0] == 0) != (survivors[1] == 0);
    // With 2:0 survivors friendly wins. With 0:0, both last vehicles having died in the same
    // frame, the result is "none", as it is when time runs out at 2:1.
    r["winner"] = decided ? side_name(survivors[0] > 0 ? 0 : 1) : "none";
    r["vehicles"] = {{"friendly", start[0]}, {"hostile", start[1]}};
    r["survivors"] = {{"friendly", survivors[0]}, {"hostile", survivors[1]}};
    r["shots"] = shots;
    r["hits"] = {{"friendly", counters.hits[0]}, {"hostile", counters.hits[1]}};
    r["penetrations"] = counters.penetrations;
    r["breaks"] = {
        {"track", counters.track_breaks}, {"turret", counters.turret_breaks}, {"hull", counters.hull_breaks}};
    // Null, not 0, when nobody died, so that totals can leave the run out of the mean.
    r["first_kill"] = firstKill ? json(*firstKill) : json(nullptr);
    r["distance"] = {{"friendly", distance[0]}, {"hostile", distance[1]}};
    r["longest_stuck"] = longestStuck;
    r["warnings"] = warnings;
    r["errors"] = errors;
    return r;
}

// Sums the runs, except for the longest stuck time, which is the greatest of them, and the first
// kill, which is averaged.
json totals(const std::vector<json>& runs) {
    json t;
    int wins[3] = {0, 0, 0};
    int shots = 0, hits[2] = {0, 0}, pens = 0, track = 0, turret = 0, hull = 0, kills = 0, warnings = 0, errors = 0;
    double firstKill = 0, dist[2] = {0, 0}, stuck = 0;
    for (const json& r : runs) {
        const std::string w = r["winner"];
        ++wins[w == "friendly" ? 0 : w == "hostile" ? 1 : 2];  // "none": time ran out
        shots += r["shots"].get<int>();
        hits[0] += r.at("hits").at("friendly").get<int>();
        hits[1] += r.at("hits").at("hostile").get<int>();
        pens += r["penetrations"].get<int>();
        track += r["breaks"]["track"].get<int>();
        turret += r["breaks"]["turret"].get<int>();
        hull += r["breaks"]["hull"].get<int>();
        if (!r["first_kill"].is_null()) {
            // Only runs with a kill enter the mean. First kills at 40 s and 60 s and a third run
            // without one give 50 s, and with no kill at all the mean is null instead of a
            // division by zero.
            ++kills;
            firstKill += r["first_kill"].get<double>();
        }
        dist[0] += r["distance"]["friendly"].get<double>();
        dist[1] += r["distance"]["hostile"].get<double>();
        stuck = std::max(stuck, r["longest_stuck"].get<double>());
        warnings += r["warnings"].get<int>();
        errors += r["errors"].get<int>();
    }
    t["runs"] = runs.size();
    t["wins"] = {{"friendly", wins[0]}, {"hostile", wins[1]}, {"none", wins[2]}};
    t["shots"] = shots;
    t["hits"] = {{"friendly", hits[0]}, {"hostile", hits[1]}};
    t["penetrations"] = pens;
    t["breaks"] = {{"track", track}, {"turret", turret}, {"hull", hull}};
    t["runs_with_a_kill"] = kills;
    t["mean_first_kill"] = kills ? json(firstKill / kills) : json(nullptr);
    t["distance"] = {{"friendly", dist[0]}, {"hostile", dist[1]}};
    t["longest_stuck"] = stuck;
    t["warnings"] = warnings;
    t["errors"] = errors;
    return t;
}

// Sorts the caller's vector in place, because children finish in any order. A report file written
// afterwards therefore has its runs in seed order too.
void print_report(const std::string& scene, std::vector<json>& runs) {
    std::sort(runs.begin(), runs.end(), [](const json& a, const json& b) { return a["seed"] < b["seed"]; });
    std::printf("battle \"%s\": %zu run(s)\n", scene.c_str(), runs.size());
    // The widths match those of the row format below, so a column changed here must change there
    // as well.
    std::printf("  %6s %8s %9s %9s %6s %7s %5s %5s %6s %5s %9s %11s %11s %6s\n", "seed", "seconds", "winner",
                "survivors", "shots", "hits", "pens", "track", "turret", "hull", "1st kill", "driven F m", "driven H m",
                "stuck");
    for (const json& r : runs) {
        // Cut to whole seconds, not rounded: 59.9 prints as 59. A dash stands for no kill.
        const std::string fk = r["first_kill"].is_null() ? "-" : std::to_string(int(r["first_kill"].get<double>()));
        const std::string surv = std::to_string(r["survivors"]["friendly"].get<int>()) + ":" +
                                 std::to_string(r["survivors"]["hostile"].get<int>());
        const std::string hits = std::to_string(r.at("hits").at("friendly").get<int>()) + ":" +
                                 std::to_string(r.at("hits").at("hostile").get<int>());
        std::printf("  %6llu %8.1f %9s %9s %6d %7s %5d %5d %6d %5d %9s %11.0f %11.0f %6.1f\n",
                    static_cast<unsigned long long>(r["seed"].get<uint64_t>()), r["seconds"].get<double>(),
                    r["winner"].get<std::string>().c_str(), surv.c_str(), r["shots"].get<int>(), hits.c_str(),
                    r["penetrations"].get<int>(), r["breaks"]["track"].get<int>(), r["breaks"]["turret"].get<int>(),
                    r["breaks"]["hull"].get<int>(), fk.c_str(), r["distance"]["friendly"].get<double>(),
                    r["distance"]["hostile"].get<double>(), r["longest_stuck"].get<double>());
    }
    const json t = totals(runs);
    // The string with the mean is a temporary that lives until the whole printf call is over, so
    // the pointer taken from it with c_str() stays valid for the call.
    std::printf(
        "  total: won by friendly %d, by hostile %d, undecided %d; %d shots, hits %d friendly / %d hostile, %d "
        "penetrations, breaks %d track / %d "
        "turret / %d hull; "
        "a kill in %d of %zu runs%s; longest stuck %.1f s; %d warnings, %d errors\n",
        t["wins"]["friendly"].get<int>(), t["wins"]["hostile"].get<int>(), t["wins"]["none"].get<int>(),
        t["shots"].get<int>(), t["hits"]["friendly"].get<int>(), t["hits"]["hostile"].get<int>(),
        t["penetrations"].get<int>(), t["breaks"]["track"].get<int>(), t["breaks"]["turret"].get<int>(),
        t["breaks"]["hull"].get<int>(), t["runs_with_a_kill"].get<int>(), runs.size(),
        t["mean_first_kill"].is_null()
            ? ""
            : (", first after " + std::to_string(int(t["mean_first_kill"].get<double>())) + " s on average").c_str(),
        t["longest_stuck"].get<double>(), t["warnings"].get<int>(), t["errors"].get<int>());
}

// merge reads back only "scene" and "runs" and works out the totals again; "total" is there for
// whoever else uses the file.
bool write_report(const std::string& path, const std::string& scene, const std::vector<json>& runs) {
    json out;
    out["scene"] = scene;
    out["runs"] = runs;
    out["total"] = totals(runs);
    std::ofstream f(path, std::ios::binary);
    f << out.dump(1) << "\n";
    return bool(f);
}

// A running battle process. run_many owns both handles: it closes `fd` and waits for `pid` when
// the output ends, and until then gathers the pieces in `out`.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    uint64_t seed = 0;
    std::string out;
};

// Starts `tankgame battle SCENE --one --seed K --seconds S` with its standard output on a pipe.
std::optional<Child> spawn_child(const std::string& scene, uint64_t seed, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Performed in this order in the child: the write end first becomes standard output, then both
    // original descriptors are closed, leaving only the copy.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The link to the running program itself, so the child is the same binary whatever the working
    // directory or PATH.
    const std::string exe = "/proc/self/exe";
    std::vector<std::string> args{
        "tankgame", "battle", scene, "--one", "--seed", std::to_string(seed), "--seconds", std::to_string(seconds)};
    // Points into the strings of `args`, which must stay alive and unchanged until posix_spawn has
    // returned. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to let go of the write end. Otherwise reading would never reach the end of
    // the output after the child exits, and children started later would inherit the descriptor
    // and hold it open as well.
    close(fds[1]);
    // posix_spawn returns the error number itself. On failure there is no process to wait for,
    // only the read end to close.
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    return Child{pid, fds[0], seed, {}};
}

// Keeps up to `jobs` children running from a single thread, sleeping in poll until one of them has
// output or ends. Returns 0 when every run succeeded, 1 when some failed but the rest were
// reported, and 2 when a child could not be started or the report not written.
int run_many(const std::string& scene, const std::vector<uint64_t>& seeds, double seconds, int jobs,
             const std::string& jsonPath) {
    std::vector<json> results;
    std::vector<Child> running;
    size_t next = 0;
    int failed = 0;
    while (next < seeds.size() || !running.empty()) {
        while (next < seeds.size() && int(running.size()) < jobs) {
            auto child = spawn_child(scene, seeds[next], seconds);
            if (!child) return battle_fail("cannot start a child process");
            running.push_back(std::move(*child));
            ++next;
        }
        // Rebuilt in each round from `running`, so that polls[i] belongs to running[i].
        std::vector<pollfd> polls;
        for (const Child& c : running) polls.push_back({c.fd, POLLIN, 0});
        // Waits without a time limit. A failed call, such as one interrupted by a signal, is tried
        // again with a fresh list.
        if (poll(polls.data(), polls.size(), -1) < 0) continue;
        // Backwards, because finished children are erased on the way. Erasing index 1 of 3 moves
        // only index 2, already handled, and index 0 still matches its poll entry.
        for (size_t i = running.size(); i-- > 0;) {
            // POLLHUP is needed as well as POLLIN: a child that closed its output with nothing
            // left to read may report only the hang-up.
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = running[i];
            char buf[4096];
            const ssize_t n = read(c.fd, buf, sizeof buf);
            // One piece per round; a result longer than the buffer is completed in later rounds.
            // Only the end of the output or a read error goes on to the steps below.
            if (n > 0) {
                c.out.append(buf, size_t(n));
                continue;
            }
            close(c.fd);
            int status = 0;
            // Collects the exit status and frees the process entry. Waiting here holds up the loop
            // only briefly, since the child closes its output as it exits.
            waitpid(c.pid, &status, 0);
            // Parses without exceptions: bad text gives a discarded value. The whole output must
            // be one JSON value, so anything else a child prints on standard output makes its run
            // count as failed.
            json r = json::parse(c.out, nullptr, false);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || r.is_discarded() || !r.is_object()) {
                std::fprintf(stderr, "\ntankgame battle: the run with seed %llu failed\n",
                             static_cast<unsigned long long>(c.seed));
                ++failed;
            } else {
                results.push_back(std::move(r));
                const json& last = results.back();
                // Progress goes to standard error, leaving standard output to the report. The
                // carriage return rewrites the same line, and the spaces at its end cover what a
                // longer text left behind. Failed runs count as done: 3 results and 1 failure of
                // 10 show 4/10.
                std::fprintf(stderr, "\rbattle: %zu/%zu runs done (seed %llu: %s after %.0f s)   ",
                             results.size() + size_t(failed), seeds.size(), static_cast<unsigned long long>(c.seed),
                             last["winner"].get<std::string>().c_str(), last["seconds"].get<double>());
            }
            running.erase(running.begin() + long(i));
        }
    }
    std::fprintf(stderr, "\n");
    print_report(scene, results);
    if (!jsonPath.empty() && !write_report(jsonPath, scene, results)) return battle_fail("cannot write " + jsonPath);
    return failed == 0 ? 0 : 1;
}

int merge(const std::vector<std::string>& files, const std::string& jsonPath) {
    // The map also puts the runs in seed order, whatever the order of the files.
    std::map<uint64_t, json> bySeed;  // a seed run twice (overlapping shards) counts once
    std::string scene;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        json j = json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("runs") || !j["runs"].is_array())
            return battle_fail(file + ": not a battle report");
        const std::string s = j.value("scene", "");
        // The first name found is the one the later reports must match, since totals over
        // different scenes would mean nothing.
        if (!scene.empty() && s != scene)
            return battle_fail(file + ": a report of scene '" + s + "', not '" + scene + "'");
        scene = s;
        for (const json& r : j["runs"]) {
            // The parser stores whole numbers from 0 up as unsigned, so seeds written by run_one
            // pass, while negative or fractional ones are refused.
            if (!r.is_object() || !r.contains("seed") || !r["seed"].is_number_unsigned())
                return battle_fail(file + ": a run without a seed");
            // Assignment replaces an earlier entry, so for a repeated seed the file given last
            // wins.
            bySeed[r["seed"].get<uint64_t>()] = r;
        }
    }
    std::vector<json> runs;
    for (auto& [seed, r] : bySeed) runs.push_back(r);
    // The runs come from files, so reading a field of the wrong type can throw. Printing comes
    // before writing, so such a run ends the command before a merged file is begun.
    try {
        print_report(scene, runs);
    } catch (const json::exception& e) {
        return battle_fail(std::string("a run in the reports lacks a field: ") + e.what());
    }
    if (!jsonPath.empty() && !write_report(jsonPath, scene, runs)) return battle_fail("cannot write " + jsonPath);
    return 0;
}

}  // namespace

int run_battle_command(const std::vector<std::string>& a) {
    std::string scene, jsonPath;
    long runs = 1;
    double seconds = 300;
    // hardware_concurrency may return 0 when the number is unknown; at least one job is needed for
    // run_many to make progress.
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    uint64_t seed = 1;
    long shardIndex = 0, shardCount = 1;
    bool one = false, merging = false;
    std::vector<std::string> mergeFiles;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& k = a[i];
        // Takes the argument after the option and moves `i` onto it, so the loop does not read it
        // again as an option or a scene. Null when the option is the last argument.
        auto value = [&]() -> const std::string* { return i + 1 < a.size() ? &a[++i] : nullptr; };
        const std::string* v = nullptr;
        if (k == "--runs") {
            if (!(v = value()) || !parse_number(*v, runs) || runs < 1)
                return battle_fail("bad --runs\n" + std::string(kBattleUsage));
        } else if (k == "--seconds") {
            if (!(v = value()) || !parse_number(*v, seconds) || seconds <= 0)
                return battle_fail("bad --seconds\n" + std::string(kBattleUsage));
        } else if (k == "--jobs") {
            if (!(v = value()) || !parse_number(*v, jobs) || jobs < 1)
                return battle_fail("bad --jobs\n" + std::string(kBattleUsage));
        } else if (k == "--seed") {
            if (!(v = value()) || !parse_number(*v, seed))
                return battle_fail("bad --seed\n" + std::string(kBattleUsage));
        } else if (k == "--json") {
            if (!(v = value())) return battle_fail("--json needs a file\n" + std::string(kBattleUsage));
            jsonPath = *v;
        } else if (k == "--shard") {
            // A missing value gives npos, the same as a value without a slash, so the test below
            // stops before it uses `v`. "1/4" gives index 1 and count 4.
            const size_t slash = (v = value()) ? v->find('/') : std::string::npos;
            if (slash == std::string::npos || !parse_number(v->substr(0, slash), shardIndex) ||
                !parse_number(v->substr(slash + 1), shardCount) || shardCount < 1 || shardIndex < 0 ||
                shardIndex >= shardCount)
                return battle_fail("bad --shard: expected I/N with 0 <= I < N\n" + std::string(kBattleUsage));
        } else if (k == "--merge") {
            merging = true;
        } else if (k == "--one") {
            one = true;
        } else if (k == "--help" || k == "-h") {
            std::fputs(kBattleUsage, stdout);
            return 0;
        } else if (!k.empty() && k[0] == '-') {
            return battle_fail("unknown option " + k + "\n" + kBattleUsage);
        } else if (merging) {
            mergeFiles.push_back(k);
        } else if (scene.empty()) {
            scene = k;
        } else {
            return battle_fail("more than one scene given (" + scene + ", " + k + ")\n" + kBattleUsage);
        }
    }
    if (merging) {
        if (mergeFiles.empty()) return battle_fail("--merge needs report files\n" + std::string(kBattleUsage));
        return merge(mergeFiles, jsonPath);
    }
    if (scene.empty()) return battle_fail(std::string("no scene given\n") + kBattleUsage);
    if (one) {
        std::string error;
        json r = run_one(scene, seed, seconds, error);
        if (r.is_null()) return battle_fail(error);
        // dump() without an indent keeps the result on one line, and this is all that run_one's
        // caller prints, as the parent parses everything it reads from the pipe.
        std::printf("%s\n", r.dump().c_str());
        return 0;
    }
    std::vector<uint64_t> seeds;
    // With --runs 10 --seed 5 --shard 1/4, i takes 1, 5 and 9, giving the seeds 6, 10 and 14. The
    // default 0/1 takes every run, and the shards 0 to N-1 together cover each seed once.
    for (long i = shardIndex; i < runs; i += shardCount) seeds.push_back(seed + uint64_t(i));
    // Happens when the index is not below the number of runs, as with --runs 2 --shard 3/4.
    if (seeds.empty()) return battle_fail("this shard has no runs");
    return run_many(scene, seeds, seconds, jobs, jsonPath);
}

}  // namespace tg
