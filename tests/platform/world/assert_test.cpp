// Invariants that stop the run when a programming error breaks them (the default build keeps
// assertions on).
#include <gtest/gtest.h>

#include "platform/world/world.h"

namespace tg {
namespace {

#ifndef NDEBUG

struct StepsTheWorld : Component {
    void on_update() override { world().step(0.02f); }
};
TG_COMPONENT(StepsTheWorld, "TestStepsTheWorld") {}

TEST(AssertDeathTest, AFrameInsideAFrameStopsTheRun) {
    EXPECT_DEATH(
        {
            World world({.echo_log = false});
            world.create_object("o").add<StepsTheWorld>();
            world.step(0.02f);
        },
        "World::step called from inside a frame");
}

struct Waiter : Component {
    Routine Wait() { co_await next_frame(); }
};
TG_COMPONENT(Waiter, "TestWaiter") {}

TEST(AssertDeathTest, MoreRoutinesThanIdsCanNumberStopTheRun) {
    World world({.echo_log = false});
    auto& w = world.create_object("o").add<Waiter>();
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_NE(w.start_routine(w.Wait()), 0u);
    EXPECT_DEATH(w.start_routine(w.Wait()), "more routines at once than a routine id can number");
    world.step(0.02f);  // below the limit everything still runs and ends
    EXPECT_EQ(world.running_routines(), 0u);
}

#endif

}  // namespace
}  // namespace tg
