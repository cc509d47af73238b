// The order of one frame, start-before-update for trees created mid-frame, and time scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/world/world.h"

namespace tg {
namespace {

std::vector<std::string>* g_trace = nullptr;  // test-local sink, set by each test
void trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

struct Tracer : Component {
    std::string id = "t";
    void on_create() override { trace(id + ".create"); }
    void on_enable() override { trace(id + ".enable"); }
    void on_start() override { trace(id + ".start"); }
    void on_physics_step() override { trace(id + ".physics"); }
    void on_update() override { trace(id + ".update"); }
    void on_late_update() override { trace(id + ".late"); }
    void on_gui() override { trace(id + ".gui"); }
    void on_disable() override { trace(id + ".disable"); }
    void on_destroy() override { trace(id + ".destroy"); }
};

TG_COMPONENT(Tracer, "TestTracer") { t.field("id", &Tracer::id); }

struct StepSystem : Subsystem {
    explicit StepSystem(World&) {}
    void physics_step(float) override { trace("system.physics"); }
    void late_frame() override { trace("system.late_frame"); }
    void end_of_frame() override { trace("system.end"); }
};

struct RoutineUser : Component {
    void on_start() override { start_routine(run()); }
    Routine run() {
        trace("routine.begin");
        co_await next_frame();
        trace("routine.frame");
        co_await next_physics_step();
        trace("routine.physics");
    }
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &log; }
    void TearDown() override { g_trace = nullptr; }
    std::vector<std::string> log;
    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(FrameLoop, OneFrameRunsInTheDocumentedOrder) {
    world.time().set_fixed_delta(0.02f);
    world.subsystem<StepSystem>();
    world.create_object("a").add<Tracer>();
    EXPECT_EQ(log, (std::vector<std::string>{"t.create", "t.enable"}));
    log.clear();
    world.step(0.02f);  // exactly one physics step
    EXPECT_EQ(log, (std::vector<std::string>{"t.start", "t.physics", "system.physics", "t.update", "t.late",
                                             "system.late_frame", "t.gui", "system.end"}));
}

TEST_F(FrameLoop, PhysicsStepsFollowGameTimeThroughTheAccumulator) {
    world.time().set_fixed_delta(0.02f);
    auto& t = world.create_object("a").add<Tracer>();
    (void)t;
    auto count = [&] {
        int n = 0;
        for (auto& s : log) n += s == "t.physics";
        log.clear();
        return n;
    };
    world.step(1.0f / 60);
    EXPECT_EQ(count(), 0);  // 16.7 ms: not yet a whole step
    world.step(1.0f / 60);
    EXPECT_EQ(count(), 1);  // 33.3 ms
    world.time().set_scale(2);
    world.step(1.0f / 60);  // 13.3 ms carried + 33.3 ms
    EXPECT_EQ(count(), 2);
    world.time().set_scale(0);
    world.run_frames(10, 1.0f / 60);
    EXPECT_EQ(count(), 0);  // paused: frames go on, physics does not
    world.time().set_scale(1);
    world.step(10.0f);  // one long hitch is capped
    EXPECT_LE(count(), 17);
}

struct Spawner : Component {
    const GameObject* proto = nullptr;
    bool spawned = false;
    void on_update() override {
        if (spawned) return;
        spawned = true;
        world().instantiate(*proto);
    }
};

struct StartChecker : Component {
    static inline int violations = 0;
    static inline int updates = 0;
    void on_physics_step() override { violations += !started(); }
    void on_update() override {
        violations += !started();
        ++updates;
    }
};

TEST_F(FrameLoop, TreeCreatedMidFrameIsStartedBeforeAnyUpdateOrStep) {
    GameObject& proto = world.create_template_root("proto");
    for (int i = 0; i < 3; ++i) {
        auto& child = world.create_object("c" + std::to_string(i), &proto);
        child.add<StartChecker>();
        child.add<Tracer>().id = "c" + std::to_string(i);
    }
    auto& sp = world.create_object("spawner").add<Spawner>();
    sp.proto = &proto;
    world.step(0.02f);
    // Created and enabled inside this frame's update, all three before any start, and all three
    // started before the next pass (late update) visits any of them.
    std::vector<std::string> expect{"c0.create", "c1.create", "c2.create", "c0.enable", "c1.enable",
                                    "c2.enable", "c0.start",  "c1.start",  "c2.start",  "c0.late"};
    std::vector<std::string> head(log.begin(), log.begin() + std::min(log.size(), expect.size()));
    EXPECT_EQ(head, expect);
    // The new components were not visited by the update pass that created them.
    EXPECT_EQ(StartChecker::updates, 0);
    world.step(0.02f);
    EXPECT_EQ(StartChecker::violations, 0);
    EXPECT_EQ(StartChecker::updates, 3);
}

TEST_F(FrameLoop, RoutinesResumeAfterUpdateAndAfterThePhysicsStep) {
    world.time().set_fixed_delta(0.02f);
    world.create_object("a").add<RoutineUser>();
    world.create_object("b").add<Tracer>();
    world.step(0.02f);
    // Started in on_start: the first step runs at once, inside the start.
    auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_LT(pos("routine.begin"), pos("t.physics"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "routine.frame"), 0);
    log.clear();
    world.step(0.02f);
    EXPECT_GT(pos("routine.frame"), pos("t.update"));
    EXPECT_LT(pos("routine.frame"), pos("t.late"));
    log.clear();
    world.step(0.02f);
    EXPECT_GT(pos("routine.physics"), pos("t.physics"));
    EXPECT_LT(pos("routine.physics"), pos("t.update"));
    EXPECT_EQ(world.running_routines(), 0u);
}

struct Waiter : Component {
    double resumed_at = -1, resumed_unscaled = -1, started_unscaled = 0;
    float wait = 1;
    void on_start() override {
        started_unscaled = world().time().unscaled_now();
        start_routine(run());
    }
    Routine run() {
        co_await wait_seconds(wait);
        resumed_at = world().time().now();
        resumed_unscaled = world().time().unscaled_now();
    }
};

struct ScaleCase {
    float scale;
    double unscaled_seconds;  // expected real seconds until the wait of 1 game second ends; <0: never
};
class RoutineScale : public FrameLoop, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(RoutineScale, WaitsFollowTheTimeScale) {
    const ScaleCase c = GetParam();
    world.time().set_scale(c.scale);
    auto& w = world.create_object("w").add<Waiter>();
    world.run_frames(300, 0.01f);
    if (c.unscaled_seconds < 0) {
        EXPECT_LT(w.resumed_at, 0);
    } else {
        // Resumed on the first frame at or past the end of the wait.
        EXPECT_NEAR(w.resumed_unscaled - w.started_unscaled, c.unscaled_seconds, 1e-4);
        EXPECT_GE(w.resumed_at, 1.0 - 1e-6);
    }
}
INSTANTIATE_TEST_SUITE_P(Scales, RoutineScale,
                         ::testing::Values(ScaleCase{1, 1.0}, ScaleCase{2, 0.5}, ScaleCase{0.5f, 2.0},
                                           ScaleCase{0, -1}));

struct Delayed : Component {
    int calls = 0;
    void Boom() { ++calls; }
};
TG_COMPONENT(Delayed, "TestDelayed") { t.handler<&Delayed::Boom>("Boom"); }

TEST_F(FrameLoop, DelayedCallsByNameRunInGameTime) {
    auto& d = world.create_object("d").add<Delayed>();
    d.invoke("Boom", 0.5f);
    EXPECT_TRUE(d.is_invoking("Boom"));
    world.run_frames(24, 0.02f);
    EXPECT_EQ(d.calls, 0);
    world.run_frames(2, 0.02f);
    EXPECT_EQ(d.calls, 1);
    EXPECT_FALSE(d.is_invoking("Boom"));
    d.invoke("Nope", 0.1f);  // no such operation
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Error);
}

TEST_F(FrameLoop, DelayedDestroyWaitsGameTime) {
    auto& o = world.create_object("o");
    Ref<GameObject> ref(&o);
    world.destroy(o, 1.0f);
    world.time().set_scale(0);
    world.run_frames(100, 0.02f);
    EXPECT_TRUE(ref);
    world.time().set_scale(1);
    world.run_frames(49, 0.02f);
    EXPECT_TRUE(ref);
    world.run_frames(2, 0.02f);
    EXPECT_FALSE(ref);
}

// A component can leave a frame pass its type handles and come back: out of it, it is not called;
// back in, it runs after those already in the pass; its other passes go on meanwhile.
TEST_F(FrameLoop, AComponentLeavesAPassAndComesBack) {
    GameObject& o = world.create_object("o");
    auto& a = o.add<Tracer>();
    a.id = "a";
    auto& b = o.add<Tracer>();
    b.id = "b";
    world.step(0.01f);
    log.clear();
    world.set_in_pass(a, Callback::LateUpdate, false);
    world.step(0.01f);
    world.step(0.01f);
    std::vector<std::string> seen;
    for (const std::string& s : log)
        if (s.find("physics") == std::string::npos) seen.push_back(s);
    EXPECT_EQ(seen.size(), 10u) << "update and gui of both, late of b only, twice";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "a.late"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "a.update"), 2);
    log.clear();
    world.set_in_pass(a, Callback::LateUpdate, true);
    world.set_in_pass(a, Callback::LateUpdate, true);
    world.step(0.01f);
    std::vector<std::string> late;
    for (const std::string& s : log)
        if (s.find(".late") != std::string::npos) late.push_back(s);
    EXPECT_EQ(late, (std::vector<std::string>{"b.late", "a.late"}));
    // Leaving and coming back before the pass runs changes nothing.
    world.set_in_pass(b, Callback::LateUpdate, false);
    world.set_in_pass(b, Callback::LateUpdate, true);
    log.clear();
    world.step(0.01f);
    late.clear();
    for (const std::string& s : log)
        if (s.find(".late") != std::string::npos) late.push_back(s);
    EXPECT_EQ(late, (std::vector<std::string>{"b.late", "a.late"}));
}

}  // namespace
}  // namespace tg
