// Scene and template files: what loads, what is refused, and how problems are reported.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/math/print.h"
#include "platform/scene/content_path.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/state_dump.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// A plain record, not a component: its own describe() lets it be a nested field of Holder.
struct HolderRecord {
    int A = 1;
    Vec2 B{};
    static void describe(Fields<HolderRecord>& f) {
        f.field("A", &HolderRecord::A);
        f.field("B", &HolderRecord::B);
    }
};

// Has one field for each kind of value the tests load: numbers, text, object and component
// references, a list and a nested record. The creates counter is not registered below, so it is
// purely a run-time count of on_create() calls.
struct Holder : Component {
    int Count = 0;
    float Speed = 1;
    std::string Label;
    Ref<GameObject> Target;
    Ref<Holder> Peer;
    std::vector<Vec3> Points;
    HolderRecord Record;
    int creates = 0;
    void on_create() override { ++creates; }
};
// The names given here are what the files and the error reports use, as in
// "TestScene_Holder.Count". Renaming one breaks the test data as well as the expectations.
TG_COMPONENT(Holder, "TestScene_Holder") {
    t.field("Count", &Holder::Count);
    t.field("Speed", &Holder::Speed);
    t.field("Label", &Holder::Label);
    t.field("Target", &Holder::Target);
    t.field("Peer", &Holder::Peer);
    t.field("Points", &Holder::Points);
    t.field("Record", &Holder::Record);
}

class SceneFiles : public ::testing::Test {
protected:
    // The folder is relative, so the tests must run from the directory that holds tests/data.
    SceneFiles() { assets().content() = ContentRoots({"tests/data/content"}); }
    Assets& assets() { return world.subsystem<Assets>(); }
    // load_now() is given a path from the working directory, hence the prefix, while
    // load_template() in the tests below takes paths relative to the content folder.
    SceneLoad load(const char* file) {
        auto& sm = world.subsystem<SceneManager>();
        return sm.load_now(std::string("tests/data/content/") + file);
    }
    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(SceneFiles, LoadsObjectsFieldsReferencesAndTemplateInstances) {
    SceneLoad s = load("scenes/alpha.json");
    ASSERT_TRUE(s.ok()) << s.errors.front().text();
    EXPECT_EQ(world.active_scene_name(), "Alpha");
    GameObject* tank = world.find("Tank");
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->tag(), "Player");
    EXPECT_TRUE(approximately(tank->position(), Vec3{10, 0, 0}));
    // The angles are read back from a rotation, so they get a wider tolerance than exact values
    // would need.
    EXPECT_TRUE(approximately(tank->euler_angles(), Vec3{0, 90, 0}, 1e-3f));
    GameObject* body = tank->find("Body");
    GameObject* gun = tank->find("Body/Gun");
    ASSERT_TRUE(body && gun);
    // References inside the template point into this copy; the override changed only its target.
    auto* top = tank->get<Holder>();
    auto* bh = body->get<Holder>();
    EXPECT_EQ(top->Count, 3);
    EXPECT_EQ(top->Target.get(), gun);
    EXPECT_EQ(top->Peer.get(), bh);
    EXPECT_EQ(bh->Count, 9);
    EXPECT_TRUE(std::isinf(bh->Speed));
    ASSERT_EQ(bh->Points.size(), 2u);
    EXPECT_EQ(bh->Points[1], (Vec3{4, 5, 6}));
    // A scene object referring into the instance.
    auto* boss = world.find("Controller")->get<Holder>();
    EXPECT_EQ(boss->Label, "boss");
    EXPECT_EQ(boss->Target.get(), body);
    EXPECT_EQ(boss->Peer.get(), bh);
    EXPECT_EQ(boss->Record.A, 5);
    EXPECT_EQ(boss->Record.B, (Vec2{0.5f, 0.25f}));
    // The components woke up once, after the whole scene existed.
    EXPECT_EQ(boss->creates, 1);
    EXPECT_EQ(bh->creates, 1);
    EXPECT_TRUE(world.find("Ground")->is_static());
    EXPECT_FALSE(tank->is_static());
}

// Object and field must match exactly, the message only in part. Neither the order of the errors
// nor extra ones matter, so wording can grow without breaking the tests. An empty object name
// stands for an error not tied to an object, as with the template paths below.
bool has_error(const std::vector<LoadError>& errors, const std::string& object, const std::string& field,
               const std::string& message_part) {
    return std::any_of(errors.begin(), errors.end(), [&](const LoadError& e) {
        return e.object == object && e.field == field && e.message.find(message_part) != std::string::npos;
    });
}

