// The handling table: every reference vehicle through every manoeuvre that applies to it, on its real
// template and the real physics at the step of the scene it plays in. The three medium tanks are
// twins (physical, static and scrolling belt) and are driven side by side through each manoeuvre:
// besides each one's own bounds they must agree with each other. Each case is its own test, so that
// the table runs in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/vehicle/handling/handling_course.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Track_Scroll_CS.h"
#include "platform/render/mesh_renderer.h"

namespace tg::testing::handling {

namespace {

struct Row {
    const char* name;
    std::vector<std::string> files;
    const char* scene;  // the scene the vehicles play in, for its physics step
    bool tracked;
};

const Row kTanks{"MediumTanks",
                 {"vehicles/medium_tank.json", "vehicles/medium_tank_static.json", "vehicles/medium_tank_scroll.json"},
                 "scenes/tank_proving_ground.json",
                 true};
const Row kTruck{"Truck", {"vehicles/truck.json"}, "scenes/snow_yard.json", false};
const Row kCar{"P45", {"vehicles/p45.json"}, "scenes/snow_yard.json", false};

enum class Manoeuvre {
    TopSpeedForward,
    TopSpeedReverse,
    StraightTracking,
    Pivot,
    OneSidedBumps,
    SymmetricBumps,
    Stop,
    Standing60s,
    BumpAndRampCourse
};

const char* name_of(Manoeuvre m) {
    switch (m) {
        case Manoeuvre::TopSpeedForward: return "TopSpeedForward";
        case Manoeuvre::TopSpeedReverse: return "TopSpeedReverse";
        case Manoeuvre::StraightTracking: return "StraightTracking";
        case Manoeuvre::Pivot: return "Pivot";
        case Manoeuvre::OneSidedBumps: return "OneSidedBumps";
        case Manoeuvre::SymmetricBumps: return "SymmetricBumps";
        case Manoeuvre::Stop: return "Stop";
        case Manoeuvre::Standing60s: return "Standing60s";
        case Manoeuvre::BumpAndRampCourse: return "BumpAndRampCourse";
    }
    return "?";
}

struct Case {
    const Row* row;
    Manoeuvre manoeuvre;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << " " << name_of(c.manoeuvre); }

std::string short_name(const std::string& file) {
    const size_t slash = file.rfind('/'), dot = file.rfind('.');
    return file.substr(slash + 1, dot - slash - 1);
}

// The goals a case is held to. A goal the vehicle does not meet yet is listed in kShortOfGoal with
// its figure reported instead of failing the case; a listed goal that is met fails the case, so that
// the list is kept to what is really still short.
const std::set<std::string> kShortOfGoal = {};

struct Goals {
    std::string prefix;  // "Row/Manoeuvre/"
    std::vector<std::string> short_of;

