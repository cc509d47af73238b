// The turret assembly on flat layouts: which base ends under which, the error and warning lines, and
// who is told Complete_Turret. A child turret on a real tank turns with its parent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <cmath>

#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/turret/Barrel_Base_CS.h"
#include "game/vehicle/turret/Cannon_Base_CS.h"
#include "game/vehicle/turret/Turret_Base_CS.h"
#include "game/vehicle/turret/Turret_Finishing_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/world/world.h"

namespace tg {

// Counts the calls that reach its object through the three handlers below. The two counters show a
// repeated call as well as a missing one, and barrel_type starts at -1, so a call that passed 0
// would still differ from no call.
class Complete_Probe : public Component {
public:
    int completes = 0;
    int child_marks = 0;
    int barrel_type = -1;
    void Complete_Turret() { ++completes; }
    void Set_ChildTurret() { ++child_marks; }
    void Set_Barrel_Type(int type) { barrel_type = type; }
};

// The strings are the message names under which the methods are reached, so they have to match the
// names used by the sender letter for letter.
TG_COMPONENT(Complete_Probe, "Test_Complete_Probe") {
    t.handler<&Complete_Probe::Complete_Turret>("Complete_Turret");
    t.handler<&Complete_Probe::Set_ChildTurret>("Set_ChildTurret");
    t.handler<&Complete_Probe::Set_Barrel_Type>("Set_Barrel_Type");
}

namespace {

// One flat layout and what should become of it. The error and complete flags are separate
// expectations: a layout may log an error and still be told it is complete.
struct LayoutCase {
    const char* name;
    std::vector<std::string> children;
    // A child without an entry is expected to stay directly under "Turret". Children that share a
    // name share one entry, so both "Barrel_Base_1" objects of a case must end under the same
    // parent.
    std::map<std::string, std::string> parents;  // child name -> expected parent name afterwards
    // Covers the error line and the warning line together; the test expects both or neither.
    bool error;
    bool complete;
};

class TurretLayout : public ::testing::TestWithParam<LayoutCase> {};

// Builds one layout flat under a Turret, lets a single step do the assembly, then compares the
// log, the calls each probe received and the final parents with the case. A second step follows
// for the removal of the finishing component.
TEST_P(TurretLayout, BuildsTheHierarchyAndReports) {
    const LayoutCase& c = GetParam();
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& turret = world.create_object("Turret", &world.create_object("Tank"));
    turret.add<Turret_Finishing_CS>();
    std::vector<Complete_Probe*> probes;
    // Each child starts as a direct child of the turret and carries its own probe, so a failure
    // names the child that was missed or moved wrongly.
    for (const std::string& n : c.children) probes.push_back(&world.create_object(n, &turret).add<Complete_Probe>());
    world.end_edit();
    world.step(0.02f);

    int errors = 0, warnings = 0;
    // The text of each error or warning is compared in full, while the counts are later only
    // tested against zero. A layout may therefore log the same line more than once and still pass.
    for (const auto& l : world.log().lines()) {
        if (l.level == LogLevel::Error) {
            ++errors;
            EXPECT_EQ(l.text, "'Turret_Finishing_CS(Script)' could not change the hierarchy of the Turret. Tank");
        }
        if (l.level == LogLevel::Warning) {
            ++warnings;
            EXPECT_EQ(l.text, "Make sure the names of 'Turret_Base', 'Cannon_Base' and 'Barrel_Base'.");
        }
    }
    EXPECT_EQ(errors > 0, c.error);
    EXPECT_EQ(warnings > 0, c.error);
    // An exact count is required: a child told twice fails just like one not told at all.
    for (Complete_Probe* p : probes) EXPECT_EQ(p->completes, c.complete ? 1 : 0) << p->object().name();
    for (Complete_Probe* p : probes) {
        auto it = c.parents.find(p->object().name());
        // Fallback for children the case leaves out. "Hatch", for example, has no entry, so its
        // expected parent is "Turret".
        const std::string expected = it == c.parents.end() ? "Turret" : it->second;
        EXPECT_EQ(p->object().parent()->name(), expected) << p->object().name();
    }
    // The lookup waits for one more step, so the component may still be present at the end of the
    // step that did its work.
    world.step(0.02f);
    EXPECT_EQ(turret.get<Turret_Finishing_CS>(), nullptr);  // gone after its work, in every case
}

// Three children need the plain names: the same trio with "_1" on cannon and barrel logs an error
// and completes nobody. With more children the numbers pair barrel and cannon, so "Barrel_Base_2"
// goes under "Cannon_Base_2", and two barrels numbered 1 share one cannon. The extra "Hatch"
// brings an error although both guns are assembled and completion is sent. With number 5 among
// four children nothing moves, yet completion is still sent. The lambda turns the case name into
// the test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TurretLayout,
    ::testing::Values(
        LayoutCase{"SingleGun",
                   {"Turret_Base", "Cannon_Base", "Barrel_Base"},
                   {{"Cannon_Base", "Turret_Base"}, {"Barrel_Base", "Cannon_Base"}},
                   false,
                   true},
        LayoutCase{"OnlyBarrelNumbered", {"Turret_Base", "Cannon_Base_1", "Barrel_Base_1"}, {}, true, false},
        LayoutCase{"TwoGuns",
                   {"Turret_Base", "Cannon_Base_1", "Cannon_Base_2", "Barrel_Base_1", "Barrel_Base_2"},
                   {{"Cannon_Base_1", "Turret_Base"},
                    {"Cannon_Base_2", "Turret_Base"},
                    {"Barrel_Base_1", "Cannon_Base_1"},
                    {"Barrel_Base_2", "Cannon_Base_2"}},
                   false,
                   true},
        LayoutCase{"TwoBarrelsNumberedOne",
                   {"Turret_Base", "Cannon_Base_1", "Barrel_Base_1", "Barrel_Base_1"},
                   {{"Cannon_Base_1", "Turret_Base"}, {"Barrel_Base_1", "Cannon_Base_1"}},
                   false,
                   true},
        LayoutCase{"MissingCannonBase", {"Turret_Base", "Barrel_Base"}, {}, true, false},
        LayoutCase{"TwoGunsAndAnExtraChild",
                   {"Turret_Base", "Cannon_Base_1", "Cannon_Base_2", "Barrel_Base_1", "Barrel_Base_2", "Hatch"},
                   {{"Cannon_Base_1", "Turret_Base"},
                    {"Cannon_Base_2", "Turret_Base"},
                    {"Barrel_Base_1", "Cannon_Base_1"},
                    {"Barrel_Base_2", "Cannon_Base_2"}},
                   true,
                   true},
        LayoutCase{"NumbersBeyondTheChildCount",
                   {"Turret_Base", "Cannon_Base_5", "Barrel_Base_5", "Barrel_Base_5"},
                   {},
                   true,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// No step runs here, so both the removal of the records and the handing on of the barrel type must
// have happened by the time end_edit returns.
TEST(TurretRecords, VanishAtCreationAndTheBarrelsHandsItsTypeOn) {
    World world({.echo_log = false});
    world.begin_edit();
    GameObject& turret = world.create_object("Turret", &world.create_object("Tank"));
    world.create_object("Turret_Base", &turret).add<Turret_Base_CS>();
    world.create_object("Cannon_Base", &turret).add<Cannon_Base_CS>();
    GameObject& barrel = world.create_object("Barrel_Base", &turret);
    // Set before end_edit, so the value is in place when the record hands it on.
    barrel.add<Barrel_Base_CS>().Barrel_Type = 2;
    // The probe sits on a child of the barrel, not on the barrel itself, which shows that the type
    // reaches objects below it.
    auto& probe = world.create_object("Muzzle", &barrel).add<Complete_Probe>();
    world.end_edit();
    EXPECT_EQ(probe.barrel_type, 2);
    // One search from the turret by the shared record type stands for the base, cannon and barrel
    // records.
    EXPECT_EQ(turret.get_in_children<Turret_Part_Record>(true), nullptr);
    // The defaults of the three records.
    EXPECT_EQ(Turret_Base_CS().Durability, 130000);
    EXPECT_EQ(Turret_Base_CS().Sub_Durability, 110000);
    EXPECT_EQ(Cannon_Base_CS().Durability, 150000);
    EXPECT_EQ(Cannon_Base_CS().Sub_Durability, 100000);
    EXPECT_TRUE(std::isinf(Barrel_Base_CS().Durability));
    EXPECT_EQ(Barrel_Base_CS().Sub_Durability, 100000);
    EXPECT_EQ(Turret_Base_CS().Turret_Mass, 200);
}

// Loads a vehicle whose second turret hangs below the base of the first, and checks that the
// assembly keeps it there and that turning the main base carries it along.
TEST(ChildTurret, SitsUnderTheMainTurretBaseAndTurnsWithIt) {
    World world({.seed = 1, .echo_log = false});
    auto s = testing::make_gear_scene(world, "vehicles/child_turret_tank.json");
    ASSERT_NE(s.top, nullptr);
    s.top->get<Tank_ID_Control_CS>()->Marker_Name = "";
    for (auto* t : s.hull->get_all_in_children<Turret_Horizontal_CS>()) t->Aim_Marker_Name = "";  // no canvas here
    // The frames come before the lookups because the paths below name the assembled hierarchy.
    world.run_frames(2, 0.02f);
    GameObject* child = s.hull->find("Turret/Turret_Base/Child_Turret");
    ASSERT_NE(child, nullptr);
    GameObject* mainBase = s.hull->find("Turret/Turret_Base");
    // The child's place as seen from the main base. A child that is attached keeps these
    // coordinates when the base turns by 90 degrees, while one left behind would get different
    // ones. The tolerance absorbs the float rounding of turning and transforming back.
    const Vec3 before = mainBase->inverse_transform_point(child->position());
    mainBase->set_local_rotation(euler(0, 90, 0));
    EXPECT_TRUE(approximately(mainBase->inverse_transform_point(child->position()), before, 1e-3f));
    // Each turret keeps its own traverse; the child's own base turns on top of the main one.
    EXPECT_EQ(s.hull->get_all_in_children<Turret_Horizontal_CS>().size(), 2u);
    // An assembly error or warning from either turret would fail here, with its text as the
    // message.
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
}

}  // namespace
}  // namespace tg