TEST_F(SceneFiles, EveryProblemIsReportedWithObjectAndFieldAndNothingIsBuilt) {
    // One file holds all the mistakes: the load has to go on past the first one and collect the
    // rest.
    SceneLoad s = load("bad/many.json");
    EXPECT_FALSE(s.ok());
    const auto& e = s.errors;
    EXPECT_TRUE(has_error(e, "A", "No_Such_CS", "unknown component type"));
    EXPECT_TRUE(has_error(e, "B", "TestScene_Holder.Nope", "unknown field"));
    EXPECT_TRUE(has_error(e, "B", "TestScene_Holder.Count", "expected an integer"));
    EXPECT_TRUE(has_error(e, "B", "TestScene_Holder.Target", "no object 'Z/Q'"));
    EXPECT_TRUE(has_error(e, "C", "colour", "unknown key"));
    // Nested objects are named by their path from the root, here D under C.
    EXPECT_TRUE(has_error(e, "C/D", "TestScene_Holder.Speed", "expected a number"));
    EXPECT_TRUE(has_error(e, "", "template", "'../outside.json' is not a path inside the content folders"));
    EXPECT_TRUE(has_error(e, "", "template", "'/etc/passwd' is not a path inside the content folders"));
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    for (const auto& x : e) EXPECT_EQ(x.text().rfind(x.file, 0), 0u) << "every line starts with its file";
    // Stepping before the count would also bring out objects whose creation had been put off to
    // the next frame.
    world.step(0.02f);
    EXPECT_EQ(world.roots().size(), 0u);
}

TEST_F(SceneFiles, FilesThatCannotLoadAtAll) {
    // The list is cleared between calls so that errors[0] belongs to the latest file.
    std::vector<LoadError> errors;
    EXPECT_EQ(assets().load_template("bad/self.json", &errors), nullptr);
    EXPECT_TRUE(has_error(errors, "", "template", "includes itself"));
    errors.clear();
    EXPECT_EQ(assets().load_template("bad/not_json.json", &errors), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].message.find("not valid JSON"), std::string::npos);
    errors.clear();
    EXPECT_EQ(assets().load_template("scenes/alpha.json", &errors), nullptr);  // a scene, not a template
    EXPECT_NE(errors[0].message.find("not an object template"), std::string::npos);
    errors.clear();
    EXPECT_EQ(assets().load_template("templates/missing.json", &errors), nullptr);
    EXPECT_NE(errors[0].message.find("not found"), std::string::npos);
}

// A choice made in an earlier scene replaces the instance's template; the scene's edits that the chosen
// template has no part for are left out, and a choice that cannot be used falls back to the scene's own.
TEST_F(SceneFiles, AnInstanceIsMadeFromTheChosenTemplateWhenThereIsOne) {
    struct Case {
        const char* choice;  // null: nothing chosen
        const char* label;   // the top's Label: "scout" from the chosen template, "" from the scene's own
        int count;           // the top's Count, which the scene's override sets either way
        bool body;           // the scene's own template has a body
        const char* logged;  // a line the load logs, or null
        LogLevel level;
    };
    // In the scout row the chosen template supplies the label "scout", the scene's override still
    // sets Count to 4, and the edit for 'Body' is dropped with an Info line because scout has no
    // such part. In the last two rows the choice is unusable, so the result equals the first row's
    // plus a warning; the load still succeeds.
    const Case cases[] = {
        {nullptr, "", 4, true, nullptr, LogLevel::Info},
        {"templates/scout.json", "scout", 4, false, "has no object at 'Body'; that edit is left out", LogLevel::Info},
        {"templates/unit.json", "", 4, true, nullptr, LogLevel::Info},
        {"templates/missing.json", "", 4, true,
         "the chosen template 'templates/missing.json' for 'Tank' cannot be used", LogLevel::Warning},
        {"../outside.json", "", 4, true, "cannot be used", LogLevel::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "no choice");
        // A fresh world for each row keeps an earlier choice or log line from leaking into the
        // next.
        World w{{.seed = 1, .echo_log = false}};
        w.subsystem<Assets>().content() = ContentRoots({"tests/data/content"});
        SceneManager& sm = w.subsystem<SceneManager>();
        // The choice is stored under a key, not under the object's name, and must be set before
        // the load that uses it.
        if (c.choice) sm.set_choice("Vehicle", c.choice);
        SceneLoad s = sm.load_now("tests/data/content/scenes/chosen.json");
        ASSERT_TRUE(s.ok()) << s.errors.front().text();
        GameObject* tank = w.find("Tank");
        ASSERT_TRUE(tank);
        const auto* h = tank->get<Holder>();
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Label, c.label);
        EXPECT_EQ(h->Count, c.count);
        EXPECT_EQ(tank->find("Body") != nullptr, c.body);
        if (c.body) {
            EXPECT_EQ(tank->find("Body")->get<Holder>()->Count, 9);
        }
        if (c.logged) {
            const auto& lines = w.log().lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
                return l.level == c.level && l.text.find(c.logged) != std::string::npos;
            }));
        }
        // No row may log anything worse than Info, except that the rows expecting a Warning may
        // have warnings. For rows that expect an Info line the level test lets through nothing but
        // Info, so a stray warning fails there too.
        for (const LogLine& l : w.log().lines()) {
            if (!c.logged || l.level != c.level) {
                EXPECT_EQ(l.level, LogLevel::Info) << l.text;
            }
        }
        // The choice outlives the scene: the next load of the scene makes the same.
        SceneLoad again = sm.load_now("tests/data/content/scenes/chosen.json");
        ASSERT_TRUE(again.ok());
        // Tank is looked up again because the second load replaced the scene; the pointers taken
        // above belong to the old one.
        EXPECT_EQ(w.find("Tank")->get<Holder>()->Label, c.label);
    }
}

