// Destruction at once, at the end of the frame and from inside callbacks; handles that empty.
#include <gtest/gtest.h>

#include "platform/world/world.h"

namespace tg {
namespace {

// Destroys its own object from inside its own update; the flag picks the immediate or the deferred
// path. Nothing may touch members after the call, because with destroy_now the component is
// already destroyed when control returns here.
struct SelfDestroyer : Component {
    bool now = true;
    int updates = 0;
    void on_update() override {
        ++updates;
        if (now)
            world().destroy_now(object());
        else
            world().destroy(object());
    }
};

struct Killer : Component {
    Ref<GameObject> victim;
    void on_update() override {
        // The handle empties once the victim is destroyed, so later frames skip the call.
        if (victim) world().destroy_now(*victim);
    }
};

struct Counter : Component {
    int updates = 0, destroys = 0, disables = 0;
    void on_update() override { ++updates; }
    void on_disable() override { ++disables; }
    void on_destroy() override { ++destroys; }
};

struct Looper : Component {
    int ticks = 0;
    void on_start() override { start_routine(run()); }
    Routine run() {
        // The loop has no exit, so only the end of the component can end this routine.
        for (;;) {
            ++ticks;
            co_await next_frame();
        }
    }
};

class Lifetime : public ::testing::Test {
protected:
    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(Lifetime, ComponentDestroysItsOwnObjectInsideUpdate) {
    auto& o = world.create_object("o");
    auto& child = world.create_object("child", &o);
    auto& counter = child.add<Counter>();
    o.add<SelfDestroyer>();
    // Handles are taken before the step, since the plain references must not be used once the
    // update has destroyed the tree.
    Ref<GameObject> ro(&o), rc(&child);
    Ref<Counter> rcount(&counter);
    world.step(0.02f);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rcount);
    EXPECT_EQ(world.roots().size(), 0u);
    world.step(0.02f);  // the graveyard is gone and nothing dangles
}

struct LateWitness : Component {
    Ref<GameObject> watched;
    bool saw_it_alive_late = false;
    // Late update runs after the update pass in which SelfDestroyer asked for the destroy, so this
    // records whether the object outlived that request.
    void on_late_update() override { saw_it_alive_late = bool(watched); }
};

TEST_F(Lifetime, DeferredDestroyKeepsTheObjectUntilTheEndOfTheFrame) {
    auto& o = world.create_object("o");
    o.add<SelfDestroyer>().now = false;
    auto& witness = world.create_object("witness").add<LateWitness>();
    witness.watched = &o;
    Ref<GameObject> ro(&o);
    world.step(0.02f);
    EXPECT_TRUE(witness.saw_it_alive_late);  // the rest of the frame still saw it
    EXPECT_FALSE(ro);                        // gone once the frame ended
}

TEST_F(Lifetime, DestroyingAnObjectTheLoopIsAboutToVisit) {
    // The killer is created first so that its update comes before the counter's, leaving the
    // counter still ahead in the same pass when it is destroyed.
    auto& k = world.create_object("killer").add<Killer>();
    auto& v = world.create_object("victim");
    auto& counter = v.add<Counter>();
    k.victim = &v;
    Ref<Counter> rc(&counter);
    world.step(0.02f);
    EXPECT_FALSE(rc);
    EXPECT_EQ(world.roots().size(), 1u);
}

TEST_F(Lifetime, DestroyCallsDisableThenDestroyOnceForTheWholeTree) {
    auto& top = world.create_object("top");
    auto& a = top.add<Counter>();
    auto& b = world.create_object("b", &top).add<Counter>();
    world.step(0.02f);
    world.destroy_now(top);
    // The counters are read through plain references after the destroy, so no step may come
    // between: the test relies on the destroyed components still being readable here.
    EXPECT_EQ(a.disables, 1);
    EXPECT_EQ(a.destroys, 1);
    EXPECT_EQ(b.destroys, 1);
    world.destroy_now(top);  // a raw pointer to a destroyed object: reported, harmless
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Warning);
    EXPECT_EQ(a.destroys, 1);
}

TEST_F(Lifetime, RoutinesEndWithTheirComponent) {
    auto& o = world.create_object("o");
    auto& l = o.add<Looper>();
    world.run_frames(3, 0.02f);
    EXPECT_EQ(world.running_routines(), 1u);
    // One tick runs inside on_start during the first frame, and the next two frames resume the
    // routine once each: 1 + 2 = 3.
    EXPECT_EQ(l.ticks, 3);
    // Only the component is destroyed, not its object, and the routine count must drop at once.
    // The frames that follow would show a resume into the destroyed component.
    world.destroy_now(l);
    EXPECT_EQ(world.running_routines(), 0u);
    world.run_frames(3, 0.02f);
}

TEST_F(Lifetime, RemovingAComponentAtTheEndOfTheFrame) {
    auto& o = world.create_object("o");
    auto& c = o.add<Counter>();
    Ref<Counter> rc(&c);
    // Asked for between frames, the deferred destroy takes effect at the end of the next step, so
    // the handle still holds until then.
    world.destroy(c);
    EXPECT_TRUE(rc);
    world.step(0.02f);
    EXPECT_FALSE(rc);
    EXPECT_EQ(o.get<Counter>(), nullptr);
}

TEST_F(Lifetime, HandlesOfRecycledSlotsStayEmpty) {
    auto& a = world.create_object("a");
    Ref<GameObject> ra(&a);
    world.destroy_now(a);
    world.step(0.02f);
    auto& b = world.create_object("b");  // reuses the liveness slot
    EXPECT_FALSE(ra);
    EXPECT_TRUE(Ref<GameObject>(&b));
}

TEST_F(Lifetime, DeactivationDisablesAndReactivationEnablesWithoutRestart) {
    auto& top = world.create_object("top");
    auto& c = world.create_object("c", &top).add<Counter>();
    world.step(0.02f);
    top.set_active(false);
    EXPECT_EQ(c.disables, 1);
    EXPECT_FALSE(c.is_active_and_enabled());
    world.step(0.02f);
    // The one update comes from the first step; the step taken while the parent was inactive adds
    // none. After reactivation the next step makes it two.
    EXPECT_EQ(c.updates, 1);
    top.set_active(true);
    world.step(0.02f);
    EXPECT_EQ(c.updates, 2);
}

TEST_F(Lifetime, ClearDestroysEverySceneObject) {
    for (int i = 0; i < 5; ++i) world.create_object("o" + std::to_string(i)).add<Counter>();
    world.clear();
    // The roots are gone at once, while the object count is checked only after a step.
    EXPECT_EQ(world.roots().size(), 0u);
    world.step(0.02f);
    EXPECT_EQ(world.object_count(), 0u);
}

}  // namespace
}  // namespace tg