    void check(bool ok, const std::string& what, const std::string& detail) {
        const std::string key = prefix + what;
        const bool known = kShortOfGoal.count(key) > 0;
        if (ok && known) ADD_FAILURE() << key << " meets its goal now: take it off the list of goals not met";
        if (!ok && !known) ADD_FAILURE() << key << ": " << detail;
        if (!ok && known) short_of.push_back(key + ": " + detail);
    }
};
Goals* g_goals = nullptr;

// `what` names the goal, with the vehicle it concerns.
void goal(bool ok, const std::string& what, const std::string& detail) { g_goals->check(ok, what, detail); }
std::string fig(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// One line of figures per case, the table's output.
void report(const Case& c, const Course& course, const std::vector<float>& figures, const char* unit) {
    std::string line = std::string("[ handling ] ") + c.row->name + " " + name_of(c.manoeuvre) + ":";
    for (size_t i = 0; i < figures.size(); ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " %s %.2f%s", short_name(course.lanes[i].file).c_str(), figures[i], unit);
        line += buf;
    }
    std::printf("%s\n", line.c_str());
}

// The twins agree within 15 % of their mean, or within `floor` where the figures are small.
void expect_twins_agree(const Course& course, const std::vector<float>& figures, const char* what, float floor = 0) {
    if (figures.size() < 2) return;
    float mean = 0;
    for (float f : figures) mean += f / float(figures.size());
    for (size_t i = 0; i < figures.size(); ++i)
        goal(std::fabs(figures[i] - mean) <= std::fmax(0.15f * std::fabs(mean), floor),
             std::string("twins agree on ") + what + "/" + short_name(course.lanes[i].file),
             fig(figures[i]) + " against the twins' mean " + fig(mean));
}

// How far the belt has run relative to the hull, per side, along the hull's forward axis (the bottom
// run moves backwards while the vehicle drives forwards), as the visual running gear shows it; nothing
// where the belt is physical. Static belt: the track parent's reference wheel turned by Delta_Ang
// degrees, one piece per angle rate. Scrolling belt: the texture offset moved, the belt mesh's length
// per unit of texture.
struct BeltProbe {
    const Static_Track_CS* parent = nullptr;
    std::vector<const Track_Scroll_CS*> scrolls;
    std::vector<float> travel, last_offsets, metres_per_unit;

    // How many metres along the bottom run of a scrolling belt's mesh one texture unit spans: from the
    // downward-facing vertices of its lower half (the run bends with the wheels), the furthest apart
    // along its length.
    static float bottom_metres_per_unit(const Track_Scroll_CS& s) {
        const auto* f = s.object().get<MeshFilter>();
        if (!f || !f->mesh) return 1;
        const Mesh& m = *f->mesh;
        const float middle = m.bounds.center.y;
        int a = -1, b = -1;
        for (size_t i = 0; i < m.vertices.size() && i < m.uv.size() && i < m.normals.size(); ++i) {
            if (m.normals[i].y > -0.99f || m.vertices[i].y > middle) continue;
            if (a < 0 || m.vertices[i].z < m.vertices[size_t(a)].z) a = int(i);
            if (b < 0 || m.vertices[i].z > m.vertices[size_t(b)].z) b = int(i);
        }
        if (a < 0 || b < 0 || m.uv[size_t(b)].x == m.uv[size_t(a)].x) return 1;
        return (m.vertices[size_t(b)].z - m.vertices[size_t(a)].z) * s.object().lossy_scale().z /
               (m.uv[size_t(b)].x - m.uv[size_t(a)].x);
    }

