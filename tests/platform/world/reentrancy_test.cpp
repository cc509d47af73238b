#include <gtest/gtest.h>

#include "platform/world/world.h"

namespace tg {
namespace {

// Switches another object on from inside its own creation, which starts a nested create-and-enable
// pass while the outer one is still walking its list.
struct ActivatesOnCreate : Component {
    Ref<GameObject> other;
    int created = 0;
    void on_create() override {
        ++created;
        if (GameObject* o = other.get()) o->set_active(true);
    }
};

struct Counts : Component {
    int enabled = 0;
    void on_enable() override { ++enabled; }
};

TEST(Reentrancy, ActivatingAnObjectFromOnCreateInsideABuildIsSafe) {
    World world{WorldSettings{1, false}};
    world.begin_edit();
    std::vector<ActivatesOnCreate*> makers;
    std::vector<Counts*> counts;
    // Enough objects that the nested passes need lists of their own several levels deep.
    for (int i = 0; i < 40; ++i) {
        GameObject& hidden = world.create_object("Hidden_" + std::to_string(i));
        hidden.set_active(false);
        counts.push_back(&hidden.add<Counts>());
        auto& maker = world.create_object("Maker_" + std::to_string(i)).add<ActivatesOnCreate>();
        maker.other = Ref<GameObject>(&hidden);
        makers.push_back(&maker);
    }
    world.end_edit();
    for (auto* m : makers) EXPECT_EQ(m->created, 1);
    for (auto* c : counts) EXPECT_EQ(c->enabled, 1);
}

}  // namespace
}  // namespace tg
