// The trouble that the traverse and the firing share: held for its time in game time, so the game
// speed stretches or shortens it in frames, and never extended by a second hit.
#include <gtest/gtest.h>

#include "game/combat/Trouble_Receiver.h"
#include "platform/world/world.h"

namespace tg {
namespace {

struct Part : Trouble_Receiver {};

TEST(Trouble, HeldForItsGameTimeAtEveryGameSpeedAndNotExtended) {
    struct Case {
        float scale;
        int frames;  // frames of 1/60 s until the trouble of 1 s has passed
    };
    for (const Case c : {Case{1, 60}, Case{0.5f, 120}, Case{2, 30}}) {
        SCOPED_TRACE(c.scale);
        World world{{.echo_log = false}};
        world.time().set_scale(c.scale);
        Part& part = world.create_object("Turret_Base").add<Part>();
        world.step(1.0f / 60);
        EXPECT_TRUE(part.Trouble(1));
        EXPECT_TRUE(part.is_trouble());
        world.run_frames(c.frames / 2, 1.0f / 60);
        EXPECT_FALSE(part.Trouble(1)) << "a trouble already running is refused";
        world.run_frames(c.frames / 2 - 2, 1.0f / 60);
        EXPECT_TRUE(part.is_trouble()) << "and does not end early";
        world.run_frames(3, 1.0f / 60);
        EXPECT_FALSE(part.is_trouble()) << "the refused second trouble did not extend the first";
        EXPECT_TRUE(part.Trouble(1));
    }
}

TEST(Trouble, AGameSpeedOfZeroHoldsItWhileTheFramesGoOn) {
    World world{{.echo_log = false}};
    Part& part = world.create_object("Cannon_Base").add<Part>();
    world.step(1.0f / 60);
    EXPECT_TRUE(part.Trouble(0.5f));
    world.time().set_scale(0);
    world.run_frames(120, 1.0f / 60);
    EXPECT_TRUE(part.is_trouble());
    world.time().set_scale(1);
    world.run_frames(32, 1.0f / 60);
    EXPECT_FALSE(part.is_trouble());
}

}  // namespace
}  // namespace tg