    explicit BeltProbe(const Lane& l) {
        for (auto* t : l.hull->get_all_in_children<Static_Track_CS>())
            if (t->Type == Static_Track_CS::kParent) parent = t;
        for (auto* s : l.hull->get_all_in_children<Track_Scroll_CS>()) {
            scrolls.push_back(s);
            last_offsets.push_back(s->offset());
            metres_per_unit.push_back(bottom_metres_per_unit(*s));
        }
        travel.assign(parent ? 2 : scrolls.size(), 0);
    }
    bool visual() const { return !travel.empty(); }
    void reset() {
        for (float& t : travel) t = 0;
    }
    // After each frame.
    void update() {
        // A growing phase slides every piece towards its rear neighbour, which on the bottom run lies
        // behind it (the pieces are numbered forwards from the lowest one).
        if (parent) {
            travel[0] -= parent->Delta_Ang_L / parent->left_ang_rate() * parent->Length;
            travel[1] -= parent->Delta_Ang_R / parent->right_ang_rate() * parent->Length;
        }
        for (size_t i = 0; i < scrolls.size(); ++i) {
            const Track_Scroll_CS& s = *scrolls[i];
            const float scale = s.material() ? s.material()->texture_scale().x : 1;
            // A feature of the texture shows at u = (t - offset) / scale, u running forwards along the
            // bottom face (metres_per_unit metres a unit): a growing offset moves the bottom run backwards.
            travel[i] -= (s.offset() - last_offsets[i]) / scale * metres_per_unit[i];
            last_offsets[i] = s.offset();
        }
    }
};

// Full throttle one way: the top speed, the time to 90 % of Max_Speed, and how far the bottom run of a
// visual belt moves over the ground in the last two seconds, as a fraction of the distance driven.
struct SpeedRun {
    float top = 0, time_to_90 = 1e9f, belt_slip = 0;
};

std::vector<SpeedRun> speed_run(Course& course, float direction, float seconds) {
    std::vector<SpeedRun> out(course.lanes.size());
    std::vector<BeltProbe> probes;
    for (Lane& l : course.lanes) probes.emplace_back(l);
    course.set_axis("Vertical", direction);
    const int frames = int(seconds / kFrame), window = 120;
    std::vector<float> from(course.lanes.size(), 0);
    for (int f = 0; f < frames; ++f) {
        if (f == frames - window)
            for (size_t i = 0; i < course.lanes.size(); ++i) {
                probes[i].reset();
                from[i] = dot(course.lanes[i].position(), course.lanes[i].hull->forward());
            }
        course.step([&](Lane& l, size_t i) {
            const float v = l.forward_speed() * direction;
            out[i].top = std::fmax(out[i].top, v);
            if (v >= 0.9f * l.max_speed() && out[i].time_to_90 > 1e8f) out[i].time_to_90 = float(f) * kFrame;
            probes[i].update();
        });
    }
    for (size_t i = 0; i < course.lanes.size(); ++i) {
        const Lane& l = course.lanes[i];
        const float driven = dot(l.position(), l.hull->forward()) - from[i];
        for (float t : probes[i].travel)
            out[i].belt_slip = std::fmax(out[i].belt_slip, std::fabs(driven + t) / std::fabs(driven));
    }
    return out;
}

void top_speed(const Case& c, Course& course, float direction) {
    const std::vector<SpeedRun> runs = speed_run(course, direction, c.row->tracked ? 15 : 25);
    std::vector<float> top, accel, slip;
    for (const SpeedRun& r : runs) top.push_back(r.top), accel.push_back(r.time_to_90), slip.push_back(r.belt_slip);
    report(c, course, top, " m/s");
    report(c, course, accel, " s to 90%");
    if (c.row->tracked) report(c, course, slip, " belt slip");
    for (size_t i = 0; i < runs.size(); ++i) {
        const Lane& l = course.lanes[i];
        goal(std::fabs(runs[i].top / l.max_speed() - 1) <= 0.03f, "Max_Speed is the ground speed/" + short_name(l.file),
             fig(runs[i].top) + " m/s of " + fig(l.max_speed()));
        goal(runs[i].belt_slip < 0.03f, "belt's bottom run stands on the ground/" + short_name(l.file),
             "slip " + fig(runs[i].belt_slip));
    }
    expect_twins_agree(course, top, "top speed");
    expect_twins_agree(course, accel, "time to 90 % of Max_Speed");
}

// Full throttle from standing, no steering, for 200 m.
void straight(const Case& c, Course& course) {
    std::vector<Frame> start;
    for (Lane& l : course.lanes) start.push_back(l.frame());
    course.set_axis("Vertical", 1);
    std::vector<float> change(course.lanes.size(), NAN), off_line(course.lanes.size(), NAN);
    for (int f = 0; f < 60 * 90; ++f) {
        bool done = true;
        course.step([&](Lane& l, size_t i) {
            if (std::isnan(change[i]) && l.along(start[i]) > 200) {
                change[i] = wrap180(l.heading() - start[i].yaw);
                off_line[i] = dot(l.position() - start[i].origin, start[i].rotation() * Vec3{1, 0, 0});
            }
            done = done && !std::isnan(change[i]);
        });
        if (done) break;
    }
    report(c, course, change, " deg in 200 m");
    report(c, course, off_line, " m off line");
    for (size_t i = 0; i < change.size(); ++i)
        goal(std::fabs(change[i]) < 1.0f, "keeps its line/" + short_name(course.lanes[i].file),
             fig(change[i]) + " deg");
}

void pivot(const Case& c, Course& course) {
    course.set_axis("Horizontal", 1);
    course.run(3);
    std::vector<float> start, rate;
    for (Lane& l : course.lanes) start.push_back(l.heading());
    std::vector<float> turned(course.lanes.size(), 0), last = start;
    const float seconds = 4;
    for (int f = 0; f < int(seconds / kFrame); ++f)
        course.step([&](Lane& l, size_t i) {
            turned[i] += wrap180(l.heading() - last[i]);
            last[i] = l.heading();
        });
    for (float t : turned) rate.push_back(t / seconds);
    report(c, course, rate, " deg/s");
    for (size_t i = 0; i < rate.size(); ++i) {
        goal(rate[i] >= 20 && rate[i] <= 40, "pivots at 20 to 40 deg/s/" + short_name(course.lanes[i].file),
             fig(rate[i]) + " deg/s");
    }
    expect_twins_agree(course, rate, "pivot rate");
}

// Lays a manoeuvre's obstacles across a vehicle's path, `ahead` metres in front of it.
void lay_obstacles(World& world, Manoeuvre m, const Frame& f, float half_track, float ahead);
float g_course_length = 0;

// The speeds at which obstacles are driven over, each on a fresh course: the tanks' top speed and a
// little below it, the wheeled vehicles held down to the same. A vehicle that crosses them well at one
// speed only has not been made stable, so each goal is held at the worst of them.
constexpr float kObstacleSpeeds[] = {9, 10, 11};

// A fresh course of the case's vehicles, settled on their suspension.
using CourseMaker = std::function<Course()>;

// From standing at up to `speed`; once a vehicle has run 30 m, the manoeuvre's obstacles are laid
// across its path from 20 m ahead of it. `each(lane, index, distance past the layout's start)` every
// frame after that, until it returns true for every lane. With `hold_line` each vehicle is steered
// back onto the line it was on when the obstacles were laid, as a driver would: on a course whose ramp
// is a few metres wide, an open-loop drive measures where the small heading change from one-sided
// bumps happens to put the vehicle, not how it takes the obstacles.
template <typename Each>
void drive_through(const Case& c, Course& course, float speed, float seconds, bool hold_line, Each&& each) {
    std::vector<Frame> start, layout(course.lanes.size());
    for (Lane& l : course.lanes) start.push_back(l.frame());
    std::vector<bool> laid(course.lanes.size(), false), done(course.lanes.size(), false);
    for (Lane& l : course.lanes) l.input->set_axis("Vertical", std::fmin(1.0f, speed / l.max_speed()));
    for (int f = 0; f < int(seconds / kFrame); ++f) {
        bool all = true;
        course.step([&](Lane& l, size_t i) {
            if (!laid[i] && l.along(start[i]) > 30) {
                layout[i] = l.frame();
                lay_obstacles(*l.world, c.manoeuvre, layout[i], l.half_track(), 20);
                laid[i] = true;
            }
            if (laid[i] && !done[i]) {
                if (hold_line) {
                    const Frame& f = layout[i];
                    const float aside = dot(l.position() - f.origin, f.rotation() * Vec3{1, 0, 0});
                    const float off = wrap180(l.heading() - f.yaw);
                    l.input->set_axis("Horizontal", std::clamp(-(0.3f * aside + 0.1f * off), -1.0f, 1.0f));
                }
                done[i] = each(l, i, l.along(layout[i]));
            }
            all = all && done[i];
        });
        if (all) break;
    }
}

// Four 15 cm bumps, under the left side only or across the whole lane: the heading change from before
// the first to well after the last, and how high the hull is thrown, at each obstacle speed.
void bumps(const Case& c, const CourseMaker& fresh) {
    size_t n = 0;
    std::vector<float> worst_change, worst_throw, lowest_up, mean_change;
    Course course;
    for (float speed : kObstacleSpeeds) {
        course = fresh();
        n = course.lanes.size();
        worst_change.resize(n, 0), worst_throw.resize(n, 0), lowest_up.resize(n, 1), mean_change.resize(n, 0);
        std::vector<float> start(n, NAN), change(n, NAN), rest(n, 0), throw_up(n, 0);
        drive_through(c, course, speed, 40, false, [&](Lane& l, size_t i, float along) {
            if (std::isnan(start[i])) start[i] = l.heading(), rest[i] = l.position().y;
            throw_up[i] = std::fmax(throw_up[i], l.position().y - rest[i]);
            if (along < 80) return false;
            change[i] = wrap180(l.heading() - start[i]);
            return true;
        });
        std::printf("[ handling ] at %.0f m/s:\n", speed);
        report(c, course, change, " deg");
        report(c, course, throw_up, " m hull thrown up");
        for (size_t i = 0; i < n; ++i) {
            if (std::isnan(change[i]) || std::fabs(change[i]) > std::fabs(worst_change[i])) worst_change[i] = change[i];
            worst_throw[i] = std::fmax(worst_throw[i], throw_up[i]);
            lowest_up[i] = std::fmin(lowest_up[i], course.lanes[i].up_y());
            mean_change[i] += change[i] / float(std::size(kObstacleSpeeds));
        }
    }
    const bool one_sided = c.manoeuvre == Manoeuvre::OneSidedBumps;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = short_name(course.lanes[i].file);
        goal(std::fabs(worst_change[i]) < (one_sided ? 10.0f : 5.0f), "holds its heading over the bumps/" + name,
             "up to " + fig(worst_change[i]) + " deg");
        goal(worst_throw[i] < 0.3f, "suspension takes the bumps/" + name,
             "hull thrown up " + fig(worst_throw[i]) + " m");
        goal(lowest_up[i] > 0.95f, "stays upright/" + name, "up " + fig(lowest_up[i]));
    }
    if (one_sided) expect_twins_agree(course, mean_change, "heading change over one-sided bumps", 1.0f);
}

void stop(const Case& c, Course& course) {
    course.set_axis("Vertical", 1);
    course.run(c.row->tracked ? 12 : 20);
    std::vector<float> speed, from, distance(course.lanes.size(), NAN), heading;
    for (Lane& l : course.lanes)
        speed.push_back(l.forward_speed()), from.push_back(l.position().z), heading.push_back(l.heading());
    course.set_axis("Vertical", 0);
    for (int f = 0; f < 60 * 20; ++f) {
        bool done = true;
        course.step([&](Lane& l, size_t i) {
            if (std::isnan(distance[i]) && length(l.body->velocity()) < 0.2f) distance[i] = l.position().z - from[i];
            done = done && !std::isnan(distance[i]);
        });
        if (done) break;
    }
    report(c, course, speed, " m/s before");
    report(c, course, distance, " m to stop");
    for (size_t i = 0; i < distance.size(); ++i) {
        const Lane& l = course.lanes[i];
        const std::string n = short_name(l.file);
        // At least 3 m/s² on average: the wheels are held at a stop.
        goal(distance[i] < speed[i] * speed[i] / (2 * 3.0f), "stops within its distance/" + n, fig(distance[i]) + " m");
        const float turned = wrap180(l.heading() - heading[i]);
        goal(std::fabs(turned) < 3.0f, "stops straight/" + n, fig(turned) + " deg");
    }
    expect_twins_agree(course, distance, "stopping distance", 0.5f);
}

// The share of its travel a steered axle's slide uses, 0 at the top of its travel's middle... 1 at a
// stop: the shaft's offset from its built position over the slide's range.
std::vector<float> axle_travel(const Lane& l) {
    std::vector<float> used;
    l.hull->visit_subtree(true, [&](const GameObject& g) {
        if (g.name() != "Shaft") return true;
        if (const auto* j = g.get<ConfigurableJoint>())
            used.push_back(std::fabs(g.local_position().y) / std::fmax(j->linear_limit, 1e-6f));
        return true;
    });
    return used;
}

int belt_joints(const Lane& l) {
    int n = 0;
    if (GameObject* belt = l.hull->find("Create_TrackBelt"))
        belt->visit_subtree(true, [&](const GameObject& g) {
            n += g.get<HingeJoint>() != nullptr;
            return true;
        });
    return n;
}

void standing(const Case& c, Course& course) {
    std::vector<int> joints;
    for (Lane& l : course.lanes) joints.push_back(belt_joints(l));
    std::vector<Vec3> at;
    for (Lane& l : course.lanes) at.push_back(l.position());
    course.run(58);
    std::vector<float> roll, pitch, drift, broken, travel;
    for (size_t i = 0; i < course.lanes.size(); ++i) {
        const Lane& l = course.lanes[i];
        roll.push_back(l.roll());
        pitch.push_back(l.pitch());
        drift.push_back(length(l.position() - at[i]));
        broken.push_back(float(joints[i] - belt_joints(l)));
        for (float t : axle_travel(l)) travel.push_back(t);
    }
    report(c, course, roll, " deg roll");
    report(c, course, pitch, " deg pitch");
    report(c, course, drift, " m drift");
    if (c.row->tracked) report(c, course, broken, " belt joints broken");
    for (size_t i = 0; i < course.lanes.size(); ++i) {
        const Lane& l = course.lanes[i];
        const std::string n = short_name(l.file);
        goal(std::fabs(roll[i]) < 1.0f, "stands level/" + n, "roll " + fig(roll[i]) + " deg");
        goal(std::fabs(pitch[i]) < 1.5f, "stands level in pitch/" + n, "pitch " + fig(pitch[i]) + " deg");
        goal(drift[i] < 0.1f, "stands still/" + n, fig(drift[i]) + " m");
        goal(broken[i] == 0, "belt holds its weight/" + n, fig(broken[i]) + " joints broken");
    }
    if (!travel.empty()) {
        std::printf("[ handling ] %s %s: axle travel used at rest", c.row->name, name_of(c.manoeuvre));
        for (float t : travel) std::printf(" %.2f", t);
        std::printf("\n");
    }
    for (size_t k = 0; k < travel.size(); ++k) {
        // Axles in the order they were built: front first.
        goal(travel[k] > 0.15f && travel[k] < 0.5f,
             "axle sits about a third into its travel/axle " + std::to_string(k + 1),
             fig(travel[k]) + " of the travel");
    }
}

// Two bumps across the lane, four under alternate sides, then a 12-degree ramp 2 m high with a level
// top and the way down, and 40 m on beyond it, at each obstacle speed.
void course_run(const Case& c, const CourseMaker& fresh) {
    Course course;
    std::vector<float> reached, worst_roll, lowest_up;
    for (float speed : kObstacleSpeeds) {
        course = fresh();
        const size_t n = course.lanes.size();
        reached.resize(n, 1), worst_roll.resize(n, 0), lowest_up.resize(n, 1);
        std::vector<float> here(n, 0), roll(n, 0);
        drive_through(c, course, speed, 60, true, [&](Lane& l, size_t i, float along) {
            roll[i] = std::fmax(roll[i], std::fabs(l.roll()));
            if (along < g_course_length + 40) return false;
            here[i] = 1;
            return true;
        });
        std::printf("[ handling ] at %.0f m/s:\n", speed);
        report(c, course, roll, " deg worst roll");
        for (size_t i = 0; i < n; ++i) {
            reached[i] = std::fmin(reached[i], here[i]);
            worst_roll[i] = std::fmax(worst_roll[i], roll[i]);
            lowest_up[i] = std::fmin(lowest_up[i], course.lanes[i].up_y());
        }
    }
    for (size_t i = 0; i < course.lanes.size(); ++i) {
        const std::string n = short_name(course.lanes[i].file);
        goal(reached[i] == 1, "drives the course to its end/" + n, "did not");
        goal(worst_roll[i] < 25, "does not roll over/" + n, "worst roll " + fig(worst_roll[i]) + " deg");
        goal(lowest_up[i] > 0.95f, "ends on its wheels/" + n, "up " + fig(lowest_up[i]));
    }
}

void lay_obstacles(World& world, Manoeuvre m, const Frame& f, float half_track, float ahead) {
    const float across = 2 * half_track + 3;
    switch (m) {
        case Manoeuvre::OneSidedBumps:
            for (int k = 0; k < 4; ++k) make_bump(world, f, -half_track, ahead + 6 * float(k), 0.9f);
            break;
        case Manoeuvre::SymmetricBumps:
            for (int k = 0; k < 4; ++k) make_bump(world, f, 0, ahead + 6 * float(k), across);
            break;
        case Manoeuvre::BumpAndRampCourse:
            for (int k = 0; k < 2; ++k) make_bump(world, f, 0, ahead + 8 * float(k), across);
            for (int k = 0; k < 4; ++k)
                make_bump(world, f, (k % 2 ? 1 : -1) * half_track, ahead + 16 + 8 * float(k), 0.9f);
            g_course_length = make_ramp(world, f, ahead + 60, across + 2, 2, 12);
            break;
        default: break;
    }
}

class HandlingTable : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(HandlingTable, MeetsItsGoals) {
    const Case& c = GetParam();
    Goals goals{std::string(c.row->name) + "/" + name_of(c.manoeuvre) + "/", {}};
    g_goals = &goals;
    const float step = scene_step(c.row->scene);
    ASSERT_GT(step, 0) << c.row->scene;
    const CourseMaker fresh = [&] {
        Course k;
        k.build(c.row->files, step);
        if (k.ok()) k.run(2);  // the vehicles settle on their suspension
        return k;
    };
    Course course = fresh();
    ASSERT_TRUE(course.ok());
    for (const Lane& l : course.lanes) ASSERT_FLOAT_EQ(l.world->time().fixed_delta(), step);
    switch (c.manoeuvre) {
        case Manoeuvre::TopSpeedForward: top_speed(c, course, 1); break;
        case Manoeuvre::TopSpeedReverse: top_speed(c, course, -1); break;
        case Manoeuvre::StraightTracking: straight(c, course); break;
        case Manoeuvre::Pivot: pivot(c, course); break;
        case Manoeuvre::OneSidedBumps:
        case Manoeuvre::SymmetricBumps: bumps(c, fresh); break;
        case Manoeuvre::Stop: stop(c, course); break;
        case Manoeuvre::Standing60s: standing(c, course); break;
        case Manoeuvre::BumpAndRampCourse: course_run(c, fresh); break;
    }
    for (const std::string& line : goals.short_of) std::printf("[ handling ] goal not met yet: %s\n", line.c_str());
    g_goals = nullptr;
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Row* row : {&kTanks, &kTruck, &kCar})
        for (Manoeuvre m : {Manoeuvre::TopSpeedForward, Manoeuvre::TopSpeedReverse, Manoeuvre::StraightTracking,
                            Manoeuvre::Pivot, Manoeuvre::OneSidedBumps, Manoeuvre::SymmetricBumps, Manoeuvre::Stop,
                            Manoeuvre::Standing60s, Manoeuvre::BumpAndRampCourse})
            if (m != Manoeuvre::Pivot || row->tracked) cases.push_back(Case{row, m});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Vehicles, HandlingTable, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    return std::string(info.param.row->name) + "_" + name_of(info.param.manoeuvre);
});

}  // namespace tg::testing::handling
