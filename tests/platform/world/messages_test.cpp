// Message delivery: scope, exact names, payload checks, receivers that must exist, routine handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/world/world.h"

namespace tg {
namespace {

struct Receiver_A : Component {
    // Starts at -1, which no test sends, so an untouched value shows that nothing was delivered.
    int got_int = -1, pings = 0, steps = 0;
    float got_float = 0;
    Ref<GameObject> got_object;
    void Set_Value(int v) { got_int = v; }
    void Set_Speed(float v) { got_float = v; }
    void Ping() { ++pings; }
    void Take_Object(Ref<GameObject> o) { got_object = o; }
    // The counter goes up once before the wait and once after it, so its value tells how far the
    // routine has got.
    Routine Slow() {
        ++steps;
        co_await next_frame();
        ++steps;
    }
};
// Messages are matched against the strings given here, and the parameter of each method decides
// which payload its handler accepts.
TG_COMPONENT(Receiver_A, "TestReceiverA") {
    t.handler<&Receiver_A::Set_Value>("Set_Value");
    t.handler<&Receiver_A::Set_Speed>("Set_Speed");
    t.handler<&Receiver_A::Ping>("Ping");
    t.handler<&Receiver_A::Take_Object>("Take_Object");
    t.handler<&Receiver_A::Slow>("Slow");
}

// Has no handlers; it serves as a component of the wrong type to pass as a payload.
struct Other : Component {};
TG_COMPONENT(Other, "TestOther") {}

struct Receiver_B : Component {
    Ref<Receiver_A> neighbour;
    void Get_A(Ref<Receiver_A> a) { neighbour = a; }
};
TG_COMPONENT(Receiver_B, "TestReceiverB") { t.handler<&Receiver_B::Get_A>("Get_A"); }

class Messages : public ::testing::Test {
protected:
    // Builds the chain top, mid, leaf with one Receiver_A on each, so a broadcast of a handled
    // message reaches three receivers from top, two from mid and one from leaf.
    void SetUp() override {
        top = &world.create_object("top");
        mid = &world.create_object("mid", top);
        leaf = &world.create_object("leaf", mid);
        a_top = &top->add<Receiver_A>();
        a_mid = &mid->add<Receiver_A>();
        a_leaf = &leaf->add<Receiver_A>();
    }
    World world{{.seed = 1, .echo_log = false}};
    GameObject *top, *mid, *leaf;
    Receiver_A *a_top, *a_mid, *a_leaf;
};

TEST_F(Messages, SendReachesOneObjectAndBroadcastTheSubtree) {
    EXPECT_EQ(world.send(*mid, "Set_Value", 7), 1);
    EXPECT_EQ(a_top->got_int, -1);
    EXPECT_EQ(a_mid->got_int, 7);
    EXPECT_EQ(a_leaf->got_int, -1);
    // The return value counts the handlers that ran: mid and leaf make 2.
    EXPECT_EQ(world.broadcast(*mid, "Set_Value", 9), 2);
    EXPECT_EQ(a_top->got_int, -1);  // never upwards
    EXPECT_EQ(a_mid->got_int, 9);
    EXPECT_EQ(a_leaf->got_int, 9);
}

TEST_F(Messages, NamesMatchExactlyIncludingCase) {
    EXPECT_EQ(world.broadcast(*top, "set_value", 3), 0);
    EXPECT_EQ(world.broadcast(*top, "Set_Value ", 3), 0);
    EXPECT_EQ(a_leaf->got_int, -1);
    EXPECT_TRUE(world.log().lines().empty());  // unhandled and not required: silent
}

TEST_F(Messages, WrongPayloadIsReportedAndNotDelivered) {
    // A float is not converted to the int the handler takes: the call counts no delivery, logs an
    // error and leaves the field at -1.
    EXPECT_EQ(world.send(*top, "Set_Value", 2.5f), 0);
    EXPECT_EQ(a_top->got_int, -1);
    ASSERT_FALSE(world.log().lines().empty());
    EXPECT_EQ(world.log().lines().back().level, LogLevel::Error);
    EXPECT_EQ(world.send(*top, "Ping", 1), 0);  // a payload for a handler that takes none
    EXPECT_EQ(a_top->pings, 0);
}

TEST_F(Messages, ComponentPayloadsAreTypeChecked) {
    auto& b = leaf->add<Receiver_B>();
    auto& other = top->add<Other>();
    // The payload holds a component, but not a Receiver_A, so Get_A must not store it. The second
    // broadcast passes the right type and does arrive.
    world.broadcast(*top, "Get_A", Payload(&other));
    EXPECT_FALSE(b.neighbour);
    world.broadcast(*top, "Get_A", Payload(Ref<Receiver_A>(a_top)));
    EXPECT_EQ(b.neighbour.get(), a_top);
}

TEST_F(Messages, RequiredReceiverMissingIsLogged) {
    auto& lonely = world.create_object("effect");
    // Unlike the silent default, Required logs an error when nobody handles the message; the count
    // is 0 either way.
    EXPECT_EQ(world.send(lonely, "Set_Delete_Count", 3.0f, Receiver::Required), 0);
    EXPECT_TRUE(world.log().contains(LogLevel::Error, "Message 'Set_Delete_Count' has no receiver on 'effect'."));
    EXPECT_EQ(world.roots().size(), 2u);  // the object stays
}

TEST_F(Messages, DisabledComponentsReceiveInactiveObjectsDoNot) {
    a_mid->set_enabled(false);
    leaf->set_active(false);
    // Top and mid make 2: switching off a component does not stop its messages, while an inactive
    // object is passed over.
    EXPECT_EQ(world.broadcast(*top, "Ping"), 2);
    EXPECT_EQ(a_mid->pings, 1);
    EXPECT_EQ(a_leaf->pings, 0);
}

TEST_F(Messages, ObjectPayloadAndRoutineHandler) {
    world.send(*top, "Take_Object", Payload(leaf));
    EXPECT_EQ(a_top->got_object.get(), leaf);
    world.send(*top, "Slow");
    EXPECT_EQ(a_top->steps, 1);  // its first step ran inside the delivery
    world.step(0.02f);
    world.step(0.02f);
    EXPECT_EQ(a_top->steps, 2);
    EXPECT_TRUE(a_top->start_routine("Slow"));  // by name, like a message to itself alone
    // Starting by name also runs the first part of the routine at once, taking the count from 2 to
    // 3 without another step.
    EXPECT_EQ(a_top->steps, 3);
}

TEST_F(Messages, MessagesArriveBeforeStart) {
    // A freshly added component handles a message before it ever started.
    auto& fresh = world.create_object("fresh").add<Receiver_A>();
    EXPECT_FALSE(fresh.started());
    world.send(fresh.object(), "Set_Value", 5);
    EXPECT_EQ(fresh.got_int, 5);
}

struct DestroyOnPing : Component {
    // Destroys the whole tree, this component included, while the broadcast that called it is
    // still under way, so nothing may follow this call.
    void Ping() { world().destroy_now(object().root()); }
};
TG_COMPONENT(DestroyOnPing, "TestDestroyOnPing") { t.handler<&DestroyOnPing::Ping>("Ping"); }

TEST_F(Messages, HandlerDestroyingTheTreeMidBroadcast) {
    mid->add<DestroyOnPing>();
    Ref<Receiver_A> leaf_ref(a_leaf);
    world.broadcast(*top, "Ping");
    EXPECT_FALSE(leaf_ref);
    EXPECT_EQ(world.roots().size(), 0u);
}

// Receiver lists are cached per object and message; each change below must be seen by the next
// delivery, for send (one object) as for broadcast (the subtree).
TEST_F(Messages, CachedReceiversFollowEveryChangeOfTheTree) {
    // One change to the tree, and the number of deliveries expected afterwards for a broadcast
    // from top and for a send to mid.
    struct Case {
        const char* change;
        void (*apply)(World&, GameObject& top, GameObject& mid, GameObject& leaf);
        int broadcast_from_top, send_to_mid;
    };
    // The starting counts are 3 and 1. A second receiver on mid raises both, giving 4 and 2, while
    // a new child raises only the broadcast, giving 4 and 1. Making mid inactive also silences
    // leaf below it, which leaves top alone: 1 and 0.
    const Case cases[] = {
        {"nothing", [](World&, GameObject&, GameObject&, GameObject&) {}, 3, 1},
        {"a receiver added to mid", [](World&, GameObject&, GameObject& m, GameObject&) { m.add<Receiver_A>(); }, 4, 2},
        {"mid's receiver destroyed",
         [](World& w, GameObject&, GameObject& m, GameObject&) { w.destroy_now(*m.get<Receiver_A>()); }, 2, 0},
        {"a new child with a receiver",
         [](World& w, GameObject&, GameObject& m, GameObject&) { w.create_object("new", &m).add<Receiver_A>(); }, 4, 1},
        {"leaf destroyed", [](World& w, GameObject&, GameObject&, GameObject& l) { w.destroy_now(l); }, 2, 1},
        {"leaf moved out of the tree", [](World&, GameObject&, GameObject&, GameObject& l) { l.set_parent(nullptr); },
         2, 1},
        {"mid made inactive", [](World&, GameObject&, GameObject& m, GameObject&) { m.set_active(false); }, 1, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a world of its own, so that one change cannot alter the counts of the
        // next.
        World w({.seed = 1, .echo_log = false});
        GameObject& t = w.create_object("top");
        GameObject& m = w.create_object("mid", &t);
        GameObject& l = w.create_object("leaf", &m);
        for (GameObject* o : {&t, &m, &l}) o->add<Receiver_A>();
        // Both deliveries must come before the change; without a filled cache, a stale list could
        // never show up.
        ASSERT_EQ(w.broadcast(t, "Ping"), 3);  // fills the caches
        ASSERT_EQ(w.send(m, "Ping"), 1);
        c.apply(w, t, m, l);
        EXPECT_EQ(w.broadcast(t, "Ping"), c.broadcast_from_top) << c.change;
        EXPECT_EQ(w.send(m, "Ping"), c.send_to_mid) << c.change;
    }
}

struct Rebroadcaster : Component {
    int inner = -1;
    bool done = false;
    void Ping() {
        // The inner broadcast starts at the root and reaches this same handler again. The flag is
        // set before that call, so the second visit returns here instead of recursing without end.
        // An early return still counts as a delivery.
        if (done) return;
        done = true;
        object().add<Receiver_A>();  // changes the receivers of the broadcast that is running
        inner = world().broadcast(object().root(), "Ping");
    }
};
TG_COMPONENT(Rebroadcaster, "TestRebroadcaster") { t.handler<&Rebroadcaster::Ping>("Ping"); }

TEST_F(Messages, ABroadcastInsideABroadcastSeesTheNewReceiversTheOuterOneDoesNot) {
    auto& r = mid->add<Rebroadcaster>();
    EXPECT_EQ(world.broadcast(*top, "Ping"), 4);  // three Receiver_A and the rebroadcaster
    EXPECT_EQ(r.inner, 5);                        // the new Receiver_A too
    // Each of the three original receivers is pinged once by the outer broadcast and once by the
    // inner one, 3 * 2 = 6; pings of the added receiver are not in this sum.
    EXPECT_EQ(a_top->pings + a_mid->pings + a_leaf->pings, 6);
    world.step(0.02f);  // frees the list the outer broadcast kept
    // The rebroadcaster now returns early and adds nothing more, so the count stays at four
    // Receiver_A plus itself.
    EXPECT_EQ(world.broadcast(*top, "Ping"), 5);
}

// Declares objects that carry a message's id and payload kind, so a test can pass Set_Value itself
// instead of its text. Both forms must lead to the same id.
TG_MESSAGE(Set_Value, int);
TG_MESSAGE(Ping, void);

TEST_F(Messages, DeclaredMessagesReachTheHandlersOfTheirName) {
    EXPECT_EQ(world.send(*mid, Set_Value, 7), 1);
    EXPECT_EQ(a_mid->got_int, 7);
    EXPECT_EQ(world.broadcast(*top, Ping), 3);
    EXPECT_EQ(Set_Value.id(), find_message_id("Set_Value"));
    EXPECT_EQ(Set_Value.kind(), PayloadKind::Int);
    EXPECT_EQ(Ping.kind(), PayloadKind::None);
}

// A name is looked up by what it says, not where it lies: a buffer used again for another name (or
// for text that names nothing) gives that name's message.
TEST_F(Messages, ANameInABufferUsedAgainIsReadAfresh) {
    char buffer[16] = "Set_Value";
    const std::string_view name(buffer, 9);
    EXPECT_EQ(find_message_id(name), Set_Value.id());
    // The repeated lookup gives any remembered result a chance to be used before the bytes change.
    EXPECT_EQ(find_message_id(name), Set_Value.id());
    // Address and length stay the same and only the last letter differs, so a lookup that compared
    // just the pointer and size would wrongly return Set_Value.
    std::memcpy(buffer, "Set_Valux", 9);
    EXPECT_EQ(find_message_id(name), kNoMessage);
    std::memcpy(buffer, "Ping", 5);
    EXPECT_EQ(find_message_id(std::string_view(buffer, 4)), Ping.id());
    EXPECT_EQ(world.send(*mid, std::string_view(buffer, 4)), 1);
    // The view made at the start still covers these nine bytes, so it reads as Set_Value again
    // without being rebuilt.
    std::memcpy(buffer, "Set_Value", 10);
    EXPECT_EQ(world.send(*mid, name, 3), 1);
    EXPECT_EQ(a_mid->got_int, 3);
}

}  // namespace
}  // namespace tg
