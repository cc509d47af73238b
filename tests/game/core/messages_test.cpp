// The game's declared messages against the component types that handle them: a message nobody
// handles is either marked as sent for components still to come or a mistake, and every handler of a
// game component answers a declared message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/core/game_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/world/component.h"

namespace tg {
namespace {

// Asks the registry of component types, so no world or component has to be created. A type without
// a handler for the id returns null and is left out.
std::vector<const ComponentType*> handlers_of(const MessageBase& m) {
    std::vector<const ComponentType*> out;
    for (const ComponentType* t : registered_component_types())
        if (t->handler(m.id())) out.push_back(t);
    return out;
}

TEST(Messages, EveryDeclaredMessageIsHandledWithItsPayloadOrMarkedForLater) {
    // A lower bound, so that the loop cannot pass by running over an empty or badly shortened
    // list.
    ASSERT_GE(declared_messages().size(), 18u);
    for (const MessageBase* m : declared_messages()) {
        const auto types = handlers_of(*m);
        if (m->handled() == Handled::Later) {
            // types.front() is evaluated only when the check fails, and then the list is not
            // empty.
            EXPECT_TRUE(types.empty()) << m->name() << " is marked as handled later, but " << types.front()->name()
                                       << " handles it now: drop the mark";
            continue;
        }
        EXPECT_FALSE(types.empty()) << m->name() << " is declared but no component type handles it";
        // Several types may handle one message, but each must take the payload kind it was
        // declared with.
        for (const ComponentType* t : types)
            EXPECT_EQ(t->handler(m->id())->kind, m->kind())
                << t->name() << " handles " << m->name() << " with another payload";
    }
}

TEST(Messages, EveryHandlerOfAGameComponentAnswersADeclaredMessage) {
    int game_types = 0;
    for (const ComponentType* t : registered_component_types()) {
        const std::string& name = t->name();
        // The length is tested first, because for a shorter name size() - 3 would wrap round and
        // compare would throw. For "AI_CS" the comparison starts at index 2.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "_CS") != 0) continue;
        ++game_types;
        for (MessageId id : t->handled_messages()) {
            const auto& d = declared_messages();
            EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](const MessageBase* m) { return m->id() == id; }))
                << name << " handles '" << message_name(id) << "', which no header declares";
        }
    }
    // Guards the name filter: if it matched nothing, the loop would pass without checking a
    // handler.
    EXPECT_GT(game_types, 10);
}

TEST(Messages, ConstantsAndNamesMeetTheSameHandlers) {
    EXPECT_EQ(msg::Set_Input_Type.name(), "Set_Input_Type");
    // Constant and name give the same id, so a message sent by either reaches the same handlers.
    EXPECT_EQ(msg::Set_Input_Type.id(), find_message_id("Set_Input_Type"));
    EXPECT_EQ(msg::Remove_Tank.kind(), PayloadKind::Float);
    EXPECT_EQ(msg::Get_AI.kind(), PayloadKind::Component);
    EXPECT_EQ(msg::MainBodyBroken_Linkage.kind(), PayloadKind::None);
}

}  // namespace
}  // namespace tg