TEST(ContentPaths, OnlyPathsInsideTheFoldersAreAccepted) {
    struct Case {
        const char* path;
        // What counts is whether a path climbs above its starting folder: "a/../b.json" goes down
        // one and up one and is accepted, "a/../../x" goes up once more and is refused. Absolute
        // paths, server and drive prefixes and the empty path are refused as well.
        bool ok;
    } cases[] = {{"vehicles/tank.json", true}, {"a/../b.json", true}, {"./x.json", true},
                 {"../x.json", false},         {"a/../../x", false},  {"/etc/passwd", false},
                 {"\\\\server\\x", false},     {"C:/x.json", false},  {"", false}};
    for (const auto& c : cases) EXPECT_EQ(is_safe_content_path(c.path), c.ok) << c.path;
}

TEST_F(SceneFiles, SceneListByNumberAndNameAtTheEndOfTheFrame) {
    auto& sm = world.subsystem<SceneManager>();
    ASSERT_TRUE(sm.read_list());
    ASSERT_EQ(sm.scenes().size(), 2u);
    ASSERT_TRUE(load("scenes/alpha.json").ok());
    // Scene numbers start at 0, so 1 is the second entry, Beta. The call only queues the change,
    // and true means that the request was accepted; the step below carries it out.
    EXPECT_TRUE(sm.load_scene(1));
    EXPECT_NE(world.find("Tank"), nullptr);  // still the old scene during this frame
    world.step(0.02f);
    EXPECT_EQ(world.active_scene_name(), "Beta");
    EXPECT_EQ(world.find("Tank"), nullptr);
    EXPECT_NE(world.find("Only"), nullptr);
    EXPECT_TRUE(sm.load_scene("Alpha"));
    world.step(0.02f);
    EXPECT_EQ(world.active_scene_name(), "Alpha");
    sm.reload_active_scene();
    world.step(0.02f);
    // Tank, its Body and Controller hold one Holder each. Six would mean the old scene had been
    // kept beside the new one.
    EXPECT_EQ(world.find_components<Holder>().size(), 3u);  // reloaded, not doubled
    // Unknown names and numbers past the end of the two-entry list are refused at once by the
    // return value.
    EXPECT_FALSE(sm.load_scene("Gamma"));
    EXPECT_FALSE(sm.load_scene(5));
}

TEST_F(SceneFiles, SameSceneGivesTheSameDumpAndHash) {
    ASSERT_TRUE(load("scenes/alpha.json").ok());
    world.run_frames(10, 1.0f / 60);
    // The same seed, frame count and time step as the first world, since a difference in any of
    // them could change the state being compared.
    World other({.seed = 1, .echo_log = false});
    other.subsystem<Assets>().content() = ContentRoots({"tests/data/content"});
    ASSERT_TRUE(other.subsystem<SceneManager>().load_now("tests/data/content/scenes/alpha.json").ok());
    other.run_frames(10, 1.0f / 60);
    EXPECT_EQ(dump_state(world), dump_state(other));
    EXPECT_EQ(state_hash(world), state_hash(other));
    // Guards against a hash that ignores the state: moving one object has to change it.
    other.find("Tank")->set_position({1, 2, 3});
    EXPECT_NE(state_hash(world), state_hash(other));
    const std::string dump = dump_state(world);
    // JSON has no literal for infinity, so it is written as a string. References are written as
    // object paths rather than addresses, which lets dumps from two worlds be equal.
    EXPECT_NE(dump.find("\"Speed\": \"inf\""), std::string::npos);
    EXPECT_NE(dump.find("\"Target\": \"Tank/Body/Gun\""), std::string::npos);
}

}  // namespace
}  // namespace tg
